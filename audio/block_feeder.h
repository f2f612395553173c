// The blocks the visualiser reads: two public blocks of 512 stereo frames (1024 interleaved
// 16-bit values). The one the pointer is on is never written; the next block of the stream
// goes into the other, and then the pointer moves over.
#pragma once
#include <cstdint>

#include "audio/frame_ring.h"

constexpr uint32_t BLOCK_FRAMES = 512;
constexpr uint32_t BLOCK_VALUES = BLOCK_FRAMES * 2;
constexpr uint32_t BLOCK_BYTES = BLOCK_VALUES * sizeof(int16_t);

struct BlockFeeder {
    int16_t* blocks[2] = {nullptr, nullptr};  // owned by the caller
    int current = 0;                          // the block the pointer is on
    int64_t shown = -1;                       // the stream's block number in it; -1: silence
};

// Starts on silence: both blocks cleared, the pointer on the first.
void initFeeder(BlockFeeder& feeder, int16_t* first, int16_t* second);
// When the heard frame has entered a later block of the stream than the one shown, fills the
// other block with that block's frames and makes it current; returns true then.
bool feedBlock(BlockFeeder& feeder, const FrameRing& ring, int64_t heard);
int16_t* currentBlock(const BlockFeeder& feeder);
// The first frame of the block after the one shown.
int64_t nextBlockStart(const BlockFeeder& feeder);
