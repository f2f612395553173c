// timer.device: delays on the monotonic clock, completed and replied to the reply port.
#pragma once
#include "platform/exec/exec.h"

enum : ULONG {
    UNIT_MICROHZ = 0,
    UNIT_VBLANK = 1,
    UNIT_ECLOCK = 2,
    UNIT_WAITUNTIL = 3,
    UNIT_WAITECLOCK = 4,
};
enum : UWORD {
    TR_ADDREQUEST = CMD_NONSTD,
    TR_GETSYSTIME = CMD_NONSTD + 1,
    TR_SETSYSTIME = CMD_NONSTD + 2,
};

#pragma pack(push, 2)
struct EClockVal {
    ULONG ev_hi;
    ULONG ev_lo;
};
// tr_time holds a TimeVal on the microsecond units and an EClockVal on the E-clock units.
struct TimeVal {
    union {
        ULONG tv_secs;
        ULONG ev_hi;
    };
    union {
        ULONG tv_micro;
        ULONG ev_lo;
    };
};
struct timerequest {
    IORequest tr_node;
    TimeVal tr_time;
};
#pragma pack(pop)
static_assert(sizeof(timerequest) == 40);

// The E-clock runs at a fixed rate: one fifteenth of a second is exactly 2,000,000 ticks.
constexpr ULONG HOSTED_ECLOCK_FREQUENCY = 30000000u;

// Fills `dest` with the current E-clock count and returns the E-clock frequency.
// `timerBase` is the timer device (the io_Device of an open request); it may be null.
ULONG ReadEClock(Device* timerBase, EClockVal* dest);
