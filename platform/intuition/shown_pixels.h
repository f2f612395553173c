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
// False when it gave the bitmap nothing. Any thread.
bool freeShownPixels(const BitMap* bitmap);

// The bitmap's pixels as an image of the target's X server, attached on first use (any
// thread). Null when the bitmap's pixels are not in a segment (or no longer the ones it was given,
// or rows are not 4 * Width bytes apart) or the server cannot read them.
SharedImage* sharedImageFor(const BitMap* bitmap, const X11Target* target);

// Puts the rectangle of the image already attached for this bitmap into the target's
// window, as putSharedImage does, without reading the bitmap itself (which may be gone or
// another one in its place). False when there is no such image or the rectangle is not in it.
bool showKnownSharedImage(const BitMap* bitmap, const X11Target* target, int sx, int sy, int dx, int dy, int width,
                          int height);
