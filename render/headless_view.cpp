#include "render/headless_view.h"

#include <vector>

#include "config/settings.h"
#include "display/display_surface.h"
#include "display/texture.h"
#include "platform/graphics/graphics.h"
#include "platform/tinygl/tinygl.h"

namespace {

std::vector<BitMap*> pictures;  // displaySurface.bitmap is the one drawn into

}  // namespace

bool openHeadlessView(int width, int height, int count, const char* pictureFile,
                      bool& pictureLoaded, std::string& error) {
    bool allocated = true;
    for (int i = 0; i < count && allocated; ++i) {
        pictures.push_back(AllocBitMap(static_cast<ULONG>(width), static_cast<ULONG>(height), 32,
                                       BMF_CLEAR, nullptr));
        allocated = pictures.back() != nullptr;
    }
    // Smooth edges as the display asks for them, from the settings.
    const TagItem glTags[] = {{GLCTX_Samples, static_cast<ULONG>(pluginSettings.antialias)},
                              {TAG_DONE, 0}};
    GLContext* context = allocated ? CreateGLContextTagList(glTags) : nullptr;
    displaySurface = DisplaySurface{nullptr, nullptr, pictures.front(), context, 0};
    if (!allocated || !context || !BindGLContextToBitMap(context, pictures.front())) {
        error = allocated ? (context ? "the GL component cannot draw " + std::to_string(width) +
                                           " x " + std::to_string(height) + " pixels"
                                     : "the GL component cannot start (no OpenGL through EGL)")
                          : "no memory for " + std::to_string(count) + " pictures of " +
                                std::to_string(width) + " x " + std::to_string(height);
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

bool drawIntoPicture(int n) {
    // `n` is used unchecked and must lie between 0 and the opened count less one.
    BitMap* bitmap = pictures[static_cast<size_t>(n)];
    // The context is already bound to this bitmap, as for bitmap 0 right after opening.
    if (bitmap == displaySurface.bitmap) return true;
    displaySurface.bitmap = bitmap;
    return BindGLContextToBitMap(displaySurface.glContext, bitmap) != 0;
}

uint8_t* headlessPixels(int n, int& stride) {
    const BitMap* bitmap = pictures[static_cast<size_t>(n)];
    stride = bitmap->BytesPerRow;
    return bitmap->Planes[0];
}

void closeHeadlessView() {
    if (displaySurface.glContext && backgroundTexture) glDeleteTextures(1, &backgroundTexture);
    backgroundTexture = 0;
    if (displaySurface.glContext && displaySurface.bitmap)
        ReleaseGLContextBitMap(displaySurface.glContext);
    if (displaySurface.glContext) DestroyGLContext(displaySurface.glContext);
    for (BitMap* bitmap : pictures) FreeBitMap(bitmap);
    pictures.clear();
    displaySurface = DisplaySurface{};
}
