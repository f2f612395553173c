// The size limit of the picture class: the size each header claims (and the scans of a JPEG,
// each a pass over the picture), pictures at the limit
// still taken, and the committed oversized pictures (tests/texture/oversized, one per format
// that can claim a huge size) refused through the loader's ordinary failure path without
// their memory ever being taken: the probe runs them with too little address space for it.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/datatypes/datatypes.h"
#include "platform/datatypes/picture_header.h"
#include "platform/datatypes/picture_size_limit.h"
#include "tests/support/child_process.h"
#include "tests/texture/fixture_pictures.h"
#include "tests/texture/picture_tags.h"

namespace {

using Bytes = std::vector<uint8_t>;

void le16(Bytes& b, uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void le32(Bytes& b, uint32_t v) {
    le16(b, v & 0xFFFF);
    le16(b, v >> 16);
}
void be16(Bytes& b, uint32_t v) { b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)}); }
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Bytes text(const char* s) { return Bytes(s, s + strlen(s)); }
Bytes withoutLast(const Bytes& b, size_t n) {
    return Bytes(b.begin(), b.end() - std::ptrdiff_t(std::min(n, b.size())));
}

// A GIF up to its first image descriptor, with `extensions` (whole blocks) before it.
Bytes gifHeader(uint32_t screenW, uint32_t screenH, uint32_t imageW, uint32_t imageH,
                const Bytes& extensions = {}) {
    Bytes b = text("GIF89a");
    le16(b, screenW);
    le16(b, screenH);
    b.insert(b.end(), {0x81, 0, 0});  // a global table of 4 colours
    b.insert(b.end(), 12, 0);
    b = b + extensions;
    b.push_back(',');
    le16(b, 0);
    le16(b, 0);
    le16(b, imageW);
    le16(b, imageH);
    b.push_back(0);
    return b;
}

// The rest of an image after its descriptor (an empty data stream), then a second image.
Bytes gifImage(uint32_t w, uint32_t h) {
    Bytes b = {2, 0, ','};
    le16(b, 0);
    le16(b, 0);
    le16(b, w);
    le16(b, h);
    b.insert(b.end(), {0, 2, 0, ';'});
    return b;
}

Bytes bmpInfoHeader(int32_t w, int32_t h) {
    Bytes b = text("BM");
    b.insert(b.end(), 12, 0);
    le32(b, 40);
    le32(b, uint32_t(w));
    le32(b, uint32_t(h));
    b.insert(b.end(), 28, 0);
    return b;
}

Bytes bmpCoreHeader(uint32_t w, uint32_t h) {
    Bytes b = text("BM");
    b.insert(b.end(), 12, 0);
    le32(b, 12);
    le16(b, w);
    le16(b, h);
    return b;
}

Bytes jpegSegment(uint8_t marker, const Bytes& body) {
    Bytes b = {0xFF, marker};
    be16(b, uint32_t(body.size()) + 2);
    return b + body;
}

Bytes jpegFrame(uint8_t sof, uint32_t w, uint32_t h) {
    Bytes body = {8};
    be16(body, h);
    be16(body, w);
    body.insert(body.end(), {1, 1, 0x11, 0});
    return jpegSegment(sof, body);
}

Bytes tgaHeader(uint32_t w, uint32_t h) {
    Bytes b = {0, 0, 2};
    b.insert(b.end(), 9, 0);
    le16(b, w);
    le16(b, h);
    b.insert(b.end(), {24, 0x20});
    return b;
}

// A progressive frame and `scans` scans, each with a few bytes of coded data (a stuffed 0xFF
// and a restart marker among them).
Bytes progressiveJpeg(uint32_t w, uint32_t h, int scans) {
    Bytes b = Bytes{0xFF, 0xD8} + jpegFrame(0xC2, w, h);
    for (int i = 0; i < scans; ++i)
        b = b + jpegSegment(0xDA, {1, 1, 0, 0, 0x3F, 0}) + Bytes{0x12, 0xFF, 0x00, 0xFF, 0xD0, 7};
    return b + Bytes{0xFF, 0xD9};
}

class PictureSizeLimit : public ::testing::Test {
protected:
    void SetUp() override { dir = makeScratchDirectory("size-limit"); }
    void TearDown() override { removeTree(dir); }
    std::string file(const std::string& name) const { return dir + "/" + name; }
    std::string dir;
};

