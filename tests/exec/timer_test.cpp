#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <string>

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

// The times the process's threads other than the main one have gone to sleep (the kernel's
// voluntary context switches): here, the timer device's thread.
long sleepsOfOtherThreads() {
    long total = 0;
    DIR* d = opendir("/proc/self/task");
    if (!d) return -1;
    std::string self = std::to_string(getpid());
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.' || self == e->d_name) continue;
        std::ifstream status(std::string("/proc/self/task/") + e->d_name + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) total += std::stol(line.substr(24));
    }
    closedir(d);
    return total;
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

// As the main loop uses it: each request sent when the last one came back. The device's
// thread wakes once per deadline, not once more for each request's arrival.
TEST(Timer, OneWakeUpPerTick) {
    useOwnArena("timer-wakes");
    OpenTimer t = openTimer();
    ULONG tick = ReadEClock(nullptr, nullptr) / 200;
    auto oneTick = [&] {
        t.req->tr_node.io_Command = TR_ADDREQUEST;
        t.req->tr_time.ev_hi = 0;
        t.req->tr_time.ev_lo = tick;
        SendIO(&t.req->tr_node);
        EXPECT_EQ(WaitIO(&t.req->tr_node), 0);
    };
    oneTick();  // the thread has started and sleeps
    const int ticks = 40;
    long before = sleepsOfOtherThreads();
    ASSERT_GE(before, 0);
    for (int i = 0; i < ticks; ++i) oneTick();
    long sleeps = sleepsOfOtherThreads() - before;
    EXPECT_GE(sleeps, ticks / 2) << "the count of the thread's sleeps is not read";
    EXPECT_LE(sleeps, ticks + 2) << "the timer thread woke for requests, not only for deadlines";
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
        fast.req->tr_time.ev_lo = freq / 50;
        uint64_t fastSent = eclockNow();
        SendIO(&fast.req->tr_node);
        EXPECT_EQ(WaitIO(&fast.req->tr_node), 0);
        uint64_t done = eclockNow();
        EXPECT_GE(done - fastSent, freq / 50) << "round " << round;
        // Within a second of its time, far from the other request's five.
        EXPECT_LT(done - fastSent, freq)
            << "round " << round << ": replied only with the later request";
        EXPECT_EQ(CheckIO(&slow.req->tr_node), nullptr) << "round " << round;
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
