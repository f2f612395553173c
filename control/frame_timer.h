// The frame-pacing timer: a request on timer.device's E-clock. At the default 15 pictures a
// second each tick is one fifteenth of a second from its arming (UNIT_ECLOCK); at any other
// rate the ticks fall on absolute deadlines (UNIT_WAITECLOCK), so that no rate drifts.
#pragma once
#include <cstdint>

#include "platform/exec/exec.h"
#include "platform/timer/timer.h"

struct FrameTimer {
    MsgPort* replyPort;
    timerequest* request;
    BYTE deviceError;  // 0: the device is open on request; -1 at start; 1 while opening
    ULONG signalMask;
    ULONG eclockFrequency;
    Device* timerBase;
    bool requestSent;  // a request is outstanding, to be collected with WaitIO
    ULONG unit;        // UNIT_ECLOCK or UNIT_WAITECLOCK, chosen from the settings' rate
};

extern FrameTimer frameTimer;

LONG openFrameTimer();  // 1 ready, 0 cannot be set up (what was made stays for closeFrameTimer)
void closeFrameTimer();

// The pictures of the main loop: picture m is due (m + 1) / fps seconds after the start.
struct FramePace {
    ULONG fps;            // pictures a second, FPS_AUTO resolved
    uint64_t start;       // E-clock count at the start
    int64_t picture;      // the picture the armed request is for
    int64_t stepsBefore;  // the music's steps taken before the start: the count goes on
};

extern FramePace framePace;

// Starts counting pictures from now at the settings' rate; FPS_AUTO takes the monitor's rate
// (60 when it does not tell, which is said on standard error).
void startFramePace();
// The E-clock count at which picture m is due.
uint64_t frameDeadline(const FramePace& pace, ULONG eclockFrequency, int64_t m);
// The first picture from `m` on whose deadline lies after `now`: the pictures a late pass
// has missed are left out, not drawn in a burst.
int64_t nextDuePicture(const FramePace& pace, ULONG eclockFrequency, int64_t m, uint64_t now);
