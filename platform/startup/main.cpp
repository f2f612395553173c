#include "platform/dos/dos.h"
#include "platform/exec/break_routing.h"
#include "platform/exec/exec.h"
#include "platform/exec/hosted_exec.h"
#include "platform/intuition/window_title.h"
#include "platform/startup/startup.h"
#include "platform/startup/usage.h"
#include "platform/startup/workbench.h"

namespace {
WBStartup* workbenchStartup;  // lives until the program ends
}  // namespace

int main(int argc, char** argv) {
    // --help and --version need nothing of the platform.
    if (hostedAnswerHelpOrVersion(argc, argv)) return 0;
    // The arena first, before any library maps memory of its own.
    hostedExecStartup();
    routeBreakSignalsTo(FindTask(nullptr));
    hostedNameUntitledWindows(hostedProgram.windowName);
    workbenchStartup = hostedWorkbenchStartup(argc, argv);
    if (workbenchStartup) {
        pluginMain(0, reinterpret_cast<char**>(workbenchStartup));
    } else {
        pluginMain(argc, argv);
    }
    Exit(0);
}