TEST_F(PictureSizeLimit, HeadersTellTheSizeTheDecoderWouldAllocate) {
    const Bytes app0 = jpegSegment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
    const Bytes comment = {'!', 0xFE, 3, 'a', 'b', 'c', 0};
    struct Case {
        const char* name;
        Bytes bytes;
        bool known;
        uint64_t width, height;
        bool tooLarge;
    } cases[] = {
        {"at-limit.gif", gifHeader(16, 16, 4096, 4096), true, 4096, 4096, false},
        {"row-over.gif", gifHeader(16, 16, 4096, 4097), true, 4096, 4097, true},
        {"after-extensions.gif", gifHeader(16, 16, 40000, 40000, comment + comment), true, 40000,
         40000, true},
        {"screen.gif", gifHeader(60000, 60000, 8, 8), true, 60000, 60000, true},
        {"second-image.gif", gifHeader(16, 16, 8, 8) + gifImage(5000, 5000), true, 5000, 5000,
         true},
        {"stray-bytes.gif",
         withoutLast(gifHeader(16, 16, 8, 8), 10) + Bytes{0xFF, 0x00} + gifImage(9000, 9000), true,
         9000, 9000, true},
        {"cut-short.gif", withoutLast(gifHeader(16, 16, 40000, 40000), 4), false, 0, 0, false},
        {"info.bmp", bmpInfoHeader(65535, 256), true, 65535, 256, false},
        {"top-down.bmp", bmpInfoHeader(5000, -5000), true, 5000, 5000, true},
        {"wide.bmp", bmpInfoHeader(70000, 1), true, 70000, 1, true},
        {"core.bmp", bmpCoreHeader(4096, 4096), true, 4096, 4096, false},
        {"baseline.jpg", Bytes{0xFF, 0xD8} + app0 + jpegFrame(0xC0, 65000, 65000), true, 65000,
         65000, true},
        {"progressive-after-fill.jpg",
         Bytes{0xFF, 0xD8} + app0 + Bytes{0xFF, 0xFF, 0xFF} + jpegFrame(0xC2, 640, 480), true, 640,
         480, false},
        {"huffman-table-first.jpg",
         Bytes{0xFF, 0xD8} + jpegSegment(0xC4, Bytes(17, 0)) + jpegFrame(0xC1, 5000, 5000), true,
         5000, 5000, true},
        {"32-scans.jpg", progressiveJpeg(4096, 4096, 32), true, 4096, 4096, false},
        {"33-scans.jpg", progressiveJpeg(4096, 4096, 33), true, 4096, 4096, true},
        {"many-scans-small.jpg", progressiveJpeg(256, 256, 1000), true, 256, 256, false},
        {"scan-before-frame.jpg", Bytes{0xFF, 0xD8} + app0 + jpegSegment(0xDA, Bytes(6, 0)), false,
         0, 0, false},
        {"picture.tga", tgaHeader(65535, 65535), true, 65535, 65535, true},
        {"PICTURE.TGA", tgaHeader(4096, 4096), true, 4096, 4096, false},
        {"picture.bin", tgaHeader(65535, 65535), false, 0, 0, false},  // TGA only by its name
        {"gif-named.tga", gifHeader(16, 16, 40000, 40000), true, 0, 0, false},  // read as a TGA
        {"picture.png", text("\x89PNG\r\n\x1a\n"), false, 0, 0, false},  // libpng reads its own
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(file(c.name), c.bytes);
        const ClaimedSize claimed = claimedPictureSize(file(c.name).c_str());
        EXPECT_EQ(claimed.known, c.known);
        EXPECT_EQ(claimed.width, c.width);
        EXPECT_EQ(claimed.height, c.height);
        EXPECT_EQ(claimed.known && (pictureTooLarge(claimed.width, claimed.height) ||
                                    decodeTooLong(claimed.width, claimed.height, claimed.passes)),
                  c.tooLarge);
    }
}

// A 1-bit palette PNG, every pixel pen 0, written row by row.
void writeBlankPng(const std::string& path, uint32_t width, uint32_t height) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 1, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[2] = {{10, 20, 30}, {200, 210, 220}};
    png_set_PLTE(png, info, palette, 2);
    png_write_info(png, info);
    std::vector<png_byte> row((width + 7) / 8, 0);
    for (uint32_t y = 0; y < height; ++y) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    fclose(f);
}

// A 32-bit TGA, run-length encoded: runs of 128 pixels of one colour.
void writeRunLengthTga(const std::string& path, uint32_t width, uint32_t height) {
    Bytes b = {0, 0, 10};
    b.insert(b.end(), 9, 0);
    le16(b, width);
    le16(b, height);
    b.insert(b.end(), {32, 0x28});
    for (uint64_t left = uint64_t(width) * height; left > 0; left -= std::min<uint64_t>(left, 128))
        b.insert(b.end(), {uint8_t(0x80 | (std::min<uint64_t>(left, 128) - 1)), 30, 20, 10, 255});
    writeFile(path, b);
}

