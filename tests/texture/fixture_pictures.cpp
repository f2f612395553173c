/*
 * Draws small test pictures into PNG, GIF, BMP, JPEG and TGA files and returns, beside the file,
 * the pixels a loader should get back from it. A pixel's value is worked out from its position,
 * and the same value goes into the file's samples and into the ExpectedPicture, so the two agree
 * without a reference decoder. PNG goes through libpng, BMP and JPEG through an SDL surface, while
 * GIF and TGA are put together byte by byte and handed to writeFile. A failed write throws
 * std::runtime_error. The helpers at the end make, read and remove the scratch files.
 */
#include "tests/texture/fixture_pictures.h"

#include <SDL.h>
#include <SDL_image.h>
#include <png.h>
#include <stdlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

// The casts wrap modulo 256, so neighbouring pens differ clearly: pen 0 is (17, 101, 250), and at
// pen 7 blue is 250 - 287 = -37, stored as 219.
Rgb paletteColour(int pen) {
    return {uint8_t(pen * 53 + 17), uint8_t(pen * 29 + 101), uint8_t(250 - pen * 41)};
}
// The factor 13 shifts the pattern from row to row, so swapped or skipped rows show up: with 16
// pens, row 1 starts at pen 13. With 1 or 13 pens all rows are alike. `pens` must not be 0.
int penAt(int x, int y, int pens) { return (x + 13 * y) % pens; }
// Wraps like paletteColour: at (5, 9) red is 200 + 63 = 263, stored as 7. Green depends on x
// alone.
Rgb colourAt(int x, int y) {
    return {uint8_t(x * 40 + y * 7), uint8_t(200 - x * 11), uint8_t(x * y * 13 + 5)};
}
uint8_t alphaAt(int x, int y) { return uint8_t(x * 61 + y * 17); }

namespace {

// Adds three bytes; in a four-byte picture the caller must push the alpha right after it.
void append(ExpectedPicture& e, Rgb c) { e.pixels.insert(e.pixels.end(), {c.r, c.g, c.b}); }

// Leaves `pixels` empty: the writers append to it row by row, top row first, whatever order the
// file itself stores.
ExpectedPicture expectedOf(int width, int height, int bytesPerPixel) {
    ExpectedPicture e;
    e.width = width;
    e.height = height;
    e.bytesPerPixel = bytesPerPixel;
    return e;
}

// Writes rows of already laid-out samples (one byte per pen below 8 bits: libpng packs them).
void savePng(const std::string& path, int width, int height, int bitDepth, int colourType,
             const std::vector<std::vector<uint8_t>>& rows, const std::vector<png_color>& palette,
             const std::vector<uint8_t>& transparency, bool interlaced = false) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here. The handler uses just `png`, `info` and `f`,
    // which are set before setjmp and not assigned afterwards, so they still hold their values
    // after the jump.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(f);
        throw std::runtime_error("libpng failed on " + path);
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, bitDepth, colourType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Palette and transparency have to be set before png_write_info, which writes them out ahead
    // of the pixels.
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), int(palette.size()));
    if (!transparency.empty())
        png_set_tRNS(png, info, transparency.data(), int(transparency.size()), nullptr);
    png_write_info(png, info);
    // Packs the one-byte pens into the file's depth; at 2 bits, four pens share a byte.
    if (bitDepth < 8) png_set_packing(png);
    if (bitDepth == 16) png_set_swap(png);  // our 16-bit samples are in host order
    // Adam7 takes seven passes. Whole rows are handed over in each of them, and libpng picks out
    // the pixels that belong to the current pass.
    const int passes = interlaced ? png_set_interlace_handling(png) : 1;
    for (int pass = 0; pass < passes; ++pass)
        for (const auto& row : rows) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    fclose(f);
}

// Appends the two bytes as they lie in memory. Values above 65535 would lose their high bits, so
// the caller clamps first.
void put16(std::vector<uint8_t>& row, unsigned v) {
    const uint16_t s = uint16_t(v);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&s);
    row.insert(row.end(), b, b + 2);
}

// Takes over the surface and frees it before looking at the result, so a failed save does not leak
// it; callers must not touch it afterwards.
void saveSurface(SDL_Surface* s, const std::string& path, bool jpeg) {
    const int rc = jpeg ? IMG_SaveJPG(s, path.c_str(), 100) : SDL_SaveBMP(s, path.c_str());
    SDL_FreeSurface(s);
    if (rc != 0) throw std::runtime_error("SDL could not write " + path + ": " + SDL_GetError());
}

