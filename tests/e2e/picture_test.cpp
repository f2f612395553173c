// The user's own turning picture, named by -picture or the icon's PICTURE, is shown as its
// file shows it (not mirrored, however it turns) and leaves the landscape its own colours; one
// that cannot be read is reported as the loader reports it, and the program runs on.
#include <unistd.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/e2e/session.h"

namespace {

constexpr int SIDE = 64;

// A 24-bit BMP with its quarters red (upper left), green (upper right), blue (lower right) and
// black (lower left), and each corner black: the corner a stale texture coordinate would
// spread over the landscape.
void writeQuartersBmp(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t pixelBytes = SIDE * SIDE * 3;
    out.write("BM", 2);
    u32(54 + pixelBytes);
    u32(0);
    u32(54);
    u32(40);
    u32(SIDE);
    u32(SIDE);  // rows bottom first
    u16(1);
    u16(24);
    u32(0);
    u32(pixelBytes);
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    for (int row = SIDE - 1; row >= 0; --row) {
        for (int x = 0; x < SIDE; ++x) {
            const bool top = row < SIDE / 2, left = x < SIDE / 2;
            const bool corner = (x < 4 || x >= SIDE - 4) && (row < 4 || row >= SIDE - 4);
            unsigned char bgr[3] = {0, 0, 0};
            if (!corner && top && left) bgr[2] = 255;
            if (!corner && top && !left) bgr[1] = 255;
            if (!corner && !top && !left) bgr[0] = 255;
            out.write(reinterpret_cast<const char*>(bgr), 3);
        }
    }
}

// Red, green, blue as 0, 1, 2; anything else -1.
int primaryOf(unsigned p) {
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    if (r > 150 && g < 80 && b < 80) return 0;
    if (g > 150 && r < 80 && b < 80) return 1;
    if (b > 150 && r < 80 && g < 80) return 2;
    return -1;
}

}  // namespace

class Picture : public Session {
protected:
    void SetUp() override {
        Session::SetUp();
        drawer = "/tmp/glowfield-picture-" + std::to_string(getpid());
        std::filesystem::create_directories(drawer);
        picture = drawer + "/quarters.bmp";
        writeQuartersBmp(picture);
    }
    void TearDown() override {
        Session::TearDown();
        std::filesystem::remove_all(drawer);
    }

    // Clockwise on the screen from red: the angles (degrees) at which green and blue lie on a
    // circle around the picture's centre, which sits at 92.8 % across and 10.4 % down.
    std::array<double, 2> turnsFromRed(const XWindowInfo& g) {
        const double cx = g.width * 0.928, cy = g.height * 0.104, radius = g.height * 0.045;
        std::array<double, 3> sumX{}, sumY{};
        for (int step = 0; step < 360; step += 3) {
            const double a = step * M_PI / 180.0;
            const int x = static_cast<int>(cx + radius * std::cos(a)),
                      y = static_cast<int>(cy + radius * std::sin(a));
            const int c = primaryOf(rootPixels(g.x + x, g.y + y, 1, 1).at(0));
            if (c < 0) continue;
            sumX[c] += std::cos(a);
            sumY[c] += std::sin(a);
        }
        auto angle = [&](int c) { return std::atan2(sumY[c], sumX[c]) * 180.0 / M_PI; };
        auto from = [&](int c) { return std::fmod(angle(c) - angle(0) + 720.0, 360.0); };
        return {from(1), from(2)};
    }

    // The share of the landscape's middle that shows a level colour.
    double landscapeColoured(const XWindowInfo& g) {
        std::vector<unsigned> px = rootPixels(g.x + g.width * 3 / 10, g.y + g.height * 6 / 10,
                                              g.width * 4 / 10, g.height * 3 / 10);
        int coloured = 0;
        for (unsigned p : px) coloured += primaryOf(p) >= 0;
        return px.empty() ? 0.0 : static_cast<double>(coloured) / px.size();
    }

    std::string drawer, picture;
};

TEST_F(Picture, TheUsersPictureIsShownAsItsFileIsAndTheLandscapeKeepsItsColours) {
    std::ofstream(drawer + "/glowfield.info")
        << "WIDTH=640\nHEIGHT=480\nX=10\nY=10\nPICTURE=" << picture << "\n";
    std::filesystem::copy_file(glowfieldPath(), drawer + "/glowfield");
    startPlayer();
    const struct {
        const char* what;
        std::vector<std::string> argv;
    } starts[] = {
        {"-picture", {glowfieldPath(), "-l", "10", "-t", "10", "-picture", picture}},
        {"the tool type PICTURE", {drawer + "/glowfield", "--workbench"}},
    };
    for (const auto& s : starts) {
        SCOPED_TRACE(s.what);
        glowfield = startChild(s.argv, runEnvironment(arena, displayName));
        XWindowInfo g = waitWindow();
        ASSERT_NE(g.id, 0u) << glowfield.err;
        ASSERT_TRUE(waitForOutput(player, "accepted", 10000));
        // At two moments, the picture turned differently: green a quarter turn clockwise from
        // red, blue half a turn (mirrored, green would lie a quarter turn the other way).
        for (int look = 0; look < 2; ++look) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            std::array<double, 2> turns = turnsFromRed(g);
            EXPECT_NEAR(turns[0], 90.0, 25.0) << "green";
            EXPECT_NEAR(turns[1], 180.0, 25.0) << "blue";
            EXPECT_GT(landscapeColoured(g), 0.5) << "the landscape in its level colours";
        }
        key("Escape");
        EXPECT_EQ(endVisualiser(), 0) << glowfield.err;
        ASSERT_TRUE(waitForOutput(player, "deregistered", 10000));
        player.out.clear();
    }
}

TEST_F(Picture, APictureThatCannotBeReadIsReportedAndTheProgramRunsOn) {
    std::ofstream(drawer + "/notes.txt") << "no picture at all\n";
    const struct {
        std::string file;
        std::vector<std::string> report;  // the lines on standard output
    } cases[] = {
        {drawer + "/missing.png", {"Cannot open texture " + drawer + "/missing.png!"}},
        {drawer + "/notes.txt", {"Cannot open picture!", "Unknown texture format!"}},
    };
    startPlayer();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        startVisualiser({"-l", "10", "-t", "10", "-picture", c.file});
        XWindowInfo g = waitWindow();
        ASSERT_NE(g.id, 0u) << glowfield.err;
        ASSERT_TRUE(waitForOutput(player, "accepted", 10000));
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        EXPECT_GT(landscapeColoured(g), 0.5) << "it runs on";
        key("Escape");
        EXPECT_EQ(endVisualiser(), 0) << glowfield.err;
        EXPECT_EQ(linesStartingWith(glowfield.out, ""), c.report);
        ASSERT_TRUE(waitForOutput(player, "deregistered", 10000));
        player.out.clear();
    }
}
