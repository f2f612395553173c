#include <csignal>

#include "platform/dos/dos.h"
#include "platform/exec/exec.h"
#include "platform/exec/hosted_exec.h"
#include "platform/startup/startup.h"
#include "platform/startup/usage.h"
#include "platform/startup/workbench.h"

namespace {
Task* mainTask;
WBStartup* workbenchStartup;  // lives until the program ends

void breakHandler(int) {
    // An atomic OR and a futex wake: safe in a signal handler.
    hostedInterruptSignal(mainTask, SIGBREAKF_CTRL_C);
}
}  // namespace

int main(int argc, char** argv) {
    // --help and --version need nothing of the platform.
    if (hostedAnswerHelpOrVersion(argc, argv)) return 0;
    // The arena first, before any library maps memory of its own.
    hostedExecStartup();
    mainTask = FindTask(nullptr);
    struct sigaction sa = {};
    sa.sa_handler = breakHandler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    workbenchStartup = hostedWorkbenchStartup(argc, argv);
    if (workbenchStartup) {
        pluginMain(0, reinterpret_cast<char**>(workbenchStartup));
    } else {
        pluginMain(argc, argv);
    }
    Exit(0);
}
