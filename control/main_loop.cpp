#include "control/main_loop.h"

#include "control/frame_timer.h"
#include "control/host_watch.h"
#include "display/display_surface.h"
#include "hostlink/host_link.h"
#include "platform/intuition/intuition.h"
#include "visual/frame_renderer.h"
#include "visual/view_state.h"

WORD quitRequested;

void armFrameTimer() {
    IORequest* io = &frameTimer.request->tr_node;
    io->io_Command = TR_ADDREQUEST;
    io->io_Flags = 0;
    frameTimer.request->tr_time.ev_hi = 0;
    frameTimer.request->tr_time.ev_lo = frameTimer.eclockFrequency / 15;
    SendIO(io);
    frameTimer.requestSent = true;
}

void runMainLoop() {
    armFrameTimer();
    if (quitRequested == 1) return;
    for (;;) {
        ULONG timerMask = frameTimer.signalMask;
        ULONG received = Wait(displaySurface.windowSignal | hostLink.maskB | SIGBREAKF_CTRL_C | timerMask);

        if (received & SIGBREAKF_CTRL_C) quitRequested = 1;
        if (received & timerMask) {
            WaitIO(&frameTimer.request->tr_node);
            frameTimer.requestSent = false;
        }
        if (received & displaySurface.windowSignal) {
            // The port is taken afresh each time: a display switch replaces the window.
            while (displaySurface.window) {
                auto* msg = reinterpret_cast<IntuiMessage*>(GetMsg(displaySurface.window->UserPort));
                if (!msg) break;
                ULONG messageClass = msg->Class;
                UWORD code = msg->Code;
                ReplyMsg(&msg->ExecMessage);
                handleWindowMessage(messageClass, code);
            }
        }
        if (received & timerMask) {
            armFrameTimer();
            watchHost();
            renderFrame(currentSampleBlock());
        }
        if (quitRequested == 1) return;
    }
}
