/*
 * Checks the E-clock and the timer device against each other: requests are never early, an earlier
 * one overtakes a later one, an abort ends the wait, and a bad name or unit fails to open.
 * openTimer and closeTimer bracket the tests that send requests. Each request goes out with SendIO
 * and is collected with WaitIO before it is used again or closed.
 */
#include <gtest/gtest.h>

#include "platform/exec/exec.h"
#include "platform/timer/timer.h"
#include "tests/support/test_arena.h"

namespace {

uint64_t eclockNow() {
    EClockVal v;
    ReadEClock(nullptr, &v);
    // The high half is widened before the shift; shifted as 32 bits it would be lost.
    return (static_cast<uint64_t>(v.ev_hi) << 32) | v.ev_lo;
}

struct OpenTimer {
    MsgPort* port;
    timerequest* req;
};

OpenTimer openTimer() {
    MsgPort* port = CreateMsgPort();
    auto* req = static_cast<timerequest*>(CreateIORequest(port, sizeof(timerequest)));
    EXPECT_EQ(OpenDevice("timer.device", UNIT_ECLOCK, &req->tr_node, 0), 0);
    return {port, req};
}

// Undone in reverse order: the request is needed to close the device, and the port is where the
// request is replied.
void closeTimer(OpenTimer t) {
    CloseDevice(&t.req->tr_node);
    DeleteIORequest(t.req);
    DeleteMsgPort(t.port);
}

}  // namespace

TEST(Timer, FifteenthOfASecondIsExact) {
    useOwnArena("timer-freq");
    ULONG f = ReadEClock(nullptr, nullptr);
    // A tick of a fifteenth is then a whole number of clock counts, and no error builds up over
    // many ticks.
    EXPECT_EQ(f % 15, 0u);
    EXPECT_GE(f, 1000000u);
}

TEST(Timer, HundredTicksNoneEarly) {
    useOwnArena("timer-ticks");
    OpenTimer t = openTimer();
    ULONG freq = ReadEClock(nullptr, nullptr);
    ULONG tick = freq / 15;
    uint64_t start = eclockNow();
    for (int i = 0; i < 100; ++i) {
        t.req->tr_node.io_Command = TR_ADDREQUEST;
        t.req->tr_node.io_Flags = 0;
        t.req->tr_time.ev_hi = 0;
        t.req->tr_time.ev_lo = tick;
        // Read before sending, so the measured time can't be shorter than the request's own wait.
        uint64_t sent = eclockNow();
        SendIO(&t.req->tr_node);
        EXPECT_EQ(CheckIO(&t.req->tr_node), nullptr);
        EXPECT_EQ(WaitIO(&t.req->tr_node), 0);
        uint64_t done = eclockNow();
        // Only earliness is a failure; a busy machine may make a tick late.
        ASSERT_GE(done - sent, tick) << "tick " << i << " completed early";
    }
    // A hundred ticks of a fifteenth take at least about 6.7 seconds.
    EXPECT_GE(eclockNow() - start, 100ull * tick);
    closeTimer(t);
}

// A request due before the one the device sleeps towards ends that sleep; the later one
// still waits for its own time.
TEST(Timer, EarlierRequestSentLaterIsRepliedFirst) {
    useOwnArena("timer-earlier");
    OpenTimer slow = openTimer(), fast = openTimer();
    ULONG freq = ReadEClock(nullptr, nullptr);
    for (int round = 0; round < 3; ++round) {
        slow.req->tr_node.io_Command = TR_ADDREQUEST;
        slow.req->tr_time.ev_hi = 0;
        slow.req->tr_time.ev_lo = freq * 5;  // five seconds
        SendIO(&slow.req->tr_node);
        fast.req->tr_node.io_Command = TR_ADDREQUEST;
        fast.req->tr_time.ev_hi = 0;
        // A fiftieth of a second, 20 ms, against the five seconds already pending.
        fast.req->tr_time.ev_lo = freq / 50;
        uint64_t fastSent = eclockNow();
        SendIO(&fast.req->tr_node);
        EXPECT_EQ(WaitIO(&fast.req->tr_node), 0);
        uint64_t done = eclockNow();
        EXPECT_GE(done - fastSent, freq / 50) << "round " << round;
        // Within a second of its time, far from the other request's five.
        EXPECT_LT(done - fastSent, freq) << "round " << round << ": replied only with the later request";
        EXPECT_EQ(CheckIO(&slow.req->tr_node), nullptr) << "round " << round;
        // Ends the slow request, and WaitIO collects it, so the next round can send it again.
        AbortIO(&slow.req->tr_node);
        EXPECT_EQ(WaitIO(&slow.req->tr_node), IOERR_ABORTED);
    }
    closeTimer(fast);
    closeTimer(slow);
}

TEST(Timer, AbortCompletesAtOnceWithAborted) {
    useOwnArena("timer-abort");
    OpenTimer t = openTimer();
    t.req->tr_node.io_Command = TR_ADDREQUEST;
    t.req->tr_time.ev_hi = 0;
    t.req->tr_time.ev_lo = ReadEClock(nullptr, nullptr) * 10;  // ten seconds
    SendIO(&t.req->tr_node);
    AbortIO(&t.req->tr_node);
    EXPECT_EQ(WaitIO(&t.req->tr_node), IOERR_ABORTED);
    // The reply signalled the port's signal; the request left the port.
    EXPECT_EQ(GetMsg(t.port), nullptr);
    closeTimer(t);
}

TEST(Timer, UnknownDeviceOrUnitFailsToOpen) {
    useOwnArena("timer-open");
    MsgPort* port = CreateMsgPort();
    auto* req = static_cast<IORequest*>(CreateIORequest(port, sizeof(timerequest)));
    EXPECT_EQ(OpenDevice("nonesuch.device", 0, req, 0), IOERR_OPENFAIL);
    EXPECT_EQ(req->io_Error, IOERR_OPENFAIL);
    EXPECT_EQ(OpenDevice("timer.device", 99, req, 0), IOERR_OPENFAIL);
    // No CloseDevice here, since neither open succeeded.
    DeleteIORequest(req);
    DeleteMsgPort(port);
}
