// Raw 16-bit stereo little-endian PCM from a descriptor (standard input), read without
// blocking: whole frames only, a frame split across two reads waits for its rest.
#pragma once
#include <cstdint>
#include <string>

#include "audio/frame_ring.h"
#include "audio/source_read.h"

struct RawInput {
    int fd = -1;  // not owned: standard input stays open
    unsigned char partial[4] = {};
    int partialBytes = 0;
};

// Reads `fd` from now on, switched to non-blocking; false with a message when it cannot be.
bool openRawInput(RawInput& input, int fd, std::string& error);
// Reads up to `max` frames without blocking (0 when nothing has come yet).
SourceRead readRawInput(RawInput& input, StereoFrame* out, uint32_t max);
