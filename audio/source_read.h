// What a read from a source of sound gives back, and the rates a source may have.
#pragma once
#include <cstdint>
#include <string>

// The rates accepted from a file, a sound server or the command line.
constexpr int MIN_RATE = 1000;
constexpr int MAX_RATE = 384000;

struct SourceRead {
    uint32_t frames;    // frames delivered (may be 0 for raw input that has nothing yet)
    bool ended;         // no more will come
    std::string error;  // non-empty: the source broke; `ended` is then set as well
    int stoppedBy = 0;  // a break (SIGINT, SIGTERM) ended a wait for the source's next frames
};
