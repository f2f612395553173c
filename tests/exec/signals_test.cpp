#include <gtest/gtest.h>

#include <thread>

#include "platform/exec/exec.h"
#include "tests/support/test_arena.h"

TEST(Signals, WaitReturnsExactlyTheSignalsThatArrived) {
    useOwnArena("sig-wait");
    Task* me = FindTask(nullptr);
    BYTE a = AllocSignal(-1), b = AllocSignal(-1), c = AllocSignal(-1);
    ASSERT_GE(a, 16);
    ASSERT_GE(b, 16);
    ASSERT_GE(c, 16);
    ULONG ma = 1u << a, mb = 1u << b, mc = 1u << c;
    std::thread other([&] { Signal(me, ma | mc); });
    other.join();
    // Only those asked for come back, and they are cleared; the rest stay set.
    EXPECT_EQ(Wait(ma | mb), ma);
    EXPECT_EQ(SetSignal(0, 0) & (ma | mb | mc), mc);
    EXPECT_EQ(Wait(mc | SIGBREAKF_CTRL_C), mc);
    EXPECT_EQ(SetSignal(0, 0) & (ma | mb | mc), 0u);
    // A signal sent while we sleep wakes us.
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        Signal(me, SIGBREAKF_CTRL_C);
    });
    EXPECT_EQ(Wait(mb | SIGBREAKF_CTRL_C), SIGBREAKF_CTRL_C);
    later.join();
    FreeSignal(a);
    FreeSignal(b);
    FreeSignal(c);
}

TEST(Signals, SixteenUserSignalsThenNone) {
    useOwnArena("sig-alloc");
    std::vector<BYTE> got;
    for (int i = 0; i < 16; ++i) {
        BYTE s = AllocSignal(-1);
        EXPECT_GE(s, 16);
        EXPECT_LE(s, 31);
        got.push_back(s);
    }
    EXPECT_EQ(AllocSignal(-1), -1);
    // The system's signals are never handed out, even by number.
    EXPECT_EQ(AllocSignal(12), -1);
    FreeSignal(got[3]);
    EXPECT_EQ(AllocSignal(got[3]), got[3]);
    EXPECT_EQ(AllocSignal(got[3]), -1);
    for (BYTE s : got) FreeSignal(s);
    // A port needs a signal: with none left it cannot be made.
    for (int i = 0; i < 16; ++i) AllocSignal(-1);
    EXPECT_EQ(CreateMsgPort(), nullptr);
}

TEST(Signals, EachThreadHasItsOwnTask) {
    useOwnArena("sig-tasks");
    Task* main = FindTask(nullptr);
    Task* other = nullptr;
    std::thread t([&] { other = FindTask(nullptr); });
    t.join();
    EXPECT_NE(main, nullptr);
    EXPECT_NE(other, nullptr);
    EXPECT_NE(main, other);
    EXPECT_EQ(FindTask(nullptr), main);
}
