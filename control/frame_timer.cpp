/*
 * Opens and closes the timer device behind the frame tick, keeping its state in one global.
 * Opening builds port, request and device in that order; a failure returns 0 and leaves what
 * exists for closeFrameTimer, which releases it in reverse.
 */
#include "control/frame_timer.h"

FrameTimer frameTimer = {nullptr, nullptr, -1, 0, 0, nullptr, false};

LONG openFrameTimer() {
    frameTimer.replyPort = nullptr;
    frameTimer.request = nullptr;
    // Nonzero means not open, so a close after an early failure skips CloseDevice.
    frameTimer.deviceError = 1;
    frameTimer.timerBase = nullptr;
    frameTimer.replyPort = CreateMsgPort();
    if (!frameTimer.replyPort) return 0;
    frameTimer.request = static_cast<timerequest*>(CreateIORequest(frameTimer.replyPort, sizeof(timerequest)));
    if (!frameTimer.request) return 0;
    frameTimer.deviceError = OpenDevice("timer.device", UNIT_ECLOCK, &frameTimer.request->tr_node, 0);
    if (frameTimer.deviceError != 0) return 0;
    frameTimer.timerBase = frameTimer.request->tr_node.io_Device;
    EClockVal scratch;
    // The return value is the clock's ticks per second; the time read is discarded.
    frameTimer.eclockFrequency = ReadEClock(frameTimer.timerBase, &scratch);
    frameTimer.signalMask = 1u << frameTimer.replyPort->mp_SigBit;
    return 1;
}

void closeFrameTimer() {
    // The pending tick is waited out, not aborted: at most one fifteenth of a second.
    if (frameTimer.requestSent) {
        // The request must be back from the device before it is closed and the request freed.
        WaitIO(&frameTimer.request->tr_node);
        frameTimer.requestSent = false;
    }
    if (frameTimer.deviceError == 0) {
        CloseDevice(&frameTimer.request->tr_node);
        frameTimer.deviceError = -1;
    }
    if (frameTimer.request) {
        DeleteIORequest(frameTimer.request);
        frameTimer.request = nullptr;
    }
    if (frameTimer.replyPort) {
        DeleteMsgPort(frameTimer.replyPort);
        frameTimer.replyPort = nullptr;
    }
}
