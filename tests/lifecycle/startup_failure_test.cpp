// Start-up failures of the whole program: the exact report, what the shutdown releases and
// in which order, the failure's exit code, and nothing left in the arena.
#include <gtest/gtest.h>

#include "platform/exec/hosted_exec.h"
#include "tests/support/glowfield_run.h"
#include "tests/support/test_arena.h"
#include "tests/support/virtual_display.h"

namespace {

// One library that is made to fail, with the exact standard output and the closings expected after
// it.
struct LibraryCase {
    const char* library;
    const char* output;
    std::vector<std::string> closed;  // CloseLibrary arguments, in order
};

const std::vector<std::string> libraryOps = {"OpenLibrary", "CloseLibrary"};

// Cuts each trace line after its first space, so "CloseLibrary icon.library" gives "icon.library".
// The trace order is kept, which lets the test check the order of closing.
std::vector<std::string> closedLibraries(const std::string& err) {
    std::vector<std::string> out;
    for (const auto& l : traceLines(err, {"CloseLibrary"}))
        out.push_back(l.substr(l.find(' ') + 1));
    return out;
}

}  // namespace

class LibraryFailure : public testing::TestWithParam<LibraryCase> {};

TEST_P(LibraryFailure, ReportsAndClosesWhatWasOpen) {
    const LibraryCase& c = GetParam();
    std::string arena = useOwnArena("lib-fail");
    // Counted after the arena is chosen and before the child starts, so that the difference at the
    // end is what the child left behind.
    HostedArenaStats before = hostedArenaStats();
    // The display name is empty because these runs end before a window is opened, which the check
    // on OpenWindowTagList confirms.
    ChildProcess p = startChild(
        {glowfieldPath()},
        runEnvironment(arena, "", {std::string("HOSTED_FAIL=OpenLibrary:") + c.library}));
    ASSERT_EQ(waitChild(p, 20000), 1) << p.err;
    EXPECT_EQ(p.out, c.output);
    EXPECT_TRUE(requesterLines(p.err).empty()) << p.err;
    EXPECT_EQ(closedLibraries(p.err), c.closed);
    EXPECT_EQ(traceLines(p.err, {"OpenWindowTagList"}).size(), 0u);
    HostedArenaStats after = hostedArenaStats();
    EXPECT_EQ(after.usedBlocks, before.usedBlocks);
    EXPECT_EQ(after.publicPorts, before.publicPorts);
}

// Each case expects one more closing than the case before, since one more library was open by
// then. The closing order is fixed but is not the reverse of opening: when icon.library fails,
// intuition.library closes before cybergraphics.library, although it was opened earlier.
INSTANTIATE_TEST_SUITE_P(
    EachLibrary, LibraryFailure,
    testing::Values(
        LibraryCase{"intuition.library", "Cannot open intuition.library!\nCannot open libs!", {}},
        LibraryCase{"graphics.library",
                    "Cannot open graphics.library!\nCannot open libs!",
                    {"intuition.library"}},
        LibraryCase{"tinygl.library",
                    "Cannot open tinygl.library!\nCannot open libs!",
                    {"intuition.library", "graphics.library"}},
        LibraryCase{"datatypes.library",
                    "Cannot open datatypes.library!\nCannot open libs!",
                    {"tinygl.library", "intuition.library", "graphics.library"}},
        LibraryCase{"cybergraphics.library",
                    "Cannot open cybergraphics.library!\nCannot open libs!",
                    {"datatypes.library", "tinygl.library", "intuition.library",
                     "graphics.library"}},
        LibraryCase{"icon.library",
                    "Cannot open icon.library!\nCannot open libs!",
                    {"datatypes.library", "tinygl.library", "intuition.library",
                     "cybergraphics.library", "graphics.library"}}),
    [](const testing::TestParamInfo<LibraryCase>& info) {
        // GoogleTest does not accept a dot in a test name, so "icon.library" becomes "icon".
        std::string n = info.param.library;
        return n.substr(0, n.find('.'));
    });

// The display is up when these fail, so they run on a virtual display of their own.
class WithDisplay : public testing::Test {
protected:
    void SetUp() override {
        arena = useOwnArena("startup");
        display = startVirtualDisplay();
        ASSERT_FALSE(display.name.empty()) << "Xvfb did not start";
        // Taken last, once the arena and the display are ready, so that TearDown compares against
        // the state just before the program runs.
        before = hostedArenaStats();
    }
    void TearDown() override {
        stopVirtualDisplay(display);
        HostedArenaStats after = hostedArenaStats();
        EXPECT_EQ(after.usedBlocks, before.usedBlocks) << "the program left blocks in the arena";
        EXPECT_EQ(after.publicPorts, before.publicPorts);
    }
    // The exit code is checked with EXPECT, not ASSERT, because a function that returns a value
    // cannot use ASSERT; the caller gets the output even when the code is wrong. `extra` holds
    // further environment entries, such as a HOSTED_FAIL setting.
    ChildProcess run(const std::vector<std::string>& extra, int exitCode) {
        ChildProcess p = startChild({glowfieldPath()}, runEnvironment(arena, display.name, extra));
        EXPECT_EQ(waitChild(p, 30000), exitCode) << p.err;
        return p;
    }
    std::string arena;
    VirtualDisplay display;
    HostedArenaStats before{};
};

// The step that fails, and which of the timer's three parts the shutdown must then release. A part
// that was never obtained must not show up in the trace.
struct TimerCase {
    const char* fail;
    bool portDeleted;
    bool requestDeleted;
    bool deviceClosed;
};

