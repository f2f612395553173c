/*
 * Sends messages through ports and gets the same blocks back on a reply port, first between two
 * threads, then between two processes that share an arena; the last test covers names and order
 * within one thread. The sender allocates each CountMessage and frees it only after taking it off
 * the port it came back on, since until then the port's list still links to it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "platform/exec/exec.h"
#include "tests/exec/peer.h"
#include "tests/support/child_process.h"
#include "tests/support/test_arena.h"

TEST(Messages, RoundTripBetweenThreads) {
    useOwnArena("msg-threads");
    MsgPort* replyPort = CreateMsgPort();
    MsgPort* served = nullptr;
    std::atomic<bool> ready{false};
    std::thread server([&] {
        served = CreateMsgPort();  // its signal belongs to this thread's task
        // Set after `served` is written, so the main thread, which spins on this flag, reads the
        // port only once it is there.
        ready = true;
        // Three matches the number of values sent below; with more values than this the server
        // would end early and the sender would wait for a reply that never comes.
        for (int handled = 0; handled < 3;) {
            WaitPort(served);
            // Empties the port after each wake-up, as one signal can stand for several messages.
            while (auto* m = reinterpret_cast<CountMessage*>(GetMsg(served))) {
                m->value *= 2;
                ReplyMsg(&m->msg);
                ++handled;
            }
        }
    });
    while (!ready) std::this_thread::yield();
    for (ULONG v : {1u, 5u, 21u}) {
        CountMessage* m = newCountMessage(replyPort, v);
        PutMsg(served, &m->msg);
        WaitPort(replyPort);
        Message* back = GetMsg(replyPort);
        // The reply is the very block that was sent, so the server's change shows through `m`: 5
        // comes back as 10.
        ASSERT_EQ(back, &m->msg);
        EXPECT_EQ(back->mn_Node.ln_Type, NT_REPLYMSG);
        EXPECT_EQ(m->value, v * 2);
        FreeVec(m);
    }
    server.join();
    DeleteMsgPort(served);
    DeleteMsgPort(replyPort);
}

TEST(Messages, RoundTripBetweenProcesses) {
    std::string arenaName = useOwnArena("msg-procs");
    ChildProcess peer = startChild({peerPath(), "serve", "test.counter"},
                                   {"HOSTED_ARENA=" + arenaName});
    // Until the peer reports ready, FindPort could run before its port is listed.
    ASSERT_TRUE(waitForOutput(peer, "ready", 10000)) << peer.err;
    MsgPort* port = FindPort("test.counter");
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(FindPort("test.nobody"), nullptr);
    MsgPort* replyPort = CreateMsgPort();
    CountMessage* m = newCountMessage(replyPort, 41);
    PutMsg(port, &m->msg);
    WaitPort(replyPort);
    ASSERT_EQ(GetMsg(replyPort), &m->msg);
    EXPECT_EQ(m->value, 42u);
    m->quit = 1;
    PutMsg(port, &m->msg);
    WaitPort(replyPort);
    // Takes the last reply off the port, so that `m` can be freed below.
    GetMsg(replyPort);
    EXPECT_EQ(waitChild(peer, 10000), 0) << peer.err;
    // The peer's port left the public list with it.
    EXPECT_EQ(FindPort("test.counter"), nullptr);
    FreeVec(m);
    DeleteMsgPort(replyPort);
}

TEST(Messages, PublicNamesAndListOrder) {
    useOwnArena("msg-lists");
    MsgPort* a = CreateMsgPort();
    auto* name = static_cast<char*>(AllocVec(8, MEMF_PUBLIC));
    strcpy(name, "port.a");
    // The port holds a pointer to the string, not a copy, so the string is freed only after
    // RemPort.
    a->mp_Node.ln_Name = name;
    AddPort(a);
    EXPECT_EQ(FindPort("port.a"), a);
    RemPort(a);
    EXPECT_EQ(FindPort("port.a"), nullptr);
    // Messages come out in the order they were put.
    CountMessage* m1 = newCountMessage(nullptr, 1);
    CountMessage* m2 = newCountMessage(nullptr, 2);
    PutMsg(a, &m1->msg);
    PutMsg(a, &m2->msg);
    EXPECT_EQ(GetMsg(a), &m1->msg);
    EXPECT_EQ(GetMsg(a), &m2->msg);
    EXPECT_EQ(GetMsg(a), nullptr);
    // A message without a reply port is simply marked free when replied.
    ReplyMsg(&m1->msg);
    EXPECT_EQ(m1->msg.mn_Node.ln_Type, NT_FREEMSG);
    FreeVec(m1);
    FreeVec(m2);
    FreeVec(name);
    DeleteMsgPort(a);
}
