// The program as the shell sees it: its exit code for each way of ending, the notes about
// ignored words, --version, and a requester that a break ends.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "glowfield_version.h"
#include "platform/exec/exec.h"
#include "tests/support/glowfield_run.h"
#include "tests/support/test_arena.h"
#include "tests/support/virtual_display.h"

namespace {

// Lines of standard error that are neither the trace nor a requester.
std::vector<std::string> notes(const std::string& err) {
    std::vector<std::string> out;
    for (const std::string& l : linesStartingWith(err, ""))
        if (l.rfind("trace: ", 0) != 0 && l.rfind("Requester: ", 0) != 0) out.push_back(l);
    return out;
}

ChildProcess startPlayer(const std::string& arena) {
    ChildProcess p = startChild({playerPath(), "--mute"},
                                {"HOSTED_ARENA=" + arena, "SDL_AUDIODRIVER=dummy"});
    for (int i = 0; i < 200 && !FindPort("AmigaAMP plugin port"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    return p;
}

void stopPlayer(ChildProcess& player) {
    kill(player.pid, SIGINT);
    waitChild(player, 5000);
}

class ExitStatus : public testing::Test {
protected:
    void SetUp() override {
        arena = useOwnArena("exit-status");
        display = startVirtualDisplay();
        ASSERT_FALSE(display.name.empty()) << "Xvfb did not start";
        setenv("DISPLAY", display.name.c_str(), 1);  // for looking at its windows
    }
    void TearDown() override { stopVirtualDisplay(display); }
    std::string arena;
    VirtualDisplay display;
};

TEST_F(ExitStatus, EachFailureHasItsCode) {
    const struct {
        const char* what;
        bool withDisplay, withPlayer;
        const char* fail;
        int code;
        const char* report;  // the requester line, or the last line on standard output
    } cases[] = {
        {"a library", false, false, "OpenLibrary:icon.library", 1, "Cannot open libs!"},
        {"no display", false, false, "", 1,
         "Requester: AmigaAMP Plugin: Plugin initialisation failed! [Ok]"},
        {"the window", true, false, "OpenWindowTagList", 1,
         "Requester: AmigaAMP Plugin: Plugin initialisation failed! [Ok]"},
        {"the frame timer", true, false, "OpenDevice:timer.device", 1,
         "Requester: AmigaAMP Plugin: Cannot initialize timer! [Ok]"},
        {"no player", true, false, "", 2,
         "Requester: AmigaAMP Plugin: Could not find message port!\\nAmigaAMP probably not "
         "running. [Abort]"},
        {"a link signal", true, true, "AllocSignal:1", 2,
         "Requester: AmigaAMP Plugin: Signal allocation failure! [Abort]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChildProcess player;
        if (c.withPlayer) {
            player = startPlayer(arena);
            ASSERT_NE(FindPort("AmigaAMP plugin port"), nullptr) << player.err;
        }
        ChildProcess p = startChild({glowfieldPath(), "-w", "200", "-h", "150"},
                                    runEnvironment(arena, c.withDisplay ? display.name : "",
                                                   {std::string("HOSTED_FAIL=") + c.fail}));
        EXPECT_EQ(waitChild(p, 30000), c.code) << p.out << p.err;
        std::vector<std::string> said = requesterLines(p.err);
        if (said.empty()) said = linesStartingWith(p.out, "");
        ASSERT_FALSE(said.empty()) << p.out << p.err;
        EXPECT_EQ(said.back(), c.report);
        if (c.withPlayer) stopPlayer(player);
    }
}

TEST_F(ExitStatus, ABreakClosesTheRequesterAndTheProgramEndsItsUsualWay) {
    // The real message box, no player: it waits for the user until SIGTERM comes.
    std::vector<std::string> env = runEnvironment(arena, display.name, {"HOSTED_REQUESTER="});
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        ChildProcess p = startChild({glowfieldPath(), "-w", "200", "-h", "150"}, env);
        // The requester is asked for (the trace says so), and the box comes up.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (p.err.find("trace: EasyRequestArgs") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline)
            collectOutput(p, 50);
        ASSERT_NE(p.err.find("trace: EasyRequestArgs"), std::string::npos) << p.out << p.err;
        for (int i = 0; i < 100 && !findWindowByTitle("AmigaAMP Plugin"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // Under a sanitizer the box's process, a fork of a program with many threads, may hang
            // in the sanitizer's allocator before it shows; the break must end the program all
            // the same, and only that is checked there.
#ifndef GLOWFIELD_SANITIZED
        EXPECT_NE(findWindowByTitle("AmigaAMP Plugin"), 0u) << "the box is up";
#endif
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_EQ(kill(p.pid, 0), 0) << "still waiting for an answer";
        kill(p.pid, signal);
        EXPECT_EQ(waitChild(p, 5000), 2) << p.err;
        EXPECT_EQ(findWindowByTitle("AmigaAMP Plugin"), 0u) << "the box has gone";
        // After the requester, the usual shutdown: the window, the timer, the libraries.
        std::vector<std::string> t = traceLines(p.err, {"EasyRequestArgs", "CloseWindow",
                                                        "CloseDevice", "CloseLibrary"});
        int requester = indexOf(t, "EasyRequestArgs");
        ASSERT_GE(requester, 0) << p.err;
        EXPECT_GT(indexOf(t, "CloseWindow", requester), requester);
        EXPECT_GT(indexOf(t, "CloseDevice", requester), indexOf(t, "CloseWindow", requester));
        EXPECT_GT(indexOf(t, "CloseLibrary", requester), indexOf(t, "CloseDevice", requester));
        EXPECT_TRUE(requesterLines(p.err).empty()) << "the box was shown, not written";
    }
}

TEST(IgnoredWords, OneNoteEachOnStandardError) {
    std::string arena = useOwnArena("ignored-words");
    // No display, so that the run ends at once; the notes come before.
    ChildProcess p = startChild({glowfieldPath(), "--foo", "-w", "abc", "-x", "--fullscreen", "-h",
                                 "-5", "-l", "-fs", "-r", "12abc", "plain", "-t"},
                                runEnvironment(arena, ""));
    EXPECT_EQ(waitChild(p, 20000), 1) << p.err;
    EXPECT_EQ(notes(p.err), (std::vector<std::string>{
                                "glowfield: ignoring unknown option \"--foo\"",
                                "glowfield: -w \"abc\" has no digits, read as 0",
                                "glowfield: ignoring unknown option \"-x\"",
                                "glowfield: ignoring unknown option \"--fullscreen\"",
                                "glowfield: -l \"-fs\" has no digits, read as 0",
                                "glowfield: ignoring unknown option \"plain\"",
                                "glowfield: ignoring -t without a value",
                                "glowfield: Plugin initialisation failed!",
                            }));
    // Options alone say nothing; the requester of the failed start is the only line.
    ChildProcess quiet = startChild({glowfieldPath(), "-fs", "-back", "-w", "300", "-h", "+20",
                                     "-l", " 7", "-t", "-3"},
                                    runEnvironment(arena, ""));
    EXPECT_EQ(waitChild(quiet, 20000), 1);
    EXPECT_EQ(notes(quiet.err),
              std::vector<std::string>{"glowfield: Plugin initialisation failed!"});
}

TEST(Version, BothProgramsNameThemselvesAndTheirVersion) {
    std::string arena = useOwnArena("version");
    const struct {
        std::string program, line;
    } cases[] = {{glowfieldPath(), "glowfield " GLOWFIELD_VERSION "\n"},
                 {playerPath(), "amp-player " GLOWFIELD_VERSION "\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        // No display is needed.
        ChildProcess p = startChild({c.program, "--version"},
                                    {"HOSTED_ARENA=" + arena, "DISPLAY="});
        EXPECT_EQ(waitChild(p, 10000), 0) << p.err;
        EXPECT_EQ(p.out, c.line);
        EXPECT_EQ(p.err, "");
    }
    EXPECT_NE(std::string(GLOWFIELD_VERSION).find('.'), std::string::npos);
    // The platform's version string stays in the program file.
    std::ifstream file(glowfieldPath(), std::ios::binary);
    std::stringstream all;
    all << file.rdbuf();
    EXPECT_NE(all.str().find(std::string("$VER: Glowfield for MorphOS") + '\0'), std::string::npos);
}

}  // namespace
