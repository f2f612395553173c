// The visualiser and the player as separate programs: rejection, a player that dies and the
// next one that comes.
#include <thread>

#include "tests/e2e/session.h"

namespace {

void settle(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The whole line with its newline, so waiting for it also shows that the message was written to
// its end.
const std::string PLAYER_GONE =
    "glowfield: the player has gone; silence until a player opens its port again\n";

// With the spin stopped, only the sound moves the picture: a silent landscape is flat and
// stays exactly as it is from frame to frame.
bool pictureMoves(const XWindowInfo& g) {
    // Compares two readings of the same screen rectangle 400 ms apart, where one differing pixel
    // is enough. An empty first reading counts as no movement. The rectangle is fixed by the
    // caller, so the window must stay in place and uncovered.
    std::vector<unsigned> a = rootPixels(g.x, g.y, g.width, g.height);
    settle(400);
    std::vector<unsigned> b = rootPixels(g.x, g.y, g.width, g.height);
    return !a.empty() && a != b;
}

}  // namespace

class HostLinkRun : public Session {};

TEST_F(HostLinkRun, ASecondVisualiserIsRejectedAndStillDeregisters) {
    startPlayer();
    startVisualiser({"-w", "200", "-h", "150"});
    ASSERT_TRUE(waitForOutput(player, "accepted", 15000)) << player.out;
    // It shares the first visualiser's arena and so finds the same player. The GL calls are traced
    // because the missing glEnable line checked below would prove nothing without them.
    ChildProcess second = startChild({glowfieldPath(), "-w", "200", "-h", "150", "-l", "300"},
                                     runEnvironment(arena, displayName, {"HOSTED_TRACE=gl"}));
    // No key is sent: the second visualiser has to end by itself once its requester has been
    // answered.
    EXPECT_EQ(waitChild(second, 20000), 2) << "a rejection is a failure";
    EXPECT_EQ(requesterLines(second.err),
              std::vector<std::string>{
                  "Requester: AmigaAMP Plugin: Plugin rejected by AmigaAMP!\\nPerhaps there's "
                  "another one running. [Abort]"});
    std::vector<std::string> t = traceLines(second.err,
                                            {"EasyRequestArgs", "PutMsg", "CloseWindow"});
    // Registration and deregistration are both sent, the second before the display closes.
    ASSERT_EQ(traceLines(second.err, {"PutMsg"}).size(), 2u) << second.err;
    // Something must follow the requester, either a message or the closing of the window. For
    // PutMsg, EasyRequestArgs, PutMsg, CloseWindow the index 1 is below 3.
    EXPECT_LT(indexOf(t, "EasyRequestArgs"), static_cast<int>(t.size()) - 1);
    EXPECT_EQ(indexOf(traceLines(second.err, {"glEnable"}), "glEnable 2896"), -1)
        << "no lighting without acceptance";
    EXPECT_TRUE(waitForOutput(player, "rejected", 5000)) << player.out;
    EXPECT_EQ(linesStartingWith(player.out, "").size() >= 3, true);
    // The first one goes on and ends normally.
    key("Escape");
    EXPECT_EQ(endVisualiser(), 0) << glowfield.err;
}

TEST_F(HostLinkRun, APlayerThatDiesGivesSilenceAndTheNextPlayerIsAttached) {
    startPlayer();
    startVisualiser({"-w", "200", "-h", "150"});
    XWindowInfo g = waitWindow();
    ASSERT_NE(g.id, 0u) << glowfield.err;
    // The pid ties the player's lines to this visualiser, and the same text is expected from the
    // second player because the visualiser is never restarted.
    const std::string visualiser = "visualiser pid " + std::to_string(glowfield.pid);
    ASSERT_TRUE(waitForOutput(player, visualiser + " accepted", 15000)) << player.out;
    // Stops the spin; otherwise pictureMoves would be true in silence as well.
    key("r");
    settle(500);
    EXPECT_TRUE(pictureMoves(g)) << "the music moves the landscape";

    // SIGKILL leaves the player no chance to announce its end, so the visualiser has to find out
    // for itself. Waiting for the child also removes its process entry.
    kill(player.pid, SIGKILL);
    waitChild(player, 5000);
    EXPECT_TRUE(waitForErrorOutput(glowfield, PLAYER_GONE, 1500)) << glowfield.err;
    // The last rows of sound run off the back of the landscape within 50 frames.
    settle(4000);
    EXPECT_FALSE(pictureMoves(g)) << "silence after the player's end";

    startPlayer();
    EXPECT_TRUE(waitForOutput(player, visualiser + " accepted", 5000)) << player.out;
    settle(500);
    EXPECT_TRUE(pictureMoves(g)) << "the new player's music";
    key("Escape");
    EXPECT_EQ(endVisualiser(), 0) << glowfield.err;
    // Said once, and the new player is told of the end as any other.
    EXPECT_EQ(linesStartingWith(glowfield.err, "glowfield: the player has gone").size(), 1u)
        << glowfield.err;
    EXPECT_TRUE(waitForOutput(player, visualiser + " deregistered", 5000)) << player.out;
}

TEST_F(HostLinkRun, LightsComeOnAfterTheAcceptanceAndBeforeTheFirstFrame) {
    startPlayer();
    startVisualiser({"-w", "200", "-h", "150"}, {"HOSTED_TRACE=gl"});
    ASSERT_TRUE(waitForOutput(player, "accepted", 15000)) << player.out;
    settle(300);
    key("Escape");
    ASSERT_EQ(endVisualiser(), 0) << glowfield.err;
    std::vector<std::string> t = traceLines(glowfield.err, {"PutMsg", "glEnable", "FinishGLFrame"});
    int registration = indexOf(t, "PutMsg");
    int lighting = indexOf(t, "glEnable 2896");
    ASSERT_GE(registration, 0) << glowfield.err;
    ASSERT_GT(lighting, registration);
    const std::vector<std::string> lights = {"glEnable 2896", "glEnable 16384", "glEnable 16385",
                                             "glEnable 16386", "glEnable 16387"};
    // Guards the range built next: with lighting at index 3, the five entries need a list of at
    // least 8. They must stand side by side in this order, with no message or frame between them.
    ASSERT_LE(lighting + lights.size(), t.size());
    EXPECT_EQ(std::vector<std::string>(t.begin() + lighting,
                                       t.begin() + lighting + static_cast<long>(lights.size())),
              lights);
    for (const std::string& light : lights)
        EXPECT_EQ(indexOf(t, light), indexOf(t, light, registration)) << light;
    int firstFrame = indexOf(t, "FinishGLFrame");
    ASSERT_GE(firstFrame, 0) << "frames were drawn";
    EXPECT_GT(firstFrame, lighting);
}

class SignalFailure : public Session, public testing::WithParamInterface<const char*> {};

// Either link signal failing: the requester, the other signal freed, nothing sent.
TEST_P(SignalFailure, ReportsAndFreesTheSignalItGot) {
    startPlayer();
    startVisualiser({"-w", "200", "-h", "150"}, {std::string("HOSTED_FAIL=") + GetParam()});
    EXPECT_EQ(endVisualiser(), 2) << glowfield.err;
    EXPECT_EQ(requesterLines(glowfield.err),
              std::vector<std::string>{
                  "Requester: AmigaAMP Plugin: Signal allocation failure! [Abort]"});
    std::vector<std::string> t = traceLines(glowfield.err, {"AllocSignal", "FreeSignal", "PutMsg",
                                                            "EasyRequestArgs"});
    std::vector<std::string> allocs = traceLines(glowfield.err, {"AllocSignal"});
    ASSERT_EQ(allocs.size(), 2u) << "both signals are asked for";
    // A failed allocation is traced with -1, so the other line holds the signal that was granted.
    // Were both -1, the check below would stop the test.
    std::string got = allocs[0] == "AllocSignal -1" ? allocs[1] : allocs[0];
    ASSERT_NE(got, "AllocSignal -1");
    int requester = indexOf(t, "EasyRequestArgs");
    // From "AllocSignal 20" this takes "20" and looks for "FreeSignal 20". The search starts at
    // the requester, and a signal never freed gives -1, which fails the comparison.
    EXPECT_GT(indexOf(t, "FreeSignal " + got.substr(got.find(' ') + 1), requester), requester);
    EXPECT_EQ(indexOf(t, "PutMsg"), -1) << "nothing is sent to the player";
    EXPECT_EQ(player.out.find("accepted"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(EitherSignal, SignalFailure,
                         testing::Values("AllocSignal:1", "AllocSignal:2"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             // Skips the 12 characters of "AllocSignal:" to reach the number. The
                             // parameter itself cannot be the test's name, since googletest does
                             // not allow a colon there.
                             return std::string(info.param).substr(12) == "1" ? "First" : "Second";
                         });
