#include <csignal>

#include "platform/dos/dos.h"
#include "platform/exec/exec.h"
#include "platform/exec/hosted_exec.h"
#include "platform/startup/startup.h"

namespace {
Task* mainTask;

void breakHandler(int) {
    // An atomic OR and a futex wake: safe in a signal handler.
    hostedInterruptSignal(mainTask, SIGBREAKF_CTRL_C);
}
}  // namespace

int main(int argc, char** argv) {
    hostedExecStartup();
    mainTask = FindTask(nullptr);
    struct sigaction sa = {};
    sa.sa_handler = breakHandler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    pluginMain(argc, argv);
    Exit(0);
}
