// The picture datatypes and the pen-number reading of graphics.library, as the texture loader
// relies on them: attributes of palette and true-colour pictures, the pixel array, and the
// objects that must not come into being.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/datatypes/datatypes.h"
#include "platform/graphics/graphics.h"
#include "tests/texture/fixture_pictures.h"
#include "tests/texture/picture_tags.h"

namespace {

// Receives the answers of one GetDTAttrsA call: attributesOf puts the address of one field into
// each tag. The tests read through the pointer fields only before they dispose of the object.
struct Attributes {
    ULONG* registers = nullptr;
    ULONG colours = 0;
    BitMapHeader* header = nullptr;
    BitMap* pens = nullptr;
    ULONG alpha = 7;  // anything: every read must overwrite it
    // The return value of GetDTAttrsA, which is 5 when all the tags in attributesOf were answered,
    // even if an answer is null or zero.
    ULONG delivered = 0;
};

// Asks for five attributes in one call. The tags hold the addresses of fields in the local struct,
// so they are of use only during the call, and the filled struct is then returned by value.
Attributes attributesOf(Object* o) {
    Attributes a;
    const TagItem wanted[] = {
        {PDTA_CRegs, reinterpret_cast<uintptr_t>(&a.registers)},
        {PDTA_NumColors, reinterpret_cast<uintptr_t>(&a.colours)},
        {PDTA_BitMapHeader, reinterpret_cast<uintptr_t>(&a.header)},
        {PDTA_BitMap, reinterpret_cast<uintptr_t>(&a.pens)},
        {PDTA_AlphaChannel, reinterpret_cast<uintptr_t>(&a.alpha)},
        {TAG_DONE, 0},
    };
    a.delivered = GetDTAttrsA(o, wanted);
    return a;
}

class TextureDatatypes : public ::testing::Test {
protected:
    // A directory for each test lets several tests use the same file name, such as t.png, without
    // meeting each other's files.
    void SetUp() override { dir = makeScratchDirectory("datatypes"); }
    void TearDown() override { removeTree(dir); }
    std::string file(const std::string& name) const { return dir + "/" + name; }
    std::string dir;
};

// One palette picture and what its object must report. `colours` is the number of registers to
// compare and `pens` the number of pens the pixels are drawn with, which is larger where the
// picture uses pens past its table.
struct PaletteCase {
    const char* name;
    std::function<void(const std::string&)> write;
    int width, height, colours, pens;
    // The exact depth where `exact` is set, otherwise the smallest depth accepted.
    UBYTE depth;
    bool exact;  // the decoder keeps the colour count and depth as stored (PNG)
    bool alpha;
};

TEST_F(TextureDatatypes, PalettePicturesKeepDepthRegistersAndPens) {
    // The depth must hold the highest pen, not just the table. In g4p8.gif a table of 4 colours
    // needs 2 bits, but pens 0 to 7 need 3. In m3.tga 3 registers would fit 2 bits, but pens 0 to
    // 5 need 3 as well.
    const PaletteCase cases[] = {
        {"p1.png", [](auto& f) { writePalettePng(f, 1, 13, 3, 2, false); }, 13, 3, 2, 2, 1, true,
         false},
        {"p2.png", [](auto& f) { writePalettePng(f, 2, 7, 2, 3, false); }, 7, 2, 3, 3, 2, true,
         false},
        {"p4.png", [](auto& f) { writePalettePng(f, 4, 9, 5, 12, false); }, 9, 5, 12, 12, 4, true,
         false},
        {"p8.png", [](auto& f) { writePalettePng(f, 8, 100, 4, 256, false); }, 100, 4, 256, 256, 8,
         true, false},
        {"p8t.png", [](auto& f) { writePalettePng(f, 8, 6, 2, 7, true); }, 6, 2, 7, 7, 8, true,
         true},
        {"g4.gif", [](auto& f) { writeGif(f, 11, 3, 4, -1); }, 11, 3, 4, 4, 2, false, false},
        {"g4t.gif", [](auto& f) { writeGif(f, 11, 3, 4, 2); }, 11, 3, 4, 4, 2, false, true},
        // A table's size field too small for the pens: the depth follows the pens.
        {"g4p8.gif", [](auto& f) { writeGif(f, 11, 3, 4, -1, 8); }, 11, 3, 4, 8, 3, false, false},
        {"b8.bmp", [](auto& f) { writeBmp(f, 10, 3, true); }, 10, 3, 16, 16, 4, false, false},
        {"m3.tga", [](auto& f) { writeColourMappedTga(f, 8, 2, 3, 6); }, 8, 2, 3, 6, 3, true,
         false},
    };
    for (const PaletteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The ExpectedPicture that the writer returns is dropped: it holds decoded colours, while
        // this test needs registers and pen numbers, which it works out again from paletteColour
        // and penAt.
        c.write(file(c.name));
        Object* o = NewDTObjectA(file(c.name).c_str(), pictureTags);
        ASSERT_NE(o, nullptr);
        const Attributes a = attributesOf(o);
        // A fatal check, because the lines below follow pointers that only an answered tag has
        // set.
        ASSERT_EQ(a.delivered, 5u);
        ASSERT_NE(a.header, nullptr);
        EXPECT_EQ(a.header->bmh_Width, c.width);
        EXPECT_EQ(a.header->bmh_Height, c.height);
        EXPECT_EQ(a.alpha != 0, c.alpha);
        if (c.exact) {
            EXPECT_EQ(int(a.colours), c.colours);
            EXPECT_EQ(a.header->bmh_Depth, c.depth);
        } else {
            // Decoders that pad their colour tables report the padded count; the depth follows it.
            EXPECT_GE(int(a.colours), c.colours);
            // Ties the padded count to the depth: a table reported with 256 entries must come with
            // depth 8, since 1 << 7 is only 128.
            EXPECT_LE(int(a.colours), 1 << a.header->bmh_Depth);
            EXPECT_GE(a.header->bmh_Depth, c.depth);
            EXPECT_LE(a.header->bmh_Depth, 8);
        }
        ASSERT_NE(a.registers, nullptr);
        // Compares only the registers the file defines. What a decoder puts into padded entries is
        // left open.
        for (int i = 0; i < c.colours; ++i) {
            const Rgb expected = paletteColour(i);
            // Each colour takes three ULONGs, red, green and blue, with the 8-bit value in the top
            // byte. Register 2 therefore starts at index 6, and the shift by 24 brings its value
            // back to 0 to 255.
            EXPECT_EQ(a.registers[3 * i] >> 24, expected.r) << "register " << i;
            EXPECT_EQ(a.registers[3 * i + 1] >> 24, expected.g) << "register " << i;
            EXPECT_EQ(a.registers[3 * i + 2] >> 24, expected.b) << "register " << i;
        }
        ASSERT_NE(a.pens, nullptr);
        // One byte per pixel is what allows Planes[0] to be indexed as a plain array of pens
        // below. Rows are stepped by BytesPerRow, which need not equal the width.
        EXPECT_EQ(a.pens->BytesPerPixel, 1);
        EXPECT_EQ(a.pens->Depth, a.header->bmh_Depth);
        // Pens past the table must come through unchanged: in m3.tga pens 3 to 5 are still
        // expected here, although only registers 0 to 2 were compared.
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(a.pens->Planes[0][y * a.pens->BytesPerRow + x], penAt(x, y, c.pens))
                    << x << "," << y;
        DisposeDTObject(o);
    }
}

// Stored form and reported depth can differ: 16-bit channels are reported as 24 bits in all, and
// grey with alpha as 32, the same as red, green, blue and alpha.
TEST_F(TextureDatatypes, TrueColourPicturesReportDepthAndAlphaWithoutPens) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> write;
        UBYTE depth;
    } cases[] = {
        {"rgb.png", [](auto& f) { writeTrueColourPng(f, 5, 4, false, 8, false); }, 24},
        {"rgba.png", [](auto& f) { writeTrueColourPng(f, 5, 4, true, 8, false); }, 32},
        {"rgb16.png", [](auto& f) { writeTrueColourPng(f, 5, 4, false, 16, false); }, 24},
        {"ga.png", [](auto& f) { writeGreyAlphaPng(f, 5, 4); }, 32},
        {"rgb.bmp", [](auto& f) { writeBmp(f, 5, 4, false); }, 24},
        {"rgb.jpg", [](auto& f) { writeJpeg(f, 5, 4); }, 24},
        {"rgb.tga", [](auto& f) { writeTrueColourTga(f, 5, 4); }, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.write(file(c.name));
        Object* o = NewDTObjectA(file(c.name).c_str(), pictureTags);
        ASSERT_NE(o, nullptr);
        const Attributes a = attributesOf(o);
        // Still five: the null registers, null pens and zero colour count checked below are
        // answers too, not attributes left out.
        EXPECT_EQ(a.delivered, 5u);
        ASSERT_NE(a.header, nullptr);
        EXPECT_EQ(a.header->bmh_Width, 5);
        EXPECT_EQ(a.header->bmh_Height, 4);
        EXPECT_EQ(a.header->bmh_Depth, c.depth);
        EXPECT_EQ(a.alpha, c.depth == 32 ? 1u : 0u);
        EXPECT_EQ(a.colours, 0u);
        EXPECT_EQ(a.registers, nullptr);
        EXPECT_EQ(a.pens, nullptr);
        DisposeDTObject(o);
    }
    // The image library decodes without any SDL subsystem: video belongs to the window system.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
}

