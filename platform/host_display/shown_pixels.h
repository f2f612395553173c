// The pixels of displayable bitmaps (32-bit, BMF_DISPLAYABLE): a System V segment of their
// own, which a window on a local X server shows through a shared image of its own (the
// bitmap is drawn over again while the server may still read the window's copy). Each is
// known by its owner (the bitmap). Platform-only.
#pragma once
#include <cstddef>

#include "platform/exec/types.h"
#include "platform/host_display/pixel_rows.h"

// Zeroed memory of `bytes` for the pixels of `owner`, owned by it until freeShownPixels.
// Null when the system offers no such memory: the caller takes ordinary memory then. Any
// thread.
UBYTE* allocShownPixels(const void* owner, size_t bytes);

// Releases what allocShownPixels gave `owner`, with its attachment to the X server.
// False when it gave the owner nothing. Any thread.
bool freeShownPixels(const void* owner);

// True when the pixels are the ones allocShownPixels gave their owner, rows 4 * width bytes
// apart: a window on a local X server shows them through its own shared image. Any thread.
bool areShownPixels(const PixelRows& pixels);
