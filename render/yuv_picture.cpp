#include "render/yuv_picture.h"

namespace {

// BT.709 in the limited range, scaled by 2^16: Y = 16 + 219/255 (0.2126 R + 0.7152 G +
// 0.0722 B), U = 128 + 224/255 (B - Y') / 1.8556, V = 128 + 224/255 (R - Y') / 1.5748. The
// chroma rows sum to 0, so a grey has U = V = 128 exactly.
constexpr int YR = 11966, YG = 40254, YB = 4064;
constexpr int UR = -6596, UG = -22188, UB = 28784;
constexpr int VR = 28784, VG = -26145, VB = -2639;
constexpr int SHIFT = 16;

inline int red(uint32_t p) { return static_cast<int>((p >> 16) & 0xff); }
inline int green(uint32_t p) { return static_cast<int>((p >> 8) & 0xff); }
inline int blue(uint32_t p) { return static_cast<int>(p & 0xff); }

// Integer sums only, so every machine gives the same bytes; the wider vectors where the
// processor has them.
#if defined(__x86_64__)
#define WIDER_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define WIDER_VECTORS
#endif
WIDER_VECTORS void lumaRow(const uint32_t* in, uint8_t* out, int width) {
    for (int x = 0; x < width; ++x) {
        uint32_t p = in[x];
        out[x] = static_cast<uint8_t>(
            (YR * red(p) + YG * green(p) + YB * blue(p) + (16 << SHIFT) + (1 << (SHIFT - 1))) >>
            SHIFT);
    }
}

WIDER_VECTORS void chromaRow(const uint32_t* top, const uint32_t* bottom, uint8_t* u, uint8_t* v,
                             int width) {
    // The sums of four pixels: two more bits, taken off with the scale.
    constexpr int ROUND = 1 << (SHIFT + 1);
    for (int x = 0; x < width / 2; ++x) {
        uint32_t a = top[2 * x], b = top[2 * x + 1], c = bottom[2 * x], d = bottom[2 * x + 1];
        int r = red(a) + red(b) + red(c) + red(d);
        int g = green(a) + green(b) + green(c) + green(d);
        int bl = blue(a) + blue(b) + blue(c) + blue(d);
        u[x] = static_cast<uint8_t>((UR * r + UG * g + UB * bl + (128 << (SHIFT + 2)) + ROUND) >>
                                    (SHIFT + 2));
        v[x] = static_cast<uint8_t>((VR * r + VG * g + VB * bl + (128 << (SHIFT + 2)) + ROUND) >>
                                    (SHIFT + 2));
    }
}

}  // namespace

void convertToYuv420(const uint8_t* pixels, int stride, int width, int height,
                     const YuvPlanes& out) {
    for (int y = 0; y + 1 < height; y += 2) {
        const uint32_t* top = reinterpret_cast<const uint32_t*>(pixels +
                                                                static_cast<long>(y) * stride);
        const uint32_t* bottom = reinterpret_cast<const uint32_t*>(
            pixels + static_cast<long>(y + 1) * stride);
        lumaRow(top, out.y + static_cast<long>(y) * out.yStride, width);
        lumaRow(bottom, out.y + static_cast<long>(y + 1) * out.yStride, width);
        chromaRow(top, bottom, out.u + static_cast<long>(y / 2) * out.uStride,
                  out.v + static_cast<long>(y / 2) * out.vStride, width);
    }
}
