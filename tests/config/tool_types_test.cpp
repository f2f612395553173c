// The tool types of an icon start, as sets of icons and Workbench arguments to the settings
// they leave.
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/icon/icon.h"
#include "platform/workbench/startup.h"
#include "settings_fixture.h"
#include "temp_drawer.h"

namespace {

// Writes small text icons into a temporary drawer, makes that drawer current, passes their names
// to readToolTypes in a hand-built WBStartup and compares the global pluginSettings with an
// expected copy. A table drives the larger suite: each row holds icons, arguments and a function
// that turns the fresh-start settings into the expected ones. Since pluginSettings outlives a
// single test, it has to be reset before each case. Separate tests cover rounding, the argument
// count, an argument's own drawer and the icon that ships with the program.
struct ToolTypeCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> icons;  // file name, contents
    std::vector<const char*> args;  // wa_Name of each argument, in the current directory
    std::function<void(PluginSettings&)> change;  // applied to the fresh-start settings
};

// googletest finds this by argument-dependent lookup and prints the row's name instead of the raw
// bytes of the struct.
void PrintTo(const ToolTypeCase& c, std::ostream* os) { *os << c.name; }

// Reads the tool types of `names`, each an argument in the current directory.
void readArguments(const std::vector<const char*>& names) {
    // Holds writable copies of the names for wa_Name to point into. It is filled completely before
    // the first pointer is taken, because a growing vector moves its strings and would leave
    // earlier pointers dangling. A null name gets an empty placeholder so that both lists keep the
    // same indices, while its argument still receives nullptr.
    std::vector<std::string> storage;
    for (const char* n : names) storage.emplace_back(n ? n : "");
    std::vector<WBArg> args;
    for (size_t i = 0; i < names.size(); ++i)
        args.push_back(WBArg{0, names[i] ? storage[i].data() : nullptr});
    WBStartup startup{};
    startup.sm_NumArgs = static_cast<LONG>(args.size());
    startup.sm_ArgList = args.data();
    readToolTypes(&startup);
}

