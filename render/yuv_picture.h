// The rendered picture in the video's colours: YUV 4:2:0 with BT.709's coefficients in the
// usual limited range (16 to 235, 16 to 240), as the encoders take it.
#pragma once
#include <cstdint>

struct YuvPlanes {
    uint8_t* y;
    uint8_t* u;
    uint8_t* v;
    int yStride, uStride, vStride;  // bytes a row
};

// `pixels` are 32-bit words 0xAARRGGBB, `stride` bytes a row; width and height are even.
// Each chroma sample is that of the mean of its 2 x 2 pixels.
void convertToYuv420(const uint8_t* pixels, int stride, int width, int height,
                     const YuvPlanes& out);