TEST_F(TextureDatatypes, OnlyKnownAttributesCountAsDelivered) {
    writeTrueColourPng(file("a.png"), 3, 2, true, 8, false);
    Object* o = NewDTObjectA(file("a.png").c_str(), pictureTags);
    ASSERT_NE(o, nullptr);
    // The 99 shows whether the unknown tag's storage was written to, which the returned count
    // alone would not tell.
    ULONG alpha = 0, unknown = 99;
    BitMapHeader* header = nullptr;
    const TagItem more[] = {{PDTA_BitMapHeader, reinterpret_cast<uintptr_t>(&header)},
                            {TAG_DONE, 0}};
    // The unknown tag stands first to show that it is skipped and does not end the list. TAG_MORE
    // carries on in `more`, whose TAG_DONE ends both lists. Only the alpha and header tags count,
    // hence 2.
    const TagItem wanted[] = {
        {TAG_USER + 0x4242, reinterpret_cast<uintptr_t>(&unknown)},
        {PDTA_AlphaChannel, reinterpret_cast<uintptr_t>(&alpha)},
        {TAG_MORE, reinterpret_cast<uintptr_t>(more)},
    };
    EXPECT_EQ(GetDTAttrsA(o, wanted), 2u);
    EXPECT_EQ(unknown, 99u);
    EXPECT_EQ(alpha, 1u);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->bmh_Width, 3);
    DisposeDTObject(o);
    // A null object delivers nothing and must not be followed.
    EXPECT_EQ(GetDTAttrsA(nullptr, wanted), 0u);
}

