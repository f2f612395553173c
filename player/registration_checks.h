// What the player takes from a visualiser's 56-byte message, and the checks it makes before
// it answers or writes anything where the message asks. Nothing another process wrote is
// trusted: the sender is the process that owns the message's block, and every address it
// hands over must be aligned and lie in a live public block of the right kind of that same
// process, with room for what is done there.
#pragma once
#include <cstdint>

#include "platform/exec/exec.h"
#include "platform/exec/owners.h"

// Byte offsets in the message (fields in host byte order, addresses 32 bits wide).
namespace hostmsg {
constexpr uint32_t REPLY_PORT = 14;
constexpr uint32_t LENGTH = 18;
constexpr uint32_t MASK_A = 20;
constexpr uint32_t TASK = 24;
constexpr uint32_t WORD_A = 28;
constexpr uint32_t WORD_B = 32;
constexpr uint32_t ACCEPTED = 36;
constexpr uint32_t MASK_B = 40;
constexpr uint32_t AREA = 44;
constexpr uint32_t SAMPLE = 52;
constexpr uint32_t SIZE = 56;
constexpr uint32_t AREA_BYTES = 260;
}  // namespace hostmsg

struct LinkRequest {
    bool readable;           // the whole message lies, aligned, in a live public block
    ProcessIdentity sender;  // that block's process (pid 0 when not readable)
    uint32_t message;        // its address
    uint32_t replyPort;
    uint16_t length;
    uint32_t maskA, maskB;
    uint32_t task;
    uint32_t wordA, wordB, area, sample;
};

// Reads the fields of a message taken from the player's port (readable false, and the
// fields 0, when the message is not 56 aligned bytes of a live process's public block).
LinkRequest readLinkRequest(const Message* message);

// A registration names a task; a deregistration has it 0.
inline bool isRegistration(const LinkRequest& r) { return r.task != 0; }

// Null when the message can be answered: its reply port is a port of the sender's own, and
// not `servedPort` (answering there would hand the message back to the player, forever).
// Otherwise why not; such a message is refused without an answer.
const char* checkReplyPort(const LinkRequest& r, const MsgPort* servedPort);

// Null when the registration may be accepted as far as its addresses go; otherwise why not.
const char* checkRegistration(const LinkRequest& r);

// Between Forbid and Permit: true when the message is still the sender's public memory, so
// that it may be written and replied to.
bool stillSendersMessage(const LinkRequest& r);

// Writes the player's answer at offset 36 (after stillSendersMessage, under the same Forbid).
void writeAnswer(Message* message, bool accepted);
