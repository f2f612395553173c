// Drawing the same calls with both backings of the GL component and comparing the pixels.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/exec/types.h"

struct GLContext;
struct BitMap;

// One backing's picture: 0xAARRGGBB words, top row first.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

// A context of the given backing ("native" or "mesa") bound to a fresh bitmap of the size,
// with the viewport on the whole bitmap; released and freed with the object.
struct Surface {
    BitMap* bitmap = nullptr;
    GLContext* context = nullptr;
    Surface(const char* backing, int width, int height);
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
    bool usable() const { return context != nullptr; }
    Picture picture() const;
};

// Whether this machine has Mesa's EGL at all (the live comparisons skip without it).
bool mesaPresent();

// Music-like samples for frame `frame`: two tones under an envelope that changes from frame to
// frame, as interleaved stereo over the whole block.
void fillMusicBlock(std::vector<WORD>& block, int frame);

// How two pictures of the same scene differ.
struct Difference {
    size_t pixels = 0;  // all of them
    size_t beyond = 0;  // a channel (alpha included) more than kLevels apart
    int blocks = 0;     // 2x2 blocks whose every pixel is more than kStructural apart
    int holes = 0;      // pixels ours left at the clear colour inside drawn ones, Mesa drew
    int worstX = -1, worstY = -1;
};

// The tolerance. Both backings snap vertices to 1/256 of a pixel and fill by the same rule,
// so the only differences left are pixels whose centre lies within that snapping of an edge
// (where the two transforms' last bits pick the other triangle) and the rounding of colours,
// filters and blending (a level or two). Measured: at most 2 pixels a frame beyond 2 levels,
// at every size. Allowed: 0.1 % of the pixels beyond 8 levels, and nothing structural: no
// 2x2 block far apart (a missing or extra triangle, a shifted picture) and no pixel left at
// the clear colour amid drawn ones where Mesa drew (a crack or a hole).
constexpr int kLevels = 8;
constexpr int kStructural = 64;
constexpr double kAllowedShare = 0.001;

Difference compare(const Picture& ours, const Picture& mesa, uint32_t clearWord);

// Passes when the pictures agree within the tolerance; says where they do not.
::testing::AssertionResult agree(const Picture& ours, const Picture& mesa, uint32_t clearWord,
                                 const std::string& what);

// Writes both pictures as PPM files into the build tree (for a failing comparison).
void keep(const Picture& ours, const Picture& mesa, const std::string& name);
