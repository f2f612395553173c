// A display switch replaces the whole display: window, screen, bitmap and GL context.
#include "config/settings.h"
#include "control/lifecycle.h"
#include "control/main_loop.h"
#include "display/display_surface.h"
#include "display/texture.h"
#include "platform/intuition/intuition.h"
#include "platform/tinygl/tinygl.h"

void reopenDisplay(LONG fullScreen) {
    closeDisplay();
    if (openDisplay(pluginSettings.width, pluginSettings.height, fullScreen) == -1) shutdownPlugin(RETURN_SETUP_FAILED);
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
