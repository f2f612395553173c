// dos.library StrToLong: what it converts, how many characters, and when it gives up.
#include <gtest/gtest.h>

#include <string>

#include "platform/dos/dos.h"

namespace {

// Runs StrToLong over a table of texts and checks two results for each: the returned character
// count and the number stored through the pointer. Both matter, because a failed conversion must
// return -1 and leave the caller's number as it was. The suite hands each row to the one test
// body, and the row's name becomes part of the test's name.
struct StrToLongCase {
    const char* name;
    const char* text;
    LONG converted;  // the result: characters converted, or -1
    LONG value;      // the value afterwards (starting from 4711)
};

void PrintTo(const StrToLongCase& c, std::ostream* os) { *os << c.name; }

class StrToLongCases : public testing::TestWithParam<StrToLongCase> {};

TEST_P(StrToLongCases, Converts) {
    const StrToLongCase& c = GetParam();
    // A start value that no successful row converts to, so an unwanted write on failure shows.
    LONG value = 4711;
    EXPECT_EQ(StrToLong(c.text, &value), c.converted);
    EXPECT_EQ(value, c.value);
}

// The count covers skipped blanks and the sign, so three blanks and "12" count 5. It also covers
// digits past the limit: 2147483648 counts 10.
INSTANTIATE_TEST_SUITE_P(
    Cases, StrToLongCases,
    testing::Values(StrToLongCase{"Plain", "640", 3, 640},
                    StrToLongCase{"SpacesAndTabsSkipped", " \t 12", 5, 12},
                    StrToLongCase{"Plus", "+50", 3, 50}, StrToLongCase{"Minus", "-100", 4, -100},
                    StrToLongCase{"StopsAtOtherCharacter", "320x200", 3, 320},
                    StrToLongCase{"NoDigits", "FALSE", -1, 4711},
                    StrToLongCase{"Empty", "", -1, 4711}, StrToLongCase{"SignOnly", "-", -1, 4711},
                    StrToLongCase{"SpaceAfterSign", "- 5", -1, 4711},
                    // Only spaces and tabs lead a number here.
                    StrToLongCase{"LineFeedIsNotSkipped", "\n5", -1, 4711},
                    StrToLongCase{"NoBreakSpaceIsNotSkipped",
                                  "\xA0"
                                  "5",
                                  -1, 4711},
                    StrToLongCase{"Largest", "2147483647", 10, 2147483647},
                    StrToLongCase{"Smallest", "-2147483648", 11, -2147483647 - 1},
                    StrToLongCase{"SaturatesAbove", "2147483648", 10, 2147483647},
                    StrToLongCase{"SaturatesBelow", "-99999999999999", 15, -2147483647 - 1}),
    [](const testing::TestParamInfo<StrToLongCase>& info) { return std::string(info.param.name); });

}  // namespace
