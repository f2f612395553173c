// The visualiser's start-up in its fixed order, and the one shutdown every path ends in.
#include "control/lifecycle.h"

#include "config/settings.h"
#include "control/frame_timer.h"
#include "control/main_loop.h"
#include "display/display_surface.h"
#include "display/texture.h"
#include "hostlink/host_link.h"
#include "platform/dos/dos.h"
#include "platform/startup/startup.h"
#include "platform/tinygl/tinygl.h"
#include "visual/view_state.h"
#include "visual/wave_grid.h"

// For the platform's version query; nothing reads it.
extern "C" __attribute__((used)) const char glowfieldVersion[] = "$VER: Glowfield for MorphOS";

// Defaults come first, so that the options or tool types only override what the user named. The
// display and the timer follow, because both depend on those settings. Each failure ends in
// shutdownPlugin, which does not return, so no step runs without the ones before it.
void pluginMain(LONG argc, char** argv) {
    quitRequested = 0;
    resetPluginSettings(&pluginSettings);
    resetViewState(&viewState);

    if (openLibraries() == -1) {
        // Printed rather than shown in a requester, which needs intuition.library, possibly the
        // very one that failed.
        Printf("Cannot open libs!");
        shutdownPlugin(RETURN_SETUP_FAILED);
    }

    if (argc > 0) parseCommandLine(argc, argv);
    else readToolTypes(reinterpret_cast<const WBStartup*>(argv));

    if (openStartupDisplay() == 0) {
        showRequester("Plugin initialisation failed!", "Ok");
        shutdownPlugin(RETURN_SETUP_FAILED);
    }

    if (openFrameTimer() == 0) {
        showRequester("Cannot initialize timer!", "Ok");
        shutdownPlugin(RETURN_SETUP_FAILED);
    }

    initWaveGrid();
    // No case before REGISTER_ACCEPTED falls through, since shutdownPlugin never returns.
    switch (registerWithHost()) {
    case REGISTER_NO_PORT:
    case REGISTER_HOST_GONE:  // it ended between the look-up and its answer
        showRequester("Could not find message port!\nAmigaAMP probably not running.", "Abort");
        shutdownPlugin(RETURN_LINK_FAILED);
    case REGISTER_BROKEN:  // Ctrl-C while waiting for the answer: the user's own ending
        shutdownPlugin(RETURN_QUIT);
    case REGISTER_NO_SIGNAL:
        showRequester("Signal allocation failure!", "Abort");
        shutdownPlugin(RETURN_LINK_FAILED);
    case REGISTER_REJECTED:
        showRequester("Plugin rejected by AmigaAMP!\nPerhaps there's another one running.",
                      "Abort");
        shutdownPlugin(RETURN_LINK_FAILED);
    case REGISTER_NO_MESSAGE:
        showRequester("Cannot allocate the message for AmigaAMP!", "Abort");
        shutdownPlugin(RETURN_LINK_FAILED);
    case REGISTER_ACCEPTED: break;
    }

    // reopenDisplay enables the same lights for its new context; a change here belongs there too.
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHT1);
    glEnable(GL_LIGHT2);
    glEnable(GL_LIGHT3);

    runMainLoop();
    shutdownPlugin(RETURN_QUIT);
}

// Each step checks or tolerates what was never set up, so this may be called from any point of
// start-up. The libraries go last because the steps before them still call into them.
void shutdownPlugin(LONG returnCode) {
    if (hostLink.hostPort) deregisterFromHost();
    // Deleting a texture needs the GL context, which closeDisplay takes away.
    if (displaySurface.glContext) glDeleteTextures(1, &backgroundTexture);
    closeDisplay();
    closeFrameTimer();
    closeLibraries();
    Exit(returnCode);
}