TEST_F(TextureDatatypes, ReadPixelArrayCopiesAClippedRectangleInEitherFormat) {
    const int w = 6, h = 4;
    writeTrueColourPng(file("t.png"), w, h, true, 8, false);
    Object* o = NewDTObjectA(file("t.png").c_str(), pictureTags);
    ASSERT_NE(o, nullptr);
    for (ULONG format : {PBPAFMT_RGB, PBPAFMT_RGBA}) {
        SCOPED_TRACE(format);
        const int size = format == PBPAFMT_RGBA ? 4 : 3;
        // 17 bytes for RGB and 22 for RGBA. A copy that stepped by the rectangle's own row length
        // would put its second row two bytes too early and fail the comparison.
        const ULONG mod = 5 * size + 2;  // rows of the array wider than the rectangle
        std::vector<UBYTE> array(mod * 4, 0xEE);
        // From (3, 1), 5 x 4 asked: only 3 x 3 lie inside the picture.
        pdtBlitPixelArray m{PDTM_READPIXELARRAY, array.data(), format, mod, 3, 1, 5, 4};
        // Clipping is no failure: the call reports success although only part of the rectangle was
        // filled.
        EXPECT_EQ(DoMethodA(o, reinterpret_cast<Msg>(&m)), 1u);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) {
                const UBYTE* p = &array[y * mod + x * size];
                // With the 6 x 4 picture this holds for x and y from 0 to 2. The other pixels of
                // the rectangle must keep the 0xEE fill.
                const bool inside = 3 + x < w && 1 + y < h;
                const Rgb c = colourAt(3 + x, 1 + y);
                std::vector<UBYTE> expected = {c.r, c.g, c.b, alphaAt(3 + x, 1 + y)};
                // Cuts the alpha byte off for PBPAFMT_RGB, so one expected value serves both
                // formats.
                expected.resize(size);
                for (int k = 0; k < size; ++k)
                    EXPECT_EQ(p[k], inside ? expected[k] : 0xEE) << x << "," << y << " byte " << k;
            }
    }
    DisposeDTObject(o);
}

