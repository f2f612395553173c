// A message freed by its sender while another process has it: queued, it leaves the queue
// and is never served; taken, its answer goes nowhere. A queued message whose link its sender
// spoils ends the queue there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "platform/exec/exec.h"
#include "platform/host/shared_memory.h"
#include "tests/exec/peer.h"
#include "tests/support/child_process.h"
#include "tests/support/test_arena.h"

namespace {

bool allZero(const void* p, size_t n) {
    auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i]) return false;
    return true;
}

// Blocks of a message's size, cleared: they take the places just freed, and must stay as
// they are whatever the receiver does.
std::vector<void*> fillFreedPlaces(size_t count) {
    std::vector<void*> filler;
    for (size_t i = 0; i < count; ++i)
        filler.push_back(AllocVec(sizeof(CountMessage), MEMF_PUBLIC | MEMF_CLEAR));
    return filler;
}

// Replies that reach the port within the time.
// A peer that serves its port `portName` once told "go", with three messages (values 0, 10
// and 20) already queued there.
void startPeerWithThreeQueued(const std::string& arenaName, const std::string& portName,
                              MsgPort* replyPort, ChildProcess& peer, MsgPort*& port,
                              CountMessage* (&queued)[3]) {
    peer = startChild({peerPath(), "serve-later", portName}, {"HOSTED_ARENA=" + arenaName});
    ASSERT_TRUE(waitForOutput(peer, "ready", 10000)) << peer.err;
    port = FindPort(portName.c_str());
    ASSERT_NE(port, nullptr);
    for (int k = 0; k < 3; ++k) {
        queued[k] = newCountMessage(replyPort, 10 * k);
        PutMsg(port, &queued[k]->msg);
    }
}

std::set<Message*> repliesWithin(MsgPort* port, size_t count, int timeoutMs) {
    std::set<Message*> back;
    for (int waited = 0; back.size() < count && waited < timeoutMs; waited += 5) {
        while (Message* m = GetMsg(port)) back.insert(m);
        if (back.size() < count) usleep(5000);
    }
    return back;
}

}  // namespace

