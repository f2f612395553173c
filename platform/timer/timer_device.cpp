// timer.device: one thread per process keeps the pending requests in deadline order and
// replies each when the monotonic clock reaches it, never earlier.
#include <pthread.h>
#include <signal.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/exec/arena.h"
#include "platform/exec/devices.h"
#include "platform/host/break_signals.h"
#include "platform/host/frame_log.h"
#include "platform/host/hosted.h"
#include "platform/host/monotonic_clock.h"
#include "platform/timer/timer.h"

namespace {

struct Pending {
    uint64_t deadlineNs;
    IORequest* io;
};

struct TimerState {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    std::vector<Pending> pending;  // sorted by deadline
    // The thread sleeps in a read of this timer, armed to the earliest deadline. A request
    // re-arms it from the sender's thread, which moves the sleeping thread's wake-up without
    // waking it: one wake-up per deadline, none for a request's arrival.
    int timerFd = -1;
    uint64_t armedFor = 0;  // the deadline the timer is armed to; 0 when disarmed
    pthread_t thread;
    bool running = false;
    bool stopping = false;
    Device* base = nullptr;
    int openCount = 0;
};

TimerState& state() {
    static TimerState s;
    return s;
}

// E-clock ticks <-> nanoseconds: the frequency divides 10^9 * 3 / 100 exactly.
uint64_t ticksToNsRoundedUp(uint64_t ticks) {
    unsigned __int128 ns = static_cast<unsigned __int128>(ticks) * 1000000000u +
                           (HOSTED_ECLOCK_FREQUENCY - 1);
    return static_cast<uint64_t>(ns / HOSTED_ECLOCK_FREQUENCY);
}
uint64_t nsToTicks(uint64_t ns) {
    return static_cast<uint64_t>(static_cast<unsigned __int128>(ns) * HOSTED_ECLOCK_FREQUENCY /
                                 1000000000u);
}

void complete(IORequest* io, BYTE error) {
    io->io_Error = error;
    ArenaGuard g;
    returnMessage(&io->io_Message);
}

// Arms the timer to an absolute deadline on the monotonic clock (0 disarms it); a deadline
// already past fires at once. With the lock held.
void armAt(TimerState& s, uint64_t deadlineNs) {
    itimerspec spec{};
    spec.it_value.tv_sec = static_cast<time_t>(deadlineNs / 1000000000u);
    spec.it_value.tv_nsec = static_cast<long>(deadlineNs % 1000000000u);
    if (timerfd_settime(s.timerFd, TFD_TIMER_ABSTIME, &spec, nullptr) != 0)
        hosted::fatal("platform: timer.device cannot set its timer");
    s.armedFor = deadlineNs;
}

void* timerThread(void*) {
    blockSignalsButFaults();  // Ctrl-C belongs to the main task
    TimerState& s = state();
    pthread_mutex_lock(&s.lock);
    while (!s.stopping) {
        uint64_t now = monotonicNs();
        if (!s.pending.empty() && s.pending.front().deadlineNs <= now) {
            Pending first = s.pending.front();
            s.pending.erase(s.pending.begin());
            pthread_mutex_unlock(&s.lock);
            logTimerDone(first.deadlineNs, now);
            complete(first.io, 0);
            pthread_mutex_lock(&s.lock);
            continue;
        }
        // Armed to the next deadline (absolute, so an early wake-up costs no drift), or not
        // at all with nothing pending: a request arms it itself.
        uint64_t next = s.pending.empty() ? 0 : s.pending.front().deadlineNs;
        if (next != s.armedFor) armAt(s, next);
        pthread_mutex_unlock(&s.lock);
        uint64_t expirations;
        ssize_t n = read(s.timerFd, &expirations, sizeof expirations);
        if (n < 0 && errno != EINTR && errno != EAGAIN)
            hosted::fatal("platform: timer.device cannot read its timer");
        pthread_mutex_lock(&s.lock);
        s.armedFor = 0;  // fired: a one-shot timer is disarmed
    }
    pthread_mutex_unlock(&s.lock);
    return nullptr;
}

void ensureThread() {
    TimerState& s = state();
    if (s.running) return;
    s.stopping = false;
    if (s.timerFd < 0) {
        s.timerFd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
        if (s.timerFd < 0) hosted::fatal("platform: timer.device cannot create its timer");
    }
    s.armedFor = 0;
    if (pthread_create(&s.thread, nullptr, timerThread, nullptr) != 0)
        hosted::fatal("platform: timer.device cannot start its thread");
    s.running = true;
}

Device* timerBase() {
    TimerState& s = state();
    if (!s.base) {
        ArenaGuard g;
        s.base = static_cast<Device*>(arenaAlloc(sizeof(Device), BLOCK_DEVICE));
        if (s.base) {
            s.base->dd_Library.lib_Node.ln_Type = NT_DEVICE;
            s.base->dd_Library.lib_Version = 51;
        }
    }
    return s.base;
}

BYTE timerOpen(ULONG unit, IORequest* io, ULONG) {
    if (unit > UNIT_WAITECLOCK) return IOERR_OPENFAIL;
    Device* base = timerBase();
    if (!base) return IOERR_OPENFAIL;
    TimerState& s = state();
    pthread_mutex_lock(&s.lock);
    ensureThread();
    s.openCount++;
    pthread_mutex_unlock(&s.lock);
    io->io_Device = base;
    io->io_Unit.raw = unit;
    return 0;
}

void timerClose(IORequest*) {
    TimerState& s = state();
    pthread_mutex_lock(&s.lock);
    s.openCount--;
    pthread_mutex_unlock(&s.lock);
}

void timerBeginIO(IORequest* io) {
    auto* tr = reinterpret_cast<timerequest*>(io);
    if (io->io_Command != TR_ADDREQUEST) {
        complete(io, IOERR_NOCMD);
        return;
    }
    uint64_t now = monotonicNs();
    uint64_t deadline;
    switch (io->io_Unit.raw) {
    case UNIT_ECLOCK:
        deadline = now + ticksToNsRoundedUp((static_cast<uint64_t>(tr->tr_time.ev_hi) << 32) |
                                            tr->tr_time.ev_lo);
        break;
    case UNIT_WAITECLOCK: {
        uint64_t target = (static_cast<uint64_t>(tr->tr_time.ev_hi) << 32) | tr->tr_time.ev_lo;
        deadline = ticksToNsRoundedUp(target);
        break;
    }
    default:  // microseconds on the other units
        deadline = now + static_cast<uint64_t>(tr->tr_time.tv_secs) * 1000000000u +
                   static_cast<uint64_t>(tr->tr_time.tv_micro) * 1000u;
    }
    TimerState& s = state();
    pthread_mutex_lock(&s.lock);
    auto at = std::upper_bound(s.pending.begin(), s.pending.end(), deadline,
                               [](uint64_t d, const Pending& p) { return d < p.deadlineNs; });
    s.pending.insert(at, Pending{deadline, io});
    // Only a request due before the armed deadline moves it; the thread sleeps on.
    if (s.armedFor == 0 || deadline < s.armedFor) armAt(s, deadline);
    pthread_mutex_unlock(&s.lock);
}

void timerAbortIO(IORequest* io) {
    TimerState& s = state();
    pthread_mutex_lock(&s.lock);
    auto it = std::find_if(s.pending.begin(), s.pending.end(),
                           [io](const Pending& p) { return p.io == io; });
    bool found = it != s.pending.end();
    if (found) s.pending.erase(it);
    pthread_mutex_unlock(&s.lock);
    if (found) complete(io, IOERR_ABORTED);
}

}  // namespace

const HostedDevice timerDevice = {"timer.device", timerOpen,    timerClose,
                                  timerBeginIO,   timerAbortIO, timerBase};

// Named undefined on every link with the platform, so that timer.device is always there.
extern "C" const bool glowTimerDeviceRegistered = hostedRegisterDevice(&timerDevice);

ULONG ReadEClock(Device*, EClockVal* dest) {
    uint64_t ticks = nsToTicks(monotonicNs());
    if (dest) {
        dest->ev_hi = static_cast<ULONG>(ticks >> 32);
        dest->ev_lo = static_cast<ULONG>(ticks);
    }
    return HOSTED_ECLOCK_FREQUENCY;
}

// Stops the thread; requests still pending are never completed (the process is ending).
void timerHostedTeardown() {
    TimerState& s = state();
    pthread_mutex_lock(&s.lock);
    if (!s.running) {
        pthread_mutex_unlock(&s.lock);
        return;
    }
    s.stopping = true;
    armAt(s, 1);  // long past: the thread wakes at once and sees it is to stop
    pthread_mutex_unlock(&s.lock);
    pthread_join(s.thread, nullptr);
    close(s.timerFd);
    s.timerFd = -1;
    s.running = false;
    s.pending.clear();
}
