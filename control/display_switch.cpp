// A display switch replaces the whole display: window, screen, bitmap and GL context.
#include "config/settings.h"
#include "control/lifecycle.h"
#include "control/main_loop.h"
#include "display/display_surface.h"
#include "display/texture.h"
#include "platform/intuition/intuition.h"
#include "platform/tinygl/tinygl.h"

namespace {

// The window's own size, kept while full screen draws at a size the monitor can show.
LONG windowWidth, windowHeight;

}  // namespace

void reopenDisplay(LONG fullScreen) {
    const bool leavingFullScreen = displaySurface.screen != nullptr;
    if (fullScreen && !leavingFullScreen) {
        windowWidth = pluginSettings.width;
        windowHeight = pluginSettings.height;
    } else if (!fullScreen && leavingFullScreen && windowWidth > 0 && windowHeight > 0) {
        // Back to the window at the size it had, whatever full screen fell back to.
        pluginSettings.width = windowWidth;
        pluginSettings.height = windowHeight;
    }
    closeDisplay();
    if (openDisplay(pluginSettings.width, pluginSettings.height, fullScreen) == -1)
        shutdownPlugin(RETURN_SETUP_FAILED);
    loadTexture(pluginSettings.pictureFile, &backgroundTexture);
    // The new context starts from nothing: the same state start-up sets.
    setInitialGLState();
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHT1);
    glEnable(GL_LIGHT2);
    glEnable(GL_LIGHT3);
    displaySurface.windowSignal = 1u << displaySurface.window->UserPort->mp_SigBit;
}
