// Shell options and icon tool types reach the window the program opens.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/e2e/session.h"

class Settings : public Session {
protected:
    // A copy of the program in a drawer of its own, with the given icon beside it.
    std::string drawerWithIcon(const std::string& toolTypes) {
        std::string drawer = "/tmp/glowfield-icon-" + std::to_string(getpid());
        std::filesystem::create_directories(drawer);
        std::filesystem::copy_file(glowfieldPath(), drawer + "/glowfield",
                                   std::filesystem::copy_options::overwrite_existing);
        std::ofstream(drawer + "/glowfield.info") << toolTypes;
        return drawer;
    }
    void TearDown() override {
        Session::TearDown();
        std::filesystem::remove_all("/tmp/glowfield-icon-" + std::to_string(getpid()));
    }
};

TEST_F(Settings, ShellOptionsPlaceTheWindow) {
    startPlayer();
    startVisualiser({"-w", "400", "-h", "300", "-l", "20", "-t", "30"});
    EXPECT_TRUE(waitGeometry(20, 30, 400, 300)) << glowfield.err;
    EXPECT_TRUE(waitForOutput(player, "accepted", 10000)) << player.out;
    key("Escape");
    EXPECT_EQ(endVisualiser(), 0) << glowfield.err;
}

TEST_F(Settings, IconStartReadsTheToolTypesWithTheirLimits) {
    std::string drawer = drawerWithIcon("WIDTH=320\nHEIGHT=200\nX=0\nY=3\n(FULLSCREEN)\n");
    startPlayer();
    // Started from elsewhere: the icon start makes the program's drawer the current one.
    glowfield = startChild({drawer + "/glowfield", "--workbench"}, runEnvironment(arena, displayName));
    EXPECT_TRUE(waitGeometry(10, 10, 320, 200)) << glowfield.err;
    EXPECT_TRUE(waitForOutput(player, "accepted", 10000)) << player.out;
    key("Escape");
    EXPECT_EQ(endVisualiser(), 0) << glowfield.err;
}

TEST_F(Settings, ShellStartIgnoresTheIcon) {
    std::string drawer = drawerWithIcon("WIDTH=320\nHEIGHT=200\nX=0\nY=0\n");
    startPlayer();
    glowfield = startChild({drawer + "/glowfield", "-l", "5", "-t", "6"}, runEnvironment(arena, displayName));
    EXPECT_TRUE(waitGeometry(5, 6, 640, 480)) << glowfield.err;
    EXPECT_TRUE(waitForOutput(player, "accepted", 10000)) << player.out;
    key("Escape");
    EXPECT_EQ(endVisualiser(), 0) << glowfield.err;
}
