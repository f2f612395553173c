#include "platform/host/break_signals.h"

#include <csignal>

#include "platform/exec/hosted_exec.h"

namespace {

Task* breakTask;

void breakHandler(int) {
    // An atomic OR and a futex wake: safe in a signal handler.
    hostedInterruptSignal(breakTask, SIGBREAKF_CTRL_C);
}

}  // namespace

void routeBreakSignalsTo(Task* task) {
    breakTask = task;
    struct sigaction sa = {};
    sa.sa_handler = breakHandler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}
