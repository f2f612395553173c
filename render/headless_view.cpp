#include "render/headless_view.h"

#include "config/settings.h"
#include "display/display_surface.h"
#include "display/texture.h"
#include "platform/graphics/graphics.h"
#include "platform/tinygl/tinygl.h"

bool openHeadlessView(int width, int height, const char* pictureFile, bool& pictureLoaded, std::string& error) {
    BitMap* bitmap = AllocBitMap(static_cast<ULONG>(width), static_cast<ULONG>(height), 32, BMF_CLEAR, nullptr);
    GLContext* context = bitmap ? CreateGLContext() : nullptr;
    displaySurface = DisplaySurface{nullptr, nullptr, bitmap, context, 0};
    if (!bitmap || !context || !BindGLContextToBitMap(context, bitmap)) {
        error = bitmap ? (context ? "the GL component cannot draw " + std::to_string(width) + " x " +
                                        std::to_string(height) + " pixels"
                                  : "the GL component cannot start (no OpenGL through EGL)")
                       : "no memory for a picture of " + std::to_string(width) + " x " + std::to_string(height);
        closeHeadlessView();
        return false;
    }
    // As the display's opening does: the viewport and the size the frames are drawn at.
    glViewport(0.0f, 0.0f, static_cast<GLfloat>(width), static_cast<GLfloat>(height));
    pluginSettings.width = width;
    pluginSettings.height = height;
    pictureLoaded = loadTexture(pictureFile, &backgroundTexture) == 1;
    setInitialGLState();
    // The live program switches its lights on here; every frame switches lighting off before
    // it draws anything, so they would change no pixel.
    return true;
}

const uint8_t* headlessPixels(int& stride) {
    stride = displaySurface.bitmap->BytesPerRow;
    return displaySurface.bitmap->Planes[0];
}

void closeHeadlessView() {
    if (displaySurface.glContext && backgroundTexture) glDeleteTextures(1, &backgroundTexture);
    backgroundTexture = 0;
    if (displaySurface.glContext && displaySurface.bitmap) ReleaseGLContextBitMap(displaySurface.glContext);
    if (displaySurface.glContext) DestroyGLContext(displaySurface.glContext);
    FreeBitMap(displaySurface.bitmap);
    displaySurface = DisplaySurface{};
}