// The table is a function-local static, built on the first call, so the returned reference stays
// valid.
const std::vector<ToolTypeCase>& cases() {
    using S = PluginSettings;
    // Sizes and positions share one rule: a number above 3000 becomes 640, one below 10 becomes
    // 10, and 10 to 3000 stays. HEIGHT=99999999999 therefore ends at 640, not at the default 480.
    // A WIDTH without digits also ends at 10, whereas an absent entry leaves the setting alone. A
    // row with an empty function claims that nothing changes.
    static const std::vector<ToolTypeCase> all = {
        {"NoIconAtAll", {}, {"glowfield"}, [](S&) {}},
        {"IconWithoutToolTypes", {{"glowfield.info", ""}}, {"glowfield"}, [](S&) {}},
        {"WidthAbove3000Becomes640",
         {{"glowfield.info", "WIDTH=5000\n"}},
         {"glowfield"},
         [](S& s) { s.width = 640; }},
        {"Width3000Stays",
         {{"glowfield.info", "WIDTH=3000\n"}},
         {"glowfield"},
         [](S& s) { s.width = 3000; }},
        {"Width3001Becomes640",
         {{"glowfield.info", "WIDTH=3001\n"}},
         {"glowfield"},
         [](S& s) { s.width = 640; }},
        {"Width9Becomes10",
         {{"glowfield.info", "WIDTH=9\n"}},
         {"glowfield"},
         [](S& s) { s.width = 10; }},
        {"Width10Stays",
         {{"glowfield.info", "WIDTH=10\n"}},
         {"glowfield"},
         [](S& s) { s.width = 10; }},
        {"WidthWithoutDigitsBecomes10",
         {{"glowfield.info", "WIDTH=wide\n"}},
         {"glowfield"},
         [](S& s) { s.width = 10; }},
        {"WidthWithoutValueBecomes10",
         {{"glowfield.info", "WIDTH\n"}},
         {"glowfield"},
         [](S& s) { s.width = 10; }},
        {"HugeHeightBecomes640",
         {{"glowfield.info", "HEIGHT=99999999999\n"}},
         {"glowfield"},
         [](S& s) { s.height = 640; }},
        {"NegativeHeightBecomes10",
         {{"glowfield.info", "HEIGHT=-99999999999\n"}},
         {"glowfield"},
         [](S& s) { s.height = 10; }},
        {"PictureNamesAFile",
         {{"glowfield.info", "PICTURE=/my pictures/a.png\n"}},
         {"glowfield"},
         [](S& s) { strcpy(s.pictureFile, "/my pictures/a.png"); }},
        {"PictureThatDoesNotFitChangesNothing",
         {{"glowfield.info", "PICTURE=" + std::string(PICTURE_FILE_SIZE, 'p') + "\n"}},
         {"glowfield"},
         [](S&) {}},
        {"PositionZeroBecomes10",
         {{"glowfield.info", "X=0\nY=0\n"}},
         {"glowfield"},
         [](S& s) {
             // The fresh-start position is 0, yet a written 0 is below the lower limit and is
             // raised to 10.
             s.left = 10;
             s.top = 10;
         }},
        {"PositionIsLimitedLikeSize",
         {{"glowfield.info", "X=3001\nY=2999\n"}},
         {"glowfield"},
         [](S& s) {
             s.left = 640;
             s.top = 2999;
         }},
        {"SpacesAndTabsBeforeTheNumber",
         {{"glowfield.info", "WIDTH= \t800\nHEIGHT=600x\n"}},
         {"glowfield"},
         [](S& s) {
             // Blanks before the digits are skipped, and the conversion of "600x" stops at the x.
             s.width = 800;
             s.height = 600;
         }},
        {"NoBreakSpaceIsNoLeadingSpaceHere",
         {{"glowfield.info", "WIDTH=\xA0"
                             "800\n"}},
         {"glowfield"},
         [](S& s) { s.width = 10; }},
        {"FullScreenFalseSwitchesItOn",
         {{"glowfield.info", "FULLSCREEN=FALSE\n"}},
         {"glowfield"},
         [](S& s) { s.fullScreen = 1; }},
        {"FlagsByPresence",
         {{"glowfield.info", "BACKDROP=NO\nFULLSCREEN=0\n"}},
         {"glowfield"},
         [](S& s) {
             // Only the presence of a flag counts, not its value: NO and 0 switch it on as well.
             s.backdrop = 1;
             s.fullScreen = 1;
         }},
        {"BareFlag",
         {{"glowfield.info", "BACKDROP\n"}},
         {"glowfield"},
         [](S& s) { s.backdrop = 1; }},
        {"ColoursAreNotLimited",
         {{"glowfield.info", "RED1=510\nBLUE3=-255\nRED=255\n"}},
         {"glowfield"},
         [](S& s) {
             // Channels are divided by 255 and not clamped: 510 gives 2 and -255 gives -1.
             s.levelColour1.red = 2.0f;
             s.levelColour3.blue = -1.0f;
             s.clearColour.red = 1.0f;
         }},
        {"RotateSpeedHalf",
         {{"glowfield.info", "ROTATE_SPEED=50\n"}},
         {"glowfield"},
         [](S& s) { s.rotateSpeed = 0.5f; }},
        {"RotateSpeedBackwards",
         {{"glowfield.info", "ROTATE_SPEED=-100\n"}},
         {"glowfield"},
         [](S& s) { s.rotateSpeed = -1.0f; }},
        {"Fps", {{"glowfield.info", "FPS=144\n"}}, {"glowfield"}, [](S& s) { s.fps = 144; }},
        {"FpsAutoInAnyCase",
         {{"glowfield.info", "FPS=Auto\n"}},
         {"glowfield"},
         [](S& s) { s.fps = FPS_AUTO; }},
        {"FpsIsKeptWithinItsRange",
         {{"glowfield.info", "FPS=1\n"}, {"tune.mod.info", "FPS=999\n"}},
         {"glowfield", "tune.mod"},
         [](S& s) { s.fps = 240; }},
        {"FpsWithoutDigitsChangesNothing",
         {{"glowfield.info", "FPS=fast\n"}},
         {"glowfield"},
         [](S&) {}},
        {"AntialiasSamples",
         {{"glowfield.info", "ANTIALIAS=2\n"}},
         {"glowfield"},
         [](S& s) { s.antialias = 2; }},
        {"AntialiasOtherCountIgnored",
         {{"glowfield.info", "ANTIALIAS=8\n"}},
         {"glowfield"},
         [](S&) {}},
        {"EveryToolType",
         {{"glowfield.info",
           "X=11\nY=12\nWIDTH=320\nHEIGHT=200\nBACKDROP\nFULLSCREEN\nRED=255\nGREEN=510\nBLUE=765\n"
           "RED1=0\nGREEN1=255\nBLUE1=0\nRED2=255\nGREEN2=0\nBLUE2=0\nRED3=0\nGREEN3=0\nBLUE3=255\n"
           "ROTATE_SPEED=250\n"}},
         {"glowfield"},
         [](S& s) {
             s.left = 11;
             s.top = 12;
             s.width = 320;
             s.height = 200;
             s.backdrop = 1;
             s.fullScreen = 1;
             // Three different values, 255, 510 and 765, so that swapped channels would show.
             s.clearColour = {1.0f, 2.0f, 3.0f};
             // Each level colour differs from its fresh-start value (blue, green, red), so one
             // that was not read would fail the comparison.
             s.levelColour1 = {0.0f, 1.0f, 0.0f};
             s.levelColour2 = {1.0f, 0.0f, 0.0f};
             s.levelColour3 = {0.0f, 0.0f, 1.0f};
             s.rotateSpeed = 2.5f;
         }},
        {"SwitchedOffEntryChangesNothing",
         {{"glowfield.info", "(WIDTH=320)\n(FULLSCREEN)\n"}},
         {"glowfield"},
         [](S&) {}},
        {"LaterArgumentOverrides",
         {{"glowfield.info", "WIDTH=320\nHEIGHT=200\n"}, {"tune.mod.info", "WIDTH=400\n"}},
         {"glowfield", "tune.mod"},
         [](S& s) {
             // The arguments are read in order into the same settings: the second icon replaces
             // the width, and the height from the first remains.
             s.width = 400;
             s.height = 200;
         }},
        {"ArgumentWithoutIconIsSkipped",
         {{"glowfield.info", "WIDTH=320\n"}},
         {"glowfield", "tune.mod"},
         [](S& s) { s.width = 320; }},
        {"ArgumentWithBinaryIconIsSkipped",
         {{"glowfield.info", "WIDTH=320\n"},
          {"tune.mod.info", std::string("\xE3\x10\0\x01WIDTH=400", 13)}},
         {"glowfield", "tune.mod"},
         [](S& s) { s.width = 320; }},
        // ".info" would be the icon of an empty name: an argument without a name has none.
        {"ArgumentWithoutNameIsSkipped",
         {{".info", "WIDTH=400\n"}, {"glowfield.info", "WIDTH=320\n"}},
         {"glowfield", ""},
         [](S& s) { s.width = 320; }},
        {"ArgumentWithNullNameIsSkipped",
         {{".info", "WIDTH=400\n"}},
         {nullptr, "glowfield"},
         [](S&) {}},
        {"ArgumentsWithoutProgramIcon",
         {{"tune.mod.info", "HEIGHT=300\n"}},
         {"glowfield", "tune.mod"},
         [](S& s) { s.height = 300; }},
    };
    return all;
}

