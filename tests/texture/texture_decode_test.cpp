// decodePicture over pictures of every kind the loader meets: each must come out as the
// packed RGB or RGBA bytes its pixel rules describe, in a zero-filled 4-bytes-per-pixel buffer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "display/texture.h"
#include "platform/exec/exec.h"
#include "tests/texture/fixture_pictures.h"

namespace {

class TextureDecode : public ::testing::Test {
protected:
    void SetUp() override {
        dir = makeScratchDirectory("decode");
        textureImage = TextureImage{};
    }
    void TearDown() override {
        FreeVec(textureImage.pixels);
        textureImage = TextureImage{};
        removeTree(dir);
    }
    std::string file(const std::string& name) const { return dir + "/" + name; }

    // Decodes and compares the whole buffer: the picture's bytes, then zeros to 4 per pixel.
    void expectDecodedAs(const std::string& path, const ExpectedPicture& e) {
        ASSERT_EQ(decodePicture(path.c_str()), 0);
        EXPECT_EQ(textureImage.width, e.width);
        EXPECT_EQ(textureImage.height, e.height);
        ASSERT_EQ(textureImage.bytesPerPixel, e.bytesPerPixel);
        ASSERT_NE(textureImage.pixels, nullptr);
        const size_t used = e.pixels.size(), whole = size_t(e.width) * e.height * 4;
        ASSERT_EQ(used, size_t(e.width) * e.height * e.bytesPerPixel);
        int worst = 0;
        size_t worstAt = 0;
        for (size_t i = 0; i < used; ++i) {
            const int diff = std::abs(int(textureImage.pixels[i]) - int(e.pixels[i]));
            if (diff > worst) worst = diff, worstAt = i;
        }
        EXPECT_LE(worst, e.tolerance)
            << "byte " << worstAt << " (pixel " << worstAt / e.bytesPerPixel
            << "): " << int(textureImage.pixels[worstAt]) << " for " << int(e.pixels[worstAt]);
        for (size_t i = used; i < whole; ++i) ASSERT_EQ(textureImage.pixels[i], 0) << "byte " << i;
        FreeVec(textureImage.pixels);
        textureImage.pixels = nullptr;
    }
    std::string dir;
};

struct DecodeCase {
    const char* name;
    std::function<ExpectedPicture(const std::string&)> write;
};

TEST_F(TextureDecode, EveryKindOfPictureBecomesItsOwnBytes) {
    const DecodeCase cases[] = {
        // palette pictures: pens through the colour registers, 3 bytes a pixel
        {"1-bit.png", [](auto& f) { return writePalettePng(f, 1, 13, 3, 2, false); }},
        {"4-bit.png", [](auto& f) { return writePalettePng(f, 4, 9, 5, 12, false); }},
        {"8-bit-100-wide.png", [](auto& f) { return writePalettePng(f, 8, 100, 4, 256, false); }},
        {"grey-8.png", [](auto& f) { return writeGreyPng(f, 8, 17, 3); }},
        {"grey-2.png", [](auto& f) { return writeGreyPng(f, 2, 9, 2); }},
        {"palette.gif", [](auto& f) { return writeGif(f, 23, 4, 16, -1); }},
        {"short-table.gif", [](auto& f) { return writeGif(f, 9, 3, 4, -1, 8); }},  // pens past the
                                                                                   // table: black
        {"palette.bmp", [](auto& f) { return writeBmp(f, 10, 3, true); }},
        {"short-map.tga", [](auto& f) { return writeColourMappedTga(f, 8, 2, 3, 6); }},  // pens
                                                                                         // past the
                                                                                         // map:
                                                                                         // black
        {"no-colours.tga", [](auto& f) { return writeColourMappedTga(f, 7, 3, 0, 5); }},  // all
                                                                                          // black
        // true colour without alpha: 3 bytes a pixel
        {"rgb.png", [](auto& f) { return writeTrueColourPng(f, 7, 5, false, 8, false); }},
        {"rgb-16.png", [](auto& f) { return writeTrueColourPng(f, 7, 5, false, 16, false); }},
        {"rgb-interlaced.png",
         [](auto& f) { return writeTrueColourPng(f, 11, 9, false, 8, true); }},
        {"rgb.bmp", [](auto& f) { return writeBmp(f, 6, 5, false); }},
        {"rgb.tga", [](auto& f) { return writeTrueColourTga(f, 6, 3); }},
        {"rgb.jpg", [](auto& f) { return writeJpeg(f, 16, 16); }},
        // transparency: 4 bytes a pixel, the picture's own alpha
        {"rgba.png", [](auto& f) { return writeTrueColourPng(f, 7, 5, true, 8, false); }},
        {"rgba-16.png", [](auto& f) { return writeTrueColourPng(f, 7, 5, true, 16, false); }},
        {"grey-alpha.png", [](auto& f) { return writeGreyAlphaPng(f, 6, 2); }},
        {"palette-alpha.png", [](auto& f) { return writePalettePng(f, 4, 9, 3, 11, true); }},
        {"transparent.gif", [](auto& f) { return writeGif(f, 9, 2, 4, 3); }},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ExpectedPicture e = c.write(file(c.name));
        expectDecodedAs(file(c.name), e);
    }
}

TEST_F(TextureDecode, AFailedDecodeKeepsThePreviousRecord) {
    writeTrueColourPng(file("first.png"), 6, 2, true, 8, false);
    writeFile(file("notes.txt"), {'n', 'o', '\n'});
    ASSERT_EQ(decodePicture(file("first.png").c_str()), 0);
    const TextureImage before = textureImage;
    EXPECT_EQ(decodePicture(file("notes.txt").c_str()), 1);
    EXPECT_EQ(decodePicture(file("missing.png").c_str()), 1);
    EXPECT_EQ(textureImage.width, before.width);
    EXPECT_EQ(textureImage.height, before.height);
    EXPECT_EQ(textureImage.bytesPerPixel, before.bytesPerPixel);
    EXPECT_EQ(textureImage.pixels, before.pixels);
}

}  // namespace

namespace {

// Every landscape vertex is drawn with this texture bound at coordinate (1, 1), which with
// linear filtering and repetition samples the four corner texels: the whole border must be
// white and fully transparent, so the landscape keeps its colours and the square no edge.
TEST_F(TextureDecode, OurPictureIsAnEmblemOnAClearWhiteBackground) {
    ASSERT_EQ(decodePicture(GLOWFIELD_SOURCE_DIR "/data/TEXAL.png"), 0);
    const int w = textureImage.width, h = textureImage.height;
    ASSERT_EQ(textureImage.bytesPerPixel, 4);
    ASSERT_GE(w, 32);
    ASSERT_GE(h, 32);
    auto texel = [&](int x, int y) { return textureImage.pixels + (size_t(y) * w + x) * 4; };
    for (int i = 0; i < w; ++i)
        for (int y : {0, h - 1}) {
            const UBYTE* t = texel(i, y);
            ASSERT_TRUE(t[0] == 255 && t[1] == 255 && t[2] == 255 && t[3] == 0) << i << "," << y;
        }
    for (int i = 0; i < h; ++i)
        for (int x : {0, w - 1}) {
            const UBYTE* t = texel(x, i);
            ASSERT_TRUE(t[0] == 255 && t[1] == 255 && t[2] == 255 && t[3] == 0) << x << "," << i;
        }
    // The emblem itself: an opaque, bright middle.
    const UBYTE* middle = texel(w / 2, h / 2);
    EXPECT_EQ(middle[3], 255);
    EXPECT_GT(middle[0] + middle[1] + middle[2], 600);
}

}  // namespace
