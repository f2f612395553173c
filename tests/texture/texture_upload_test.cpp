// loadTexture with the real GL component: the texture it defines, drawn texel for pixel into
// a bitmap of the picture's size, shows exactly the decoded picture, alpha included. Our own
// picture, TEXAL.png, is among them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>

#include "display/texture.h"
#include "platform/exec/exec.h"
#include "platform/graphics/graphics.h"
#include "tests/texture/fixture_pictures.h"

namespace {

// The decoded bytes of a picture, as loadTexture will upload them.
ExpectedPicture decoded(const std::string& path) {
    ExpectedPicture e;
    // On failure the record goes back as constructed; the caller asserts a width above 0 before
    // using it.
    if (decodePicture(path.c_str()) != 0) return e;
    e.width = textureImage.width;
    e.height = textureImage.height;
    e.bytesPerPixel = textureImage.bytesPerPixel;
    // Only the packed bytes are copied, not the zeros after them: for 37 by 21 at 3 bytes a pixel,
    // 2331 bytes of a 3108-byte buffer.
    e.pixels.assign(textureImage.pixels,
                    textureImage.pixels + size_t(e.width) * e.height * e.bytesPerPixel);
    // loadTexture decodes into the same global record again, so this buffer must be released here
    // or its pointer would be lost.
    FreeVec(textureImage.pixels);
    textureImage.pixels = nullptr;
    return e;
}

// Texture row 0 at the top, each texel's centre on a pixel's centre, blended over black.
void drawTexelForPixel(int width, int height) {
    // With identity matrices the quad from -1 to 1 fills the viewport exactly. Pixel x then
    // samples at (x + 0.5) / width, the centre of texel x, where linear filtering mixes in no
    // neighbour.
    glViewport(0, 0, float(width), float(height));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // White leaves the texel colours unchanged when the texture is modulated by the current
    // colour.
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1);
    glVertex3f(-1, -1, 0);
    glTexCoord2f(1, 1);
    glVertex3f(1, -1, 0);
    glTexCoord2f(1, 0);
    glVertex3f(1, 1, 0);
    glTexCoord2f(0, 0);
    glVertex3f(-1, 1, 0);
    glEnd();
}

class TextureUpload : public ::testing::Test {
protected:
    static void SetUpTestSuite() { unsetenv("DISPLAY"); }
    void SetUp() override {
        ASSERT_TRUE(tinyglBackingUsable()) << "no surfaceless EGL display";
        dir = makeScratchDirectory("upload");
    }
    void TearDown() override { removeTree(dir); }
    std::string file(const std::string& name) const { return dir + "/" + name; }
    std::string dir;
};

TEST_F(TextureUpload, TheTextureShowsTheDecodedPicture) {
    // The 37-pixel picture has rows of 111 bytes, not a multiple of GL's default unpack alignment
    // of 4, so an upload that ignored this would shear the image.
    struct Case {
        std::string path;
        std::function<void(const std::string&)> write;
    } cases[] = {
        {std::string(GLOWFIELD_SOURCE_DIR) + "/data/TEXAL.png", nullptr},
        {file("odd-rows.png"), [](auto& f) { writeTrueColourPng(f, 37, 21, false, 8, false); }},
        {file("alpha.png"), [](auto& f) { writeTrueColourPng(f, 19, 6, true, 8, false); }},
        {file("pens.png"), [](auto& f) { writePalettePng(f, 4, 29, 11, 13, false); }},
        {file("pens.gif"), [](auto& f) { writeGif(f, 15, 4, 8, 3); }},
        {file("photo.jpg"), [](auto& f) { writeJpeg(f, 16, 8); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The repository's own picture has no writer and must not be overwritten; calling an empty
        // std::function would throw.
        if (c.write) c.write(c.path);
        const ExpectedPicture e = decoded(c.path);
        ASSERT_GT(e.width, 0);

        BitMap* bm = AllocBitMap(ULONG(e.width), ULONG(e.height), 32, BMF_CLEAR, nullptr);
        GLContext* context = CreateGLContext();
        ASSERT_NE(bm, nullptr);
        ASSERT_NE(context, nullptr);
        ASSERT_NE(BindGLContextToBitMap(context, bm), 0);
        GLuint name = 0;
        // The load also enables GL_TEXTURE_2D and leaves its texture bound, which is why the
        // drawing function does neither.
        ASSERT_EQ(loadTexture(c.path.c_str(), &name), 1);
        drawTexelForPixel(e.width, e.height);
        // The frame must be finished before the bitmap's memory is read below.
        FinishGLFrame(context);

        int worst = 0, worstX = 0, worstY = 0;
        for (int y = 0; y < e.height; ++y)
            for (int x = 0; x < e.width; ++x) {
                const uint8_t* texel = &e.pixels[(size_t(y) * e.width + x) * e.bytesPerPixel];
                const int alpha = e.bytesPerPixel == 4 ? texel[3] : 255;
                ULONG word;
                // Rows are stepped by BytesPerRow, which need not equal width times 4. The word
                // holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; the top byte is
                // not compared.
                std::memcpy(&word, bm->Planes[0] + size_t(y) * bm->BytesPerRow + x * 4, 4);
                const int shown[3] = {int(word >> 16 & 0xFF), int(word >> 8 & 0xFF),
                                      int(word & 0xFF)};
                for (int k = 0; k < 3; ++k) {
                    // Over black, a blended channel is texel times alpha over 255, and adding 127
                    // rounds it to nearest: 200 at alpha 128 gives 25727 / 255 = 100.
                    const int diff = std::abs(shown[k] - (texel[k] * alpha + 127) / 255);
                    if (diff > worst) worst = diff, worstX = x, worstY = y;
                }
            }
        // Two levels of difference are allowed for rounding in filtering and blending.
        EXPECT_LE(worst, 2) << "at pixel (" << worstX << ", " << worstY << ")";

        ReleaseGLContextBitMap(context);
        DestroyGLContext(context);
        FreeBitMap(bm);
    }
}

}  // namespace
