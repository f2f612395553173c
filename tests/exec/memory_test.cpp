/*
 * Checks where AllocVec puts public blocks and that they come zeroed, which addresses
 * hostedReadablePublic accepts, and how allocation fails once the arena is full. Each test calls
 * useOwnArena before it allocates, and the last one compares block counts, so nothing else may
 * allocate in its arena meanwhile.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/exec/exec.h"
#include "platform/exec/hosted_exec.h"
#include "platform/host/shared_memory.h"
#include "tests/support/test_arena.h"

TEST(Memory, PublicBlocksLieInTheArenaAndClear) {
    useOwnArena("mem-public");
    auto* a = static_cast<unsigned char*>(AllocVec(100, MEMF_PUBLIC | MEMF_CLEAR));
    ASSERT_NE(a, nullptr);
    auto addr = reinterpret_cast<uintptr_t>(a);
    EXPECT_GE(addr, ARENA_BASE);
    EXPECT_LT(addr, ARENA_BASE + ARENA_SIZE);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(a[i], 0);
    auto* p = static_cast<unsigned char*>(AllocVec(100, MEMF_CLEAR));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(p[i], 0);
    FreeVec(p);
    FreeVec(a);
    FreeVec(nullptr);
}

TEST(Memory, ReadableChecksBoundsAndLiveness) {
    useOwnArena("mem-readable");
    auto* a = static_cast<char*>(AllocVec(2048, MEMF_PUBLIC));
    EXPECT_TRUE(hostedReadablePublic(a, 2048));
    EXPECT_TRUE(hostedReadablePublic(a + 1024, 1024));
    // The start is inside the block, but the range ends one byte past its 2048.
    EXPECT_FALSE(hostedReadablePublic(a + 1, 2048));
    EXPECT_FALSE(hostedReadablePublic(a - 8, 16));  // the block's header
    EXPECT_FALSE(hostedReadablePublic(reinterpret_cast<void*>(0x1000), 4));
    EXPECT_FALSE(hostedReadablePublic(nullptr, 4));
    int onStack = 0;
    EXPECT_FALSE(hostedReadablePublic(&onStack, sizeof onStack));
    FreeVec(a);
    // The same address passed before FreeVec, so only the block's being freed can refuse it now.
    EXPECT_FALSE(hostedReadablePublic(a, 16));
}

TEST(Memory, AFullArenaGivesNullAndNothingHalfMade) {
    useOwnArena("mem-full");
    // Comes before the baseline, so that whatever this lookup sets up for the thread is already
    // counted in `before`.
    FindTask(nullptr);
    HostedArenaStats before = hostedArenaStats();
    EXPECT_EQ(AllocVec(ARENA_SIZE, MEMF_PUBLIC), nullptr);
    std::vector<void*> blocks;
    while (void* b = AllocVec(1 << 20, MEMF_PUBLIC)) blocks.push_back(b);
    EXPECT_GT(blocks.size(), 50u);
    HostedArenaStats full = hostedArenaStats();
    // Ends at the first null, whether memory or the task's sixteen user signals run out first.
    while (CreateMsgPort()) {
    }
    HostedArenaStats ports = hostedArenaStats();
    EXPECT_EQ(CreateMsgPort(), nullptr);
    EXPECT_EQ(hostedArenaStats().usedBlocks, ports.usedBlocks);
    EXPECT_GE(ports.usedBlocks, full.usedBlocks);
    for (void* b : blocks) FreeVec(b);
    // The ports are never deleted, so their blocks, `ports` less `full`, remain on top of the
    // baseline.
    EXPECT_EQ(hostedArenaStats().usedBlocks,
              before.usedBlocks + (ports.usedBlocks - full.usedBlocks));
    // Freed neighbours join again: a large block fits once more.
    void* big = AllocVec(32 << 20, MEMF_PUBLIC);
    EXPECT_NE(big, nullptr);
    FreeVec(big);
}
