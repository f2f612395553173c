// The pixels of displayable bitmaps (32-bit, BMF_DISPLAYABLE): a System V segment of their
// own, which a window on a local X server shows in place, so that a frame is never copied on
// our side. Platform-only.
#pragma once
#include <cstddef>

#include "platform/exec/types.h"

struct BitMap;
struct SharedImage;
struct X11Target;

// Zeroed memory of `bytes` for the bitmap's pixels, owned by the bitmap until
// freeShownPixels. Null when the system offers no such memory: the caller takes ordinary
// memory then. Any thread.
UBYTE* allocShownPixels(const BitMap* bitmap, size_t bytes);

// Releases what allocShownPixels gave the bitmap, with its attachment to the X server.
// False when it gave the bitmap nothing. Any thread but the UI thread's own jobs.
bool freeShownPixels(const BitMap* bitmap);

// UI thread: the bitmap's pixels as an image of the target's X server, attached on first
// use. Null when the bitmap's pixels are not in a segment (or no longer the ones it was given,
// or rows are not 4 * Width bytes apart) or the server cannot read them.
SharedImage* sharedImageFor(const BitMap* bitmap, const X11Target* target);

// UI thread: the image already attached for this bitmap, and its size, without reading the
// bitmap itself (which may be gone). Null when there is none.
SharedImage* knownSharedImage(const BitMap* bitmap, int* width, int* height);
