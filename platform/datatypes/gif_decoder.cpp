// GIF through giflib: the first image, as pens with its colour table (its own or the
// global one) and a transparent pen from the graphic control extension before it. The image
// library's own GIF reader frees memory it never allocated on some malformed files.
#include <gif_lib.h>

#include <cstdio>
#include <cstring>

#include "platform/datatypes/decoded_picture.h"
#include "platform/datatypes/picture_header.h"
#include "platform/datatypes/picture_size_limit.h"

namespace {

struct GifHolder {
    GifFileType* gif = nullptr;
    ~GifHolder() {
        int error = 0;
        if (gif) DGifCloseFile(gif, &error);
    }
};

bool hasGifSignature(const char* hostPath) {
    FILE* f = fopen(hostPath, "rb");
    if (!f) return false;
    char start[6] = {};
    const bool gif = fread(start, 1, sizeof start, f) == sizeof start &&
                     (memcmp(start, "GIF87a", 6) == 0 || memcmp(start, "GIF89a", 6) == 0);
    fclose(f);
    return gif;
}

// The transparent pen of a graphic control extension, or -1; the extension is read to its end.
bool readExtension(GifFileType* gif, int& transparentPen) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
    if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
        transparentPen = (block[1] & 1) ? block[4] : -1;
    while (block)
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
    return true;
}

// The rows in the order they are stored: interlaced pictures in four passes.
void readRows(GifFileType* gif, DecodedPicture& out, bool interlaced) {
    static const uint32_t firstRow[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
    const int passes = interlaced ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass)
        for (uint32_t y = interlaced ? firstRow[pass] : 0; y < out.height;
             y += interlaced ? step[pass] : 1)
            // Data that ends early leaves the rest of the picture at pen 0.
            if (DGifGetLine(gif, out.pens.data() + size_t(y) * out.width, int(out.width)) ==
                GIF_ERROR)
                return;
}

DecodeResult readFirstImage(GifFileType* gif, DecodedPicture& out) {
    int transparentPen = -1;
    for (;;) {
        GifRecordType record;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR) return DecodeResult::Broken;
        if (record == TERMINATE_RECORD_TYPE) return DecodeResult::Broken;  // no image at all
        if (record == EXTENSION_RECORD_TYPE) {
            if (!readExtension(gif, transparentPen)) return DecodeResult::Broken;
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif) == GIF_ERROR) return DecodeResult::Broken;
        const GifImageDesc& image = gif->Image;
        if (image.Width <= 0 || image.Height <= 0) return DecodeResult::Broken;
        out.width = static_cast<uint32_t>(image.Width);
        out.height = static_cast<uint32_t>(image.Height);
        if (pictureTooLarge(out.width, out.height)) return DecodeResult::TooLarge;

        const ColorMapObject* map = image.ColorMap ? image.ColorMap : gif->SColorMap;
        const int colours = map ? map->ColorCount : 0;
        for (int i = 0; i < colours; ++i)
            out.palette.insert(out.palette.end(),
                               {map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
        out.pens.assign(size_t(out.width) * out.height, 0);
        readRows(gif, out, image.Interlace);

        uint32_t highestPen = 0;
        for (uint8_t pen : out.pens) highestPen = pen > highestPen ? pen : highestPen;
        out.depth = depthForPens(uint32_t(colours) > highestPen + 1 ? uint32_t(colours)
                                                                    : highestPen + 1);
        std::vector<uint8_t> penAlpha;
        if (transparentPen >= 0) {
            penAlpha.assign(size_t(transparentPen) + 1, 255);
            penAlpha[size_t(transparentPen)] = 0;
            out.alpha = true;
        }
        expandPens(out, penAlpha);
        return DecodeResult::Decoded;
    }
}

}  // namespace

DecodeResult decodeGifFile(const char* hostPath, DecodedPicture& out) {
    if (!hasGifSignature(hostPath)) return DecodeResult::NotThisFormat;
    // Every image's size is checked before giflib reads any pixels.
    const ClaimedSize claimed = claimedPictureSize(hostPath);
    if (claimed.known && pictureTooLarge(claimed.width, claimed.height)) {
        out.width = static_cast<uint32_t>(claimed.width);
        out.height = static_cast<uint32_t>(claimed.height);
        return DecodeResult::TooLarge;
    }
    GifHolder holder;
    int error = 0;
    holder.gif = DGifOpenFileName(hostPath, &error);
    if (!holder.gif) return DecodeResult::Broken;
    DecodedPicture picture;
    const DecodeResult result = readFirstImage(holder.gif, picture);
    if (result == DecodeResult::TooLarge) {
        out.width = picture.width;
        out.height = picture.height;
    } else if (result == DecodeResult::Decoded) {
        out = std::move(picture);
    }
    return result;
}