TEST_F(TextureDatatypes, ReadPixelArrayRefusesWhatItCannotDeliver) {
    writeTrueColourPng(file("t.png"), 4, 4, false, 8, false);
    const TagItem v42[] = {{PDTA_DestMode, PMODE_V42}, {TAG_DONE, 0}};
    Object* old = NewDTObjectA(file("t.png").c_str(), v42);
    Object* o = NewDTObjectA(file("t.png").c_str(), pictureTags);
    ASSERT_NE(old, nullptr);
    ASSERT_NE(o, nullptr);
    // Four rows of 16 bytes, the modulo passed below, which leaves room for a 4 x 4 picture in
    // either format.
    std::vector<UBYTE> array(64, 0xEE);
    struct Case {
        Object* object;
        ULONG method, format, left, width;
    } cases[] = {
        {old, PDTM_READPIXELARRAY, PBPAFMT_RGB, 0, 4},  // not a V43 object
        {o, PDTM_READPIXELARRAY, 7, 0, 4},              // no such format
        {o, PDTM_READPIXELARRAY, PBPAFMT_RGB, 4, 4},    // starts past the right edge
        {o, PDTM_READPIXELARRAY, PBPAFMT_RGB, 0, 0},    // empty
        {o, 0x1234, PBPAFMT_RGB, 0, 4},                 // another method
    };
    for (const Case& c : cases) {
        pdtBlitPixelArray m{c.method, array.data(), c.format, 16, c.left, 0, c.width, 4};
        EXPECT_EQ(DoMethodA(c.object, reinterpret_cast<Msg>(&m)), 0u);
    }
    // One check after all the cases is enough, as they share the array and a write by any of them
    // would lower the count.
    EXPECT_EQ(std::count(array.begin(), array.end(), 0xEE), 64);
    DisposeDTObject(old);
    DisposeDTObject(o);
}

