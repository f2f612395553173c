// The real player checks every address a registration gives it: it accepts only a message
// whose task is live and whose addresses all lie in public memory of that task's process,
// with room for what it writes there, and it writes nothing anywhere for a message it rejects.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "platform/exec/hosted_exec.h"
#include "player_process.h"
#include "tests/support/test_arena.h"

namespace {

constexpr const char* PORT = "AmigaAMP plugin port";

// A registration made by hand, field by field, with its lent memory.
struct HandMade {
    UBYTE* message = nullptr;  // 56 bytes
    MsgPort* replyPort = nullptr;
    ULONG* lent = nullptr;     // sample pointer, two words, then the 260-byte area
};

void put32(UBYTE* m, int offset, ULONG v) { memcpy(m + offset, &v, 4); }
UWORD answerOf(const UBYTE* m) {
    UWORD v;
    memcpy(&v, m + 36, 2);
    return v;
}

HandMade validRegistration() {
    HandMade h;
    h.message = static_cast<UBYTE*>(AllocVec(56, MEMF_PUBLIC | MEMF_CLEAR));
    h.replyPort = CreateMsgPort();
    h.lent = static_cast<ULONG*>(AllocVec(3 * 4 + 260, MEMF_PUBLIC | MEMF_CLEAR));
    auto* msg = reinterpret_cast<Message*>(h.message);
    msg->mn_Node.ln_Type = NT_MESSAGE;
    msg->mn_ReplyPort = h.replyPort;
    msg->mn_Length = 56;
    put32(h.message, 20, 1u << 20);
    put32(h.message, 24, addressOf(FindTask(nullptr)));
    put32(h.message, 28, addressOf(h.lent + 1));
    put32(h.message, 32, addressOf(h.lent + 2));
    put32(h.message, 40, 1u << 21);
    put32(h.message, 44, addressOf(h.lent + 3));
    put32(h.message, 52, addressOf(h.lent));
    return h;
}

// Sends the message and waits for the reply; returns the answer at offset 36.
UWORD send(HandMade& h) {
    PutMsg(FindPort(PORT), reinterpret_cast<Message*>(h.message));
    WaitPort(h.replyPort);
    EXPECT_EQ(GetMsg(h.replyPort), reinterpret_cast<Message*>(h.message));
    return answerOf(h.message);
}

void deregister(HandMade& h) {
    for (int offset : {20, 24, 28, 32, 40, 44, 52}) put32(h.message, offset, 0);
    send(h);
}

void release(HandMade& h) {
    FreeVec(h.message);
    FreeVec(h.lent);
    DeleteMsgPort(h.replyPort);
}

TEST(PlayerChecks, ARegistrationWithABadAddressIsRejectedAndNothingWritten) {
    std::string arena = useOwnArena("player-checks");
    ChildProcess player = startPlayer(arena);
    ASSERT_NE(FindPort(PORT), nullptr) << player.err;

    // Memory the bad addresses point into, filled with a pattern that must survive.
    auto* small = static_cast<UBYTE*>(AllocVec(100, MEMF_PUBLIC));
    memset(small, 0xAB, 100);
    auto* freed = AllocVec(300, MEMF_PUBLIC);
    FreeVec(freed);
    const ULONG playersOwn = addressOf(FindPort(PORT));  // public, but the player's

    const struct {
        const char* what;
        std::function<void(HandMade&)> spoil;
    } cases[] = {
        {"no sample pointer", [](HandMade& h) { put32(h.message, 52, 0); }},
        {"sample pointer in the player's memory", [&](HandMade& h) { put32(h.message, 52, playersOwn); }},
        {"sample pointer not aligned", [](HandMade& h) { put32(h.message, 52, addressOf(h.lent) + 2); }},
        {"sample pointer running past its block", [&](HandMade& h) { put32(h.message, 52, addressOf(small) + 98); }},
        {"sample pointer outside the arena", [](HandMade& h) { put32(h.message, 52, 0x00100000); }},
        {"area too small for 260 bytes", [&](HandMade& h) { put32(h.message, 44, addressOf(small)); }},
        {"area in a freed block", [&](HandMade& h) { put32(h.message, 44, addressOf(freed)); }},
        {"first word outside public memory", [](HandMade& h) { put32(h.message, 28, 0x00001000); }},
        {"second word past the end of its block", [&](HandMade& h) { put32(h.message, 32, addressOf(small) + 97); }},
        {"task that is no task", [&](HandMade& h) { put32(h.message, 24, addressOf(small)); }},
        {"task inside the arena's header", [](HandMade& h) { put32(h.message, 24, 0x40000000); }},
        {"message shorter than 56 bytes", [](HandMade& h) { reinterpret_cast<Message*>(h.message)->mn_Length = 40; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HandMade h = validRegistration();
        c.spoil(h);
        put32(h.message, 36, 0xFFFF);  // the player must write its answer over this
        EXPECT_EQ(send(h), 0) << "accepted";
        deregister(h);
        for (int i = 0; i < 100; ++i) ASSERT_EQ(small[i], 0xAB) << "written at " << i;
        EXPECT_EQ(h.lent[0], 0u) << "the sample pointer was written";
        release(h);
    }
    // The same message unspoilt is accepted, and the player writes what it may: the sample
    // pointer (on a live block of its own) and a title in the area.
    HandMade good = validRegistration();
    EXPECT_NE(send(good), 0);
    EXPECT_TRUE(waitForOutput(player, eventLine(getpid(), "accepted"), 10000)) << player.out;
    ULONG sample = __atomic_load_n(good.lent, __ATOMIC_ACQUIRE);
    EXPECT_TRUE(hostedReadablePublic(pointerAt<void>(sample), 2048));
    const char* area = reinterpret_cast<const char*>(good.lent + 3);
    EXPECT_STREQ(area, "demo tune");
    deregister(good);
    release(good);
    // Every rejection was logged with its reason, and answered.
    EXPECT_TRUE(waitForOutput(player, eventLine(getpid(), "deregistered"), 10000)) << player.out;
    EXPECT_EQ(linesStartingWith(player.out, "amp-player: " + eventLine(getpid(), "rejected")).size(),
              std::size(cases)) << player.out;
    FreeVec(small);
    kill(player.pid, SIGINT);
    EXPECT_EQ(waitChild(player, 20000), 0);
}

}  // namespace
