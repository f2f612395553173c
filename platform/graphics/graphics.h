// graphics.library: bitmaps, rastports, the blit into a window, display modes of viewports,
// and pen-number reading. A BitMap is a chunky pixel buffer: 32-bit words 0xAARRGGBB in the
// public screen's format, or one pen number per byte for depths of 8 or less without a friend.
#pragma once
#include "platform/exec/types.h"

struct Layer;
struct WindowPicture;

struct BitMap {
    UWORD BytesPerRow;
    UWORD Rows;
    UBYTE Flags;
    UBYTE Depth;
    UWORD pad;
    UBYTE* Planes[8];  // Planes[0]: the pixels, top row first, BytesPerRow bytes a row
    // hosted
    ULONG Width;          // pixels in a row
    UBYTE BytesPerPixel;  // 4 (0xAARRGGBB words) or 1 (pen numbers)
};

struct RastPort {
    struct Layer* Layer;
    struct BitMap* BitMap;
    // Set for a window's rastport (the host display's picture of it): drawing there shows on
    // screen.
    struct WindowPicture* hostedPicture;
};

struct ViewPort {
    ULONG hostedModeID;  // the display mode shown in this viewport
};

// AllocBitMap flags
enum : ULONG {
    BMF_CLEAR = 1u << 0,
    BMF_DISPLAYABLE = 1u << 1,
    BMF_INTERLEAVED = 1u << 2,
    BMF_STANDARD = 1u << 3,
    BMF_MINPLANES = 1u << 4,
};

constexpr ULONG INVALID_ID = 0xFFFFFFFFu;

// A bitmap of width x height. With a friend it takes the friend's pixel format (32-bit
// words); without one, depth 8 or less gives pen numbers, more gives 32-bit words.
// Null when out of memory or for a zero size.
BitMap* AllocBitMap(ULONG sizex, ULONG sizey, ULONG depth, ULONG flags, const BitMap* friendBitmap);
void FreeBitMap(BitMap* bm);  // null is harmless

// Copies a rectangle of srcBitMap into the rastport; into a window's rastport it shows on
// screen. Minterm 0xC0 is a plain copy (the only one supported).
void BltBitMapRastPort(const BitMap* srcBitMap, LONG xSrc, LONG ySrc, RastPort* destRP, LONG xDest,
                       LONG yDest, LONG xSize, LONG ySize, ULONG minterm);
// Waits until earlier blits have reached the screen.
void WaitBlit();
ULONG GetVPModeID(const ViewPort* vp);

void InitRastPort(RastPort* rp);
// Reads `width` pen numbers of row ystart from xstart into array (whose size is width rounded
// up to 16: the bytes past the pixels read, up to that size, are set to 0), using tempRP's
// one-row pen bitmap (at least `width` wide) as scratch. Returns the number of pixels read
// (fewer at the bitmap's right edge), 0 when there is nothing to read from.
LONG ReadPixelLine8(RastPort* rp, ULONG xstart, ULONG ystart, ULONG width, UBYTE* array,
                    RastPort* tempRP);