TEST_F(TextureDatatypes, NoObjectForWhatIsNoReadablePicture) {
    writeTrueColourPng(file("good.png"), 8, 8, false, 8, false);
    std::vector<UBYTE> png = readFile(file("good.png"));
    // The first half still begins with the PNG signature, so the file is recognised as a PNG and
    // has to be turned down because its data ends early.
    writeFile(file("cut.png"), std::vector<UBYTE>(png.begin(), png.begin() + long(png.size() / 2)));
    writeFile(file("notes.txt"), {'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't', '\n'});
    writeFile(file("empty.png"), {});
    const TagItem sound[] = {{DTA_GroupID, hostedMakeID('s', 'o', 'u', 'n')}, {TAG_DONE, 0}};
    struct Case {
        std::string name;
        const TagItem* tags;
    } cases[] = {
        {file("missing.png"), pictureTags}, {file("cut.png"), pictureTags},
        {file("notes.txt"), pictureTags},   {file("empty.png"), pictureTags},
        {file("good.png"), sound},  // a picture, but not of the group asked for
    };
    for (const Case& c : cases) EXPECT_EQ(NewDTObjectA(c.name.c_str(), c.tags), nullptr) << c.name;
    Object* o = NewDTObjectA(file("good.png").c_str(), pictureTags);
    EXPECT_NE(o, nullptr);  // the same picture whole and with the right group is fine
    DisposeDTObject(o);
    // Disposing of null must do nothing. The test has no value to compare here and passes if the
    // call returns.
    DisposeDTObject(nullptr);
}

// ---- graphics.library: rastports and ReadPixelLine8 ----

TEST(TexturePenReading, InitRastPortClearsEveryField) {
    RastPort rp;
    // Fills the struct with non-zero bytes first, so that the null fields below can only come from
    // InitRastPort.
    std::memset(&rp, 0xA5, sizeof rp);
    InitRastPort(&rp);
    EXPECT_EQ(rp.BitMap, nullptr);
    EXPECT_EQ(rp.Layer, nullptr);
    EXPECT_EQ(rp.hostedPicture, nullptr);
}

TEST(TexturePenReading, ReadsOneRowIntoWholeGroupsOfSixteen) {
    // 37 is not a multiple of 16, so reading a whole row has to pad its last group.
    const ULONG w = 37, h = 3;
    BitMap* pens = AllocBitMap(w, h, 8, BMF_CLEAR, nullptr);
    BitMap* row = AllocBitMap(w, 1, 8, BMF_CLEAR, nullptr);
    ASSERT_NE(pens, nullptr);
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(pens->BytesPerPixel, 1);
    // Adding 1 keeps 0 out of the picture, so a zero in the output can only be padding and not a
    // pen that was read.
    for (ULONG y = 0; y < h; ++y)
        for (ULONG x = 0; x < w; ++x)
            pens->Planes[0][y * pens->BytesPerRow + x] = UBYTE(1 + penAt(int(x), int(y), 200));
    RastPort src, tmp;
    InitRastPort(&src);
    src.BitMap = pens;
    InitRastPort(&tmp);
    tmp.BitMap = row;

    struct Case {
        ULONG x, y, width, count;
    } cases[] = {
        {0, 1, 37, 37},  // a whole row: 48 bytes written
        {5, 2, 20, 20},  // part of a row: 32 bytes
        {30, 0, 16, 7},  // runs past the right edge: the rest is padding
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        std::vector<UBYTE> array(80, 0xEE);
        // The result counts pixels really read, not those asked for: from x = 30 in a row of 37
        // only 7 are left of the 16.
        EXPECT_EQ(ReadPixelLine8(&src, c.x, c.y, c.width, array.data(), &tmp), LONG(c.count));
        // Rounds the width asked for up to whole groups of 16: 37 gives 52 / 16 = 3 groups, or 48
        // bytes, and 20 gives 32. The array's 80 bytes leave a tail that must stay 0xEE.
        const ULONG padded = (c.width + 15) / 16 * 16;
        for (ULONG i = 0; i < array.size(); ++i) {
            const UBYTE expected = i < c.count  ? UBYTE(1 + penAt(int(c.x + i), int(c.y), 200))
                                   : i < padded ? 0
                                                : 0xEE;
            ASSERT_EQ(array[i], expected) << "byte " << i;
        }
    }
    // The test frees the bitmaps itself; the rastports only point at them.
    FreeBitMap(row);
    FreeBitMap(pens);
}

TEST(TexturePenReading, ReadsNothingWithoutUsableBitmaps) {
    BitMap* pens = AllocBitMap(20, 2, 4, BMF_CLEAR, nullptr);
    BitMap* narrow = AllocBitMap(10, 1, 4, BMF_CLEAR, nullptr);
    BitMap* wide = AllocBitMap(20, 1, 4, BMF_CLEAR, nullptr);
    BitMap* trueColour = AllocBitMap(20, 2, 24, BMF_CLEAR, nullptr);
    ASSERT_TRUE(pens && narrow && wide && trueColour);
    RastPort src, tmp, none;
    InitRastPort(&src);
    InitRastPort(&tmp);
    InitRastPort(&none);
    struct Case {
        BitMap* source;
        BitMap* temp;
        ULONG y;
    } cases[] = {
        {pens, narrow, 0},      // the temporary row is too short
        {trueColour, wide, 0},  // no pen numbers to read
        {pens, wide, 2},        // below the last row
        {nullptr, wide, 0},     // no bitmap at all
    };
    for (const Case& c : cases) {
        src.BitMap = c.source;
        tmp.BitMap = c.temp;
        std::vector<UBYTE> array(32, 0xEE);
        // Reading 20 pixels from x = 0 would succeed with `pens`, `wide` and row 0 or 1, so each
        // case fails for its one changed part. Nothing may be written, not even padding.
        EXPECT_EQ(ReadPixelLine8(&src, 0, c.y, 20, array.data(), &tmp), 0);
        EXPECT_EQ(std::count(array.begin(), array.end(), 0xEE), 32);
    }
    std::vector<UBYTE> array(32, 0xEE);
    // The last case left a null source, so the good one is put back. The missing temporary bitmap
    // in `none` is then the only reason to read nothing.
    src.BitMap = pens;
    EXPECT_EQ(ReadPixelLine8(&src, 0, 0, 20, array.data(), &none), 0);
    FreeBitMap(pens);
    FreeBitMap(narrow);
    FreeBitMap(wide);
    FreeBitMap(trueColour);
}

}  // namespace