// The largest pictures allowed pass both the header checks and the ceiling on the image
// library's allocations (its 32-bit surface of 64 MiB included).
TEST_F(PictureSizeLimit, PicturesAtTheLimitAreTaken) {
    writeBlankPng(file("limit.png"), 4096, 4096);
    writeRunLengthTga(file("limit.tga"), 4096, 4096);
    for (const char* name : {"limit.png", "limit.tga"}) {
        SCOPED_TRACE(name);
        Object* o = NewDTObjectA(file(name).c_str(), pictureTags);
        ASSERT_NE(o, nullptr);
        BitMapHeader* header = nullptr;
        const TagItem wanted[] = {{PDTA_BitMapHeader, reinterpret_cast<uintptr_t>(&header)},
                                  {TAG_DONE, 0}};
        ASSERT_EQ(GetDTAttrsA(o, wanted), 1u);
        EXPECT_EQ(header->bmh_Width, 4096);
        EXPECT_EQ(header->bmh_Height, 4096);
        UBYTE last[4] = {};
        pdtBlitPixelArray read{PDTM_READPIXELARRAY, last, PBPAFMT_RGBA, 4, 4095, 4095, 1, 1};
        EXPECT_EQ(DoMethodA(o, reinterpret_cast<Msg>(&read)), 1u);
        EXPECT_EQ(last[0], 10);
        EXPECT_EQ(last[1], 20);
        EXPECT_EQ(last[2], 30);
        DisposeDTObject(o);
    }
}

// Files that the image library would crash on (found by fuzzing) or take unbounded time to
// draw give no object, at once.
TEST_F(PictureSizeLimit, FormatsTheImageLibraryCannotReadSafelyAreNotDecoded) {
    std::string svg = "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
                      "width=\"4096\" height=\"4096\">\n";
    for (int i = 0; i < 200; ++i)
        svg += "<rect x=\"0\" y=\"0\" width=\"4096\" height=\"4096\" fill=\"#123456\"/>\n";
    writeFile(file("drawing.png"), Bytes(svg.begin(), svg.end()) + text("</svg>\n"));
    const std::string regressions = std::string(GLOWFIELD_SOURCE_DIR) +
                                    "/tests/fuzz/regressions/picture/";
    for (const std::string& path : {file("drawing.png"), regressions + "xpm-colour-table-null.xpm",
                                    regressions + "xcf-failed-allocation.xcf"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(NewDTObjectA(path.c_str(), pictureTags), nullptr);
    }
}

// What the probe needs besides a picture: a few MiB of heap, its libraries, no arena.
constexpr int PROBE_ADDRESS_SPACE_MB = 256;

TEST(OversizedPictures, AreRefusedByTheLoaderWithoutTakingTheirMemory) {
    const std::string dir = std::string(GLOWFIELD_SOURCE_DIR) + "/tests/texture/oversized/";
    const char* names[] = {"huge.gif",       "huge.png", "huge.bmp", "huge.tga", "huge.jpg",
                           "many-scans.jpg", "huge.pgm", "huge.tif", "huge.webp"};
    // A sanitizer reserves far more address space than any limit would leave; it is told to
    // fail every allocation above the limit instead.
    std::vector<std::string> env;
#ifdef GLOWFIELD_SANITIZED
    const char* asan = getenv("ASAN_OPTIONS");
    env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":max_allocation_size_mb=" +
                  std::to_string(PROBE_ADDRESS_SPACE_MB) + ":allocator_may_return_null=0");
#else
    env.push_back("TEXTURE_PROBE_ADDRESS_SPACE_MB=" + std::to_string(PROBE_ADDRESS_SPACE_MB));
#endif
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::string path = dir + name;
        ChildProcess probe = startChild(
            {std::string(GLOWFIELD_BUILD_DIR) + "/tests/texture_probe", "load", path}, env);
        closeChildStdin(probe);
        ASSERT_EQ(waitChild(probe, 20000), 0) << probe.err;
        EXPECT_EQ(probe.out, "Cannot open picture!\nUnknown texture format!\n");
        const auto refusal = linesStartingWith(probe.err, "datatypes: " + path + ": ");
        ASSERT_EQ(refusal.size(), 1u) << probe.err;
        EXPECT_NE(refusal[0].find("refused"), std::string::npos) << refusal[0];
        EXPECT_EQ(linesStartingWith(probe.err, "probe: "),
                  std::vector<std::string>{"probe: load 0 texture 7 image 0 0 0"});
    }
}

}  // namespace
