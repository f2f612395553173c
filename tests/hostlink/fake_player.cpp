/*
 * A thread runs the message loop between start and stop, sharing one FakePlayer with the test:
 * settings go in before the start, and copies of the messages come out under the lock. A nonzero
 * task at offset 24 marks a registration; a deregistration carries zero and is only recorded and
 * replied to.
 */
#include "fake_player.h"

#include <cstring>

#include "hostlink/host_link.h"

namespace {

void serve(FakePlayer& p) {
    p.task = FindTask(nullptr);
    p.port = CreateMsgPort();
    static char name[] = "AmigaAMP plugin port";
    auto* publicName = static_cast<char*>(AllocVec(sizeof name, MEMF_PUBLIC));
    memcpy(publicName, name, sizeof name);
    p.port->mp_Node.ln_Name = publicName;
    AddPort(p.port);
    p.ready = true;
    ULONG portMask = 1u << p.port->mp_SigBit;
    for (;;) {
        ULONG got = Wait(portMask | p.stopMask);
        // One signal can stand for several messages, so the queue is emptied before the next Wait.
        while (Message* m = GetMsg(p.port)) {
            auto* bytes = reinterpret_cast<UBYTE*>(m);
            std::array<UBYTE, 56> copy;
            // Copied before the answer goes in, so offset 36 is kept as sent.
            memcpy(copy.data(), bytes, 56);
            ULONG task, sample;
            memcpy(&task, bytes + 24, 4);
            memcpy(&sample, bytes + 52, 4);
            {
                std::lock_guard<std::mutex> g(p.lock);
                p.received.push_back(copy);
            }
            if (task != 0 && p.strayFirst && !p.stray) {
                p.stray = static_cast<UBYTE*>(AllocVec(56, MEMF_PUBLIC | MEMF_CLEAR));
                UWORD yes = 1;
                memcpy(p.stray + 36, &yes, 2);
                PutMsg(reinterpret_cast<Message*>(m)->mn_ReplyPort,
                       reinterpret_cast<Message*>(p.stray));
            }
            if (task != 0) {
                memcpy(bytes + 36, &p.answer, 2);
                if (p.samplePointer && sample) memcpy(pointerAt<void>(sample), &p.samplePointer, 4);
            }
            // The sender may free the message from here on, so all writes come before.
            ReplyMsg(m);
        }
        // Tested after the queue is drained, so messages queued before the stop still get replies.
        if (got & p.stopMask) break;
    }
    RemPort(p.port);
    DeleteMsgPort(p.port);
    FreeVec(publicName);
    FreeVec(p.stray);
    p.port = nullptr;
}

}  // namespace

void startFakePlayer(FakePlayer& p) {
    p.thread = std::thread(serve, std::ref(p));
    while (!p.ready) std::this_thread::yield();
}

void stopFakePlayer(FakePlayer& p) {
    // Needs a finished startFakePlayer: the task is set before ready.
    Signal(p.task, p.stopMask);
    p.thread.join();
}

std::vector<std::array<UBYTE, 56>> receivedMessages(FakePlayer& p) {
    std::lock_guard<std::mutex> g(p.lock);
    return p.received;
}
