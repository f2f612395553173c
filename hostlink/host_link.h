// The visualiser's side of the link to the player: one message through the player's public
// port, and the variables the player writes into.
#pragma once
#include <cstddef>

#include "hostlink/sample_block.h"
#include "platform/exec/exec.h"
#include "platform/host/process_identity.h"

// The 56-byte message of the link. Fields in host byte order; addresses 32 bits wide.
#pragma pack(push, 2)
struct HostLinkMessage {
    Message header;      // ln_Succ, ln_Pred, ln_Type, ln_Pri, ln_Name, mn_ReplyPort, mn_Length
    ULONG signalMaskA;   // never waited for
    Addr32<Task> task;   // the task the player may signal; 0 in the deregistration
    ULONG wordAddressA;  // where the player may write 4 bytes
    ULONG wordAddressB;  // likewise
    UWORD accepted;      // the player's answer: nonzero accepted, 0 rejected
    UWORD reserved1;
    ULONG signalMaskB;  // wakes the main loop
    ULONG areaAddress;  // where the player may write 260 bytes
    ULONG reserved2;
    ULONG sampleAddress;  // where the player keeps the address of its current sample block
};
#pragma pack(pop)
static_assert(sizeof(HostLinkMessage) == 56);
static_assert(offsetof(HostLinkMessage, header.mn_Node.ln_Succ) == 0);
static_assert(offsetof(HostLinkMessage, header.mn_Node.ln_Pred) == 4);
static_assert(offsetof(HostLinkMessage, header.mn_Node.ln_Type) == 8);
static_assert(offsetof(HostLinkMessage, header.mn_Node.ln_Pri) == 9);
static_assert(offsetof(HostLinkMessage, header.mn_Node.ln_Name) == 10);
static_assert(offsetof(HostLinkMessage, header.mn_ReplyPort) == 14);
static_assert(offsetof(HostLinkMessage, header.mn_Length) == 18);
static_assert(offsetof(HostLinkMessage, signalMaskA) == 20);
static_assert(offsetof(HostLinkMessage, task) == 24);
static_assert(offsetof(HostLinkMessage, wordAddressA) == 28);
static_assert(offsetof(HostLinkMessage, wordAddressB) == 32);
static_assert(offsetof(HostLinkMessage, accepted) == 36);
static_assert(offsetof(HostLinkMessage, reserved1) == 38);
static_assert(offsetof(HostLinkMessage, signalMaskB) == 40);
static_assert(offsetof(HostLinkMessage, areaAddress) == 44);
static_assert(offsetof(HostLinkMessage, reserved2) == 48);
static_assert(offsetof(HostLinkMessage, sampleAddress) == 52);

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
    // The message is at the player and has not come back (a break ended the wait): it is
    // neither sent again nor freed; it, the lent variables and the reply port stay until the
    // process ends, when the platform takes them back from the player's port.
    bool outstanding;
    ProcessIdentity hostProcess;  // the process whose port hostPort was when it was found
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

constexpr const char* HOST_PORT_NAME = "AmigaAMP plugin port";

enum RegisterOutcome {
    REGISTER_NO_PORT,
    REGISTER_NO_SIGNAL,
    REGISTER_REJECTED,
    REGISTER_ACCEPTED,
    REGISTER_NO_MESSAGE,  // the message or its reply port could not be made
    REGISTER_HOST_GONE,   // the player ended before it answered
    REGISTER_BROKEN,      // a break signal ended the wait for the answer
};

// Looks up the player's port, allocates the two link signals, the message, the lent
// variables and the reply port, sends the registration and waits for the reply, without a
// time limit but ended by SIGBREAKF_CTRL_C (REGISTER_BROKEN; a break that comes with the
// reply stays set for the main loop). A message to a dead player's port comes straight back,
// unchanged. What was allocated stays held, whatever the outcome, until deregisterFromHost.
RegisterOutcome registerWithHost();
// Sends the deregistration when the registration came back, waits for its reply (ended, like
// the registration's wait, by SIGBREAKF_CTRL_C), then frees the message, the lent variables,
// the reply port and the signals; a message still at the player is left to the platform.
// Safe to call on any outcome.
void deregisterFromHost();

// True while the process whose port the link was made with lives (false when there is none).
bool hostAlive();
// For a player that has ended: the link goes without a deregistration (nobody would answer
// it) and what it held is freed, so that registerWithHost can make a fresh one. The sample
// pointer is dropped first: the dead player's block is silence from now on.
void forgetHost();

// The player's current block of 1024 interleaved 16-bit stereo values, or null (silence)
// when no block has been supplied or its address is not a live public block of 2048 bytes.
// Read afresh on every call.
const WORD* currentSampleBlock();
