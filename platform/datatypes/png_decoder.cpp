// PNG through libpng, which keeps what the picture class must report: the true bit depth of
// palette and grey pictures, the palette's size and the transparency chunk.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "platform/datatypes/decoded_picture.h"
#include "platform/datatypes/picture_size_limit.h"

namespace {

// libpng reports errors by calling this; it must not return. Nothing is printed: a broken
// file is an ordinary outcome for the caller.
[[noreturn]] void pngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngWarning(png_structp, png_const_charp) {}

struct PngReader {
    FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngReader() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        if (file) fclose(file);
    }
};

// Sets libpng's transformations for this picture and fills in what the header tells.
// Palette pictures and grey ones without transparency keep one pen number per pixel; all
// others become 8-bit RGBA.
void chooseLayout(png_structp png, png_infop info, DecodedPicture& out,
                  std::vector<uint8_t>& penAlpha) {
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, nullptr, nullptr, nullptr);
    out.width = width;
    out.height = height;
    if (pictureTooLarge(width, height)) png_error(png, "too large");
    const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;

    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp entries = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &entries, &count);
        for (int i = 0; i < count; ++i) {
            out.palette.push_back(entries[i].red);
            out.palette.push_back(entries[i].green);
            out.palette.push_back(entries[i].blue);
        }
        if (transparency) {
            png_bytep alphas = nullptr;
            int alphaCount = 0;
            png_get_tRNS(png, info, &alphas, &alphaCount, nullptr);
            penAlpha.assign(alphas, alphas + alphaCount);
        }
        out.depth = static_cast<uint8_t>(bitDepth);
        out.alpha = transparency;
        png_set_packing(png);
        return;
    }
    if (colourType == PNG_COLOR_TYPE_GRAY && !transparency) {
        // Grey levels become pens into a grey ramp of the picture's own depth.
        const int depth = bitDepth > 8 ? 8 : bitDepth;
        const int levels = 1 << depth;
        for (int i = 0; i < levels; ++i) {
            const uint8_t v = static_cast<uint8_t>(i * 255 / (levels - 1));
            out.palette.insert(out.palette.end(), {v, v, v});
        }
        out.depth = static_cast<uint8_t>(depth);
        if (bitDepth > 8) png_set_scale_16(png);
        png_set_packing(png);
        return;
    }
    out.alpha = transparency || (colourType & PNG_COLOR_MASK_ALPHA) != 0;
    out.depth = out.alpha ? 32 : 24;
    png_set_expand(png);
    png_set_scale_16(png);
    if ((colourType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
    if (!out.alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
}

// Everything that libpng may jump out of lives in the caller's frame (no C++ objects are
// made after setjmp), so the jump skips no destructor.
bool readPng(PngReader& r, DecodedPicture& out, std::vector<uint8_t>& penAlpha,
             std::vector<png_bytep>& rows) {
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_init_io(r.png, r.file);
    png_set_sig_bytes(r.png, 8);
    png_read_info(r.png, r.info);
    chooseLayout(r.png, r.info, out, penAlpha);
    png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);

    const bool pens = !out.palette.empty();
    const size_t rowBytes = static_cast<size_t>(out.width) * (pens ? 1 : 4);
    if (png_get_rowbytes(r.png, r.info) != rowBytes) return false;
    std::vector<uint8_t>& target = pens ? out.pens : out.rgba;
    target.resize(rowBytes * out.height);
    rows.resize(out.height);
    for (uint32_t y = 0; y < out.height; ++y) rows[y] = target.data() + rowBytes * y;
    png_read_image(r.png, rows.data());
    png_read_end(r.png, nullptr);
    return true;
}

// The header chunk comes first: a size over the limit is refused from it, before libpng
// (whose own limit is a million pixels a side) reads on. Leaves the file after the signature.
bool headerTooLarge(FILE* file, DecodedPicture& out) {
    png_byte chunk[16];
    const bool read = fread(chunk, 1, sizeof chunk, file) == sizeof chunk;
    if (fseek(file, 8, SEEK_SET) != 0 || !read || memcmp(chunk + 4, "IHDR", 4) != 0) return false;
    const uint32_t width = png_get_uint_32(chunk + 8), height = png_get_uint_32(chunk + 12);
    if (!pictureTooLarge(width, height)) return false;
    out.width = width;
    out.height = height;
    return true;
}

}  // namespace

DecodeResult decodePngFile(const char* hostPath, DecodedPicture& out) {
    PngReader r;
    r.file = fopen(hostPath, "rb");
    if (!r.file) return DecodeResult::NotThisFormat;
    png_byte signature[8];
    if (fread(signature, 1, sizeof signature, r.file) != sizeof signature ||
        png_sig_cmp(signature, 0, sizeof signature) != 0)
        return DecodeResult::NotThisFormat;
    if (headerTooLarge(r.file, out)) return DecodeResult::TooLarge;

    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!r.png) return DecodeResult::Broken;
    r.info = png_create_info_struct(r.png);
    if (!r.info) return DecodeResult::Broken;

    DecodedPicture picture;
    std::vector<uint8_t> penAlpha;
    std::vector<png_bytep> rows;
    if (!readPng(r, picture, penAlpha, rows)) {
        if (!pictureTooLarge(picture.width, picture.height)) return DecodeResult::Broken;
        out.width = picture.width;
        out.height = picture.height;
        return DecodeResult::TooLarge;
    }
    if (!picture.palette.empty()) expandPens(picture, penAlpha);
    out = std::move(picture);
    return DecodeResult::Decoded;
}