// Low byte first, as GIF and TGA store their numbers: 300 becomes 44, 1.
void le16(std::vector<uint8_t>& out, int v) {
    out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)});
}

}  // namespace

// Pens run from 0 to colours - 1, so `colours` must be at least 1 and fit the depth: at most 4 at
// 2 bits.
ExpectedPicture writePalettePng(const std::string& path, int bitDepth, int width, int height,
                                int colours, bool transparency) {
    std::vector<png_color> palette;
    std::vector<uint8_t> alphas;
    for (int i = 0; i < colours; ++i) {
        const Rgb c = paletteColour(i);
        palette.push_back({c.r, c.g, c.b});
        // Pen 0 is opaque and the next ones fade: pen 6 has 255 - 222 = 33. From pen 7 on the
        // value wraps, 255 - 259 becoming 252.
        alphas.push_back(uint8_t(255 - i * 37));
    }
    ExpectedPicture e = expectedOf(width, height, transparency ? 4 : 3);
    std::vector<std::vector<uint8_t>> rows(height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int pen = penAt(x, y, colours);
            rows[y].push_back(uint8_t(pen));
            append(e, paletteColour(pen));
            if (transparency) e.pixels.push_back(alphas[pen]);
        }
    savePng(path, width, height, bitDepth, PNG_COLOR_TYPE_PALETTE, rows, palette,
            transparency ? alphas : std::vector<uint8_t>{});
    return e;
}

ExpectedPicture writeGreyPng(const std::string& path, int bitDepth, int width, int height) {
    const int levels = 1 << bitDepth;
    ExpectedPicture e = expectedOf(width, height, 3);
    std::vector<std::vector<uint8_t>> rows(height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int level = penAt(x, y, levels);
            rows[y].push_back(uint8_t(level));
            // Stretches the level to the full 8-bit range. At 2 bits the levels 0 to 3 become 0,
            // 85, 170 and 255; the division leaves no remainder at depths 1, 2, 4 and 8.
            const uint8_t v = uint8_t(level * 255 / (levels - 1));
            e.pixels.insert(e.pixels.end(), {v, v, v});
        }
    savePng(path, width, height, bitDepth, PNG_COLOR_TYPE_GRAY, rows, {}, {});
    return e;
}

ExpectedPicture writeGreyAlphaPng(const std::string& path, int width, int height) {
    ExpectedPicture e = expectedOf(width, height, 4);
    std::vector<std::vector<uint8_t>> rows(height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The green channel serves as the grey. The file holds two samples per pixel, while
            // the expected picture repeats the grey as red, green and blue before the alpha.
            const uint8_t v = colourAt(x, y).g, a = alphaAt(x, y);
            rows[y].insert(rows[y].end(), {v, a});
            e.pixels.insert(e.pixels.end(), {v, v, v, a});
        }
    savePng(path, width, height, 8, PNG_COLOR_TYPE_GRAY_ALPHA, rows, {}, {});
    return e;
}

ExpectedPicture writeTrueColourPng(const std::string& path, int width, int height, bool alpha,
                                   int bitDepth, bool interlaced) {
    ExpectedPicture e = expectedOf(width, height, alpha ? 4 : 3);
    std::vector<std::vector<uint8_t>> rows(height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgb c = colourAt(x, y);
            std::vector<uint8_t> samples = {c.r, c.g, c.b};
            if (alpha) samples.push_back(alphaAt(x, y));
            // The expected picture stays at 8 bits per sample even when the file gets 16.
            e.pixels.insert(e.pixels.end(), samples.begin(), samples.end());
            for (uint8_t s : samples) {
                // s * 257 is the exact 16-bit form of s, and the added 0 to 119 stays below half a
                // step of 257, so rounding gives s back. For s = 200, 51400 + 119 = 51519 is
                // 200.46 steps, hence 200, though its high byte is already 201: dropping the low
                // byte instead of rounding would show. The clamp matters for s = 255, which is
                // 65535 before anything is added.
                if (bitDepth == 16)
                    put16(rows[y], std::min(65535u, s * 257u + unsigned((x + y) % 120)));  // low
                                                                                           // bytes
                                                                                           // that
                                                                                           // round
                                                                                           // away
                else rows[y].push_back(s);
            }
        }
    savePng(path, width, height, bitDepth, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
            rows, {}, {}, interlaced);
    return e;
}

