// The shell's options, as whole command lines to the settings they leave.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "settings_fixture.h"

namespace {

// Whole command lines are run through parseCommandLine and the global `pluginSettings` is compared
// with what they should leave. Each case holds its words and a function that turns fresh-start
// settings into the expected ones, so it states only the differences, and an empty function means
// that the words must change nothing. The parameterised test does reset, parse and compare for
// each case; a few tests after it check what does not fit that form. As all of them share the one
// global, they reset it before parsing.
struct CommandLineCase {
    const char* name;
    std::vector<std::string> words;               // word 0 is normally the program's name
    std::function<void(PluginSettings&)> change;  // applied to the fresh-start settings
};

// GoogleTest finds this by the argument's type and prints the name when a case fails, instead of
// the bytes of the struct.
void PrintTo(const CommandLineCase& c, std::ostream* os) { *os << c.name; }

// Builds what main would receive: writable strings and a null after the last. The copy is needed
// because the words are const while argv holds plain char pointers, and it must live until the
// call returns.
void parse(const std::vector<std::string>& words) {
    std::vector<std::string> storage = words;
    std::vector<char*> argv;
    // By reference, so that the pointers lead into `storage` and not into a loop variable that is
    // gone after each round.
    for (std::string& w : storage) argv.push_back(w.data());
    argv.push_back(nullptr);
    // The count comes from `words`, so the closing null is not included in it.
    parseCommandLine(static_cast<LONG>(words.size()), argv.data());
}

const std::vector<CommandLineCase>& cases() {
    // Some spellings below are forced by the language. A hex escape takes as many hex digits as
    // follow, so "\xA0" and "42" are separate literals that the compiler joins afterwards. The
    // smallest int is written as -2147483647 - 1 because 2147483648 does not fit an int before the
    // minus is applied.
    static const std::vector<CommandLineCase> all = {
        {"NoOptions", {"glowfield"}, [](PluginSettings&) {}},
        {"WidthIsNotLimited",
         {"glowfield", "-w", "5000"},
         [](PluginSettings& s) { s.width = 5000; }},
        {"ValueWithoutDigitsIsZero",
         {"glowfield", "-w", "wide"},
         [](PluginSettings& s) { s.width = 0; }},
        {"EmptyValueIsZero", {"glowfield", "-h", ""}, [](PluginSettings& s) { s.height = 0; }},
        {"ValueWordIsAlsoAnOption",
         {"glowfield", "-l", "-fs"},
         [](PluginSettings& s) {
             // "-fs" is used twice: as the value of "-l", where it has no digits and gives 0, and
             // then as an option in its own right. Taking a value must therefore not skip the
             // word.
             s.left = 0;
             s.fullScreen = 1;
         }},
        {"ValueWordIsAlsoAValueOption",
         {"glowfield", "-w", "-h", "50"},
         [](PluginSettings& s) {
             // Here "-h" is the value of "-w", giving 0, and still takes "50" as its own value.
             s.width = 0;
             s.height = 50;
         }},
        {"WordZeroIsExamined", {"-back"}, [](PluginSettings& s) { s.backdrop = 1; }},
        {"FlagsAndPositions",
         {"glowfield", "-fs", "-back", "-l", "20", "-t", "30"},
         [](PluginSettings& s) {
             s.fullScreen = 1;
             s.backdrop = 1;
             s.left = 20;
             s.top = 30;
         }},
        {"UpperCaseDoesNothing",
         {"glowfield", "-FS", "-BACK", "-W", "100", "-H", "100", "-R", "255"},
         [](PluginSettings&) {}},
        {"NearMissesDoNothing",
         {"glowfield", "--fs", "-fs ", "-x", "5", "fs", "-ww", "7"},
         [](PluginSettings&) {}},
        {"RedFullScale",
         {"glowfield", "-r", "255"},
         [](PluginSettings& s) { s.clearColour.red = 1.0f; }},
        {"ColoursAreNotLimited",
         {"glowfield", "-g", "510", "-b", "-255"},
         [](PluginSettings& s) {
             // Colours are divided by 255 without clamping: 510 / 255 = 2 and -255 / 255 = -1.
             // Both are exact in a float, so they can be compared for equality.
             s.clearColour.green = 2.0f;
             s.clearColour.blue = -1.0f;
         }},
        {"EveryWhiteSpaceIsSkipped",
         {"glowfield", "-w", " \t\n\v\f\r321"},
         [](PluginSettings& s) { s.width = 321; }},
        {"NoBreakSpaceByte",
         {"glowfield", "-w",
          "\xA0\xA0"
          "42"},
         [](PluginSettings& s) { s.width = 42; }},
        {"NoBreakSpaceInUtf8",
         {"glowfield", "-w",
          " \xC2\xA0"
          "42"},
         [](PluginSettings& s) { s.width = 42; }},
        {"HalfANoBreakSpaceIsText",
         {"glowfield", "-w",
          "\xC2"
          "42"},
         [](PluginSettings& s) { s.width = 0; }},
        {"PlusSign", {"glowfield", "-h", "+77"}, [](PluginSettings& s) { s.height = 77; }},
        {"MinusSign", {"glowfield", "-l", "  -77"}, [](PluginSettings& s) { s.left = -77; }},
        {"SpaceAfterSign", {"glowfield", "-t", "- 5"}, [](PluginSettings& s) { s.top = 0; }},
        {"TwoSigns", {"glowfield", "-t", "+-5"}, [](PluginSettings& s) { s.top = 0; }},
        {"TrailingTextIgnored",
         {"glowfield", "-t", "12px34"},
         [](PluginSettings& s) { s.top = 12; }},
        {"LargestNumber",
         {"glowfield", "-w", "2147483647"},
         [](PluginSettings& s) { s.width = 2147483647; }},
        {"JustAboveTheRange",
         {"glowfield", "-w", "2147483648"},
         [](PluginSettings& s) { s.width = 2147483647; }},
        {"FarAboveTheRange",
         {"glowfield", "-w", "99999999999999999999999"},
         [](PluginSettings& s) { s.width = 2147483647; }},
        {"SmallestNumber",
         {"glowfield", "-l", "-2147483648"},
         [](PluginSettings& s) { s.left = -2147483647 - 1; }},
        {"FarBelowTheRange",
         {"glowfield", "-l", "-99999999999999999999999"},
         [](PluginSettings& s) { s.left = -2147483647 - 1; }},
        {"LeadingZerosDoNotSaturate",
         {"glowfield", "-h", "0000000000000000000000012"},
         [](PluginSettings& s) { s.height = 12; }},
        {"LastOccurrenceWins",
         {"glowfield", "-w", "100", "-w", "200", "-r", "255", "-r", "0"},
         [](PluginSettings& s) {
             // The later value replaces the earlier one even when it is 0, so red goes from 1 back
             // to 0.
             s.width = 200;
             s.clearColour.red = 0.0f;
         }},
        {"ValueOptionLastChangesNothing",
         {"glowfield", "-fs", "-w"},
         [](PluginSettings& s) { s.fullScreen = 1; }},
        {"Fps60", {"glowfield", "-fps", "60"}, [](PluginSettings& s) { s.fps = 60; }},
        {"FpsAuto", {"glowfield", "-fps", "auto"}, [](PluginSettings& s) { s.fps = FPS_AUTO; }},
        {"FpsBelowTheRangeIsTheLowest",
         {"glowfield", "-fps", "10"},
         [](PluginSettings& s) { s.fps = 15; }},
        {"FpsAboveTheRangeIsTheHighest",
         {"glowfield", "-fps", "1000"},
         [](PluginSettings& s) { s.fps = 240; }},
        {"FpsWithoutDigitsChangesNothing",
         {"glowfield", "-fps", "60", "-fps", "fast"},
         [](PluginSettings& s) { s.fps = 60; }},
        {"FpsAutoIsCaseSensitive", {"glowfield", "-fps", "AUTO"}, [](PluginSettings&) {}},
        {"ValueOptionLastKeepsEarlierValue",
         {"glowfield", "-h", "300", "-h"},
         [](PluginSettings& s) { s.height = 300; }},
        {"SamplesAPixel",
         {"glowfield", "-aa", "2", "-aa", "4"},
         [](PluginSettings& s) { s.antialias = 4; }},
        {"OtherSampleCountsAreIgnored",
         {"glowfield", "-aa", "4", "-aa", "3", "-aa", "many"},
         [](PluginSettings& s) { s.antialias = 4; }},
        {"PictureNamesAFile",
         {"glowfield", "-picture", "my own/pic.png", "-w", "300"},
         [](PluginSettings& s) {
             // The space stays in the name because the shell has already split the words; "-w"
             // after it is still read.
             strcpy(s.pictureFile, "my own/pic.png");
             s.width = 300;
         }},
        {"PictureValueIsAlsoAnOption",
         {"glowfield", "-picture", "-fs"},
         [](PluginSettings& s) {
             // As with the numeric options, the word serves both as the value and as an option.
             strcpy(s.pictureFile, "-fs");
             s.fullScreen = 1;
         }},
        {"PictureLastChangesNothing",
         {"glowfield", "-picture", "a.png", "-picture"},
         [](PluginSettings& s) { strcpy(s.pictureFile, "a.png"); }},
        {"PictureThatDoesNotFitChangesNothing",
         {"glowfield", "-picture", std::string(PICTURE_FILE_SIZE, 'p')},
         [](PluginSettings&) {}},
        {"PictureThatJustFits",
         {"glowfield", "-picture", std::string(PICTURE_FILE_SIZE - 1, 'p')},
         [](PluginSettings& s) {
             // PICTURE_FILE_SIZE - 1 characters and the closing null fill the field exactly. The
             // case before has one character more and must leave the field unchanged, not cut the
             // name short.
             strcpy(s.pictureFile, std::string(PICTURE_FILE_SIZE - 1, 'p').c_str());
         }},
    };
    return all;
}

class CommandLine : public testing::TestWithParam<CommandLineCase> {
protected:
    // Without this a case would start from the settings the previous one left, and the cases
    // expecting no change would depend on their order.
    void SetUp() override { resetPluginSettings(&pluginSettings); }
};

TEST_P(CommandLine, LeavesTheSettings) {
    const CommandLineCase& c = GetParam();
    parse(c.words);
    // The expected settings start from freshStartSettings and not from `pluginSettings`, so a
    // wrong change made by the parser cannot slip into both sides.
    PluginSettings want = freshStartSettings();
    c.change(want);
    expectSettings(pluginSettings, want);
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLine, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<CommandLineCase>& info) {
                             // The name becomes part of the test's name, so it must be unique
                             // among the cases and hold only letters and digits.
                             return std::string(info.param.name);
                         });

