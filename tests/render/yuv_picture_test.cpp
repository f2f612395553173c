// The rendered pictures in the video's colours: BT.709 in the limited range, chroma the mean
// of each 2 x 2 block, every plane at its own stride.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "render/yuv_picture.h"

namespace {

// Owns the pixels of a padded picture. at() steps by the stride in bytes and only then indexes
// whole pixels, so the stride must stay a multiple of 4 for the 32-bit access to be aligned.
struct Picture {
    int width, height, stride;  // stride in bytes, larger than a row
    std::vector<uint8_t> pixels;
    uint32_t& at(int x, int y) {
        return reinterpret_cast<uint32_t*>(pixels.data() + y * stride)[x];
    }
};

// Each row gets 12 spare bytes: a row of 4 pixels takes 28 bytes, not 16, so code that took the
// rows as packed would read the second row from the wrong place.
Picture picture(int width, int height) {
    return {width, height, width * 4 + 12, std::vector<uint8_t>(size_t(height) * (width * 4 + 12))};
}

// planes points into the three vectors. Moving the struct keeps those pointers good, but resizing
// a vector, or using a copy after the first one is gone, does not.
struct Planes {
    std::vector<uint8_t> y, u, v;
    YuvPlanes planes;
};

// Planes with rows longer than needed, filled with a mark the conversion must leave alone.
constexpr uint8_t MARK = 0xa5;
Planes planesFor(int width, int height) {
    Planes p;
    // Luma and chroma differ in stride, and both exceed their rows: for width 38, 46 bytes for 38
    // samples and 24 bytes for 19.
    const int ys = width + 8, cs = width / 2 + 5;
    p.y.assign(size_t(ys) * height, MARK);
    p.u.assign(size_t(cs) * height / 2, MARK);
    p.v.assign(size_t(cs) * height / 2, MARK);
    p.planes = YuvPlanes{p.y.data(), p.u.data(), p.v.data(), ys, cs, cs};
    return p;
}

TEST(YuvPicture, PlainColoursGetTheirBt709Values) {
    struct Case {
        uint32_t rgb;
        int y, u, v;
    };
    // Red, for example, has luma 16 + 219 * 0.2126 = 62.56, so 63, and v reaches the upper limit,
    // 128 + 112 = 240.
    const Case cases[] = {
        {0x000000, 16, 128, 128}, {0xffffff, 235, 128, 128}, {0x808080, 126, 128, 128},
        {0xff0000, 63, 102, 240}, {0x00ff00, 173, 42, 26},   {0x0000ff, 32, 240, 118},
        {0xffff00, 219, 16, 138}, {0x00ffff, 188, 154, 16},  {0xff00ff, 78, 214, 230},
    };
    for (const Case& c : cases) {
        Picture pic = picture(4, 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x) pic.at(x, y) = 0xff000000u | c.rgb;
        Planes out = planesFor(4, 2);
        convertToYuv420(pic.pixels.data(), pic.stride, 4, 2, out.planes);
        // The last pixel of the second row, at 12 + 3 = 15, and below it the second chroma sample,
        // which covers columns 2 and 3.
        EXPECT_EQ(out.y[out.planes.yStride + 3], c.y) << std::hex << c.rgb;
        EXPECT_EQ(out.u[1], c.u) << std::hex << c.rgb;
        EXPECT_EQ(out.v[1], c.v) << std::hex << c.rgb;
    }
}

TEST(YuvPicture, EverySampleFollowsTheFormulaAtItsPlace) {
    // Both sizes are even, as whole 2 x 2 blocks need, but 38 is no multiple of 4, so wide steps
    // would leave a remainder.
    const int width = 38, height = 10;
    Picture pic = picture(width, height);
    uint32_t seed = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            pic.at(x, y) = seed;  // alpha too: it must not count
        }
    Planes out = planesFor(width, height);
    convertToYuv420(pic.pixels.data(), pic.stride, width, height, out.planes);

    auto channel = [](uint32_t p, int shift) { return double((p >> shift) & 0xff); };
    auto luma = [&](double r, double g, double b) {
        return 16 + 219 / 255.0 * (0.2126 * r + 0.7152 * g + 0.0722 * b);
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint32_t p = pic.at(x, y);
            double expected = luma(channel(p, 16), channel(p, 8), channel(p, 0));
            // Rounding to the nearest integer is off by at most 0.5; the extra 0.01 allows for
            // small differences in arithmetic.
            ASSERT_LE(std::fabs(out.y[size_t(y) * out.planes.yStride + x] - expected), 0.51)
                << x << "," << y;
        }
    for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width / 2; ++x) {
            double r = 0, g = 0, b = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    uint32_t p = pic.at(2 * x + dx, 2 * y + dy);
                    r += channel(p, 16) / 4;
                    g += channel(p, 8) / 4;
                    b += channel(p, 0) / 4;
                }
            double l = 0.2126 * r + 0.7152 * g + 0.0722 * b;
            // The divisors are 2 * (1 - 0.0722) and 2 * (1 - 0.2126). They bring each difference
            // to at most 127.5 either way, which 224 / 255 turns into 112 around 128.
            double u = 128 + 224 / 255.0 * (b - l) / 1.8556,
                   v = 128 + 224 / 255.0 * (r - l) / 1.5748;
            ASSERT_LE(std::fabs(out.u[size_t(y) * out.planes.uStride + x] - u), 0.51)
                << x << "," << y;
            ASSERT_LE(std::fabs(out.v[size_t(y) * out.planes.vStride + x] - v), 0.51)
                << x << "," << y;
        }
    // Beyond each row's end nothing is written.
    for (int y = 0; y < height; ++y)
        for (int x = width; x < out.planes.yStride; ++x)
            ASSERT_EQ(out.y[size_t(y) * out.planes.yStride + x], MARK);
    for (int y = 0; y < height / 2; ++y)
        for (int x = width / 2; x < out.planes.uStride; ++x) {
            ASSERT_EQ(out.u[size_t(y) * out.planes.uStride + x], MARK);
            ASSERT_EQ(out.v[size_t(y) * out.planes.vStride + x], MARK);
        }
}

}  // namespace
