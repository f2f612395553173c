/*
 * Opens and closes the timer.device request that paces the pictures, and works out when each
 * picture is due. openFrameTimer must have succeeded before startFramePace, which reads the
 * E-clock through the timer base and fixes the rate and the starting count. After that the
 * deadlines are plain arithmetic on FramePace, so a late pass does not shift the ones that follow.
 */
#include "control/frame_timer.h"

#include <string>

#include "config/settings.h"
#include "platform/cybergraphics/monitor_refresh.h"
#include "platform/dos/dos.h"
#include "visual/frame_moment.h"

// With these values closeFrameTimer does nothing, so it may be called even if openFrameTimer never
// was.
FrameTimer frameTimer = {nullptr, nullptr, -1, 0, 0, nullptr, false, UNIT_ECLOCK};
FramePace framePace = {FPS_DEFAULT, 0, 0, 0};

LONG openFrameTimer() {
    frameTimer.replyPort = nullptr;
    frameTimer.request = nullptr;
    // Anything but 0 keeps closeFrameTimer from closing a device that was not opened, should a
    // return below leave early.
    frameTimer.deviceError = 1;
    frameTimer.timerBase = nullptr;
    // The default rate keeps the ticks it has always had; any other rate needs deadlines.
    frameTimer.unit = pluginSettings.fps == FPS_DEFAULT ? UNIT_ECLOCK : UNIT_WAITECLOCK;
    frameTimer.replyPort = CreateMsgPort();
    if (!frameTimer.replyPort) return 0;
    frameTimer.request = static_cast<timerequest*>(
        CreateIORequest(frameTimer.replyPort, sizeof(timerequest)));
    if (!frameTimer.request) return 0;
    frameTimer.deviceError = OpenDevice("timer.device", frameTimer.unit,
                                        &frameTimer.request->tr_node, 0);
    if (frameTimer.deviceError != 0) return 0;
    frameTimer.timerBase = frameTimer.request->tr_node.io_Device;
    EClockVal scratch;
    frameTimer.eclockFrequency = ReadEClock(frameTimer.timerBase, &scratch);
    frameTimer.signalMask = 1u << frameTimer.replyPort->mp_SigBit;
    return 1;
}

// The request must be back before the device closes, and the device closed before the request and
// its port are freed.
void closeFrameTimer() {
    // The pending tick is waited out, not aborted: at most one picture's time.
    if (frameTimer.requestSent) {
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

namespace {

uint64_t eclockNow() {
    EClockVal now;
    ReadEClock(frameTimer.timerBase, &now);
    return (static_cast<uint64_t>(now.ev_hi) << 32) | now.ev_lo;
}

ULONG resolvedFps(LONG asked) {
    // FPS_AUTO is 0, which limitedFps would raise to 15, so it has to be told apart first.
    if (asked != FPS_AUTO) return static_cast<ULONG>(limitedFps(asked));
    ULONG monitor = hostedMonitorRefreshRate();
    if (monitor == 0) {
        FPuts(ErrorOutput(),
              "glowfield: the monitor does not tell its refresh rate: 60 pictures a second\n");
        return 60;
    }
    return static_cast<ULONG>(limitedFps(static_cast<LONG>(monitor)));
}

}  // namespace

void startFramePace() {
    framePace.fps = resolvedFps(pluginSettings.fps);
    framePace.start = eclockNow();
    __atomic_store_n(&framePace.picture, 0, __ATOMIC_RELAXED);
    framePace.stepsBefore = stepMotion.step + 1;
}

// At 1000 counts a second and 30 pictures, pictures 0, 1 and 2 are due 33, 66 and 100 counts after
// the start.
uint64_t frameDeadline(const FramePace& pace, ULONG eclockFrequency, int64_t m) {
    // Whole E-clock counts from the start, never summed tick by tick, so nothing accumulates.
    return pace.start + static_cast<uint64_t>(m + 1) * eclockFrequency / pace.fps;
}

int64_t nextDuePicture(const FramePace& pace, ULONG eclockFrequency, int64_t m, uint64_t now) {
    if (frameDeadline(pace, eclockFrequency, m) > now) return m;
    // With a start at 0, 1000 counts a second, 30 pictures, m at 0 and now at 250, behind is 7:
    // the search begins at picture 6, due at 233, and stops at 7, due at 266. Picture behind - 1
    // is already due, so none still ahead is skipped.
    const int64_t behind = static_cast<int64_t>((now - pace.start) * pace.fps / eclockFrequency);
    if (behind > m) m = behind - 1;
    while (frameDeadline(pace, eclockFrequency, m) <= now) ++m;
    return m;
}
