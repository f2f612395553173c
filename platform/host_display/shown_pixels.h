// The pixels of displayable bitmaps (32-bit, BMF_DISPLAYABLE): a System V segment of their
// own, which a window on a local X server shows in place, so that a frame is never copied on
// our side. The server reads them after the blit has returned: whatever draws into them
// again calls awaitShownPixels first. Each is known by its owner (the bitmap). Platform-only.
#pragma once
#include <cstddef>

#include "platform/exec/types.h"
#include "platform/host_display/pixel_rows.h"

struct SharedImage;
struct X11Target;

// Zeroed memory of `bytes` for the pixels of `owner`, owned by it until freeShownPixels.
// Null when the system offers no such memory: the caller takes ordinary memory then. Any
// thread.
UBYTE* allocShownPixels(const void* owner, size_t bytes);

// Releases what allocShownPixels gave `owner`, with its attachment to the X server.
// False when it gave the owner nothing. Any thread.
bool freeShownPixels(const void* owner);

// The owner's pixels as an image of the target's X server, attached on first use (any
// thread). Null when the pixels are not in the owner's segment (or no longer the ones it was
// given, or rows are not 4 * width bytes apart) or the server cannot read them.
SharedImage* sharedImageFor(const PixelRows& pixels, const X11Target* target);

// Returns once no X server still reads the owner's pixels for a blit made before: at once in
// the usual case, the frame before having been read long since. Call it before drawing into
// a displayable bitmap's pixels. Any thread; an owner without such pixels returns at once.
void awaitShownPixels(const void* owner);

// Puts the rectangle of the image already attached for this owner into the target's
// window, as putSharedImage does, without reading the owner itself (which may be gone or
// another one in its place). False when there is no such image or the rectangle is not in it.
bool showKnownSharedImage(const void* owner, const X11Target* target, int sx, int sy, int dx,
                          int dy, int width, int height);
