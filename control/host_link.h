// The visualiser's side of the link to the player: one message through the player's public
// port, and the variables the player writes into.
#pragma once
#include "platform/exec/exec.h"

struct HostLinkMessage;

struct HostLink {
    MsgPort* hostPort;
    HostLinkMessage* message;
    MsgPort* replyPort;
    BYTE signalA;
    BYTE signalB;
    ULONG maskA;
    ULONG maskB;  // the player's wake signal, in the main loop's Wait set
    Task* task;
    UWORD accepted;
    bool sent;  // the registration went out, so the deregistration must too
};

// What the player writes into: public memory owned by this process, so that the player can
// reach it and nothing else.
struct HostLinkShared {
    ULONG samplePointer;  // address of the current sample block, written by the player
    ULONG hostWordA;
    ULONG hostWordB;
    UBYTE hostArea[260];
};

extern HostLink hostLink;
extern HostLinkShared* hostLinkShared;

enum RegisterOutcome {
    REGISTER_NO_PORT,
    REGISTER_NO_SIGNAL,
    REGISTER_REJECTED,
    REGISTER_ACCEPTED,
    REGISTER_NO_MESSAGE,  // the message or its reply port could not be made
};

RegisterOutcome registerWithHost();
void deregisterFromHost();

// The player's current block of 1024 interleaved 16-bit stereo values, or null (silence)
// when no block has been supplied or its address is not a live public block of 2048 bytes.
// Read afresh on every call.
const WORD* currentSampleBlock();
