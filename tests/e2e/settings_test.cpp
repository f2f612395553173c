// Shell options and icon tool types reach the window the program opens.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/e2e/session.h"

// Each test gives the icon, the shell options or both, and checks the geometry the window ends up
// with.
class Settings : public Session {
protected:
    // A copy of the program in a drawer of its own, with the given icon beside it.
    std::string drawerWithIcon(const std::string& toolTypes) {
        // The process id keeps test processes running side by side apart; tests within one process
        // reuse the same drawer.
        std::string drawer = "/tmp/glowfield-icon-" + std::to_string(getpid());
        std::filesystem::create_directories(drawer);
        // Without overwrite_existing, copy_file would throw on a copy already there.
        std::filesystem::copy_file(glowfieldPath(), drawer + "/glowfield",
                                   std::filesystem::copy_options::overwrite_existing);
        // The temporary stream closes at the end of this statement, so the icon is complete before
        // a program starts.
        std::ofstream(drawer + "/glowfield.info") << toolTypes;
        return drawer;
    }
    void TearDown() override {
        // The base class goes first: it ends a visualiser still running from the drawer that is
        // deleted next.
        Session::TearDown();
        std::filesystem::remove_all("/tmp/glowfield-icon-" + std::to_string(getpid()));
    }
};

TEST_F(Settings, ShellOptionsPlaceTheWindow) {
    startPlayer();
    // Four different values, so that a mixed-up pair would show in the geometry.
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
    glowfield = startChild({drawer + "/glowfield", "--workbench"},
                           runEnvironment(arena, displayName));
    // X=0 and Y=3 both come out as 10, while the size is taken as written; the bracketed
    // FULLSCREEN leaves a plain window.
    EXPECT_TRUE(waitGeometry(10, 10, 320, 200)) << glowfield.err;
    EXPECT_TRUE(waitForOutput(player, "accepted", 10000)) << player.out;
    key("Escape");
    EXPECT_EQ(endVisualiser(), 0) << glowfield.err;
}

TEST_F(Settings, ShellStartIgnoresTheIcon) {
    std::string drawer = drawerWithIcon("WIDTH=320\nHEIGHT=200\nX=0\nY=0\n");
    startPlayer();
    glowfield = startChild({drawer + "/glowfield", "-l", "5", "-t", "6"},
                           runEnvironment(arena, displayName));
    // 5 and 6 stay below the 10 that an icon's position is raised to, and the size is 640 by 480
    // rather than the icon's 320 by 200.
    EXPECT_TRUE(waitGeometry(5, 6, 640, 480)) << glowfield.err;
    EXPECT_TRUE(waitForOutput(player, "accepted", 10000)) << player.out;
    key("Escape");
    EXPECT_EQ(endVisualiser(), 0) << glowfield.err;
}

// Every icon has its own size and position, so the geometry tells which one was read. In the third
// case HOME still holds an icon, yet the one beside the program is expected, because
// XDG_CONFIG_HOME names an empty drawer.
TEST_F(Settings, TheUsersOwnIconComesFirst) {
    std::string drawer = drawerWithIcon("WIDTH=320\nHEIGHT=200\nX=20\nY=30\n");
    std::string config = drawer + "/config", home = drawer + "/home";
    std::filesystem::create_directories(config + "/glowfield");
    std::filesystem::create_directories(home + "/.config/glowfield");
    std::filesystem::create_directories(drawer + "/empty");
    std::ofstream(config + "/glowfield/glowfield.info") << "WIDTH=400\nHEIGHT=300\nX=40\nY=50\n";
    std::ofstream(home + "/.config/glowfield/glowfield.info")
        << "WIDTH=360\nHEIGHT=240\nX=60\nY=70\n";
    // Only the height is given: the last case expects 40, 50 and 400 from the user's icon and 280
    // from this one. The file song.mod itself is not created.
    std::ofstream(drawer + "/song.mod.info") << "HEIGHT=280\n";
    const struct {
        const char* what;
        std::vector<std::string> env, args;
        int x, y, width, height;
    } cases[] = {
        {"$XDG_CONFIG_HOME/glowfield",
         {"XDG_CONFIG_HOME=" + config, "HOME=" + home},
         {},
         40,
         50,
         400,
         300},
        {"~/.config/glowfield without XDG_CONFIG_HOME",
         {"XDG_CONFIG_HOME=", "HOME=" + home},
         {},
         60,
         70,
         360,
         240},
        {"the one beside the program when the user has none",
         {"XDG_CONFIG_HOME=" + drawer + "/empty", "HOME=" + home},
         {},
         20,
         30,
         320,
         200},
        {"an object's icon still overrides it",
         {"XDG_CONFIG_HOME=" + config},
         {drawer + "/song.mod"},
         40,
         50,
         400,
         280},
    };
    // One player serves all the cases, so each visualiser must be gone before the next starts.
    startPlayer();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> argv = {drawer + "/glowfield", "--workbench"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        glowfield = startChild(argv, runEnvironment(arena, displayName, c.env));
        EXPECT_TRUE(waitGeometry(c.x, c.y, c.width, c.height)) << glowfield.err;
        EXPECT_TRUE(waitForOutput(player, "accepted", 10000)) << player.out;
        key("Escape");
        EXPECT_EQ(endVisualiser(), 0) << glowfield.err;
        // Wait for this before clearing: a late line would otherwise land in the next case's
        // output and satisfy its wait too early.
        EXPECT_TRUE(waitForOutput(player, "deregistered", 5000));
        // Without this the next case would find the old "accepted" at once.
        player.out.clear();
    }
}
