// The display opened and closed in a process of its own, so that HOSTED_FAIL (read once per
// process) can fail one step. Markers on standard error frame the open and the two closes;
// standard output carries only what the display prints.
//   display_child <fullScreen> <width> <height>
#include <cstdio>
#include <cstdlib>

#include "config/settings.h"
#include "display/display_surface.h"
#include "platform/dos/dos.h"
#include "platform/exec/hosted_exec.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: display_child <fullScreen> <width> <height>\n");
        return 2;
    }
    hostedExecStartup();
    resetPluginSettings(&pluginSettings);
    pluginSettings.fullScreen = static_cast<WORD>(atoi(argv[1]));
    pluginSettings.width = atoi(argv[2]);
    pluginSettings.height = atoi(argv[3]);
    fprintf(stderr, "child: open\n");
    LONG opened = openStartupDisplay();
    fprintf(stderr, "child: opened %d %dx%d\n", static_cast<int>(opened),
            static_cast<int>(pluginSettings.width), static_cast<int>(pluginSettings.height));
    closeDisplay();
    fprintf(stderr, "child: closed\n");
    closeDisplay();
    fprintf(stderr, "child: closed again\n");
    Exit(0);
}
