// What the player takes from a visualiser's 56-byte message, and the checks it makes before
// it writes anything where the message asks. Nothing another process wrote is trusted: every
// address must lie inside public memory of the registering process, with room for the write.
#pragma once
#include <cstdint>

#include "platform/exec/exec.h"

// Byte offsets in the message (fields in host byte order, addresses 32 bits wide).
namespace hostmsg {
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
    bool readable;      // the whole 56-byte message lies in live public memory
    uint32_t message;   // its address
    uint16_t length;
    uint32_t maskA, maskB;
    uint32_t task;
    uint32_t wordA, wordB, area, sample;
};

// Reads the fields of a message taken from the player's port (readable is false, and the
// fields 0, when the message is not a whole 56-byte block of live public memory).
LinkRequest readLinkRequest(const Message* message);

// A registration names a task; a deregistration has it 0.
inline bool isRegistration(const LinkRequest& r) { return r.task != 0; }

// Null when the registration may be accepted as far as its addresses go; otherwise why not.
const char* checkRegistration(const LinkRequest& r);

// Writes the player's answer at offset 36 (the message must have been read as readable).
void writeAnswer(Message* message, bool accepted);
