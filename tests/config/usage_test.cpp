// --help and --version, and the manual page that repeats the usage.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "glowfield_version.h"
#include "platform/startup/usage.h"

namespace {

// Captures what hostedAnswerHelpOrVersion prints for a given command line and checks it against
// lists of required words. The same lists are then searched for in the manual page, so an option
// or key added to them must appear in both texts. The manual is first stripped of its font changes
// and escaped minus signs, because the lists hold plain text.
struct Answer {
    bool answered;
    std::string output;
};

// The words are taken by value because argv needs writable strings. As in main, argv ends with a
// null pointer that the count leaves out.
Answer ask(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    bool answered = hostedAnswerHelpOrVersion(static_cast<int>(words.size()), argv.data());
    return {answered, testing::internal::GetCapturedStdout()};
}

// What the usage must mention: every option, every tool type, the keys, the player's sources.
const std::vector<std::string> mentioned = {
    "-w",
    "-h",
    "-l",
    "-t",
    "-fs",
    "-back",
    "-r",
    "-g",
    "-b",
    "-picture",
    "--workbench",
    "--help",
    "--version",
    "X=",
    "Y=",
    "WIDTH=",
    "HEIGHT=",
    "BACKDROP",
    "FULLSCREEN",
    "RED,",
    "GREEN,",
    "BLUE ",
    "RED1",
    "GREEN1",
    "BLUE1",
    "RED2",
    "GREEN2",
    "BLUE2",
    "RED3",
    "GREEN3",
    "BLUE3",
    "ROTATE_SPEED",
    "-fps",
    "FPS=",
    "PICTURE=",
    "Esc",
    "Tab",
    "Ctrl-C",
    "wheel",
    "drag",
    "glowfield.info",
    "amp-player",
    "demo tune",
    "libsndfile",
    "WAV, FLAC, Ogg, MP3",
    "--raw",
    "--rate",
    "A value option given as the last word changes nothing"};
// The letter and sign keys, each as a word of its own at the start of a line of the key list.
const std::vector<std::string> letterKeys = {"b", "l", "r", "c, v", "z, x", "d, f", "+, -", "0"};

TEST(Usage, HelpMentionsEverything) {
    Answer a = ask({"glowfield", "--help"});
    EXPECT_TRUE(a.answered);
    for (const std::string& m : mentioned) EXPECT_NE(a.output.find(m), std::string::npos) << m;
    // The line start and the surrounding blanks keep a single letter such as b from matching
    // inside another word.
    for (const std::string& k : letterKeys)
        EXPECT_NE(a.output.find("\n  " + k + " "), std::string::npos) << "key " << k;
}

TEST(Usage, VersionLine) {
    Answer a = ask({"glowfield", "--version"});
    EXPECT_TRUE(a.answered);
    // Compared as a whole, so further output would fail.
    EXPECT_EQ(a.output, "glowfield " GLOWFIELD_VERSION "\n");
}

// The option counts only as the first word after the program's name, and only in its exact
// spelling.
TEST(Usage, OtherwiseNothingIsAnswered) {
    for (std::vector<std::string> words : {std::vector<std::string>{"glowfield"},
                                           {"glowfield", "-w", "--help"},
                                           {"glowfield", "--workbench", "--version"},
                                           {"glowfield", "-help"},
                                           {"glowfield", "--HELP"}}) {
        Answer a = ask(words);
        EXPECT_FALSE(a.answered) << words[1];
        EXPECT_EQ(a.output, "");
    }
}

// The manual page, with roff's escaped minus written plainly.
std::string manualPage() {
    std::ifstream in(std::string(GLOWFIELD_SOURCE_DIR) + "/data/glowfield.1");
    std::stringstream all;
    all << in.rdbuf();
    std::string text = all.str(), plain;
    for (size_t i = 0; i < text.size(); ++i) {
        // Two characters become one, so "\-\-help" reads "--help"; the extra step skips the
        // second.
        if (text.compare(i, 2, "\\-") == 0) {
            plain += '-';
            ++i;
        } else if (text.compare(i, 3, "\\fP") == 0 || text.compare(i, 3, "\\fI") == 0 ||
                   text.compare(i, 3, "\\fR") == 0 || text.compare(i, 3, "\\fB") == 0) {
            // A font change is three characters long and is dropped; the loop's own step passes
            // the third.
            i += 2;
        } else {
            plain += text[i];
        }
    }
    return plain;
}

TEST(Usage, ManualPageMentionsEverythingToo) {
    std::string page = manualPage();
    // An unreadable file also gives an empty text; stopping here avoids a failure for every word.
    ASSERT_FALSE(page.empty());
    // Each word is copied because its end is trimmed: "RED," is searched as "RED" and "WIDTH=" as
    // "WIDTH".
    for (std::string m : mentioned) {
        // The manual sets names apart with fonts, not punctuation.
        while (!m.empty() && (m.back() == ',' || m.back() == ' ' || m.back() == '=')) m.pop_back();
        EXPECT_NE(page.find(m), std::string::npos) << m;
    }
    for (const char* section : {".SH EXIT STATUS", ".SH ENVIRONMENT", ".SH FILES", ".SH SEE ALSO"})
        EXPECT_NE(page.find(section), std::string::npos) << section;
    for (const char* name :
         {"HOSTED_ARENA", "DISPLAY", "HOSTED_GL", "HOSTED_REQUESTER", "HOSTED_TRACE", "HOSTED_FAIL",
          "XDG_CONFIG_HOME", "share/glowfield", "amp-player (1)"})
        EXPECT_NE(page.find(name), std::string::npos) << name;
    for (const std::string& k : letterKeys) {
        // A single key is set with .B. For a pair such as "c, v", characters 0 and 3 are the keys,
        // giving .BR c ", " v.
        std::string asMarkup = k.size() == 1
                                   ? ".B " + k + "\n"
                                   : ".BR " + k.substr(0, 1) + " \", \" " + k.substr(3) + "\n";
        EXPECT_NE(page.find(asMarkup), std::string::npos) << "key " << k;
    }
}

}  // namespace