ExpectedPicture writeGif(const std::string& path, int width, int height, int colours,
                         int transparentPen, int pens) {
    // More pens than colours makes some pixels point past the colours. The table size follows
    // `colours` and the code size follows `pens`: 16 colours with 20 pens give sizeBits 4 and
    // codeBits 5.
    if (pens < colours) pens = colours;
    int sizeBits = 1;
    while ((1 << sizeBits) < colours) ++sizeBits;
    int codeBits = sizeBits;
    while ((1 << codeBits) < pens) ++codeBits;
    std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
    le16(out, width);
    le16(out, height);
    // The flag byte says that a global colour table follows and gives its size as sizeBits - 1:
    // for 16 colours it is 0xB3. Background index and aspect ratio stay 0.
    out.insert(out.end(), {uint8_t(0x80 | ((sizeBits - 1) << 4) | (sizeBits - 1)), 0, 0});
    // The header can state only powers of two, so the table is filled up to one: 5 colours write 8
    // entries.
    for (int i = 0; i < (1 << sizeBits); ++i) {
        const Rgb c = paletteColour(i);
        out.insert(out.end(), {c.r, c.g, c.b});
    }
    // This block must precede the image it applies to. A negative pen leaves it out, and the
    // picture is then expected without alpha.
    if (transparentPen >= 0)
        out.insert(out.end(), {0x21, 0xF9, 4, 1, 0, 0, uint8_t(transparentPen), 0});
    out.push_back(0x2C);
    le16(out, 0);
    le16(out, 0);
    le16(out, width);
    le16(out, height);
    out.push_back(0);

    // LZW without compression: every pixel a literal, with a clear code before the code table
    // would grow, so the code width stays minimum + 1.
    const int minimum = codeBits < 2 ? 2 : codeBits;
    // The codes below `clear` are the pens themselves, and clear + 1 ends the data. Two bits is
    // the least GIF allows, so even a two-colour picture has clear = 4, end = 5 and codes 3 bits
    // wide.
    const unsigned clear = 1u << minimum, width1 = unsigned(minimum) + 1;
    std::vector<uint8_t> data;
    uint32_t bits = 0;
    int bitCount = 0;
    // Packs codes from the lowest bit up. Fewer than 8 bits stay behind between calls, so a 9-bit
    // code needs at most 16 bits of `bits`.
    auto emit = [&](unsigned code) {
        bits |= code << bitCount;
        bitCount += int(width1);
        while (bitCount >= 8) {
            data.push_back(uint8_t(bits));
            bits >>= 8;
            bitCount -= 8;
        }
    };
    ExpectedPicture e = expectedOf(width, height, transparentPen >= 0 ? 4 : 3);
    unsigned sinceClear = clear;  // forces a clear code first
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // A decoder adds a table entry for each literal after the first, starting at clear +
            // 2, and widens its codes once the next free entry reaches 2 * clear. With clear = 4,
            // two literals leave 7 as the next free entry, still 3 bits; a third would make it 8,
            // and the following codes would be misread.
            if (sinceClear >= clear - 2) {
                emit(clear);
                sinceClear = 0;
            }
            const int pen = penAt(x, y, pens);
            emit(unsigned(pen));
            ++sinceClear;
            // Pens past the colours are expected to come out black, such as pen 17 with 16
            // colours.
            append(e, pen < colours ? paletteColour(pen) : Rgb{0, 0, 0});
            // A transparent pixel keeps its palette colour in the expected picture; just its alpha
            // is 0.
            if (transparentPen >= 0) e.pixels.push_back(pen == transparentPen ? 0 : 255);
        }
    emit(clear + 1);
    // The last, partly filled byte goes out with zeros in its upper bits.
    if (bitCount > 0) data.push_back(uint8_t(bits));
    out.push_back(uint8_t(minimum));
    // The data is cut into blocks led by their length, which has to fit a byte: 600 bytes become
    // 255, 255 and 90. A block of length 0 then ends them.
    for (size_t i = 0; i < data.size(); i += 255) {
        const size_t n = std::min<size_t>(255, data.size() - i);
        out.push_back(uint8_t(n));
        out.insert(out.end(), data.begin() + long(i), data.begin() + long(i + n));
    }
    out.insert(out.end(), {0, 0x3B});
    writeFile(path, out);
    return e;
}

