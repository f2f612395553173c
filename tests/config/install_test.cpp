// The files that go with the program: the icon beside it in the build tree, and what an
// installation puts in place for the desktop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "temp_drawer.h"

namespace {

std::string contentsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

const std::string source = GLOWFIELD_SOURCE_DIR;

TEST(ProgramIcon, LiesBesideTheProgramInTheBuildTree) {
    std::string built = std::string(GLOWFIELD_BUILD_DIR) + "/glowfield.info";
    ASSERT_TRUE(std::filesystem::exists(built)) << built;
    EXPECT_EQ(contentsOf(built), contentsOf(source + "/data/glowfield.info"));
}

TEST(Installation, PutsTheIconLauncherPictureAndManualInPlace) {
    TempDrawer prefix;
    std::string command = std::string("\"") + GLOWFIELD_CMAKE + "\" --install \"" + GLOWFIELD_BUILD_DIR +
                          "\" --component data --prefix \"" + prefix.path() + "\" >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    const std::pair<const char*, const char*> files[] = {
        {"bin/glowfield.info", "data/glowfield.info"},
        {"share/applications/glowfield.desktop", "data/glowfield.desktop"},
        {"share/icons/hicolor/64x64/apps/glowfield.png", "data/glowfield.png"},
        {"share/man/man1/glowfield.1", "data/glowfield.1"}};
    for (const auto& [installed, original] : files) {
        std::string path = prefix / installed;
        ASSERT_TRUE(std::filesystem::exists(path)) << installed;
        EXPECT_EQ(contentsOf(path), contentsOf(source + "/" + original)) << installed;
    }

    // The launcher starts the installed player on the desktop's sound with the program as an
    // icon start, and names the picture that is installed.
    std::string entry = contentsOf(prefix / "share/applications/glowfield.desktop");
    EXPECT_NE(entry.find("\nExec=amp-player --capture --visualise -- --workbench\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nIcon=glowfield\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nCategories=AudioVideo;Audio;\n"), std::string::npos) << entry;
    EXPECT_EQ(contentsOf(prefix / "share/icons/hicolor/64x64/apps/glowfield.png").substr(0, 8),
              "\x89PNG\r\n\x1a\n");
}

}  // namespace