class ToolTypes : public testing::TestWithParam<ToolTypeCase> {
protected:
    // Without the reset, tool types read by an earlier case would carry over into this one.
    void SetUp() override { resetPluginSettings(&pluginSettings); }
    TempDrawer drawer;
};

TEST_P(ToolTypes, LeaveTheSettings) {
    const ToolTypeCase& c = GetParam();
    for (const auto& [file, contents] : c.icons) drawer.write(file, contents);
    // Entered after the icons are written and left at the end of the test body, so the old
    // directory is current again before the fixture removes the drawer.
    InDrawer here(drawer.path());
    readArguments(c.args);
    PluginSettings want = freshStartSettings();
    c.change(want);
    expectSettings(pluginSettings, want);
}

INSTANTIATE_TEST_SUITE_P(Cases, ToolTypes, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<ToolTypeCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(ToolTypeColour, HalfScale) {
    resetPluginSettings(&pluginSettings);
    TempDrawer drawer;
    drawer.write("glowfield.info", "GREEN2=128\n");
    InDrawer here(drawer.path());
    readArguments({"glowfield"});
    // 128 / 255 is 0.50196 to five places, hence the tolerance. The fresh-start green is 1, so an
    // entry that was not read would fail.
    EXPECT_NEAR(pluginSettings.levelColour2.green, 0.50196, 1e-5);
}

TEST(ToolTypeArguments, OnlyTheCountedArgumentsAreRead) {
    resetPluginSettings(&pluginSettings);
    TempDrawer drawer;
    drawer.write("a.info", "WIDTH=320\n");
    drawer.write("b.info", "WIDTH=400\n");
    InDrawer here(drawer.path());
    // Arrays rather than literals, because wa_Name takes a pointer to writable characters.
    char a[] = "a", b[] = "b";
    WBArg args[] = {{0, a}, {0, b}};
    WBStartup startup{};
    // The list holds two arguments but the count admits one; reading b as well would make the
    // width 400.
    startup.sm_NumArgs = 1;
    startup.sm_ArgList = args;
    readToolTypes(&startup);
    EXPECT_EQ(pluginSettings.width, 320);
}

// An argument's icon is read in the argument's own drawer, not in the current directory.
TEST(ToolTypeArguments, IconIsReadInTheArgumentsDrawer) {
    resetPluginSettings(&pluginSettings);
    TempDrawer drawer;
    drawer.write("tune.mod.info", "WIDTH=320\n");
    drawer.write("music/tune.mod.info", "WIDTH=400\n");
    InDrawer here(drawer.path());
    // The lock ties the argument to the music drawer. Both drawers hold an icon of the same name,
    // so a width of 320 would mean that the current directory was searched.
    BPTR music = Lock((drawer / "music").c_str(), SHARED_LOCK);
    ASSERT_NE(music, 0);
    char name[] = "tune.mod";
    WBArg args[] = {{music, name}};
    WBStartup startup{};
    startup.sm_NumArgs = 1;
    startup.sm_ArgList = args;
    readToolTypes(&startup);
    // The argument refers to this lock, so it is released only after the read.
    UnLock(music);
    EXPECT_EQ(pluginSettings.width, 400);
}

// The icon that ships with the program documents every tool type and switches none on.
TEST(ShippedIcon, ListsEveryToolTypeSwitchedOff) {
    std::string base = std::string(GLOWFIELD_SOURCE_DIR) + "/data/glowfield";
    DiskObject* icon = GetDiskObject(base.c_str());
    ASSERT_NE(icon, nullptr);
    // Each with the default it documents; the flags have none.
    const std::pair<const char*, const char*> documented[] = {{"X", "0"},
                                                              {"Y", "0"},
                                                              {"WIDTH", "640"},
                                                              {"HEIGHT", "480"},
                                                              {"BACKDROP", nullptr},
                                                              {"FULLSCREEN", nullptr},
                                                              {"RED", "0"},
                                                              {"GREEN", "0"},
                                                              {"BLUE", "0"},
                                                              {"RED1", "0"},
                                                              {"GREEN1", "0"},
                                                              {"BLUE1", "255"},
                                                              {"RED2", "0"},
                                                              {"GREEN2", "255"},
                                                              {"BLUE2", "0"},
                                                              {"RED3", "255"},
                                                              {"GREEN3", "0"},
                                                              {"BLUE3", "0"},
                                                              {"ROTATE_SPEED", "0"},
                                                              {"FPS", "15"}};
    for (const auto& [name, value] : documented) {
        // An entry in parentheses is switched off, and the lookup by its plain name must not find
        // it.
        EXPECT_EQ(FindToolType(icon->do_ToolTypes, name), nullptr) << name;
        // Builds the whole entry as it stands in the icon, such as "(WIDTH=640)", or "(BACKDROP)"
        // for a flag without a value.
        std::string wanted = "(" + std::string(name) + (value ? "=" + std::string(value) : "") +
                             ")";
        bool listed = false;
        // The list ends with a null pointer. The whole entry is compared, so a changed default
        // fails too.
        for (STRPTR* t = icon->do_ToolTypes; *t; ++t) listed |= wanted == *t;
        EXPECT_TRUE(listed) << wanted << " is not in the icon";
    }
    // The entries examined above belong to the icon, so it is freed only after the loop.
    FreeDiskObject(icon);

    // The second half reads the same icon the way a start does: with all listed entries switched
    // off, the settings must remain those of a fresh start.
    resetPluginSettings(&pluginSettings);
    std::string drawer = std::string(GLOWFIELD_SOURCE_DIR) + "/data";
    // This is the source drawer itself; InDrawer only changes the current directory and removes
    // nothing.
    InDrawer here(drawer);
    readArguments({"glowfield"});
    expectSettings(pluginSettings, freshStartSettings());
}

}  // namespace
