// The picture decoders, as the texture loader reaches them: the input becomes the picture
// file, which decodePicture opens through the datatypes (NewDTObjectA, GetDTAttrsA, the pixel
// array or the pen rows). The file is named like the real picture, TEXAL.png, except when the
// input starts like a TGA header: TGA has no signature, so the image library knows it only by
// a name ending in ".tga", as a user's own TGA file would be named.
#include <cstdint>
#include <cstdlib>

#include "display/texture.h"
#include "platform/datatypes/picture_size_limit.h"
#include "platform/exec/exec.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

bool looksLikeTga(const uint8_t* data, size_t size) {
    if (size < 18 || data[1] > 1) return false;
    switch (data[2]) {
    case 1:
    case 2:
    case 3:
    case 9:
    case 10:
    case 11: return true;
    default: return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = writeFuzzFile(looksLikeTga(data, size) ? "TEXAL.tga" : "TEXAL.png",
                                           data, size);
    if (decodePicture(path.c_str()) != 0) return 0;
    // A decoded picture is never over the limit, and its buffer holds width x height x 4 bytes.
    if (textureImage.width < 1 || textureImage.height < 1 ||
        pictureTooLarge(uint64_t(textureImage.width), uint64_t(textureImage.height)) ||
        (textureImage.bytesPerPixel != 3 && textureImage.bytesPerPixel != 4))
        abort();
    volatile UBYTE last =
        textureImage.pixels[size_t(textureImage.width) * textureImage.height * 4 - 1];
    (void)last;
    FreeVec(textureImage.pixels);
    textureImage.pixels = nullptr;
    return 0;
}
