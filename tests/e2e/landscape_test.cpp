// The running program draws the landscape into its window, and it moves.
#include <algorithm>
#include <thread>
#include <unistd.h>

#include <filesystem>

#include "tests/e2e/session.h"

namespace {
void settle(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::vector<unsigned> windowPixels(const XWindowInfo& g) {
    return rootPixels(g.x, g.y, g.width, g.height);
}

// Pixels that are not the clear colour (black).
int litPixels(const std::vector<unsigned>& px) {
    int n = 0;
    for (unsigned p : px)
        if (p != 0) ++n;
    return n;
}

int differingPixels(const std::vector<unsigned>& a, const std::vector<unsigned>& b) {
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) ++n;
    return n;
}
}  // namespace

class Landscape : public Session {};

TEST_F(Landscape, TheWindowShowsAMovingLandscape) {
    startPlayer();
    startVisualiser({"-l", "10", "-t", "10"});
    XWindowInfo g = waitWindow();
    ASSERT_NE(g.id, 0u) << glowfield.err;
    ASSERT_TRUE(waitForOutput(player, "accepted", 10000));
    settle(2000);
    std::vector<unsigned> a = windowPixels(g);
    settle(500);
    std::vector<unsigned> b = windowPixels(g);
    ASSERT_FALSE(a.empty());
    EXPECT_GT(litPixels(a), g.width * g.height / 20) << "something is drawn";
    EXPECT_GT(differingPixels(a, b), 500) << "and it moves from frame to frame";
    key("Escape");
    EXPECT_EQ(endVisualiser(), 0) << glowfield.err;
}

TEST_F(Landscape, WithoutThePictureFileItRunsOn) {
    // A copy of the program in a drawer of its own, with no GlowfieldData beside it.
    std::string drawer = "/tmp/glowfield-nopicture-" + std::to_string(getpid());
    std::filesystem::create_directories(drawer);
    std::filesystem::copy_file(glowfieldPath(), drawer + "/glowfield",
                               std::filesystem::copy_options::overwrite_existing);
    startPlayer();
    glowfield = startChild({drawer + "/glowfield"}, runEnvironment(arena, displayName));
    XWindowInfo g = waitWindow();
    ASSERT_NE(g.id, 0u) << glowfield.err;
    ASSERT_TRUE(waitForOutput(player, "accepted", 10000));
    settle(1500);
    collectOutput(glowfield);
    EXPECT_NE(glowfield.out.find("Cannot open texture PROGDIR:GlowfieldData/TEXAL.png!\n"),
              std::string::npos)
        << glowfield.out;
    EXPECT_GT(litPixels(windowPixels(g)), 1000);
    // The picture layer is still drawn, as an untextured quad: near-white (1, 1, 1 at 0.95
    // over black). Its centre lies at 92.8 % of the width and 10.4 % of the height; a patch
    // there stays inside the quad however it turns.
    std::vector<unsigned> corner = rootPixels(g.x + g.width * 928 / 1000 - g.width * 3 / 100,
                                              g.y + g.height * 104 / 1000 - g.height * 4 / 100,
                                              g.width * 6 / 100, g.height * 8 / 100);
    int whiteish = 0;
    for (unsigned p : corner)
        if ((p & 0xFF) > 200 && ((p >> 8) & 0xFF) > 200 && ((p >> 16) & 0xFF) > 200) ++whiteish;
    EXPECT_GT(whiteish, static_cast<int>(corner.size()) * 8 / 10)
        << "the quad shows in its own colour";
    key("Escape");
    EXPECT_EQ(endVisualiser(), 0) << glowfield.err;
    std::filesystem::remove_all(drawer);
}

// The round picture stays round in a window that is not 4:3: the bounds of what is lit in
// the window's upper right corner, where only the picture is, are as wide as they are high.
TEST_F(Landscape, TheRoundPictureStaysRoundInAWideWindow) {
    startPlayer();
    startVisualiser({"-l", "10", "-t", "10", "-w", "640", "-h", "360"});
    XWindowInfo g = waitWindow();
    ASSERT_NE(g.id, 0u) << glowfield.err;
    ASSERT_TRUE(waitForOutput(player, "accepted", 10000));
    settle(1000);
    const int left = g.width * 2 / 3, bottom = g.height / 4;
    std::vector<unsigned> corner = rootPixels(g.x + left, g.y, g.width - left, bottom);
    ASSERT_EQ(corner.size(), static_cast<size_t>((g.width - left) * bottom));
    int x0 = g.width, x1 = -1, y0 = bottom, y1 = -1;
    for (int y = 0; y < bottom; ++y)
        for (int x = 0; x < g.width - left; ++x)
            if (corner[static_cast<size_t>(y * (g.width - left) + x)] != 0) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    ASSERT_GT(y1, y0 + 20) << "the picture is drawn there";
    ASSERT_LT(y1, bottom - 1) << "and whole";
    double across = x1 - x0 + 1, down = y1 - y0 + 1;
    EXPECT_NEAR(across / down, 1.0, 0.08) << across << " x " << down;
    key("Escape");
    EXPECT_EQ(endVisualiser(), 0) << glowfield.err;
}
