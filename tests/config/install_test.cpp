// The files that go with the program: the icon and the picture beside it in the build tree,
// what an installation puts in place, and an installed program that finds its own.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "temp_drawer.h"
#include "tests/support/glowfield_run.h"
#include "tests/support/test_arena.h"
#include "tests/support/virtual_display.h"

namespace {

std::string contentsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

const std::string source = GLOWFIELD_SOURCE_DIR;

TEST(ProgramIcon, IconAndPictureLieBesideTheProgramInTheBuildTree) {
    for (const char* file : {"glowfield.info", "GlowfieldData/TEXAL.png"}) {
        std::string built = std::string(GLOWFIELD_BUILD_DIR) + "/" + file;
        ASSERT_TRUE(std::filesystem::exists(built)) << built;
        EXPECT_EQ(contentsOf(built),
                  contentsOf(source + "/data/" + std::filesystem::path(file).filename().string()));
    }
}

std::string install(const TempDrawer& prefix, const std::string& component) {
    std::string command = std::string("\"") + GLOWFIELD_CMAKE + "\" --install \"" +
                          GLOWFIELD_BUILD_DIR + "\"" +
                          (component.empty() ? "" : " --component " + component) + " --prefix \"" +
                          prefix.path() + "\" >/dev/null";
    return std::system(command.c_str()) == 0 ? std::string() : command;
}

TEST(Installation, PutsTheIconLauncherPictureAndManualInPlace) {
    TempDrawer prefix;
    ASSERT_EQ(install(prefix, "data"), "");

    const std::pair<const char*, const char*> files[] = {
        {"share/glowfield/glowfield.info", "data/glowfield.info"},
        {"share/glowfield/GlowfieldData/TEXAL.png", "data/TEXAL.png"},
        {"share/man/man1/amp-player.1", "data/amp-player.1"},
        {"share/applications/glowfield.desktop", "data/glowfield.desktop"},
        {"share/icons/hicolor/64x64/apps/glowfield.png", "data/glowfield.png"},
        {"share/man/man1/glowfield.1", "data/glowfield.1"},
        {"share/man/man1/glowfield-render.1", "data/glowfield-render.1"}};
    for (const auto& [installed, original] : files) {
        std::string path = prefix / installed;
        ASSERT_TRUE(std::filesystem::exists(path)) << installed;
        EXPECT_EQ(contentsOf(path), contentsOf(source + "/" + original)) << installed;
    }

    // The launcher starts the installed player on the desktop's sound with the program as an
    // icon start, and names the picture that is installed.
    std::string entry = contentsOf(prefix / "share/applications/glowfield.desktop");
    EXPECT_NE(entry.find("\nExec=amp-player --capture --visualise -- --workbench\n"),
              std::string::npos)
        << entry;
    EXPECT_NE(entry.find("\nIcon=glowfield\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nCategories=AudioVideo;Audio;\n"), std::string::npos) << entry;
    EXPECT_EQ(contentsOf(prefix / "share/icons/hicolor/64x64/apps/glowfield.png").substr(0, 8),
              "\x89PNG\r\n\x1a\n");
    // Nothing but programs goes into bin/.
    EXPECT_FALSE(std::filesystem::exists(prefix / "bin/glowfield.info"));
    EXPECT_FALSE(std::filesystem::exists(prefix / "bin/GlowfieldData"));
}

// The installed program, started as from its icon with no user icon and no player: its
// window takes the installed icon's tool types and its picture is the installed one. It then
// waits in the requester until a break ends it.
TEST(Installation, TheInstalledProgramFindsItsIconAndPicture) {
    std::string arena = useOwnArena("installed");
    ASSERT_FALSE(useOwnVirtualDisplay().empty()) << "Xvfb did not start";
    TempDrawer prefix;
    ASSERT_EQ(install(prefix, ""), "");
    ASSERT_TRUE(std::filesystem::exists(prefix / "bin/glowfield"));
    prefix.write("share/glowfield/glowfield.info", "WIDTH=320\nHEIGHT=200\nX=30\nY=40\n");

    ChildProcess p = startChild({prefix / "bin/glowfield", "--workbench"},
                                runEnvironment(arena, getenv("DISPLAY"),
                                               {"HOSTED_TRACE=gl", "HOSTED_REQUESTER="}));
    bool placed = false;
    for (int i = 0; i < 300 && !placed; ++i) {
        for (const XWindowInfo& w : viewableTopLevelWindows())
            if (w.x == 30 && w.y == 40 && w.width == 320 && w.height == 200) placed = true;
        if (!placed) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(placed) << "the window has the installed icon's place and size";
    kill(p.pid, SIGTERM);
    EXPECT_EQ(waitChild(p, 10000), 2) << p.err;
    EXPECT_EQ(p.out.find("Cannot open texture"), std::string::npos) << p.out;
    std::vector<std::string> uploads = traceLines(p.err, {"glTexImage2D"});
    ASSERT_EQ(uploads.size(), 1u) << p.err;
    EXPECT_EQ(uploads[0].rfind("glTexImage2D 3553 0 ", 0), 0u) << uploads[0];
    EXPECT_NE(uploads[0].find(" 128 128 "), std::string::npos)
        << "the 128 x 128 picture: " << uploads[0];
}

}  // namespace
