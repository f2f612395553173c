// The main loop's passes, in process: the real timer device and message ports, the recording
// GL component, and a window that is only a record with a real UserPort. The program's own
// records are set up as start-up leaves them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "config/settings.h"
#include "control/frame_timer.h"
#include "control/main_loop.h"
#include "display/display_surface.h"
#include "display/texture.h"
#include "hostlink/host_link.h"
#include "platform/exec/exec.h"
#include "platform/graphics/graphics.h"
#include "platform/intuition/intuition.h"
#include "platform/timer/timer.h"
#include "platform/tinygl/record/gl_record.h"
#include "platform/tinygl/tinygl.h"
#include "tests/support/test_arena.h"
#include "visual/frame_moment.h"
#include "visual/motion.h"
#include "visual/view_state.h"
#include "visual/wave_grid.h"

namespace {

// A frequency whose fifteenth is about 9.5 s on the platform's E-clock, and not a whole
// number: the tick must be rounded down, and it stays outstanding while a test looks at it.
constexpr ULONG LONG_TICK_FREQUENCY = 0xFFFFFFFEu;
constexpr ULONG LONG_TICK = 286331152u;  // 4294967294 / 15, rounded down

int countOf(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

class MainLoop : public testing::Test {
protected:
    static void SetUpTestSuite() { useOwnArena("main-loop"); }

    void SetUp() override {
        quitRequested = 0;
        resetPluginSettings(&pluginSettings);
        resetViewState(&viewState);
        beatState = BeatState{0, 1.0f, 0.0f};
        initWaveGrid();
        stepMotion = StepMotion{-1, 0.0f, 0.0f};
        backgroundTexture = 1;

        ASSERT_EQ(openFrameTimer(), 1);
        BYTE linkSignal = AllocSignal(-1);
        ASSERT_NE(linkSignal, -1);
        hostLink.signalB = linkSignal;
        hostLink.maskB = 1u << linkSignal;

        userPort = CreateMsgPort();
        replyPort = CreateMsgPort();
        ASSERT_NE(userPort, nullptr);
        ASSERT_NE(replyPort, nullptr);
        window = Window{};
        window.UserPort = userPort;  // no RastPort: the frame's copy into the window is skipped

        bitmap = AllocBitMap(64, 48, 32, BMF_CLEAR, nullptr);
        ASSERT_NE(bitmap, nullptr);
        context = CreateGLContext();
        ASSERT_NE(context, nullptr);
        ASSERT_NE(BindGLContextToBitMap(context, bitmap), 0);
        displaySurface = DisplaySurface{&window, nullptr, bitmap, context,
                                        1u << userPort->mp_SigBit};
        clearRecordedGLCalls();
    }

    void TearDown() override {
        // Whatever the loop left outstanding is cut short; closeFrameTimer collects it.
        if (frameTimer.request && !CheckIO(&frameTimer.request->tr_node))
            AbortIO(&frameTimer.request->tr_node);
        closeFrameTimer();
        while (Message* m = GetMsg(userPort)) ReplyMsg(m);
        while (GetMsg(replyPort)) {
        }
        for (IntuiMessage* m : messages) FreeVec(m);
        DeleteMsgPort(userPort);
        DeleteMsgPort(replyPort);
        FreeSignal(hostLink.signalB);
        hostLink = HostLink{};
        displaySurface = DisplaySurface{};
        DestroyGLContext(context);
        FreeBitMap(bitmap);
    }

    // Queues a message at the window's port as the window system would, signal included.
    void queue(ULONG messageClass, UWORD code) {
        auto* m = static_cast<IntuiMessage*>(
            AllocVec(sizeof(IntuiMessage), MEMF_PUBLIC | MEMF_CLEAR));
        ASSERT_NE(m, nullptr);
        m->ExecMessage.mn_ReplyPort = replyPort;
        m->ExecMessage.mn_Length = sizeof(IntuiMessage);
        m->Class = messageClass;
        m->Code = code;
        messages.push_back(m);
        PutMsg(userPort, &m->ExecMessage);
    }

    int repliedMessages() {
        int n = 0;
        while (GetMsg(replyPort)) ++n;
        return n;
    }

    bool tickOutstanding() { return CheckIO(&frameTimer.request->tr_node) == nullptr; }

    MsgPort* userPort = nullptr;
    MsgPort* replyPort = nullptr;
    Window window{};
    BitMap* bitmap = nullptr;
    GLContext* context = nullptr;
    std::vector<IntuiMessage*> messages;
};

TEST_F(MainLoop, QuitAlreadyRequestedReturnsBeforeWaitingWithTheTickArmed) {
    frameTimer.eclockFrequency = LONG_TICK_FREQUENCY;
    // Leftovers in the request that arming must overwrite.
    IORequest* io = &frameTimer.request->tr_node;
    io->io_Command = 0;
    io->io_Flags = 0xF0;
    frameTimer.request->tr_time.ev_hi = 7;
    frameTimer.request->tr_time.ev_lo = 1;
    queue(IDCMP_VANILLAKEY, 'f');
    quitRequested = 1;

    runMainLoop();

    EXPECT_EQ(io->io_Command, TR_ADDREQUEST);
    EXPECT_EQ(io->io_Flags, 0);
    EXPECT_EQ(frameTimer.request->tr_time.ev_hi, 0u);
    EXPECT_EQ(frameTimer.request->tr_time.ev_lo, LONG_TICK);
    EXPECT_TRUE(tickOutstanding()) << "the armed request is left for the shutdown";
    EXPECT_TRUE(recordedGLCalls().empty()) << "no frame: the loop never woke";
    EXPECT_EQ(viewState.zoom, 1.0f) << "no input was taken";
    EXPECT_EQ(repliedMessages(), 0);
}

TEST_F(MainLoop, ATickIsOneFifteenthOfTheEClockFrequency) {
    quitRequested = 1;
    runMainLoop();
    EXPECT_EQ(frameTimer.eclockFrequency, HOSTED_ECLOCK_FREQUENCY);
    EXPECT_EQ(frameTimer.request->tr_time.ev_lo, 2000000u);
    EXPECT_EQ(frameTimer.request->tr_time.ev_hi, 0u);
}

TEST_F(MainLoop, HostLinkWakeAloneDrawsNothingAndTakesNoInput) {
    frameTimer.eclockFrequency = LONG_TICK_FREQUENCY;
    // Input waits at the port, but its signal is not raised: only a window signal drains it.
    queue(IDCMP_VANILLAKEY, 'f');
    queue(IDCMP_VANILLAKEY, 0x1B);
    SetSignal(0, displaySurface.windowSignal);

    Task* self = FindTask(nullptr);
    ULONG linkMask = hostLink.maskB;
    auto sleeping = [self] { return __atomic_load_n(&self->tc_SigWait, __ATOMIC_SEQ_CST) != 0; };
    auto pending = [self](ULONG mask) {
        return (__atomic_load_n(&self->tc_SigRecvd, __ATOMIC_SEQ_CST) & mask) != 0;
    };
    // The player's wake first, alone; once the loop has taken it and sleeps again, Ctrl-C ends
    // it. A loop that wrongly ends on the wake alone is not waited for.
    std::atomic<bool> returned{false};
    std::thread player([&] {
        while (!sleeping() && !returned) std::this_thread::yield();
        if (returned) return;
        Signal(self, linkMask);
        while ((pending(linkMask) || !sleeping()) && !returned) std::this_thread::yield();
        if (!returned) Signal(self, SIGBREAKF_CTRL_C);
    });
    runMainLoop();
    returned = true;
    player.join();
    SetSignal(0, SIGBREAKF_CTRL_C | linkMask);

    EXPECT_EQ(quitRequested, 1);
    EXPECT_TRUE(recordedGLCalls().empty()) << "no tick, no frame";
    EXPECT_EQ(viewState.zoom, 1.0f);
    EXPECT_EQ(repliedMessages(), 0) << "the queued input is still at the port";
    EXPECT_TRUE(tickOutstanding());
}

// A pass that has the tick and a quit: the input queued before the quit is applied, the frame
// is drawn with it, and only then does the loop return.
struct QuitCase {
    const char* what;
    ULONG messageClass;  // 0: Ctrl-C instead of a message
    UWORD code;
};

const QuitCase quitCases[] = {
    {"raw escape", IDCMP_RAWKEY, 0x45},
    {"escape character", IDCMP_VANILLAKEY, 0x1B},
    {"close message", IDCMP_CLOSEWINDOW, 0},
    {"ctrl-c", 0, 0},
};

class QuitInATickPass : public MainLoop, public testing::WithParamInterface<QuitCase> {};

TEST_P(QuitInATickPass, DrawsThatPassFrameWithItsInputThenReturns) {
    const QuitCase& c = GetParam();
    queue(IDCMP_VANILLAKEY, 'l');  // the picture layer off: the frame shows whether it came first
    if (c.messageClass) {
        queue(c.messageClass, c.code);
    } else {
        Signal(FindTask(nullptr), SIGBREAKF_CTRL_C);
    }
    // The tick's signal already stands, so the first wake-up has the tick, the window and (for
    // Ctrl-C) the break together; the loop's WaitIO then waits for the real tick.
    Signal(FindTask(nullptr), frameTimer.signalMask);

    runMainLoop();

    EXPECT_EQ(quitRequested, 1);
    EXPECT_EQ(viewState.showBackground, 0);
    EXPECT_EQ(repliedMessages(), static_cast<int>(messages.size()))
        << "every message is replied to";
    const std::vector<std::string>& calls = recordedGLCalls();
    EXPECT_EQ(countOf(calls, "EndGLFrame"), 1) << "one frame for the one tick";
    EXPECT_EQ(countOf(calls, "glEnable 3553"), 0)
        << "the frame was drawn before the input was applied";
    EXPECT_FALSE(calls.empty() || calls.back() != "EndGLFrame")
        << "the loop returned after the frame";
}

INSTANTIATE_TEST_SUITE_P(EachWay, QuitInATickPass, testing::ValuesIn(quitCases),
                         [](const testing::TestParamInfo<QuitCase>& info) {
                             std::string n;
                             for (const char* p = info.param.what; *p; ++p)
                                 if (*p != ' ' && *p != '-') n += *p;
                             return n;
                         });

// At 60 a second the ticks fall on deadlines counted from the start, and the pictures between
// the music's steps are drawn: every fourth is a step's own picture, the others carry one row
// of cells more. The loop is stopped after nine pictures. The E-clock is taken to run eight
// times as fast as it does, so each picture has 133 ms for its drawing, even in a sanitizer's
// build, and none is left out as late.
TEST_F(MainLoop, SixtyASecondDrawsFourPicturesAStepOnDeadlines) {
    closeFrameTimer();
    pluginSettings.fps = 60;
    ASSERT_EQ(openFrameTimer(), 1);
    ASSERT_EQ(frameTimer.unit, UNIT_WAITECLOCK);
    frameTimer.eclockFrequency = 8 * HOSTED_ECLOCK_FREQUENCY;
    Task* self = FindTask(nullptr);
    std::thread stopper([self] {
        while (__atomic_load_n(&framePace.picture, __ATOMIC_RELAXED) < 9) std::this_thread::yield();
        Signal(self, SIGBREAKF_CTRL_C);
    });
    runMainLoop();
    stopper.join();
    SetSignal(0, SIGBREAKF_CTRL_C);

    // Nine pictures, or ten when the tenth tick came with the break.
    std::vector<int> strips(1, 0);
    for (const std::string& call : recordedGLCalls()) {
        if (call == "glBegin 5") ++strips.back();
        if (call == "EndGLFrame") strips.push_back(0);
    }
    strips.pop_back();
    const int pictures = static_cast<int>(strips.size());
    ASSERT_TRUE(pictures == 9 || pictures == 10) << pictures;
    for (int m = 0; m < pictures; ++m)
        EXPECT_EQ(strips[m], m % 4 == 0 ? 2401 : 2450) << "picture " << m;
    EXPECT_EQ(stepMotion.step, (pictures - 1) / 4);
    EXPECT_EQ(framePace.fps, 60u);
    // The request left outstanding is for the next picture's deadline, in whole ticks.
    const uint64_t deadline = (static_cast<uint64_t>(frameTimer.request->tr_time.ev_hi) << 32) |
                              frameTimer.request->tr_time.ev_lo;
    EXPECT_EQ(deadline, framePace.start + static_cast<uint64_t>(framePace.picture + 1) * 4000000u);
    EXPECT_TRUE(tickOutstanding());
}

// A pass late by some pictures goes on with the next deadline still ahead; none is drawn twice.
TEST(FramePaceDeadlines, ALatePassLeavesOutTheMissedPictures) {
    const FramePace pace{60, 1000, 0, 0};
    const ULONG frequency = 30000000u;  // 500000 ticks a picture
    struct Case {
        int64_t picture;
        uint64_t now;
        int64_t due;
    };
    const Case cases[] = {
        {0, 1000, 0},                   // on time
        {3, 1000 + 4 * 500000 - 1, 3},  // picture 3 is due at start + 4 pictures
        {3, 1000 + 4 * 500000, 4},      // its deadline has come: the next
        {3, 1000 + 9 * 500000 + 7, 9},  // five late: on to the first deadline ahead
        {12, 1000 + 9 * 500000, 12},    // never back
    };
    for (const Case& c : cases)
        EXPECT_EQ(nextDuePicture(pace, frequency, c.picture, c.now), c.due) << c.now;
    EXPECT_EQ(frameDeadline({144, 0, 0, 0}, frequency, 143), 30000000u)
        << "144 pictures in a second, exactly";
}

}  // namespace
