// The real player checks every address a registration gives it: it accepts only a message
// whose task is live and whose addresses all lie in public memory of that task's process,
// with room for what it writes there, and it writes nothing anywhere for a message it rejects.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>

#include "platform/exec/hosted_exec.h"
#include "platform/exec/owners.h"
#include "player_process.h"
#include "tests/support/test_arena.h"

namespace {

constexpr const char* PORT = "AmigaAMP plugin port";

// A registration made by hand, field by field, with its lent memory.
struct HandMade {
    UBYTE* message = nullptr;  // 56 bytes
    MsgPort* replyPort = nullptr;
    ULONG* lent = nullptr;  // sample pointer, two words, then the 260-byte area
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

// A WAV file of silence, 44.1 kHz 16-bit stereo, `seconds` long.
void writeSilentWav(const std::string& path, uint32_t seconds) {
    const uint32_t data = seconds * 44100 * 4;
    auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
    std::string header = "RIFF" + u32(36 + data) + "WAVEfmt " + u32(16) + u16(1) + u16(2) +
                         u32(44100) + u32(44100 * 4) + u16(4) + u16(16) + "data" + u32(data);
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fwrite(header.data(), 1, header.size(), f);
    std::string silence(data, '\0');
    fwrite(silence.data(), 1, silence.size(), f);
    fclose(f);
}

void release(HandMade& h) {
    FreeVec(h.message);
    FreeVec(h.lent);
    DeleteMsgPort(h.replyPort);
}

TEST(PlayerChecks, ARegistrationWithABadAddressIsRejectedForItsReasonAndNothingWritten) {
    std::string arena = useOwnArena("player-checks");
    ChildProcess player = startPlayer(arena);
    ASSERT_NE(FindPort(PORT), nullptr) << player.err;

    // Memory the bad addresses point into, filled with a pattern that must survive. Each bad
    // address is aligned unless the case is about alignment, so that the check it names is
    // the one that refuses it.
    auto* small = static_cast<UBYTE*>(AllocVec(100, MEMF_PUBLIC));
    memset(small, 0xAB, 100);
    auto* odd = static_cast<UBYTE*>(AllocVec(99, MEMF_PUBLIC));  // an aligned word at 96 ends one
                                                                 // byte past it
    memset(odd, 0xAB, 99);
    auto* area259 = static_cast<UBYTE*>(AllocVec(259, MEMF_PUBLIC));
    memset(area259, 0xAB, 259);
    auto* freed = AllocVec(300, MEMF_PUBLIC);
    FreeVec(freed);
    const ULONG playersOwn = addressOf(FindPort(PORT));  // public, but the player's
    const ULONG ownTask = addressOf(FindTask(nullptr));

    const struct {
        const char* what;
        std::function<void(HandMade&)> spoil;
        const char* reason;  // as the player logs it
    } cases[] = {
        {"no sample pointer", [](HandMade& h) { put32(h.message, 52, 0); },
         "bad sample pointer address (none given)"},
        {"sample pointer in the player's memory",
         [&](HandMade& h) { put32(h.message, 52, playersOwn); },
         "bad sample pointer address (not public memory of its own)"},
        {"sample pointer not aligned",
         [](HandMade& h) { put32(h.message, 52, addressOf(h.lent) + 2); },
         "bad sample pointer address (not aligned)"},
        {"sample pointer ending one byte past its block",
         [&](HandMade& h) { put32(h.message, 52, addressOf(odd) + 96); },
         "bad sample pointer address (it runs past the end of its block)"},
        {"sample pointer outside the arena", [](HandMade& h) { put32(h.message, 52, 0x00100000); },
         "bad sample pointer address (not public memory of its own)"},
        {"area of 100 bytes", [&](HandMade& h) { put32(h.message, 44, addressOf(small)); },
         "bad address of the 260-byte area (it runs past the end of its block)"},
        {"area of 259 bytes", [&](HandMade& h) { put32(h.message, 44, addressOf(area259)); },
         "bad address of the 260-byte area (it runs past the end of its block)"},
        {"area in a freed block", [&](HandMade& h) { put32(h.message, 44, addressOf(freed)); },
         "bad address of the 260-byte area (not public memory of its own)"},
        {"first word outside public memory", [](HandMade& h) { put32(h.message, 28, 0x00001000); },
         "bad address of the first word (not public memory of its own)"},
        {"second word ending one byte past its block",
         [&](HandMade& h) { put32(h.message, 32, addressOf(odd) + 96); },
         "bad address of the second word (it runs past the end of its block)"},
        {"task that is no task", [&](HandMade& h) { put32(h.message, 24, addressOf(small)); },
         "its task is no live task of its own"},
        {"task inside the arena's header", [](HandMade& h) { put32(h.message, 24, 0x40000000); },
         "its task is no live task of its own"},
        {"task inside its task's block", [&](HandMade& h) { put32(h.message, 24, ownTask + 4); },
         "its task is no live task of its own"},
        {"task not aligned", [&](HandMade& h) { put32(h.message, 24, ownTask + 2); },
         "its task is no live task of its own (not aligned)"},
        {"message shorter than 56 bytes",
         [](HandMade& h) { reinterpret_cast<Message*>(h.message)->mn_Length = 40; },
         "the message is shorter than 56 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HandMade h = validRegistration();
        c.spoil(h);
        put32(h.message, 36, 0xFFFF);  // the player must write its answer over this
        EXPECT_EQ(send(h), 0) << "accepted";
        EXPECT_TRUE(waitForOutput(
            player, eventLine(getpid(), std::string("rejected: ") + c.reason + "\n"), 10000))
            << player.out;
        player.out.clear();
        deregister(h);
        for (int i = 0; i < 100; ++i) ASSERT_EQ(small[i], 0xAB) << "written at " << i;
        for (int i = 0; i < 99; ++i) ASSERT_EQ(odd[i], 0xAB) << "written at " << i;
        for (int i = 0; i < 259; ++i) ASSERT_EQ(area259[i], 0xAB) << "written at " << i;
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
    EXPECT_TRUE(waitForOutput(player, eventLine(getpid(), "deregistered"), 10000)) << player.out;
    FreeVec(small);
    FreeVec(odd);
    FreeVec(area259);
    kill(player.pid, SIGINT);
    EXPECT_EQ(waitChild(player, 20000), 0);
}

TEST(PlayerChecks, AReplyPortInsideItsBlockGetsNoAnswer) {
    std::string arena = useOwnArena("player-checks");
    ChildProcess player = startPlayer(arena);
    ASSERT_NE(FindPort(PORT), nullptr) << player.err;
    HandMade h = validRegistration();
    // Aligned, in a port block of our own, but not at its start: no port to answer at.
    put32(h.message, 14, addressOf(h.replyPort) + 4);
    PutMsg(FindPort(PORT), reinterpret_cast<Message*>(h.message));
    EXPECT_TRUE(waitForOutput(
        player,
        eventLine(getpid(), "refused without an answer: its reply port is no port of its own\n"),
        10000))
        << player.out;
    EXPECT_EQ(reinterpret_cast<Message*>(h.message)->mn_Node.ln_Type, NT_FREEMSG)
        << "let go, unanswered";
    EXPECT_EQ(GetMsg(h.replyPort), nullptr);
    release(h);
    kill(player.pid, SIGINT);
    EXPECT_EQ(waitChild(player, 20000), 0);
}

// The player writes its title into the 260-byte area as a string: cut to 259 bytes and a
// NUL, and nothing past the area.
TEST(PlayerChecks, ALongTitleIsCutToTheArea) {
    std::string drawer = "/tmp/glowfield-long-title-" + std::to_string(getpid()) + "/" +
                         std::string(200, 'd');
    std::filesystem::create_directories(drawer);
    std::string song = drawer + "/" + std::string(120, 's') + ".wav";
    ASSERT_GT(song.size(), 300u);
    writeSilentWav(song, 20);
    std::string arena = useOwnArena("player-checks");
    ChildProcess player = startPlayer(arena, {"--mute", "--loop", song});
    ASSERT_NE(FindPort(PORT), nullptr) << player.err;

    HandMade h = validRegistration();
    // Room after the area, with a pattern that must survive.
    FreeVec(h.lent);
    h.lent = static_cast<ULONG*>(AllocVec(3 * 4 + 260 + 16, MEMF_PUBLIC | MEMF_CLEAR));
    auto* area = reinterpret_cast<char*>(h.lent + 3);
    memset(area, 'x', 260 + 16);
    put32(h.message, 28, addressOf(h.lent + 1));
    put32(h.message, 32, addressOf(h.lent + 2));
    put32(h.message, 44, addressOf(area));
    put32(h.message, 52, addressOf(h.lent));
    EXPECT_NE(send(h), 0) << player.out;
    EXPECT_EQ(std::string(area, 259), song.substr(0, 259));
    EXPECT_EQ(area[259], '\0');
    EXPECT_EQ(std::string(area + 260, 16), std::string(16, 'x'));
    deregister(h);
    release(h);
    kill(player.pid, SIGINT);
    EXPECT_EQ(waitChild(player, 20000), 0);
    std::filesystem::remove_all("/tmp/glowfield-long-title-" + std::to_string(getpid()));
}

// The identities the checks compare: a pid is only the process it was when its start time
// matches too.
TEST(PlayerChecks, TheRightPidWithTheWrongStartTimeIsAnotherProcess) {
    useOwnArena("player-checks");
    ProcessIdentity me = hostedOwnProcess();
    ProcessIdentity impostor{me.pid, me.startTime + 1};
    auto* block = AllocVec(64, MEMF_PUBLIC);
    MsgPort* port = CreateMsgPort();
    Task* task = FindTask(nullptr);
    const struct {
        const char* what;
        const void* address;
        ULONG length;
        HostedBlockKind kind;
    } blocks[] = {
        {"plain", block, 64, HOSTED_PLAIN_BLOCK},
        {"port", port, sizeof(MsgPort), HOSTED_PORT_BLOCK},
        {"task", task, sizeof(Task), HOSTED_TASK_BLOCK},
    };
    for (const auto& b : blocks) {
        SCOPED_TRACE(b.what);
        EXPECT_TRUE(hostedBlockOf(me, b.address, b.length, b.kind));
        EXPECT_FALSE(hostedBlockOf(impostor, b.address, b.length, b.kind));
    }
    EXPECT_TRUE(hostedProcessAlive(me));
    EXPECT_FALSE(hostedProcessAlive(impostor));
    DeleteMsgPort(port);
    FreeVec(block);
}

}  // namespace
