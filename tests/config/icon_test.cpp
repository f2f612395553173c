// icon.library on text files: reading an icon and finding its tool types.
#include <vector>

#include "platform/icon/icon.h"
#include "temp_drawer.h"

namespace {

// Icons here are text files: the tests write a name ending in ".info" into a temporary drawer, ask
// GetDiskObject for the name without that ending, and check either the tool types it lists or that
// it gives null. FindToolType is tested mostly on arrays built in memory, and once on a real icon.
// Tool types form an array ended by a null pointer, which this helper walks and copies into
// strings, so the result outlives the icon. An icon that was read is given back with
// FreeDiskObject.
std::vector<std::string> toolTypesOf(const DiskObject* icon) {
    std::vector<std::string> all;
    for (STRPTR* t = icon->do_ToolTypes; *t; ++t) all.emplace_back(*t);
    return all;
}

// One file covers several rules: "\r\n" ends a line as "\n" does, an empty line gives no entry,
// parentheses are kept, bytes above 127 pass unchanged, and the last line needs no line end.
TEST(GetDiskObject, ReadsOneToolTypePerLine) {
    TempDrawer drawer;
    drawer.write("glowfield.info", "WIDTH=320\r\nBACKDROP\n\n(HEIGHT=200)\nRED=\xE9t\xE9\nX=5");
    DiskObject* icon = GetDiskObject((drawer / "glowfield").c_str());
    // An assertion that ends the test, since the next lines would follow a null pointer.
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(toolTypesOf(icon), (std::vector<std::string>{"WIDTH=320", "BACKDROP", "(HEIGHT=200)",
                                                           "RED=\xE9t\xE9", "X=5"}));
    FreeDiskObject(icon);
}

// An empty file is still an icon: the result is not null, and its array holds just the closing
// null.
TEST(GetDiskObject, EmptyIconHasNoToolTypes) {
    TempDrawer drawer;
    drawer.write("empty.info", "");
    DiskObject* icon = GetDiskObject((drawer / "empty").c_str());
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->do_ToolTypes[0], nullptr);
    FreeDiskObject(icon);
}

TEST(GetDiskObject, RelativeNameIsReadFromTheCurrentDirectory) {
    TempDrawer drawer;
    drawer.write("sub/tune.info", "HEIGHT=200\n");
    InDrawer here(drawer.path());
    DiskObject* icon = GetDiskObject("sub/tune");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(toolTypesOf(icon), std::vector<std::string>{"HEIGHT=200"});
    FreeDiskObject(icon);
}

struct NoIconCase {
    const char* name;
    const char* file;  // written as <file>.info unless null
    // A std::string with an explicit length where needed: the "NulByte" contents are 12 bytes, and
    // a plain literal would end at the zero after the tenth.
    std::string contents;
    // ".info" is added even to a name that has it: asking for "glowfield.info" looks for
    // "glowfield.info.info", so "OtherName" finds nothing.
    const char* askedFor;  // the name given to GetDiskObject
};

void PrintTo(const NoIconCase& c, std::ostream* os) { *os << c.name; }

class NoIcon : public testing::TestWithParam<NoIconCase> {};

TEST_P(NoIcon, GivesNull) {
    const NoIconCase& c = GetParam();
    TempDrawer drawer;
    if (c.file) drawer.write(std::string(c.file) + ".info", c.contents);
    EXPECT_EQ(GetDiskObject((drawer / c.askedFor).c_str()), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoIcon,
    testing::Values(NoIconCase{"Missing", nullptr, "", "glowfield"},
                    NoIconCase{"OtherName", "glowfield", "WIDTH=320\n", "glowfield.info"},
                    NoIconCase{"NulByte", "glowfield", std::string("WIDTH=320\n\0\n", 12),
                               "glowfield"},
                    // The start of an icon in the original binary format.
                    NoIconCase{"BinaryIcon", "glowfield",
                               std::string("\xE3\x10\x00\x01\x00\x00", 6), "glowfield"},
                    NoIconCase{"ControlCharacter", "glowfield", "WIDTH=320\x1b[0m\n", "glowfield"}),
    [](const testing::TestParamInfo<NoIconCase>& info) { return std::string(info.param.name); });

TEST(GetDiskObject, DrawerNamedLikeAnIconIsNoIcon) {
    TempDrawer drawer;
    std::filesystem::create_directory(drawer / "tunes.info");
    EXPECT_EQ(GetDiskObject((drawer / "tunes").c_str()), nullptr);
}

// Opening a link to itself fails for root too, so this covers a failed open where the permission
// test below is skipped.
TEST(GetDiskObject, FileThatCannotBeOpenedIsNoIcon) {
    TempDrawer drawer;
    std::filesystem::create_symlink("glowfield.info", drawer / "glowfield.info");  // a loop
    EXPECT_EQ(GetDiskObject((drawer / "glowfield").c_str()), nullptr);
}

TEST(GetDiskObject, UnreadableFileIsNoIcon) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    TempDrawer drawer;
    drawer.write("glowfield.info", "WIDTH=320\n");
    std::filesystem::permissions(drawer / "glowfield.info", std::filesystem::perms::none);
    EXPECT_EQ(GetDiskObject((drawer / "glowfield").c_str()), nullptr);
}

