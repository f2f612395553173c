/*
 * Sleeps on the port's signal and the caller's signals together, looking at the queue under the
 * arena lock before each sleep.
 */
#include "platform/exec/port_wait.h"

#include "platform/exec/arena.h"

namespace {
constexpr int64_t REAP_PERIOD_NS = 250000000;  // as WaitPort's
}  // namespace

ULONG hostedWaitPortOr(MsgPort* port, ULONG signalSet) {
    Task* self = FindTask(nullptr);
    const ULONG portMask = 1u << port->mp_SigBit;
    for (;;) {
        {
            ArenaGuard g;
            if (!IsListEmpty(&port->mp_MsgList)) return 0;
        }
        ULONG got = waitForSignals(self, portMask | signalSet, REAP_PERIOD_NS);
        // If both arrive in one wake, the caller's signals win and the message stays queued.
        if (got & signalSet) return got & signalSet;
        if (got == 0) {
            ArenaGuard g;
            reapDeadProcesses();
        }
    }
}
