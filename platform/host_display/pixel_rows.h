// 32-bit pixels as the host display receives them from graphics: words 0x??RRGGBB, top row
// first. `owner` names the pixels' holder (a bitmap): shown pixels are looked up by it.
// Platform-only; no library types here, the libraries sit above.
#pragma once
#include "platform/exec/types.h"

struct PixelRows {
    const void* owner;
    UBYTE* pixels;
    ULONG bytesPerRow;
    LONG width, rows;
};
