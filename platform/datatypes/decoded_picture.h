// What a picture decoder hands to the picture class: the picture in a form from which every
// attribute and the pixel array can be served. Private to datatypes.library.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct DecodedPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t depth = 0;             // 1 to 8 for palette pictures, 24, or 32 with alpha
    bool alpha = false;            // transparency: an alpha channel, a transparent pen or colour
    std::vector<uint8_t> palette;  // palette pictures: red, green, blue per colour register
    std::vector<uint8_t> pens;     // palette pictures: one pen number per pixel, top row first
    std::vector<uint8_t> rgba;     // every picture: red, green, blue, alpha per pixel
    uint64_t passes = 1;           // a refused picture: the decoding passes it would have taken
};

// TooLarge: the picture is over the size limit (picture_size_limit.h) and nothing was decoded;
// `out` then holds only the width and height it claims (both 0 when they are not known) and
// the decoding passes it would take.
// Otherwise `out` changes only when the picture is Decoded.
enum class DecodeResult { Decoded, NotThisFormat, Broken, TooLarge };

// libpng: Broken for a PNG that cannot be read to its end; NotThisFormat without the PNG
// signature. The size is checked from the header chunk before any row is allocated.
DecodeResult decodePngFile(const char* hostPath, DecodedPicture& out);

// giflib: the first image of a GIF; NotThisFormat without the GIF signature.
DecodeResult decodeGifFile(const char* hostPath, DecodedPicture& out);

// SDL2_image, for every other format it knows (but those it cannot read safely); needs no video
// subsystem. The size is checked from the header where one is peeked, and by a ceiling on the
// library's allocations otherwise.
DecodeResult decodeWithImageLibrary(const char* hostPath, DecodedPicture& out);

// The smallest depth (1 to 8) whose pens reach `pens` different values.
uint8_t depthForPens(uint32_t pens);

// Fills `rgba` from pens and palette. penAlpha[i] is the alpha of pen i (255 past its end);
// pens beyond the palette give opaque black.
void expandPens(DecodedPicture& picture, const std::vector<uint8_t>& penAlpha);
