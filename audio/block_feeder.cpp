/*
 * Turns the heard frame position into blocks, writing each one in full into the array the reader
 * is not on before the index moves to it.
 */
#include "audio/block_feeder.h"

#include <cstring>

void initFeeder(BlockFeeder& feeder, int16_t* first, int16_t* second) {
    feeder.blocks[0] = first;
    feeder.blocks[1] = second;
    std::memset(first, 0, BLOCK_BYTES);
    std::memset(second, 0, BLOCK_BYTES);
    feeder.current = 0;
    feeder.shown = -1;
}

bool feedBlock(BlockFeeder& feeder, const FrameRing& ring, int64_t heard) {
    if (heard < 0) return false;
    // Blocks jumped over are skipped: heard 1300 gives block 2 (1300 / 512), whatever was shown
    // before, and nextBlockStart then answers 1536.
    int64_t block = heard / BLOCK_FRAMES;
    if (block <= feeder.shown) return false;
    int other = 1 - feeder.current;
    StereoFrame frames[BLOCK_FRAMES];
    ringRead(ring, static_cast<uint64_t>(block) * BLOCK_FRAMES, frames, BLOCK_FRAMES);
    int16_t* dest = feeder.blocks[other];
    for (uint32_t i = 0; i < BLOCK_FRAMES; ++i) {
        dest[2 * i] = frames[i].left;
        dest[2 * i + 1] = frames[i].right;
    }
    feeder.current = other;
    feeder.shown = block;
    return true;
}

int16_t* currentBlock(const BlockFeeder& feeder) { return feeder.blocks[feeder.current]; }

int64_t nextBlockStart(const BlockFeeder& feeder) { return (feeder.shown + 1) * BLOCK_FRAMES; }
