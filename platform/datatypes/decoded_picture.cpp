/*
 * Derives a bit depth from a pen count, and RGBA pixels from pens looked up in the palette.
 */
#include "platform/datatypes/decoded_picture.h"

uint8_t depthForPens(uint32_t pens) {
    // Five pens need depth 3, as 4 < 5 <= 8; counts above 256 stay at 8.
    uint8_t depth = 1;
    while (depth < 8 && (1u << depth) < pens) ++depth;
    return depth;
}

void expandPens(DecodedPicture& picture, const std::vector<uint8_t>& penAlpha) {
    const size_t colours = picture.palette.size() / 3;
    // The zero fill supplies the black of pens beyond the palette.
    picture.rgba.assign(picture.pens.size() * 4, 0);
    uint8_t* out = picture.rgba.data();
    for (uint8_t pen : picture.pens) {
        if (pen < colours) {
            out[0] = picture.palette[3 * pen];
            out[1] = picture.palette[3 * pen + 1];
            out[2] = picture.palette[3 * pen + 2];
        }
        out[3] = pen < penAlpha.size() ? penAlpha[pen] : 255;
        out += 4;
    }
}
