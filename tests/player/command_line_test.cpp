/*
 * Feeds word lists to parseCommandLine and checks the PlayerOptions it fills, or the error text
 * when it refuses. Two tests run tables through parseWords, each row starting from a fresh
 * PlayerOptions so that nothing carries over; two others hand the parser an argv of their own. The
 * last test parses nothing: it takes the options out of usageText and looks for them in the manual
 * page, so an option added to the help has to be documented there too.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "player/command_line.h"

namespace {

// The player's command line with these words after its name; `joined` says which, for traces.
bool parseWords(const std::vector<const char*>& args, PlayerOptions& o, std::string& error,
                std::string& joined) {
    // The program's name takes slot 0, as in main. No null pointer ends this array, so the count
    // alone bounds it, and the casts only fit the parameter's type: the words are literals and
    // must not be written to.
    std::vector<char*> argv = {const_cast<char*>("amp-player")};
    for (const char* a : args) {
        argv.push_back(const_cast<char*>(a));
        // Appended, never cleared, so callers pass an empty string for each row.
        joined += std::string(a) + " ";
    }
    return parseCommandLine(static_cast<int>(argv.size()), argv.data(), o, error);
}

struct Case {
    std::vector<const char*> args;
    bool ok;
    std::vector<SourceSpec> playlist;  // when ok
};

TEST(PlayerCommandLine, SourcesAndRefusals) {
    // A lone "--" makes "-odd-name.wav" a file, but after --visualise it keeps "-w" and "800" out
    // of the playlist. The name after --capture is optional and may follow a space or "=". --rate
    // is refused without --raw, and so is a number with letters behind it, such as "12x".
    const Case cases[] = {
        {{}, true, {{SOURCE_DEMO, {}, 0}}},
        {{"a.wav", "b.flac"}, true, {{SOURCE_FILE, "a.wav", 0}, {SOURCE_FILE, "b.flac", 0}}},
        {{"--raw"}, true, {{SOURCE_RAW, {}, 44100}}},
        {{"--raw", "--rate", "48000", "--mute"}, true, {{SOURCE_RAW, {}, 48000}}},
        {{"--", "-odd-name.wav"}, true, {{SOURCE_FILE, "-odd-name.wav", 0}}},
        {{"--raw", "a.wav"}, false, {}},
        {{"--rate", "48000"}, false, {}},
        {{"--raw", "--rate", "12x"}, false, {}},
        {{"--raw", "--rate", "999"}, false, {}},
        {{"--raw", "--rate"}, false, {}},
        {{"--delay", "-5"}, false, {}},
        {{"--buffer", "32"}, false, {}},
        {{"--capture"}, true, {{SOURCE_CAPTURE, "", 0}}},
        {{"--capture", "out.monitor", "--visualise"}, true, {{SOURCE_CAPTURE, "out.monitor", 0}}},
        {{"--capture=out.monitor"}, true, {{SOURCE_CAPTURE, "out.monitor", 0}}},
        {{"--capture", "a.wav", "b.wav"}, false, {}},
        {{"--capture", "--raw"}, false, {}},
        {{"--visualise", "a.wav", "--", "-w", "800"}, true, {{SOURCE_FILE, "a.wav", 0}}},
        {{"--frobnicate"}, false, {}},
    };
    for (const Case& c : cases) {
        PlayerOptions o;
        std::string error, joined;
        bool ok = parseWords(c.args, o, error, joined);
        // Set only after the parse, because parseWords is what fills `joined`.
        SCOPED_TRACE(joined);
        ASSERT_EQ(ok, c.ok) << error;
        if (!ok) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        // Must stop the test on a mismatch: the loop indexes the parsed playlist by the expected
        // length.
        ASSERT_EQ(o.playlist.size(), c.playlist.size());
        for (size_t i = 0; i < c.playlist.size(); ++i) {
            EXPECT_EQ(o.playlist[i].kind, c.playlist[i].kind);
            EXPECT_EQ(o.playlist[i].path, c.playlist[i].path);
            // Only raw input has its rate compared; the 0 in the other rows is not checked.
            if (c.playlist[i].kind == SOURCE_RAW) {
                EXPECT_EQ(o.playlist[i].rate, c.playlist[i].rate);
            }
        }
    }
}

TEST(PlayerCommandLine, OptionsAndHelp) {
    char* argv[] = {const_cast<char*>("amp-player"), const_cast<char*>("--mute"),
                    const_cast<char*>("--loop"),     const_cast<char*>("--delay"),
                    const_cast<char*>("150"),        const_cast<char*>("--buffer"),
                    const_cast<char*>("2048"),       const_cast<char*>("x.ogg")};
    PlayerOptions o;
    std::string error;
    // The 8 counts the program's name and the seven words after it; it has to change with the
    // array.
    ASSERT_TRUE(parseCommandLine(8, argv, o, error));
    EXPECT_TRUE(o.mute);
    EXPECT_TRUE(o.loop);
    EXPECT_EQ(o.delayMs, 150);
    EXPECT_EQ(o.bufferFrames, 2048);
    // The help names every option it accepts.
    std::string help = usageText();
    // A plain substring search is enough, since the two leading dashes keep "--no-auto-gain" from
    // passing for "--auto-gain" or "--gain".
    for (const char* opt : {"--raw", "--rate", "--mute", "--loop", "--delay", "--buffer", "--probe",
                            "--help", "--capture", "--list-sources", "--gain", "--auto-gain",
                            "--no-auto-gain", "--visualise", "--version"})
        EXPECT_NE(help.find(opt), std::string::npos) << opt;
}

TEST(PlayerCommandLine, GainIsAutomaticForACaptureAndOffOtherwise) {
    // An explicit option overrides the default of either kind of source. "--gain 0" still counts
    // as GAIN_FIXED, not GAIN_NONE, and "-12" is read as a value although it starts with a dash. A
    // fixed gain together with --auto-gain is refused.
    const struct {
        std::vector<const char*> args;
        bool ok;
        GainMode gain;
        double db;
    } cases[] = {
        {{}, true, GAIN_NONE, 0},
        {{"a.wav"}, true, GAIN_NONE, 0},
        {{"--capture"}, true, GAIN_AUTO, 0},
        {{"--capture", "--no-auto-gain"}, true, GAIN_NONE, 0},
        {{"--capture", "--gain", "6.5"}, true, GAIN_FIXED, 6.5},
        {{"a.wav", "--auto-gain"}, true, GAIN_AUTO, 0},
        {{"--raw", "--gain", "-12"}, true, GAIN_FIXED, -12},
        {{"--gain", "0"}, true, GAIN_FIXED, 0},
        {{"--gain", "31"}, false, GAIN_NONE, 0},
        {{"--gain", "loud"}, false, GAIN_NONE, 0},
        {{"--gain"}, false, GAIN_NONE, 0},
        {{"--gain", "3", "--auto-gain"}, false, GAIN_NONE, 0},
    };
    for (const auto& c : cases) {
        PlayerOptions o;
        std::string error, joined;
        const bool ok = parseWords(c.args, o, error, joined);
        SCOPED_TRACE(joined);
        ASSERT_EQ(ok, c.ok) << error;
        if (!c.ok) continue;
        EXPECT_EQ(o.gain, c.gain);
        // Exact comparison of doubles holds here: 6.5, -12 and 0 have exact binary forms.
        EXPECT_EQ(o.gainDb, c.db);
    }
}

TEST(PlayerCommandLine, WordsAfterTheDashesGoToTheVisualiser) {
    const char* args[] = {"amp-player", "--visualise", "song.flac",
                          "--",         "--workbench", "extra.info"};
    PlayerOptions o;
    std::string error;
    ASSERT_TRUE(parseCommandLine(6, const_cast<char**>(args), o, error)) << error;
    EXPECT_TRUE(o.visualise);
    // The "--" itself is not passed on, and "extra.info" must not end up in the playlist as a
    // file.
    EXPECT_EQ(o.visualiserArgs, (std::vector<std::string>{"--workbench", "extra.info"}));
    ASSERT_EQ(o.playlist.size(), 1u);
    EXPECT_EQ(o.playlist[0].path, "song.flac");
}

TEST(PlayerCommandLine, TheManualPageHasEveryOptionOfTheHelp) {
    std::ifstream in(std::string(GLOWFIELD_SOURCE_DIR) + "/data/amp-player.1");
    std::stringstream all;
    all << in.rdbuf();
    // roff writes a minus escaped, with a backslash before it.
    const std::string roff = all.str();
    std::string page;
    for (size_t i = 0; i < roff.size(); ++i) {
        // Skips the backslash so that only the minus is copied: "\-\-raw" becomes "--raw". On the
        // last character compare sees a shorter string and simply finds no match.
        if (roff.compare(i, 2, "\\-") == 0) ++i;
        page += roff[i];
    }
    // Also catches a page that could not be opened, which reads as empty text.
    ASSERT_FALSE(page.empty());
    // Every "--word" of the help.
    std::string help = usageText();
    std::set<std::string> options;
    for (size_t at = help.find("--"); at != std::string::npos; at = help.find("--", at + 2)) {
        // The word stops at the first character outside a to z, so "--list-sources" is collected
        // as "--list" and "--no-auto-gain" as "--no".
        size_t end = at + 2;
        while (end < help.size() && help[end] >= 'a' && help[end] <= 'z') ++end;
        // A bare "--" leaves `end` at `at + 2` and is not an option.
        if (end > at + 2) options.insert(help.substr(at, end - at));
    }
    // Without a minimum, a help text that yielded no options would let the loop below pass without
    // checking anything.
    EXPECT_GE(options.size(), 9u);
    for (const std::string& option : options)
        EXPECT_NE(page.find(option), std::string::npos) << option;
    for (const char* section : {".SH EXIT STATUS", ".SH ENVIRONMENT", ".SH SEE ALSO"})
        EXPECT_NE(page.find(section), std::string::npos) << section;
}

}  // namespace
