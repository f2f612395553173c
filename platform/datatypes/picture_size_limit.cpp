/*
 * Measures a picture against the pixel, side and pass limits and words the refusal on standard
 * error. The two tests only answer; the report picks its message from the numbers passed in.
 */
#include "platform/datatypes/picture_size_limit.h"

#include <cinttypes>
#include <cstdio>

bool pictureTooLarge(uint64_t width, uint64_t height) {
    // Sides are tested first, so the product is formed only from values up to 65535 and cannot
    // overflow.
    return width > PICTURE_MAX_SIDE || height > PICTURE_MAX_SIDE ||
           width * height > PICTURE_MAX_PIXELS;
}

bool decodeTooLong(uint64_t width, uint64_t height, uint64_t passes) {
    // 4096 x 4096 in 32 passes equals the limit and is accepted; 33 passes are refused.
    return width * height * passes > PICTURE_MAX_PASS_PIXELS;
}

void reportPictureTooLarge(const char* name, uint64_t width, uint64_t height, uint64_t passes) {
    if (width && height && passes > 1 && !pictureTooLarge(width, height))
        fprintf(stderr,
                "datatypes: %s: a picture of %" PRIu64 " x %" PRIu64 " pixels in %" PRIu64
                " scans or more is refused (it would take too long to decode)\n",
                name, width, height, passes);
    else if (width && height)
        fprintf(stderr,
                "datatypes: %s: a picture of %" PRIu64 " x %" PRIu64
                " pixels is refused (at most %" PRIu64 " pixels, %u a side)\n",
                name, width, height, PICTURE_MAX_PIXELS, unsigned(PICTURE_MAX_SIDE));
    else
        fprintf(stderr,
                "datatypes: %s: refused, its decoding needs the memory of more than %" PRIu64
                " pixels\n",
                name, PICTURE_MAX_PIXELS);
}
