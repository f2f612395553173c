#include "player/registration_checks.h"

#include <cstring>

#include "platform/exec/hosted_exec.h"

namespace {

uint32_t field32(const unsigned char* m, uint32_t offset) {
    uint32_t v;
    std::memcpy(&v, m + offset, 4);
    return v;
}

}  // namespace

LinkRequest readLinkRequest(const Message* message) {
    LinkRequest r = {};
    r.message = addressOf(message);
    if (!hostedReadablePublic(message, hostmsg::SIZE)) return r;
    const unsigned char* m = reinterpret_cast<const unsigned char*>(message);
    r.readable = true;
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

const char* checkRegistration(const LinkRequest& r) {
    if (!r.readable) return "the message is not 56 bytes of public memory";
    if (r.length < hostmsg::SIZE) return "the message is shorter than 56 bytes";
    const Task* task = pointerAt<Task>(r.task);
    if (!hostedTaskAlive(task)) return "its task is not a live task";
    auto owned = [&](uint32_t address, uint32_t length) {
        return address != 0 && hostedOwnedByTaskProcess(pointerAt<void>(address), length, task);
    };
    if (!owned(r.message, hostmsg::SIZE)) return "the message is not its own memory";
    // The sample pointer is written whole, as one aligned word.
    if (r.sample % 4 != 0 || !owned(r.sample, 4)) return "bad sample pointer address";
    if (!owned(r.wordA, 4)) return "bad address of the first word";
    if (!owned(r.wordB, 4)) return "bad address of the second word";
    if (!owned(r.area, hostmsg::AREA_BYTES)) return "bad address of the 260-byte area";
    return nullptr;
}

void writeAnswer(Message* message, bool accepted) {
    uint16_t answer = accepted ? 1 : 0;
    std::memcpy(reinterpret_cast<unsigned char*>(message) + hostmsg::ACCEPTED, &answer, 2);
}
