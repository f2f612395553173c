// Tasks (one per thread, in the arena) and their signals.
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "platform/exec/arena.h"
#include "platform/exec/hosted_exec.h"
#include "platform/host/futex.h"
#include "platform/host/hosted.h"
#include "platform/host/monotonic_clock.h"
#include "platform/host/spin_pause.h"

namespace {

// Removes the thread's task from the arena when the thread ends.
struct ThreadTask {
    Task* task = nullptr;
    ~ThreadTask() {
        if (!task) return;
        ArenaGuard g;
        // After the process has left the arena its task is gone, and the place may be another's.
        BlockHeader* b = blockAt(task, BLOCK_TASK);
        if (b && ownSlot() != NO_SLOT && b->ownerSlot == ownSlot()) {
            Remove(&task->tc_Node);
            arenaFree(task);
        }
        task = nullptr;
    }
};
thread_local ThreadTask threadTask;

uint32_t* recvdWord(Task* t) { return &t->tc_SigRecvd; }

// Wakes the task only when it sleeps for one of the signals; with the waiter's order
// (announce, then re-check) no wake-up is lost.
void wakeIfWaiting(Task* t, ULONG signalSet) {
    if (__atomic_load_n(&t->tc_SigWait, __ATOMIC_SEQ_CST) & signalSet) futexWakeAll(recvdWord(t));
}

}  // namespace

Task* FindTask(CONST_STRPTR name) {
    if (name) {
        ArenaGuard g;
        reapDeadProcesses();
        return reinterpret_cast<Task*>(FindName(&arena()->tasks, name));
    }
    if (threadTask.task) return threadTask.task;
    ArenaGuard g;
    auto* t = static_cast<Task*>(arenaAlloc(sizeof(Task), BLOCK_TASK));
    if (!t) hosted::fatal("platform: the public arena is full; no task can be made");
    t->tc_Node.ln_Type = NT_TASK;
    t->tc_SigAlloc = 0x0000FFFFu;  // signals 0 to 15 are the system's
    AddTail(&arena()->tasks, &t->tc_Node);
    threadTask.task = t;
    return t;
}

void signalTask(Task* t, ULONG signalSet) {
    __atomic_fetch_or(recvdWord(t), signalSet, __ATOMIC_SEQ_CST);
    wakeIfWaiting(t, signalSet);
}

void signalTaskAfterUnlock(Task* t, ULONG signalSet) {
    __atomic_fetch_or(recvdWord(t), signalSet, __ATOMIC_SEQ_CST);
    // Whether it sleeps is read now, in the waiter's order; only the wake itself waits.
    if (__atomic_load_n(&t->tc_SigWait, __ATOMIC_SEQ_CST) & signalSet)
        wakeAfterArenaUnlock(recvdWord(t));
}

void Signal(Task* task, ULONG signalSet) {
    if (!task) return;
    // A task of this process lives as long as we do: no lock needed, which also keeps this
    // safe inside a signal handler (Ctrl-C).
    if (task == threadTask.task) {
        signalTask(task, signalSet);
        return;
    }
    ArenaGuard g;
    BlockHeader* b = blockAt(task, BLOCK_TASK);
    if (b && blockOwnerAlive(b)) signalTask(task, signalSet);
}

// Takes the wanted signals that are set; 0 when none is.
ULONG takeSignals(Task* t, ULONG signalSet) {
    uint32_t cur = __atomic_load_n(recvdWord(t), __ATOMIC_SEQ_CST);
    while (cur & signalSet)
        if (__atomic_compare_exchange_n(recvdWord(t), &cur, cur & ~signalSet, false,
                                        __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST))
            return cur & signalSet;
    return 0;
}

namespace {

// Spins in a row that ended in a sleep, per thread. A thread that waits for replies finds
// them in the spin; one that waits for the next frame's tick never does, and spins then only
// now and then, to notice when that changes.
thread_local unsigned missedSpins;
constexpr unsigned kMissesBeforeSkipping = 8;
constexpr unsigned kSpinEveryWhenSkipping = 16;

bool spinsNow() {
    if (missedSpins < kMissesBeforeSkipping) return true;
    return (missedSpins - kMissesBeforeSkipping) % kSpinEveryWhenSkipping == 0;
}

}  // namespace

