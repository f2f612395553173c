/*
 * Turns SIGINT and SIGTERM into the break signal of one chosen task, and keeps a count and the
 * last signal number for code that polls instead of waiting on the task.
 */
#include "platform/host/break_signals.h"

#include <pthread.h>

#include <csignal>
#include <initializer_list>

#include "platform/exec/hosted_exec.h"

namespace {

Task* breakTask;
uint32_t breaksReceived;
volatile sig_atomic_t lastBreak;

void breakHandler(int signo) {
    // Atomic stores, an atomic OR and a futex wake: safe in a signal handler.
    lastBreak = signo;
    __atomic_fetch_add(&breaksReceived, 1, __ATOMIC_SEQ_CST);
    hostedInterruptSignal(breakTask, SIGBREAKF_CTRL_C);
}

}  // namespace

void routeBreakSignalsTo(Task* task) {
    // Stored before the handlers are installed, since breakHandler passes on whatever is here.
    breakTask = task;
    struct sigaction sa = {};
    sa.sa_handler = breakHandler;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART lets restartable system calls carry on after the handler instead of failing with
    // EINTR.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

void blockSignalsButFaults() {
    sigset_t set;
    sigfillset(&set);
    for (int fault : {SIGBUS, SIGSEGV, SIGFPE, SIGILL}) sigdelset(&set, fault);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

uint32_t breakSignalsReceived() { return __atomic_load_n(&breaksReceived, __ATOMIC_SEQ_CST); }

int lastBreakSignal() { return lastBreak; }
