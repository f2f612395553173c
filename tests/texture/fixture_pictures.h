// Small pictures written by the tests themselves, each with the bytes that decoding it must
// give: every fixture is drawn from the same pixel rules that compute its expected result.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ExpectedPicture {
    int width = 0;
    int height = 0;
    int bytesPerPixel = 0;        // 3 or 4
    std::vector<uint8_t> pixels;  // red, green, blue (, alpha), top row first
    int tolerance = 0;            // per byte, for lossy formats
};

// The pixel rules.
struct Rgb {
    uint8_t r, g, b;
};
Rgb paletteColour(int pen);
int penAt(int x, int y, int pens);
Rgb colourAt(int x, int y);
uint8_t alphaAt(int x, int y);

// PNG through libpng. Palette pictures use `colours` registers of `bitDepth` bits; with
// transparency every pen gets its own alpha.
ExpectedPicture writePalettePng(const std::string& path, int bitDepth, int width, int height,
                                int colours, bool transparency);
ExpectedPicture writeGreyPng(const std::string& path, int bitDepth, int width, int height);
ExpectedPicture writeGreyAlphaPng(const std::string& path, int width, int height);
ExpectedPicture writeTrueColourPng(const std::string& path, int width, int height, bool alpha,
                                   int bitDepth, bool interlaced);

// GIF with a `colours`-entry table (a power of two, 2 to 256), written by hand; an optional
// transparent pen. With `pens` above `colours` the table's size field is too small for the
// picture: pens past the table decode black.
ExpectedPicture writeGif(const std::string& path, int width, int height, int colours,
                         int transparentPen, int pens = 0);

// BMP through SDL (24-bit, or 8-bit with a palette), JPEG through SDL2_image.
ExpectedPicture writeBmp(const std::string& path, int width, int height, bool palette);
ExpectedPicture writeJpeg(const std::string& path, int width, int height);

// TGA by hand: true colour stored bottom row first, or colour-mapped with `mapLength`
// registers and pens up to `pens` - 1 (pens past the map decode black).
ExpectedPicture writeTrueColourTga(const std::string& path, int width, int height);
ExpectedPicture writeColourMappedTga(const std::string& path, int width, int height, int mapLength,
                                     int pens);

// A fresh directory for one test's files, removed by the caller with removeTree.
std::string makeScratchDirectory(const std::string& label);
void removeTree(const std::string& path);
std::vector<uint8_t> readFile(const std::string& path);
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
