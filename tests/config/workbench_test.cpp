// The icon start: the WBStartup message built from a "--workbench" run.
#include <climits>
#include <string>
#include <vector>

#include "config/settings.h"
#include "platform/dos/dos.h"
#include "platform/startup/workbench.h"
#include "temp_drawer.h"

namespace {

// The words of a run, with the program's own name first.
struct LaunchWords {
    std::vector<std::string> words;
    std::vector<char*> argv;
    explicit LaunchWords(std::vector<std::string> w) : words(std::move(w)) {
        for (std::string& s : words) argv.push_back(s.data());
        argv.push_back(nullptr);
    }
    WBStartup* start() {
        return hostedWorkbenchStartup(static_cast<int>(words.size()), argv.data());
    }
};

std::filesystem::path programFile() { return std::filesystem::read_symlink("/proc/self/exe"); }

std::string drawerOf(const WBArg& arg) { return hostedLockPath(arg.wa_Lock); }

TEST(WorkbenchStart, OnlyWithTheFirstWord) {
    for (std::vector<std::string> words : {std::vector<std::string>{"glowfield"},
                                           {"glowfield", "-w", "--workbench"},
                                           {"glowfield", "--Workbench"},
                                           {"glowfield", "-workbench"}}) {
        std::filesystem::path before = std::filesystem::current_path();
        LaunchWords run(words);
        EXPECT_EQ(run.start(), nullptr) << words.back();
        EXPECT_EQ(std::filesystem::current_path(), before);
    }
}

TEST(WorkbenchStart, ProgramComesFirstAndItsDrawerBecomesCurrent) {
    TempDrawer elsewhere;
    InDrawer here(elsewhere.path());
    LaunchWords run({"glowfield", "--workbench"});
    WBStartup* startup = run.start();
    ASSERT_NE(startup, nullptr);
    ASSERT_EQ(startup->sm_NumArgs, 1);
    EXPECT_EQ(startup->sm_Message.mn_Node.ln_Type, NT_MESSAGE);
    EXPECT_EQ(std::string(startup->sm_ArgList[0].wa_Name), programFile().filename().string());
    EXPECT_EQ(drawerOf(startup->sm_ArgList[0]), programFile().parent_path().string());
    EXPECT_EQ(std::filesystem::current_path(), programFile().parent_path());
    hostedFreeWorkbenchStartup(startup);
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(elsewhere.path()));
}

TEST(WorkbenchStart, EveryFurtherArgumentIsAnObjectInItsDrawer) {
    TempDrawer d;
    d.write("music/tune.mod", "tune");
    d.write("music/deep/song.flac", "song");
    std::string real = std::filesystem::canonical(d.path()).string();
    InDrawer here(d.path());
    LaunchWords run({"glowfield", "--workbench", real + "/music/tune.mod", "music/deep/song.flac",
                     "music/deep/", "music/not-yet.mod", "nowhere/lost.mod"});
    WBStartup* startup = run.start();
    ASSERT_NE(startup, nullptr);
    struct Want {
        std::string drawer, name;
    };
    // A drawer is handed over as itself with an empty name; a missing file in an existing
    // drawer is still an object; a file in a missing drawer is left out.
    std::vector<Want> want = {{real + "/music", "tune.mod"},
                              {real + "/music/deep", "song.flac"},
                              {real + "/music/deep", ""},
                              {real + "/music", "not-yet.mod"}};
    ASSERT_EQ(startup->sm_NumArgs, static_cast<LONG>(want.size() + 1));
    for (size_t i = 0; i < want.size(); ++i) {
        const WBArg& arg = startup->sm_ArgList[i + 1];
        EXPECT_EQ(drawerOf(arg), want[i].drawer) << i;
        EXPECT_EQ(std::string(arg.wa_Name), want[i].name) << i;
    }
    hostedFreeWorkbenchStartup(startup);
}

// From the launcher's words to the settings: the files' icons are found in their drawers
// although the current directory is now the program's.
TEST(WorkbenchStart, ToolTypesOfTheObjectsApply) {
    TempDrawer d;
    d.write("music/tune.mod.info", "WIDTH=320\nHEIGHT=200\n");
    d.write("music/song.flac.info", "WIDTH=400\nX=0\n");
    InDrawer here(d.path());
    LaunchWords run({"glowfield", "--workbench", "music/tune.mod", "music/song.flac"});
    WBStartup* startup = run.start();
    ASSERT_NE(startup, nullptr);
    resetPluginSettings(&pluginSettings);
    readToolTypes(startup);
    hostedFreeWorkbenchStartup(startup);
    EXPECT_EQ(pluginSettings.width, 400);
    EXPECT_EQ(pluginSettings.height, 200);
    EXPECT_EQ(pluginSettings.left, 10);
}

}  // namespace
