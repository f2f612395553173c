#include "control/host_watch.h"

#include "control/main_loop.h"
#include "hostlink/host_link.h"
#include "platform/dos/dos.h"
#include "platform/exec/owners.h"

namespace {

// Every fourth frame at 15 a second: a player's end is seen well within a second.
constexpr unsigned LOOK_EVERY_FRAMES = 4;

unsigned frames;
// The player that refused us last: not asked again (each time it would log one more refusal)
// until another one opens the port.
ProcessIdentity refusedBy = {0, 0};

void lookForNextPlayer() {
    RegisterOutcome outcome = registerWithHost();
    switch (outcome) {
    case REGISTER_ACCEPTED:
        FPuts(ErrorOutput(), "glowfield: attached to the player again\n");
        return;
    case REGISTER_BROKEN:
        // Ctrl-C while waiting for the answer: the user's own ending.
        quitRequested = 1;
        return;
    case REGISTER_REJECTED:
        // It answered, so it expects the deregistration, as at the end of a run.
        refusedBy = hostLink.hostProcess;
        FPuts(ErrorOutput(),
              "glowfield: the new player refused us; perhaps another visualiser is attached\n");
        deregisterFromHost();
        hostLink.hostPort = nullptr;
        return;
    default:
        // No port yet, the player gone again before its answer, or nothing to send
        // with: tried again a moment later.
        forgetHost();
        return;
    }
}

}  // namespace

void watchHost() {
    if (++frames % LOOK_EVERY_FRAMES != 0) return;
    if (hostLink.hostPort) {
        if (hostAlive()) return;
        forgetHost();
        FPuts(ErrorOutput(),
              "glowfield: the player has gone; silence until a player opens its port again\n");
        return;
    }
    if (MsgPort* port = FindPort(HOST_PORT_NAME)) {
        if (sameProcess(hostedOwnerOf(port, sizeof(MsgPort)), refusedBy)) return;
        lookForNextPlayer();
    }
}
