// A stand-in player on a thread of the test process: it owns the player's port, keeps a copy
// of each message as it arrived, answers registrations with a chosen value and may write a
// chosen address into the sample pointer it was lent, or put a stray message to the reply port.
#pragma once
#include <array>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/exec/exec.h"

struct FakePlayer {
    UWORD answer = 1;         // written at offset 36 of every registration
    ULONG samplePointer = 0;  // written through offset 52 before replying, when nonzero
    bool strayFirst = false;  // puts another message, "accepting", to the reply port first
    std::vector<std::array<UBYTE, 56>> received;  // the messages as they came in
    std::mutex lock;

    MsgPort* port = nullptr;
    UBYTE* stray = nullptr;
    std::thread thread;
    std::atomic<bool> ready{false};
    Task* task = nullptr;
    ULONG stopMask = SIGBREAKF_CTRL_F;
};

// Starts the thread and waits until its port is public.
void startFakePlayer(FakePlayer& player);
// Stops it after it has answered what was sent; removes and frees its port.
void stopFakePlayer(FakePlayer& player);
std::vector<std::array<UBYTE, 56>> receivedMessages(FakePlayer& player);
