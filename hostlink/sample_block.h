// The player's sample block as the visualiser reads it: 512 interleaved signed 16-bit stereo
// pairs, owned by the player.
#pragma once
#include "platform/exec/types.h"

constexpr int SAMPLE_BLOCK_VALUES = 1024;
constexpr ULONG SAMPLE_BLOCK_BYTES = static_cast<ULONG>(SAMPLE_BLOCK_VALUES) * 2;