struct FindCase {
    const char* name;
    std::vector<const char*> toolTypes;
    const char* typeName;
    // Null differs from "": an entry without "=", such as "BACKDROP", is found and has an empty
    // value.
    const char* value;  // null: not found
};

void PrintTo(const FindCase& c, std::ostream* os) { *os << c.name; }

class FindToolTypeCases : public testing::TestWithParam<FindCase> {};

TEST_P(FindToolTypeCases, FindsTheValue) {
    const FindCase& c = GetParam();
    // Copied because the parameter is const and the closing null has to be added. For "EmptyArray"
    // that null is all there is.
    std::vector<const char*> array = c.toolTypes;
    array.push_back(nullptr);
    CONST_STRPTR found = FindToolType(array.data(), c.typeName);
    if (!c.value) {
        // The message is evaluated only when the check fails, and then `found` is not null and can
        // be printed.
        EXPECT_EQ(found, nullptr) << found;
    } else {
        ASSERT_NE(found, nullptr);
        EXPECT_STREQ(found, c.value);
    }
}

// A name matches only when "=" or the end of the entry follows it. "RED" therefore misses "RED1=5"
// and "REDX", and "WIDTH" misses "WIDTH =320", where a space comes next. An entry in parentheses
// begins with "(", so it matches no plain name and the search goes on to a later one.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindToolTypeCases,
    testing::Values(
        FindCase{"ValueAfterEquals", {"X=1", "WIDTH=320", "HEIGHT=2"}, "WIDTH", "320"},
        FindCase{"FirstEntryWins", {"WIDTH=1", "WIDTH=2"}, "WIDTH", "1"},
        FindCase{"EmptyValue", {"WIDTH="}, "WIDTH", ""},
        FindCase{"NoEqualsGivesEmptyString", {"BACKDROP"}, "BACKDROP", ""},
        FindCase{"ValueKeepsItsEquals", {"RED==5"}, "RED", "=5"},
        FindCase{"Absent", {"WIDTH=320"}, "HEIGHT", nullptr},
        FindCase{"EmptyArray", {}, "WIDTH", nullptr},
        FindCase{"PrefixOfANameIsNotIt", {"RED1=5", "REDX"}, "RED", nullptr},
        FindCase{"NameLongerThanEntry", {"RED=5"}, "RED1", nullptr},
        FindCase{"ParenthesesSwitchOff", {"(WIDTH=640)"}, "WIDTH", nullptr},
        FindCase{"ParenthesesSwitchOffAFlag", {"(FULLSCREEN)", "BACKDROP"}, "FULLSCREEN", nullptr},
        FindCase{"SwitchedOffThenOn", {"(WIDTH=640)", "WIDTH=320"}, "WIDTH", "320"},
        FindCase{"CaseOfTheNameDoesNotMatter", {"width=320"}, "WIDTH", "320"},
        FindCase{"SpaceBeforeEqualsIsPartOfTheName", {"WIDTH =320"}, "WIDTH", nullptr}),
    [](const testing::TestParamInfo<FindCase>& info) { return std::string(info.param.name); });

TEST(FindToolType, ResultPointsIntoTheIcon) {
    TempDrawer drawer;
    drawer.write("glowfield.info", "(WIDTH=640)\nWIDTH=320\n");
    DiskObject* icon = GetDiskObject((drawer / "glowfield").c_str());
    ASSERT_NE(icon, nullptr);
    CONST_STRPTR value = FindToolType(icon->do_ToolTypes, "WIDTH");
    ASSERT_NE(value, nullptr);
    // Entry 1 is "WIDTH=320" and "WIDTH=" has 6 characters. Comparing addresses shows that the
    // value is no copy, so it must not be used after FreeDiskObject.
    EXPECT_EQ(value, icon->do_ToolTypes[1] + 6);
    FreeDiskObject(icon);
}

}  // namespace

namespace {

// HOSTED_FAIL names a call and its argument: reading "a" must fail while "b", with the same
// contents, is still read.
TEST(GetDiskObject, FailsByNameUnderInjection) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process reads HOSTED_FAIL anew
    TempDrawer drawer;
    drawer.write("a.info", "WIDTH=320\n");
    drawer.write("b.info", "WIDTH=320\n");
    std::string a = drawer / "a", b = drawer / "b";
    // The block runs in a child process, so the variable set there does not reach other tests. The
    // outcome comes back as the exit code, 0 when only the named icon failed.
    EXPECT_EXIT(
        {
            setenv("HOSTED_FAIL", ("GetDiskObject:" + a).c_str(), 1);
            DiskObject* failed = GetDiskObject(a.c_str());
            DiskObject* read = GetDiskObject(b.c_str());
            bool asExpected = failed == nullptr && read != nullptr;
            FreeDiskObject(read);
            _exit(asExpected ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
