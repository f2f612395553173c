// The visualiser's side of the link against a stand-in player on a thread: the message's
// exact bytes at registration and deregistration, the answers, and the checked sample block.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <sys/mman.h>

#include "fake_player.h"
#include "hostlink/host_link.h"
#include "platform/exec/hosted_exec.h"
#include "tests/support/test_arena.h"

namespace {

ULONG field(const std::array<UBYTE, 56>& m, int offset, int size) {
    ULONG v = 0;
    memcpy(&v, m.data() + offset, size);  // host byte order
    return v;
}

TEST(HostLinkMessage, BytesAtRegistrationAndAfterDeregistration) {
    useOwnArena("hostlink-layout");
    FakePlayer player;
    player.answer = 0x2A05;
    startFakePlayer(player);

    ASSERT_EQ(registerWithHost(), REGISTER_ACCEPTED);
    ASSERT_NE(hostLinkShared, nullptr);
    const ULONG replyPort = addressOf(hostLink.replyPort);
    const ULONG task = addressOf(FindTask(nullptr));
    const ULONG wordA = addressOf(&hostLinkShared->hostWordA);
    const ULONG wordB = addressOf(&hostLinkShared->hostWordB);
    const ULONG area = addressOf(hostLinkShared->hostArea);
    const ULONG sample = addressOf(&hostLinkShared->samplePointer);
    const ULONG maskA = hostLink.maskA, maskB = hostLink.maskB;
    deregisterFromHost();
    stopFakePlayer(player);

    auto got = receivedMessages(player);
    ASSERT_EQ(got.size(), 2u) << "one registration, one deregistration";
    struct Row {
        int offset, size;
        const char* field;
        std::optional<ULONG> atRegistration, afterDeregistration;  // none: not fixed
    } rows[] = {
        {8, 1, "ln_Type", NT_MESSAGE, std::nullopt},
        {9, 1, "ln_Pri", 0, 0},
        {10, 4, "ln_Name", 0, 0},
        {14, 4, "mn_ReplyPort", replyPort, replyPort},
        {18, 2, "mn_Length", 56, 56},
        {20, 4, "signalMaskA", maskA, 0},
        {24, 4, "task", task, 0},
        {28, 4, "wordAddressA", wordA, 0},
        {32, 4, "wordAddressB", wordB, 0},
        {36, 2, "accepted", 0, 0x2A05},
        {38, 2, "reserved", 0, 0},
        {40, 4, "signalMaskB", maskB, 0},
        {44, 4, "areaAddress", area, 0},
        {48, 4, "reserved", 0, 0},
        {52, 4, "sampleAddress", sample, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.field) + " at " + std::to_string(r.offset));
        if (r.atRegistration) {
            EXPECT_EQ(field(got[0], r.offset, r.size), *r.atRegistration);
        }
        if (r.afterDeregistration) {
            EXPECT_EQ(field(got[1], r.offset, r.size), *r.afterDeregistration);
        }
    }
    // The registration's values are real: two distinct user signals, and lent variables
    // inside public memory of this process with room for what the player may write.
    EXPECT_NE(maskA, maskB);
    for (ULONG m : {maskA, maskB}) {
        EXPECT_EQ(m & (m - 1), 0u);
        EXPECT_GE(m, 1u << 16);
    }
    for (ULONG a : {wordA, wordB, sample}) EXPECT_EQ(a % 4, 0u);
    EXPECT_EQ(hostLink.message, nullptr);
    EXPECT_EQ(hostLink.replyPort, nullptr);
    EXPECT_EQ(hostLinkShared, nullptr);
    EXPECT_EQ(hostLink.signalA, -1);
    EXPECT_EQ(hostLink.signalB, -1);
}

TEST(HostLinkMessage, LentVariablesArePublicMemoryOfThisProcess) {
    useOwnArena("hostlink-lent");
    FakePlayer player;
    startFakePlayer(player);
    ASSERT_EQ(registerWithHost(), REGISTER_ACCEPTED);
    Task* me = FindTask(nullptr);
    EXPECT_TRUE(hostedOwnedByTaskProcess(&hostLinkShared->samplePointer, 4, me));
    EXPECT_TRUE(hostedOwnedByTaskProcess(&hostLinkShared->hostWordA, 4, me));
    EXPECT_TRUE(hostedOwnedByTaskProcess(&hostLinkShared->hostWordB, 4, me));
    EXPECT_TRUE(hostedOwnedByTaskProcess(hostLinkShared->hostArea, 260, me));
    deregisterFromHost();
    stopFakePlayer(player);
}