ExpectedPicture writeBmp(const std::string& path, int width, int height, bool palette) {
    const int colours = 16;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width, height, palette ? 8 : 24,
                                                    palette ? SDL_PIXELFORMAT_INDEX8
                                                            : SDL_PIXELFORMAT_RGB24);
    if (!s) throw std::runtime_error(SDL_GetError());
    ExpectedPicture e = expectedOf(width, height, 3);
    if (palette) {
        std::vector<SDL_Color> table;
        for (int i = 0; i < colours; ++i) {
            const Rgb c = paletteColour(i);
            table.push_back({c.r, c.g, c.b, 255});
        }
        SDL_SetPaletteColors(s->format->palette, table.data(), 0, colours);
    }
    for (int y = 0; y < height; ++y) {
        // Rows are stepped by pitch, not by width, since SDL may pad them: five RGB24 pixels take
        // 15 bytes but can occupy 16.
        uint8_t* row = static_cast<uint8_t*>(s->pixels) + y * s->pitch;
        for (int x = 0; x < width; ++x) {
            if (palette) {
                const int pen = penAt(x, y, colours);
                row[x] = uint8_t(pen);
                append(e, paletteColour(pen));
            } else {
                const Rgb c = colourAt(x, y);
                row[3 * x] = c.r;
                row[3 * x + 1] = c.g;
                row[3 * x + 2] = c.b;
                append(e, c);
            }
        }
    }
    saveSurface(s, path, false);
    return e;
}

ExpectedPicture writeJpeg(const std::string& path, int width, int height) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width, height, 24, SDL_PIXELFORMAT_RGB24);
    if (!s) throw std::runtime_error(SDL_GetError());
    ExpectedPicture e = expectedOf(width, height, 3);
    e.tolerance = 12;  // a smooth field survives the lossy coding within this
    for (int y = 0; y < height; ++y) {
        uint8_t* row = static_cast<uint8_t*>(s->pixels) + y * s->pitch;
        for (int x = 0; x < width; ++x) {
            // The ramps must not wrap, or the sharp edge could exceed the tolerance after coding.
            // Red reaches 252 at x = 48 and green 0 at y = 60, so the picture may be at most 49
            // wide and 61 high.
            const Rgb c = {uint8_t(60 + 4 * x), uint8_t(180 - 3 * y), uint8_t(90 + x + y)};
            row[3 * x] = c.r;
            row[3 * x + 1] = c.g;
            row[3 * x + 2] = c.b;
            append(e, c);
        }
    }
    saveSurface(s, path, true);
    return e;
}

ExpectedPicture writeTrueColourTga(const std::string& path, int width, int height) {
    std::vector<uint8_t> out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    le16(out, width);
    le16(out, height);
    out.insert(out.end(), {24, 0});  // origin at the bottom left: rows stored bottom first
    // The file runs from the bottom row up and the expected picture from the top down, so they are
    // filled in separate loops. TGA stores blue first.
    for (int y = height - 1; y >= 0; --y)
        for (int x = 0; x < width; ++x) {
            const Rgb c = colourAt(x, y);
            out.insert(out.end(), {c.b, c.g, c.r});
        }
    ExpectedPicture e = expectedOf(width, height, 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) append(e, colourAt(x, y));
    writeFile(path, out);
    return e;
}

ExpectedPicture writeColourMappedTga(const std::string& path, int width, int height, int mapLength,
                                     int pens) {
    std::vector<uint8_t> out = {0, 1, 1, 0, 0};
    le16(out, mapLength);
    out.push_back(24);
    le16(out, 0);
    le16(out, 0);
    le16(out, width);
    le16(out, height);
    out.insert(out.end(), {8, 0x20});  // origin at the top left
    // The map lies between the header and the pixels, so it has to be written before the first
    // pen.
    for (int i = 0; i < mapLength; ++i) {
        const Rgb c = paletteColour(i);
        out.insert(out.end(), {c.b, c.g, c.r});
    }
    ExpectedPicture e = expectedOf(width, height, 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int pen = penAt(x, y, pens);
            out.push_back(uint8_t(pen));
            // With `pens` above mapLength some pixels index past the map; these are expected
            // black. Pens are stored in one byte, so `pens` may be at most 256.
            append(e, pen < mapLength ? paletteColour(pen) : Rgb{0, 0, 0});
        }
    writeFile(path, out);
    return e;
}

std::string makeScratchDirectory(const std::string& label) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / ("glowfield-" + label + "-XXXXXX")).string();
    // mkdtemp creates the directory and replaces the X's inside `pattern` itself, which is why the
    // string returned is the real path. The caller removes it, for which removeTree serves.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

// A path that does not exist is no error; other failures throw std::filesystem::filesystem_error.
void removeTree(const std::string& path) { std::filesystem::remove_all(path); }

// A file that cannot be opened gives an empty vector, just as an empty file does.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces an existing file. A failed open leaves the stream in its failed state, so the one check
// after the write catches that too.
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}
