/*
 * Runs the program from the end of start-up until quitRequested is 1, sleeping in Wait between
 * signals. Window messages are handled before the picture, so a pass draws with the newest input
 * and on the display that input may have reopened. The single timer request goes round in a
 * circle: sent by armFrameTimer, collected with WaitIO, then sent again before drawing.
 */
#include "control/main_loop.h"

#include "control/frame_timer.h"
#include "control/host_watch.h"
#include "display/display_surface.h"
#include "hostlink/host_link.h"
#include "platform/intuition/intuition.h"
#include "visual/frame_moment.h"
#include "visual/view_state.h"

WORD quitRequested;

// The request must not be outstanding here: openFrameTimer has just made it, or WaitIO has
// collected it.
void armFrameTimer() {
    IORequest* io = &frameTimer.request->tr_node;
    io->io_Command = TR_ADDREQUEST;
    io->io_Flags = 0;
    if (frameTimer.unit == UNIT_WAITECLOCK) {
        EClockVal now;
        ReadEClock(frameTimer.timerBase, &now);
        const uint64_t count = (static_cast<uint64_t>(now.ev_hi) << 32) | now.ev_lo;
        // Deadlines already gone are passed over before the request is sent, so a slow drawing
        // drops pictures instead of falling further behind.
        __atomic_store_n(&framePace.picture,
                         nextDuePicture(framePace, frameTimer.eclockFrequency, framePace.picture,
                                        count),
                         __ATOMIC_RELAXED);
        const uint64_t deadline = frameDeadline(framePace, frameTimer.eclockFrequency,
                                                framePace.picture);
        frameTimer.request->tr_time.ev_hi = static_cast<ULONG>(deadline >> 32);
        frameTimer.request->tr_time.ev_lo = static_cast<ULONG>(deadline);
    } else {
        // This unit takes a span from now, not an absolute count: at 709379 counts a second it is
        // 47291.
        frameTimer.request->tr_time.ev_hi = 0;
        frameTimer.request->tr_time.ev_lo = frameTimer.eclockFrequency / 15;
    }
    SendIO(io);
    frameTimer.requestSent = true;
}

void runMainLoop() {
    startFramePace();
    armFrameTimer();
    // The request just armed is still out on this return; closeFrameTimer waits for it.
    if (quitRequested == 1) return;
    for (;;) {
        ULONG timerMask = frameTimer.signalMask;
        // The masks are read anew on each pass, because reopenDisplay gives the new window's port
        // its own signal.
        ULONG received = Wait(displaySurface.windowSignal | hostLink.maskB | SIGBREAKF_CTRL_C |
                              timerMask);

        if (received & SIGBREAKF_CTRL_C) quitRequested = 1;
        if (received & timerMask) {
            WaitIO(&frameTimer.request->tr_node);
            frameTimer.requestSent = false;
        }
        if (received & displaySurface.windowSignal) {
            // The port is taken afresh each time: a display switch replaces the window.
            while (displaySurface.window) {
                auto* msg = reinterpret_cast<IntuiMessage*>(
                    GetMsg(displaySurface.window->UserPort));
                if (!msg) break;
                // Class and code are copied first, since the message is no longer ours once
                // replied to. The reply also comes before the handling, which may close the window
                // and its port.
                ULONG messageClass = msg->Class;
                UWORD code = msg->Code;
                ReplyMsg(&msg->ExecMessage);
                handleWindowMessage(messageClass, code);
            }
        }
        if (received & timerMask) {
            // The picture of the deadline just reached; the next request is armed before the
            // drawing, so the drawing's time falls within the next picture's interval.
            FrameMoment moment = frameMomentAt(framePace.picture, framePace.fps);
            moment.step += framePace.stepsBefore;
            // Stored whole: another thread (a test's) may watch the count.
            __atomic_store_n(&framePace.picture, framePace.picture + 1, __ATOMIC_RELAXED);
            armFrameTimer();
            // Looking after the player comes before the block is fetched, so the picture reflects
            // a player just lost or attached.
            watchHost();
            const WORD* block = currentSampleBlock();
            renderFrameAt(moment, block, block);
        }
        if (quitRequested == 1) return;
    }
}