ULONG waitForSignals(Task* t, ULONG signalSet, int64_t timeoutNs) {
    if (ULONG got = takeSignals(t, signalSet)) return got;
    // A reply often follows within microseconds; a short spin saves the sleep and the wake.
    if (spinsNow()) {
        uint64_t start = 0;
        for (int i = 0;; ++i) {
            if (ULONG got = takeSignals(t, signalSet)) {
                missedSpins = 0;
                return got;
            }
            if ((i & 63) == 63) {
                uint64_t now = monotonicNs();
                if (!start) start = now;
                if (now - start >= 30000) break;
            }
            spinPause();
        }
    }
    ++missedSpins;
    uint64_t deadline = timeoutNs < 0 ? 0 : monotonicNs() + static_cast<uint64_t>(timeoutNs);
    for (;;) {
        __atomic_store_n(&t->tc_SigWait, signalSet, __ATOMIC_SEQ_CST);
        uint32_t cur = __atomic_load_n(recvdWord(t), __ATOMIC_SEQ_CST);
        if (!(cur & signalSet)) {
            int64_t left = -1;
            if (timeoutNs >= 0) {
                uint64_t now = monotonicNs();
                if (now >= deadline) {
                    __atomic_store_n(&t->tc_SigWait, 0, __ATOMIC_SEQ_CST);
                    return takeSignals(t, signalSet);
                }
                left = static_cast<int64_t>(deadline - now);
            }
            futexWait(recvdWord(t), cur, left);
        }
        __atomic_store_n(&t->tc_SigWait, 0, __ATOMIC_SEQ_CST);
        if (ULONG got = takeSignals(t, signalSet)) return got;
    }
}

ULONG Wait(ULONG signalSet) { return waitForSignals(FindTask(nullptr), signalSet, -1); }

ULONG SetSignal(ULONG newSignals, ULONG signalMask) {
    Task* t = FindTask(nullptr);
    uint32_t cur = __atomic_load_n(recvdWord(t), __ATOMIC_SEQ_CST);
    while (!__atomic_compare_exchange_n(recvdWord(t), &cur,
                                        (cur & ~signalMask) | (newSignals & signalMask), false,
                                        __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
    }
    return cur;
}

BYTE allocSignalInternal(LONG signalNum) {
    Task* t = FindTask(nullptr);
    if (signalNum < 0) {
        for (int i = 31; i >= 16; --i)
            if (!(t->tc_SigAlloc & (1u << i))) {
                signalNum = i;
                break;
            }
        if (signalNum < 0) return -1;
    } else if (signalNum > 31 || (t->tc_SigAlloc & (1u << signalNum))) {
        return -1;
    }
    t->tc_SigAlloc |= 1u << signalNum;
    __atomic_fetch_and(recvdWord(t), ~(1u << signalNum), __ATOMIC_SEQ_CST);
    return static_cast<BYTE>(signalNum);
}

void freeSignalInternal(LONG signalNum) {
    if (signalNum < 16 || signalNum > 31) return;
    Task* t = FindTask(nullptr);
    t->tc_SigAlloc &= ~(1u << signalNum);
}

BYTE AllocSignal(LONG signalNum) {
    if (hosted::shouldFail("AllocSignal")) {
        hosted::trace("AllocSignal", "-1");
        return -1;
    }
    BYTE s = allocSignalInternal(signalNum);
    char num[8];
    snprintf(num, sizeof num, "%d", s);
    hosted::trace("AllocSignal", num);
    return s;
}

void FreeSignal(LONG signalNum) {
    if (signalNum == -1) return;
    char num[12];
    snprintf(num, sizeof num, "%d", static_cast<int>(signalNum));
    hosted::trace("FreeSignal", num);
    freeSignalInternal(signalNum);
}

bool hostedTaskAlive(const Task* task) {
    if (!task) return false;
    ArenaGuard g;
    BlockHeader* b = blockAt(task, BLOCK_TASK);
    return b && blockOwnerAlive(b);
}

LONG hostedTaskProcessId(const Task* task) {
    if (!task) return 0;
    ArenaGuard g;
    BlockHeader* b = blockAt(task, BLOCK_TASK);
    return b ? static_cast<LONG>(b->ownerPid) : 0;
}

void hostedInterruptSignal(Task* ownTask, ULONG signalSet) {
    if (ownTask) signalTask(ownTask, signalSet);
}
