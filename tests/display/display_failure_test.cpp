// Every failure of the display open, made from outside with HOSTED_FAIL in a process of its
// own on this test's virtual X display: what the program prints, and (from HOSTED_TRACE)
// what was opened and released, in order, through the open and the two closes that follow.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include <set>
#include <sstream>

#include "platform/host/shared_memory.h"
#include "tests/support/child_process.h"
#include "tests/support/virtual_display.h"

namespace {

using Ops = std::vector<std::string>;

// The build has to define GLOWFIELD_BUILD_DIR as a string; wrapping it in std::string lets the
// rest of the path be joined with +.
const std::string childProgram = std::string(GLOWFIELD_BUILD_DIR) + "/tests/display_child";

// One run of the child, cut up by its markers: what was traced up to the report of the open, then
// up to "child: closed", then after it.
struct ChildRun {
    std::string out;
    Ops open, close, closeAgain;  // display operations traced in each phase
    std::string opened;           // the child's report of the open
};

// The operations that open or release a part of the display.
const std::set<std::string> displayOps = {
    "CreateGLContext",   "BindGLContextToBitMap", "ReleaseGLContextBitMap",
    "DestroyGLContext",  "LockPubScreen",         "UnlockPubScreen",
    "OpenScreenTagList", "CloseScreen",           "OpenWindowTagList",
    "CloseWindow",       "AllocBitMap",           "FreeBitMap",
};

// Runs display_child once with the named step failing, waits for it, and sorts its standard error
// line by line into the phases of a ChildRun.
ChildRun runChild(const std::string& fail, int fullScreen, int width, int height) {
    // The process id keeps test programs running side by side apart, and the counter keeps apart
    // the runs within one program, so no child meets the arena of another.
    static int serial = 0;
    std::string arena = "glowfield-test-display-fail-" + std::to_string(getpid()) + "-" +
                        std::to_string(++serial);
    ChildProcess child = startChild({childProgram, std::to_string(fullScreen),
                                     std::to_string(width), std::to_string(height)},
                                    {"HOSTED_ARENA=" + arena, "HOSTED_FAIL=" + fail,
                                     "HOSTED_TRACE=1", "HOSTED_REQUESTER=stderr"});
    int status = waitChild(child, 60000);
    // The child has ended by now, so its arena file can go. The result is ignored, since a file
    // that is already gone is no failure here.
    unlink(arenaPath(getenv("XDG_RUNTIME_DIR"), arena.c_str(), getuid()).c_str());
    // A failed open still ends with status 0, because the child calls Exit(0) whatever the open
    // returned. Another status means a wrong command line or a crash. EXPECT is used because
    // ASSERT cannot return from a function with a result.
    EXPECT_EQ(status, 0) << child.err;
    ChildRun run;
    run.out = child.out;
    // Null until the first marker, so whatever the start-up of the child traces before "child:
    // open" is dropped.
    Ops* phase = nullptr;
    std::istringstream lines(child.err);
    for (std::string line; std::getline(lines, line);) {
        // The whole line is compared, so "child: opened 1 640x480" does not match here and reaches
        // the next branch.
        if (line == "child: open") phase = &run.open;
        else if (line.rfind("child: opened ", 0) == 0) run.opened = line.substr(14);
        else if (line == "child: closed") phase = &run.closeAgain;
        else if (line.rfind("trace: ", 0) == 0 && phase) {
            // The name starts after the 7 characters of "trace: " and ends at the next space: with
            // a space at 18, the count is 11, as for "CloseWindow". Without a space find gives
            // npos, and the huge count takes the rest of the line.
            std::string op = line.substr(7, line.find(' ', 7) - 7);
            if (displayOps.count(op)) phase->push_back(op);
        }
        // Outside the chain because the report does two jobs: its text is stored above, and the
        // close begins after it. "child: closed again" matches no branch, so operations traced
        // while the child exits still count as closeAgain.
        if (line.rfind("child: opened ", 0) == 0) phase = &run.close;
    }
    return run;
}

// Gives the tests a display of their own; the ASSERT in SetUp keeps a test body from running
// without one.
class DisplayFailure : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(useOwnVirtualDisplay().empty()) << "Xvfb did not start"; }
};