// 128 / 255 = 0.50196... has no exact float, hence a tolerance here and a test apart from the
// table.
TEST(CommandLineColour, HalfScale) {
    resetPluginSettings(&pluginSettings);
    parse({"glowfield", "-r", "128"});
    EXPECT_NEAR(pluginSettings.clearColour.red, 0.50196, 1e-5);
}

// Calls the parser directly because parse() would count every word. The array does hold "800", but
// the count of 2 ends before it, so "-w" has no value.
TEST(CommandLineCount, WordsBeyondTheCountAreNotRead) {
    resetPluginSettings(&pluginSettings);
    std::string w0 = "glowfield", w1 = "-w", w2 = "800";
    char* argv[] = {w0.data(), w1.data(), w2.data(), nullptr};
    parseCommandLine(2, argv);  // "-w" is the last word counted
    // 640 is the width after a reset; 800 would mean that the parser read past the count.
    EXPECT_EQ(pluginSettings.width, 640);
}

// Three fields are spoilt first, so the test cannot pass merely because the global happened to be
// fresh already.
TEST(Defaults, AreThoseOfAFreshStart) {
    pluginSettings.width = 1;
    pluginSettings.rotateSpeed = 3.0f;
    pluginSettings.levelColour2 = {9.0f, 9.0f, 9.0f};
    resetPluginSettings(&pluginSettings);
    expectSettings(pluginSettings, freshStartSettings());
}

}  // namespace
