// The running program draws the landscape into its window, and it moves.
#include <thread>
#include <unistd.h>

#include <filesystem>

#include "tests/e2e/session.h"

namespace {
void settle(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Pixels of the window's area that are not the clear colour (black).
int litPixels(const ScreenShot& s, const WindowGeometry& g) {
    int n = 0;
    for (int y = g.y; y < g.y + g.height; ++y)
        for (int x = g.x; x < g.x + g.width; ++x)
            if (s.at(x, y) != 0) ++n;
    return n;
}

int differingPixels(const ScreenShot& a, const ScreenShot& b, const WindowGeometry& g) {
    int n = 0;
    for (int y = g.y; y < g.y + g.height; ++y)
        for (int x = g.x; x < g.x + g.width; ++x)
            if (a.at(x, y) != b.at(x, y)) ++n;
    return n;
}
}  // namespace

class Landscape : public Session {};

TEST_F(Landscape, TheWindowShowsAMovingLandscape) {
    startPlayer();
    startVisualiser({"-l", "10", "-t", "10"});
    WindowGeometry g = waitWindow();
    ASSERT_TRUE(g.found) << glowfield.err;
    ASSERT_TRUE(waitForOutput(player, "accepted", 10000));
    settle(2000);
    ScreenShot a = grabScreen(display.name);
    settle(500);
    ScreenShot b = grabScreen(display.name);
    ASSERT_GT(a.width, 0);
    EXPECT_GT(litPixels(a, g), g.width * g.height / 20) << "something is drawn";
    EXPECT_GT(differingPixels(a, b, g), 500) << "and it moves from frame to frame";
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
    glowfield = startChild({drawer + "/glowfield"}, runEnvironment(arena, display.name));
    WindowGeometry g = waitWindow();
    ASSERT_TRUE(g.found) << glowfield.err;
    ASSERT_TRUE(waitForOutput(player, "accepted", 10000));
    settle(1500);
    collectOutput(glowfield);
    EXPECT_NE(glowfield.out.find("Cannot open texture PROGDIR:GlowfieldData/TEXAL.png!\n"), std::string::npos)
        << glowfield.out;
    ScreenShot s = grabScreen(display.name);
    EXPECT_GT(litPixels(s, g), 1000);
    key("Escape");
    EXPECT_EQ(endVisualiser(), 0) << glowfield.err;
    std::filesystem::remove_all(drawer);
}
