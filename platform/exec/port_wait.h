// WaitPort that a break can end: for a task that waits on a peer's reply and must stay
// endable meanwhile (Ctrl-C reaches the main task as SIGBREAKF_CTRL_C).
#pragma once
#include "platform/exec/exec.h"

// Waits, without a time limit, until a message is at `port` (returns 0; the message stays
// queued for GetMsg) or one of `signalSet` is received (returns those, taken). Like WaitPort
// it wakes now and then to reclaim what ended processes left, so a message held by a peer
// that died comes back meanwhile.
ULONG hostedWaitPortOr(MsgPort* port, ULONG signalSet);