TEST(FreedMessage, LeavesTheQueueAndIsNeverServed) {
    std::string arenaName = useOwnArena("freed-queued");
    MsgPort* replyPort = CreateMsgPort();
    const struct {
        const char* what;
        std::vector<int> freed;  // of the three queued
    } cases[] = {
        {"the first", {0}},
        {"the middle one", {1}},
        {"the last", {2}},
        {"all three", {0, 1, 2}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string portName = "test.later." + std::to_string(n++);
        ChildProcess peer;
        MsgPort* port = nullptr;
        CountMessage* queued[3] = {};
        ASSERT_NO_FATAL_FAILURE(
            startPeerWithThreeQueued(arenaName, portName, replyPort, peer, port, queued));
        for (int k : c.freed) {
            FreeVec(queued[k]);
            queued[k] = nullptr;
        }
        std::vector<void*> filler = fillFreedPlaces(c.freed.size());
        // Put after the frees: the queue's end is sound too.
        CountMessage* later = newCountMessage(replyPort, 100);
        PutMsg(port, &later->msg);
        CountMessage* quit = newCountMessage(replyPort, 200);
        quit->quit = 1;
        PutMsg(port, &quit->msg);
        ASSERT_TRUE(tellChild(peer, "go"));
        ASSERT_EQ(waitChild(peer, 10000), 0) << peer.err;
        EXPECT_EQ(peer.err, "");
        std::set<Message*> expected = {&later->msg, &quit->msg}, back;
        for (CountMessage* m : queued)
            if (m) expected.insert(&m->msg);
        EXPECT_NE(peer.out.find("served " + std::to_string(expected.size()) + "\n"),
                  std::string::npos)
            << peer.out;
        while (Message* m = GetMsg(replyPort)) back.insert(m);
        EXPECT_EQ(back, expected);
        for (int k = 0; k < 3; ++k) {
            if (queued[k]) {
                EXPECT_EQ(queued[k]->value, 10u * k + 1);
            }
        }
        EXPECT_EQ(later->value, 101u);
        for (void* f : filler) {
            EXPECT_TRUE(allZero(f, sizeof(CountMessage)));
            FreeVec(f);
        }
        for (CountMessage* m : queued) FreeVec(m);
        FreeVec(later);
        FreeVec(quit);
    }
    DeleteMsgPort(replyPort);
}

TEST(FreedMessage, FreedWhileTakenItsAnswerGoesNowhere) {
    std::string arenaName = useOwnArena("freed-taken");
    MsgPort* replyPort = CreateMsgPort();
    ChildProcess peer = startChild({peerPath(), "reply-later", "test.taker"},
                                   {"HOSTED_ARENA=" + arenaName});
    ASSERT_TRUE(waitForOutput(peer, "ready", 10000)) << peer.err;
    MsgPort* port = FindPort("test.taker");
    ASSERT_NE(port, nullptr);
    CountMessage* taken = newCountMessage(replyPort, 1);
    PutMsg(port, &taken->msg);
    ASSERT_TRUE(waitForOutput(peer, "taken", 10000)) << peer.err;
    FreeVec(taken);
    // Most likely in the very place: the late answer must not touch it, nor arrive here.
    std::vector<void*> filler = fillFreedPlaces(1);
    ASSERT_TRUE(tellChild(peer, "go"));
    ASSERT_TRUE(waitForOutput(peer, "replied", 10000)) << peer.err;
    CountMessage* quit = newCountMessage(replyPort, 5);
    quit->quit = 1;
    PutMsg(port, &quit->msg);
    ASSERT_EQ(waitChild(peer, 10000), 0) << peer.err;
    EXPECT_EQ(GetMsg(replyPort), &quit->msg);
    EXPECT_EQ(GetMsg(replyPort), nullptr);
    EXPECT_EQ(quit->value, 6u);
    EXPECT_TRUE(allZero(filler[0], sizeof(CountMessage)));
    FreeVec(filler[0]);
    FreeVec(quit);
    DeleteMsgPort(replyPort);
}

TEST(FreedMessage, ALinkOutOfPublicMemoryCutsTheQueueAndServingGoesOn) {
    std::string arenaName = useOwnArena("scribbled-link");
    MsgPort* replyPort = CreateMsgPort();
    const struct {
        const char* what;
        uint32_t succ;  // written into the second message's successor link while it is queued
    } cases[] = {
        {"a low address", 0x1000},
        {"inside the arena's header", static_cast<uint32_t>(ARENA_BASE + 64)},
        {"a misaligned address in a live block", 0},  // filled in below
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string portName = "test.scribbled." + std::to_string(n++);
        ChildProcess peer;
        MsgPort* port = nullptr;
        CountMessage* queued[3] = {};
        ASSERT_NO_FATAL_FAILURE(
            startPeerWithThreeQueued(arenaName, portName, replyPort, peer, port, queued));
        uint32_t succ = c.succ ? c.succ : addressOf(queued[2]) + 1;
        queued[1]->msg.mn_Node.ln_Succ.raw = succ;
        ASSERT_TRUE(tellChild(peer, "go"));
        // The two before the bad link are served; the queue ends there.
        EXPECT_EQ(repliesWithin(replyPort, 2, 10000),
                  (std::set<Message*>{&queued[0]->msg, &queued[1]->msg}));
        CountMessage* quit = newCountMessage(replyPort, 100);
        quit->quit = 1;
        PutMsg(port, &quit->msg);
        ASSERT_EQ(waitChild(peer, 10000), 0) << peer.err;
        EXPECT_EQ(peer.err, "");
        EXPECT_NE(peer.out.find("served 3\n"), std::string::npos) << peer.out;
        EXPECT_EQ(GetMsg(replyPort), &quit->msg);
        EXPECT_EQ(queued[2]->value, 20u);  // cut off, never served
        for (CountMessage* m : queued) FreeVec(m);
        FreeVec(quit);
    }
    DeleteMsgPort(replyPort);
}

TEST(FreedMessage, AQueuedMessageWhosePredecessorLinksElsewhereEndsTheQueueBeforeTheNextIsAdded) {
    std::string arenaName = useOwnArena("scribbled-link");
    MsgPort* replyPort = CreateMsgPort();
    ChildProcess peer;
    MsgPort* port = nullptr;
    CountMessage* queued[3] = {};
    ASSERT_NO_FATAL_FAILURE(
        startPeerWithThreeQueued(arenaName, "test.scribbled.back", replyPort, peer, port, queued));
    // The second's successor link names a sound message that is not queued: the last one's
    // predecessor no longer points back at it, so the queue's end cannot be trusted.
    CountMessage* stray = newCountMessage(replyPort, 50);
    queued[1]->msg.mn_Node.ln_Succ.raw = addressOf(stray);
    CountMessage* next = newCountMessage(replyPort, 30);
    PutMsg(port, &next->msg);
    ASSERT_TRUE(tellChild(peer, "go"));
    // The new message follows the last sound one and is served; the cut-off one never is.
    EXPECT_EQ(repliesWithin(replyPort, 3, 10000),
              (std::set<Message*>{&queued[0]->msg, &queued[1]->msg, &next->msg}));
    CountMessage* quit = newCountMessage(replyPort, 100);
    quit->quit = 1;
    PutMsg(port, &quit->msg);
    ASSERT_EQ(waitChild(peer, 10000), 0) << peer.err;
    EXPECT_NE(peer.out.find("served 4\n"), std::string::npos) << peer.out;
    EXPECT_EQ(GetMsg(replyPort), &quit->msg);
    EXPECT_EQ(queued[2]->value, 20u);
    EXPECT_EQ(stray->value, 50u);
    for (CountMessage* m : {queued[0], queued[1], queued[2], stray, next, quit}) FreeVec(m);
    DeleteMsgPort(replyPort);
}
