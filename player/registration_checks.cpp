/*
 * Copies a raw port message into a LinkRequest, then tests the copied values against the
 * platform's record of which process owns which block. readLinkRequest comes first, and the later
 * checks judge its copy, so a sender that rewrites its message meanwhile does not change what was
 * checked. The check functions return null for a pass and a reason for the log otherwise.
 * Ownership can end after a check, so stillSendersMessage asks again just before writeAnswer
 * stores into the message.
 */
#include "player/registration_checks.h"

#include <cstdio>
#include <cstring>

namespace {

// Copied bytewise because a field need not sit on a multiple of 4: REPLY_PORT is at offset 14.
uint32_t field32(const unsigned char* m, uint32_t offset) {
    uint32_t v;
    std::memcpy(&v, m + offset, 4);
    return v;
}

bool aligned(uint32_t address, uint32_t to) { return address % to == 0; }

// An address the sender lends: aligned, in plain public memory of its own, with room. Null
// when it is, else `bad` and why, so that the log tells which rule it broke.
const char* lent(const LinkRequest& r, uint32_t address, uint32_t length, uint32_t alignment,
                 const char* bad) {
    // Static because the caller keeps the returned pointer; the next failure on the same thread
    // overwrites the text.
    static thread_local char why[96];
    const char* rule = nullptr;
    // Zero goes first, since 0 % 4 == 0 would pass as aligned. The one-byte query only picks the
    // wording: a 260-byte area starting 100 bytes before its block's end fails the full length but
    // passes for 1.
    if (address == 0) rule = "none given";
    else if (!aligned(address, alignment)) rule = "not aligned";
    else if (hostedBlockOf(r.sender, pointerAt<void>(address), length, HOSTED_PLAIN_BLOCK))
        return nullptr;
    else if (hostedBlockOf(r.sender, pointerAt<void>(address), 1, HOSTED_PLAIN_BLOCK))
        rule = "it runs past the end of its block";
    else rule = "not public memory of its own";
    snprintf(why, sizeof why, "%s (%s)", bad, rule);
    return why;
}

}  // namespace

LinkRequest readLinkRequest(const Message* message) {
    LinkRequest r = {};
    r.message = addressOf(message);
    if (!aligned(r.message, 4)) return r;
    // The sender comes from the block's ownership, not from any field the message carries.
    ProcessIdentity sender = hostedOwnerOf(message, hostmsg::SIZE);
    if (!hostedBlockOf(sender, message, hostmsg::SIZE, HOSTED_PLAIN_BLOCK)) return r;
    const unsigned char* m = reinterpret_cast<const unsigned char*>(message);
    r.readable = true;
    r.sender = sender;
    r.replyPort = field32(m, hostmsg::REPLY_PORT);
    std::memcpy(&r.length, m + hostmsg::LENGTH, 2);
    r.maskA = field32(m, hostmsg::MASK_A);
    r.task = field32(m, hostmsg::TASK);
    r.wordA = field32(m, hostmsg::WORD_A);
    r.wordB = field32(m, hostmsg::WORD_B);
    r.maskB = field32(m, hostmsg::MASK_B);
    r.area = field32(m, hostmsg::AREA);
    r.sample = field32(m, hostmsg::SAMPLE);
    return r;
}

const char* checkReplyPort(const LinkRequest& r, const MsgPort* servedPort) {
    if (r.replyPort == 0) return "it has no reply port, so it cannot be answered";
    const MsgPort* port = pointerAt<MsgPort>(r.replyPort);
    if (port == servedPort) return "its reply port is the player's own port";
    // Skipped when the player itself is the sender, whose own ports are then legitimate.
    if (!sameProcess(r.sender, hostedOwnProcess()) &&
        hostedBlockOf(hostedOwnProcess(), port, sizeof(MsgPort), HOSTED_PORT_BLOCK))
        return "its reply port is one of the player's ports";
    if (!aligned(r.replyPort, 4)) return "its reply port is no port of its own (not aligned)";
    if (!hostedBlockOf(r.sender, port, sizeof(MsgPort), HOSTED_PORT_BLOCK))
        return "its reply port is no port of its own";
    return nullptr;
}

const char* checkRegistration(const LinkRequest& r) {
    if (!r.readable) return "the message is not 56 bytes of public memory";
    // This is the length the message states; the block's real room was established on reading.
    if (r.length < hostmsg::SIZE) return "the message is shorter than 56 bytes";
    if (!aligned(r.task, 4)) return "its task is no live task of its own (not aligned)";
    if (!hostedBlockOf(r.sender, pointerAt<void>(r.task), sizeof(Task), HOSTED_TASK_BLOCK))
        return "its task is no live task of its own";
    // The sample pointer is written whole, as one aligned word.
    if (const char* bad = lent(r, r.sample, 4, 4, "bad sample pointer address")) return bad;
    if (const char* bad = lent(r, r.wordA, 4, 4, "bad address of the first word")) return bad;
    if (const char* bad = lent(r, r.wordB, 4, 4, "bad address of the second word")) return bad;
    // Alignment 1 accepts any address, as the area is written bytewise.
    if (const char* bad = lent(r, r.area, hostmsg::AREA_BYTES, 1,
                               "bad address of the 260-byte area"))
        return bad;
    return nullptr;
}

bool stillSendersMessage(const LinkRequest& r) {
    return r.readable &&
           hostedBlockOf(r.sender, pointerAt<void>(r.message), hostmsg::SIZE, HOSTED_PLAIN_BLOCK);
}

void writeAnswer(Message* message, bool accepted) {
    uint16_t answer = accepted ? 1 : 0;
    std::memcpy(reinterpret_cast<unsigned char*>(message) + hostmsg::ACCEPTED, &answer, 2);
}