TEST(HostLinkMessage, ZeroAtOffset36IsARejectionAnyOtherValueAnAcceptance) {
    useOwnArena("hostlink-answers");
    const struct {
        UWORD answer;
        RegisterOutcome outcome;
    } cases[] = {{0, REGISTER_REJECTED},
                 {1, REGISTER_ACCEPTED},
                 {0x0100, REGISTER_ACCEPTED},
                 {0x8000, REGISTER_ACCEPTED},
                 {0xFFFF, REGISTER_ACCEPTED}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        FakePlayer player;
        player.answer = c.answer;
        startFakePlayer(player);
        EXPECT_EQ(registerWithHost(), c.outcome);
        EXPECT_EQ(hostLink.accepted, c.answer);
        deregisterFromHost();
        stopFakePlayer(player);
        // A rejected visualiser deregisters all the same: the player gets both messages.
        EXPECT_EQ(receivedMessages(player).size(), 2u);
    }
}

TEST(HostLinkMessage, OnlyItsOwnMessageBackIsTheAnswer) {
    useOwnArena("hostlink-stray");
    FakePlayer player;
    player.answer = 0;
    player.strayFirst = true;  // an "accepting" message of another's reaches the reply port first
    startFakePlayer(player);
    EXPECT_EQ(registerWithHost(), REGISTER_REJECTED);
    // Its own message came back, so the deregistration goes out and the message is freed.
    deregisterFromHost();
    EXPECT_FALSE(hostLink.outstanding);
    EXPECT_EQ(hostLink.message, nullptr);
    stopFakePlayer(player);
    EXPECT_EQ(receivedMessages(player).size(), 2u);
}

TEST(HostLinkMessage, NoPlayerMeansNothingAllocatedAndNothingSent) {
    useOwnArena("hostlink-noport");
    ULONG sigAlloc = FindTask(nullptr)->tc_SigAlloc;  // the thread's task is made on first use
    HostedArenaStats before = hostedArenaStats();
    EXPECT_EQ(registerWithHost(), REGISTER_NO_PORT);
    EXPECT_EQ(hostLink.hostPort, nullptr);
    EXPECT_EQ(hostLink.message, nullptr);
    EXPECT_EQ(hostLink.replyPort, nullptr);
    EXPECT_EQ(hostLink.signalA, -1);
    EXPECT_EQ(hostLink.signalB, -1);
    EXPECT_FALSE(hostLink.sent);
    EXPECT_EQ(currentSampleBlock(), nullptr);
    HostedArenaStats after = hostedArenaStats();
    EXPECT_EQ(after.usedBlocks, before.usedBlocks);
    EXPECT_EQ(after.usedBytes, before.usedBytes);
    EXPECT_EQ(FindTask(nullptr)->tc_SigAlloc, sigAlloc);
}

TEST(HostLinkSamples, OnlyALiveBlockOf2048PublicBytesIsRead) {
    useOwnArena("hostlink-samples");
    auto* good = static_cast<WORD*>(AllocVec(2048, MEMF_PUBLIC | MEMF_CLEAR));
    auto* other = static_cast<WORD*>(AllocVec(4096, MEMF_PUBLIC | MEMF_CLEAR));
    auto* shortBlock = static_cast<WORD*>(AllocVec(1024, MEMF_PUBLIC | MEMF_CLEAR));
    auto* freed = static_cast<WORD*>(AllocVec(2048, MEMF_PUBLIC | MEMF_CLEAR));
    FreeVec(freed);
    // Private memory below 4 GiB: readable here, but no public block.
    void* privateLow = mmap(reinterpret_cast<void*>(0x30000000), 4096, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    ASSERT_NE(privateLow, MAP_FAILED);

    // The stand-in player writes a bad address itself, as a faulty player would.
    FakePlayer player;
    player.samplePointer = 0x00001000;
    startFakePlayer(player);
    ASSERT_EQ(registerWithHost(), REGISTER_ACCEPTED);
    EXPECT_EQ(currentSampleBlock(), nullptr);

    const struct {
        const char* what;
        ULONG address;
        const WORD* expected;
    } cases[] = {
        {"a live block of 2048 bytes", addressOf(good), good},
        {"no block yet", 0, nullptr},
        {"low unmapped memory", 0x00001000, nullptr},
        {"private memory", addressOf(privateLow), nullptr},
        {"the arena's own header", 0x40000000, nullptr},
        {"a block of 1024 bytes", addressOf(shortBlock), nullptr},
        {"2048 bytes running past the end of a block", addressOf(good) + 2, nullptr},
        {"a freed block", addressOf(freed), nullptr},
        {"an odd address", addressOf(other) + 1, nullptr},
        {"inside a larger block, 2048 bytes from its end", addressOf(other) + 2048, other + 1024},
        {"beyond the end of the arena", 0x40000000u + (64u << 20) + 4096, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The player may write a new address at any moment: the next read uses it.
        __atomic_store_n(&hostLinkShared->samplePointer, c.address, __ATOMIC_RELEASE);
        EXPECT_EQ(currentSampleBlock(), c.expected);
    }
    deregisterFromHost();
    EXPECT_EQ(currentSampleBlock(), nullptr);  // the lent variables are gone
    stopFakePlayer(player);
    munmap(privateLow, 4096);
    FreeVec(good);
    FreeVec(other);
    FreeVec(shortBlock);
}

}  // namespace
