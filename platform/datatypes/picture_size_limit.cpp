#include "platform/datatypes/picture_size_limit.h"

#include <cinttypes>
#include <cstdio>

bool pictureTooLarge(uint64_t width, uint64_t height) {
    return width > PICTURE_MAX_SIDE || height > PICTURE_MAX_SIDE || width * height > PICTURE_MAX_PIXELS;
}

void reportPictureTooLarge(const char* name, uint64_t width, uint64_t height) {
    if (width && height)
        fprintf(stderr,
                "datatypes: %s: a picture of %" PRIu64 " x %" PRIu64 " pixels is refused (at most %" PRIu64
                " pixels, %u a side)\n",
                name, width, height, PICTURE_MAX_PIXELS, unsigned(PICTURE_MAX_SIDE));
    else
        fprintf(stderr, "datatypes: %s: refused, its decoding needs the memory of more than %" PRIu64 " pixels\n",
                name, PICTURE_MAX_PIXELS);
}