TEST_F(DisplayFailure, EachStepFailsWithItsMessageAndReleases) {
    struct Case {
        const char* fail;
        int fullScreen;
        const char* out;
        Ops open;
    };
    // The failing operation is itself missing from the trace, so each list holds what succeeded
    // before it and then the releases. The lock on the public screen is given back last.
    const Case cases[] = {
        {"CreateGLContext", 0, "Cannot initialize GL!\nCannot open any window\n", {}},
        {"LockPubScreen",
         0,
         "Cannot find pub screen!\nCannot open any window\n",
         {"CreateGLContext"}},
        {"OpenScreenTagList",
         1,
         "Cannot open any window\n",
         {"CreateGLContext", "LockPubScreen", "UnlockPubScreen"}},
        {"OpenWindowTagList",
         1,
         "Cannot open any window\n",
         {"CreateGLContext", "LockPubScreen", "OpenScreenTagList", "CloseScreen",
          "UnlockPubScreen"}},
        {"OpenWindowTagList",
         0,
         "Cannot open any window\n",
         {"CreateGLContext", "LockPubScreen", "UnlockPubScreen"}},
        {"AllocBitMap",
         0,
         "Cannot allocate memory for bitmap!\nCannot open any window\n",
         {"CreateGLContext", "LockPubScreen", "OpenWindowTagList", "CloseWindow",
          "UnlockPubScreen"}},
        {"AllocBitMap",
         1,
         "Cannot allocate memory for bitmap!\nCannot open any window\n",
         {"CreateGLContext", "LockPubScreen", "OpenScreenTagList", "OpenWindowTagList",
          "CloseWindow", "CloseScreen", "UnlockPubScreen"}},
        {"BindGLContextToBitMap",
         0,
         "Cannot create context!\nCannot open any window\n",
         {"CreateGLContext", "LockPubScreen", "OpenWindowTagList", "AllocBitMap", "CloseWindow",
          "FreeBitMap", "UnlockPubScreen"}},
        {"BindGLContextToBitMap",
         1,
         "Cannot create context!\nCannot open any window\n",
         {"CreateGLContext", "LockPubScreen", "OpenScreenTagList", "OpenWindowTagList",
          "AllocBitMap", "CloseWindow", "FreeBitMap", "CloseScreen", "UnlockPubScreen"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.fail << (c.fullScreen ? " in full screen" : " in a window"));
        ChildRun run = runChild(c.fail, c.fullScreen, 640, 480);
        EXPECT_EQ(run.out, c.out);
        // The 0 is the result of openStartupDisplay, and the size is read from the settings after
        // it, so a failed open must leave them as given.
        EXPECT_EQ(run.opened, "0 640x480");
        EXPECT_EQ(run.open, c.open);
        // Only the context outlives a failed open; the first close destroys it.
        EXPECT_EQ(run.close, c.open.empty() ? Ops{} : Ops{"DestroyGLContext"});
        EXPECT_EQ(run.closeAgain, Ops{});
    }
}

TEST_F(DisplayFailure, SuccessfulOpenAndCloseInBothModes) {
    struct Case {
        int fullScreen, width, height;
        const char* opened;
        Ops open, close;
    };
    // UnlockPubScreen belongs to the open even when it succeeds, so the close has no lock to give
    // back. In full screen the close has one step more, CloseScreen, right after the window.
    const Case cases[] = {
        {0,
         640,
         480,
         "1 640x480",
         {"CreateGLContext", "LockPubScreen", "OpenWindowTagList", "AllocBitMap",
          "BindGLContextToBitMap", "UnlockPubScreen"},
         {"CloseWindow", "ReleaseGLContextBitMap", "FreeBitMap", "DestroyGLContext"}},
        {1,
         1920,
         1080,
         "1 320x240",  // larger than the 1280 x 1024 monitor
         {"CreateGLContext", "LockPubScreen", "OpenScreenTagList", "OpenWindowTagList",
          "AllocBitMap", "BindGLContextToBitMap", "UnlockPubScreen"},
         {"CloseWindow", "CloseScreen", "ReleaseGLContextBitMap", "FreeBitMap",
          "DestroyGLContext"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fullScreen ? "full screen" : "window");
        ChildRun run = runChild("", c.fullScreen, c.width, c.height);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.opened, c.opened);
        EXPECT_EQ(run.open, c.open);
        EXPECT_EQ(run.close, c.close);
        EXPECT_EQ(run.closeAgain, Ops{});
    }
}

}  // namespace
