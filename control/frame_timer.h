// The frame-pacing timer: a request on timer.device's E-clock unit.
#pragma once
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
};

extern FrameTimer frameTimer;

LONG openFrameTimer();  // 1 ready, 0 cannot be set up (what was made stays for closeFrameTimer)
void closeFrameTimer();