// WithParamInterface adds GetParam without a second testing::Test base, which TestWithParam would
// bring in beside the one from WithDisplay.
class TimerFailure : public WithDisplay, public testing::WithParamInterface<TimerCase> {};

TEST_P(TimerFailure, RequesterThenShutdownInOrder) {
    const TimerCase& c = GetParam();
    ChildProcess p = run({std::string("HOSTED_FAIL=") + c.fail}, 1);
    EXPECT_EQ(requesterLines(p.err),
              std::vector<std::string>{
                  "Requester: AmigaAMP Plugin: Cannot initialize timer! [Ok]"});
    EXPECT_EQ(p.out, "");
    std::vector<std::string> t = traceLines(
        p.err, {"EasyRequestArgs", "glDeleteTextures", "CloseWindow", "CloseDevice",
                "DeleteIORequest", "DeleteMsgPort", "CloseLibrary", "OpenWindowTagList", "PutMsg"});
    // indexOf gives -1 for a call that is not in the trace, so the requester must be found before
    // its position can serve as the start of the later searches.
    int requester = indexOf(t, "EasyRequestArgs");
    ASSERT_GE(requester, 0);
    EXPECT_LT(indexOf(t, "OpenWindowTagList"), requester)
        << "the window opens before the requester";
    // After the requester: the texture, the display, then the timer's parts, then the libraries.
    int texture = indexOf(t, "glDeleteTextures", requester);
    int window = indexOf(t, "CloseWindow", requester);
    int libs = indexOf(t, "CloseLibrary", requester);
    EXPECT_GT(texture, requester);
    EXPECT_GT(window, texture);
    EXPECT_GT(libs, window);
    // These searches start at the closing of the window, so a timer part released before it would
    // count as not released.
    int device = indexOf(t, "CloseDevice", window), request = indexOf(t, "DeleteIORequest", window),
        port = indexOf(t, "DeleteMsgPort", window);
    // With CreateIORequest failing, for example, only the port exists, so DeleteMsgPort must
    // appear while CloseDevice and DeleteIORequest must not.
    EXPECT_EQ(device >= 0, c.deviceClosed);
    EXPECT_EQ(request >= 0, c.requestDeleted);
    EXPECT_EQ(port >= 0, c.portDeleted);
    for (int i : {device, request, port}) {
        if (i >= 0) {
            EXPECT_LT(i, libs);
        }
    }
    // The request was created with this port as its reply port, so it has to go first. Only the
    // OpenDevice case has both.
    if (request >= 0 && port >= 0) {
        EXPECT_LT(request, port);
    }
    EXPECT_EQ(indexOf(t, "PutMsg"), -1) << "nothing is sent to the player";
}

// The device is not closed in any of these cases: the first two fail before it is opened, and in
// the third the opening itself fails.
INSTANTIATE_TEST_SUITE_P(EachStep, TimerFailure,
                         testing::Values(TimerCase{"CreateMsgPort:1", false, false, false},
                                         TimerCase{"CreateIORequest:1", true, false, false},
                                         TimerCase{"OpenDevice:timer.device", true, true, false}),
                         [](const testing::TestParamInfo<TimerCase>& info) {
                             // Keeps the part before the colon, so "OpenDevice:timer.device"
                             // becomes "OpenDevice", a name that GoogleTest accepts.
                             std::string n = info.param.fail;
                             return n.substr(0, n.find(':'));
                         });

// Nothing is made to fail here. The program gets as far as looking for the player's port, finds
// none and ends with 2, where the failures of its own set-up end with 1.
TEST_F(WithDisplay, NoPlayerShowsTheRequesterWithTheWindowOpenAndSendsNothing) {
    ChildProcess p = run({}, 2);
    // The doubled backslash expects a literal backslash and n: the requester's text is written on
    // a single line of standard error.
    EXPECT_EQ(requesterLines(p.err),
              std::vector<std::string>{"Requester: AmigaAMP Plugin: Could not find message "
                                       "port!\\nAmigaAMP probably not running. [Abort]"});
    std::vector<std::string> t = traceLines(p.err,
                                            {"OpenWindowTagList", "EasyRequestArgs", "CloseWindow",
                                             "PutMsg", "WaitIO", "CloseDevice", "CloseLibrary"});
    int open = indexOf(t, "OpenWindowTagList"), req = indexOf(t, "EasyRequestArgs"),
        close = indexOf(t, "CloseWindow");
    ASSERT_GE(open, 0);
    EXPECT_LT(open, req);
    EXPECT_LT(req, close);
    // The window closes before the timer device here too, the same order as after a timer failure.
    EXPECT_LT(close, indexOf(t, "CloseDevice"));
    EXPECT_EQ(indexOf(t, "PutMsg"), -1);
    EXPECT_EQ(indexOf(t, "WaitIO"), -1) << "no tick was ever sent";
}

// The failure is told twice: the cause goes to standard output and the general message to the
// requester.
TEST_F(WithDisplay, DisplayFailureReportsAndEnds) {
    ChildProcess p = run({"HOSTED_FAIL=OpenWindowTagList"}, 1);
    EXPECT_EQ(p.out, "Cannot open any window\n");
    EXPECT_EQ(requesterLines(p.err),
              std::vector<std::string>{
                  "Requester: AmigaAMP Plugin: Plugin initialisation failed! [Ok]"});
    // The trace is filtered to OpenDevice alone, so -1 means that the call was not made at all.
    EXPECT_EQ(indexOf(traceLines(p.err, {"OpenDevice"}), "OpenDevice"), -1)
        << "the timer is never set up";
}
