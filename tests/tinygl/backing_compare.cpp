/*
 * Draws GL calls into an off-screen bitmap, copies the pixels out and judges two such pictures
 * against each other. A Surface picks its backing through an environment variable that is set only
 * while its context is created, and picture() takes the copy once the frame is finished. agree()
 * checks the sizes, has compare() count the differences, holds the counts against the header's
 * tolerance and calls keep() on failure. The music block stands apart and depends on the frame
 * number alone, so repeated runs get the same samples.
 */
#include "tests/tinygl/backing_compare.h"

#include <cmath>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/graphics/graphics.h"
#include "platform/tinygl/gl_backing.h"
#include "platform/tinygl/tinygl.h"

Surface::Surface(const char* backing, int width, int height) {
    setenv("HOSTED_GL", backing, 1);
    bitmap = AllocBitMap(width, height, 32, BMF_CLEAR, nullptr);
    GLContext* c = bitmap ? CreateGLContext() : nullptr;
    unsetenv("HOSTED_GL");
    // A null context marks the surface as unusable; the bitmap is still freed by the destructor.
    if (!c) return;
    // The member is set only after a successful bind, so a context that fails here must be
    // destroyed on the spot.
    if (!BindGLContextToBitMap(c, bitmap)) {
        DestroyGLContext(c);
        return;
    }
    context = c;
    glViewport(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
}

// The context lets go of the bitmap before either is freed.
Surface::~Surface() {
    if (context) {
        ReleaseGLContextBitMap(context);
        DestroyGLContext(context);
    }
    FreeBitMap(bitmap);
}

// Needs a usable() surface: context and bitmap are used unchecked. Rows are copied one at a time
// because BytesPerRow may exceed width * 4.
Picture Surface::picture() const {
    FinishGLFrame(context);
    Picture p;
    p.width = static_cast<int>(bitmap->Width);
    p.height = bitmap->Rows;
    p.pixels.resize(static_cast<size_t>(p.width) * p.height);
    for (int y = 0; y < p.height; ++y)
        std::memcpy(&p.pixels[static_cast<size_t>(y) * p.width],
                    bitmap->Planes[0] + static_cast<size_t>(y) * bitmap->BytesPerRow,
                    static_cast<size_t>(p.width) * 4);
    return p;
}

bool mesaPresent() {
    static const bool present = [] {
        Surface probe("mesa", 4, 4);
        // The backing is checked as well, so a context of another backing does not count as Mesa.
        return probe.usable() && glContextBacking(probe.context) == GLBacking::Mesa;
    }();
    return present;
}

namespace {

// The largest gap in any one of the four bytes: 0xFF102030 against 0xFF142010 gives 32, from blue.
int distance(uint32_t a, uint32_t b) {
    int worst = 0;
    for (int shift = 0; shift < 32; shift += 8)
        worst = std::max(worst, std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)));
    return worst;
}

}  // namespace

// Both pictures must have the same size, since ours' width indexes both.
Difference compare(const Picture& ours, const Picture& mesa, uint32_t clearWord) {
    Difference d;
    const int w = ours.width, h = ours.height;
    d.pixels = ours.pixels.size();
    auto at = [w](const Picture& p, int x, int y) {
        return p.pixels[static_cast<size_t>(y) * w + x];
    };
    // Starting below zero lets even identical pictures report (0, 0); ties keep the first pixel in
    // row order.
    int worst = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int dist = distance(at(ours, x, y), at(mesa, x, y));
            if (dist > kLevels) ++d.beyond;
            if (dist > worst) {
                worst = dist;
                d.worstX = x;
                d.worstY = y;
            }
            // Blocks overlap, each counted at its top left pixel: a bad 3x3 area counts as 4, a
            // line one pixel wide as none.
            if (x + 1 < w && y + 1 < h && dist > kStructural &&
                distance(at(ours, x + 1, y), at(mesa, x + 1, y)) > kStructural &&
                distance(at(ours, x, y + 1), at(mesa, x, y + 1)) > kStructural &&
                distance(at(ours, x + 1, y + 1), at(mesa, x + 1, y + 1)) > kStructural)
                ++d.blocks;
            // Two clear pixels side by side are not holes, as each has a clear neighbour.
            if (x > 0 && y > 0 && x + 1 < w && y + 1 < h && at(ours, x, y) == clearWord &&
                at(mesa, x, y) != clearWord && at(ours, x - 1, y) != clearWord &&
                at(ours, x + 1, y) != clearWord && at(ours, x, y - 1) != clearWord &&
                at(ours, x, y + 1) != clearWord)
                ++d.holes;
        }
    return d;
}

// PPM has no alpha, so a difference in alpha alone does not show in the files.
void keep(const Picture& ours, const Picture& mesa, const std::string& name) {
    for (const auto& [picture, suffix] :
         {std::pair{&ours, ".native.ppm"}, std::pair{&mesa, ".mesa.ppm"}}) {
        std::ofstream out(std::string(GLOWFIELD_BUILD_DIR) + "/tests/" + name + suffix,
                          std::ios::binary);
        out << "P6\n" << picture->width << " " << picture->height << "\n255\n";
        for (uint32_t p : picture->pixels) {
            const char rgb[3] = {char(p >> 16 & 0xFF), char(p >> 8 & 0xFF), char(p & 0xFF)};
            out.write(rgb, 3);
        }
    }
}

::testing::AssertionResult agree(const Picture& ours, const Picture& mesa, uint32_t clearWord,
                                 const std::string& what) {
    if (ours.width != mesa.width || ours.height != mesa.height)
        return ::testing::AssertionFailure() << what << ": sizes differ";
    Difference d = compare(ours, mesa, clearWord);
    double share = d.pixels ? double(d.beyond) / double(d.pixels) : 0;
    // At 96x72, 6912 pixels, 6 may lie beyond the tolerance and 7 fail.
    if (share <= kAllowedShare && d.blocks == 0 && d.holes == 0)
        return ::testing::AssertionSuccess() << what << ": " << d.beyond << " of " << d.pixels;
    std::string name = what;
    for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    keep(ours, mesa, name);
    return ::testing::AssertionFailure()
           << what << ": " << d.beyond << " of " << d.pixels << " pixels (" << share * 100
           << " %) differ by more than " << kLevels << " levels, " << d.blocks
           << " 2x2 blocks by more than " << kStructural << ", " << d.holes << " holes; most at ("
           << d.worstX << ", " << d.worstY << "); pictures in tests/" << name
           << ".{native,mesa}.ppm";
}

void fillMusicBlock(std::vector<WORD>& block, int frame) {
    for (size_t i = 0; i < block.size() / 2; ++i) {
        double t = (frame * 512 + static_cast<double>(i)) / 44100.0;
        double envelope = 0.25 + 0.75 * std::fabs(std::sin(frame * 0.37));
        double left = (std::sin(2 * M_PI * 220 * t) * 0.6 + std::sin(2 * M_PI * 1375 * t) * 0.3) *
                      envelope;
        double right = (std::sin(2 * M_PI * 330 * t) * 0.6 + std::sin(2 * M_PI * 90 * t) * 0.3) *
                       envelope;
        // The tones sum to at most 0.9 and the envelope to 1, so values stay within 28800 and fit
        // 16 signed bits.
        block[2 * i] = static_cast<WORD>(left * 32000);
        block[2 * i + 1] = static_cast<WORD>(right * 32000);
    }
}
