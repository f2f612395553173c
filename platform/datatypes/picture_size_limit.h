// How big a picture the picture class takes. Decoders check a picture's size from its header
// before they allocate anything for its pixels, so a file that claims an absurd size is
// refused at once instead of decoding for seconds into gigabytes.
#pragma once
#include <cstddef>
#include <cstdint>

// The widest and tallest picture that a BitMapHeader can describe.
constexpr uint32_t PICTURE_MAX_SIDE = 65535;

// 16 Mpixel: a 4096 x 4096 picture, or a 16-megapixel photo. The picture layer is drawn small,
// so nothing larger looks any better, and at this size each of the loader's buffers of 4 bytes
// per pixel stays at 64 MiB and a decode takes well under a second.
constexpr uint64_t PICTURE_MAX_PIXELS = uint64_t(1) << 24;

// A side above PICTURE_MAX_SIDE, or more than PICTURE_MAX_PIXELS in all.
bool pictureTooLarge(uint64_t width, uint64_t height);

// A progressive JPEG is decoded scan by scan, each scan a pass over the whole picture, and a
// small file can repeat scans without end (300 of them over the largest picture took 3 s).
// Pictures are refused beyond 32 passes over the largest picture allowed (about a second): a
// progressive photo has about ten scans.
constexpr uint64_t PICTURE_MAX_PASS_PIXELS = PICTURE_MAX_PIXELS * 32;

// More than PICTURE_MAX_PASS_PIXELS pixels decoded in all.
bool decodeTooLong(uint64_t width, uint64_t height, uint64_t passes);

// The largest single allocation an image library may make while it decodes: the pixels of the
// largest picture allowed at 4 bytes each, and a little for its bookkeeping. Anything larger
// belongs to a picture over the limit.
constexpr size_t PICTURE_MAX_ALLOCATION = size_t(PICTURE_MAX_PIXELS) * 4 + (size_t(1) << 20);

// Says on standard error why the picture `name` was refused: its size, or its size and the
// passes its decoding would take (more than 1), or (width and height 0) only that decoding it
// needed more memory than a picture may have.
void reportPictureTooLarge(const char* name, uint64_t width, uint64_t height, uint64_t passes);
