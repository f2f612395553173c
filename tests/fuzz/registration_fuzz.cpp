// The player's handling of registration messages, against a hostile sender in the same
// process: the input describes messages, which are built in public memory, put to the
// player's port and served by serveMessages; then the player's later writes (publishBlock,
// publishTitle), checkVisualiser and askVisualiserToQuit run, after the sender has freed its
// messages. Every input starts from a freshly opened port (closePlayerPort, openPlayerPort).
// The arena is the process's own (GLOWFIELD_FUZZ_ARENA names it, else a name of its own).
//
// The input, message after message (at most 8; missing bytes count as 0):
//   1 byte    the message's form: bits 0-5 its size less 8 when bit 7 is set (else 56 bytes);
//             bit 6: the sender frees the message while it is still queued
//   size      the message's bytes as they are sent
//   6 bytes   one choice for each address field: the reply port (offset 14), the task (24),
//             the two words (28, 32), the area (44) and the sample pointer (52). Bits 0-2:
//             0 the bytes as sent, 1 zero, 2 the sender's reply port, 3 the player's own
//             port, 4 the sender's task, 5 the sender's lent memory + 4 x bits 3-7,
//             6 the message itself + bits 3-7, 7 a block that has been freed.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/exec/exec.h"
#include "platform/exec/hosted_exec.h"
#include "player/port_server.h"
#include "tests/support/test_arena.h"

namespace {

constexpr size_t MAX_MESSAGES = 8;
constexpr size_t LENT_BYTES = 3 * 4 + 260;
constexpr uint32_t FIELD_OFFSETS[] = {14, 24, 28, 32, 44, 52};

struct Sender {
    PortServer server;
    MsgPort* replyPort = nullptr;
    UBYTE* lent = nullptr;
    uint32_t freedBlock = 0;
    int16_t* blocks[2] = {};
};

Sender& sender() {
    static Sender* s = [] {
        // A run of scripts/fuzz names the arena, to remove it even after a fault.
        if (const char* name = getenv("GLOWFIELD_FUZZ_ARENA")) {
            setenv("HOSTED_ARENA", name, 1);
            hostedExecStartup();
        } else {
            useOwnArena("fuzz-registration");
        }
        auto* made = new Sender;
        made->replyPort = CreateMsgPort();
        made->lent = static_cast<UBYTE*>(AllocVec(LENT_BYTES, MEMF_PUBLIC | MEMF_CLEAR));
        void* freed = AllocVec(64, MEMF_PUBLIC);
        made->freedBlock = addressOf(freed);
        FreeVec(freed);
        for (auto& b : made->blocks)
            b = static_cast<int16_t*>(AllocVec(2048, MEMF_PUBLIC | MEMF_CLEAR));
        if (!made->replyPort || !made->lent || !made->blocks[0] || !made->blocks[1]) abort();
        return made;
    }();
    return *s;
}

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool done() const { return at >= size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
};

uint32_t chosenAddress(Sender& s, uint8_t choice, uint32_t asSent, UBYTE* message) {
    const uint32_t offset = choice >> 3;
    switch (choice & 7) {
    case 0: return asSent;
    case 1: return 0;
    case 2: return addressOf(s.replyPort);
    case 3: return addressOf(s.server.port);
    case 4: return addressOf(FindTask(nullptr));
    case 5: return addressOf(s.lent) + 4 * offset;
    case 6: return addressOf(message) + offset;
    default: return s.freedBlock;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Sender& s = sender();
    closePlayerPort(s.server);
    s.server = PortServer{};
    if (openPlayerPort(s.server) != PORT_OPEN) abort();

    Reader in{data, size};
    std::vector<UBYTE*> kept;  // the messages the sender still owns
    while (!in.done() && kept.size() < MAX_MESSAGES) {
        const uint8_t form = in.byte();
        const uint32_t bytes = form & 0x80 ? 8 + (form & 0x3F) : 56;
        auto* message = static_cast<UBYTE*>(AllocVec(bytes, MEMF_PUBLIC | MEMF_CLEAR));
        if (!message) break;
        for (uint32_t i = 0; i < bytes; ++i) message[i] = in.byte();
        for (uint32_t field : FIELD_OFFSETS) {
            const uint8_t choice = in.byte();
            if (field + 4 > bytes) continue;
            uint32_t asSent;
            memcpy(&asSent, message + field, 4);
            const uint32_t address = chosenAddress(s, choice, asSent, message);
            memcpy(message + field, &address, 4);
        }
        PutMsg(s.server.port, reinterpret_cast<Message*>(message));
        if (form & 0x40) FreeVec(message);
        else kept.push_back(message);
    }

    serveMessages(s.server, s.blocks[0], "A title");
    while (GetMsg(s.replyPort)) {
    }
    for (UBYTE* message : kept) FreeVec(message);
    publishBlock(s.server, s.blocks[1]);
    publishTitle(s.server, std::string(300, 'x'));
    checkVisualiser(s.server);
    if (askVisualiserToQuit(s.server)) SetSignal(0, SIGBREAKF_CTRL_C);
    return 0;
}
