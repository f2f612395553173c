// datatypes.library with its picture class: picture files become objects that report their
// size, depth, colour registers and pen-number bitmap, and deliver their pixels as RGB or RGBA
// bytes. PNG is decoded with libpng (true bit depth, palette size and transparency kept), GIF
// with giflib, every other format with SDL2_image but XPM and XCF (which its readers of this
// version cannot read safely) and SVG (which takes unbounded time to draw). Pictures over
// 16 Mpixel are refused (picture_size_limit.h).
#pragma once
#include <cstddef>

#include "platform/exec/types.h"
#include "platform/utility/tagitem.h"

struct BitMap;

// A datatypes object. Opaque: only the calls below look inside.
struct Object;

// A method message: every message starts with its method number.
struct BoopsiMsg {
    ULONG MethodID;
};
typedef BoopsiMsg* Msg;

// Groups of datatypes (DTA_GroupID). Only pictures are implemented.
constexpr ULONG hostedMakeID(char a, char b, char c, char d) {
    return (ULONG(UBYTE(a)) << 24) | (ULONG(UBYTE(b)) << 16) | (ULONG(UBYTE(c)) << 8) |
           ULONG(UBYTE(d));
}
constexpr ULONG GID_PICTURE = hostedMakeID('p', 'i', 'c', 't');

// Attributes. The storage that GetDTAttrsA fills is a ULONG for numbers and flags, and a
// pointer of the named type for the others.
enum : Tag {
    DTA_GroupID = TAG_USER + 0xD701,     // creation: the group the file must belong to
    PDTA_DestMode = TAG_USER + 0xD781,   // creation: PMODE_V42 or PMODE_V43
    PDTA_Remap = TAG_USER + 0xD782,      // creation: remap to a screen's palette (never done)
    PDTA_CRegs = TAG_USER + 0xD783,      // ULONG*: 3 per colour (R, G, B), value in the top 8 bits
    PDTA_NumColors = TAG_USER + 0xD784,  // ULONG: number of colour registers (0 for true colour)
    PDTA_BitMapHeader = TAG_USER + 0xD785,  // BitMapHeader*
    PDTA_BitMap = TAG_USER + 0xD786,        // BitMap*: pen numbers (null for true colour)
    PDTA_AlphaChannel = 0x80001100u,        // ULONG: nonzero when the picture has transparency
};

// PDTA_DestMode: V43 objects offer the true-colour pixel interface (PDTM_READPIXELARRAY).
enum : ULONG { PMODE_V42 = 0, PMODE_V43 = 1 };

// Methods.
enum : ULONG { PDTM_READPIXELARRAY = 0xD7A1 };

// Pixel formats of the pixel-array methods.
enum : ULONG { PBPAFMT_RGB = 0, PBPAFMT_RGBA = 1 };

// The picture's header, laid out byte for byte as the platform has it.
struct BitMapHeader {
    UWORD bmh_Width;   // pixels
    UWORD bmh_Height;  // pixels
    WORD bmh_Left;
    WORD bmh_Top;
    UBYTE bmh_Depth;  // bits per pixel: 1 to 8 for palette pictures, 24, or 32 with alpha
    UBYTE bmh_Masking;
    UBYTE bmh_Compression;
    UBYTE bmh_Pad;
    UWORD bmh_Transparent;
    UBYTE bmh_XAspect;
    UBYTE bmh_YAspect;
    WORD bmh_PageWidth;
    WORD bmh_PageHeight;
};
static_assert(offsetof(BitMapHeader, bmh_Width) == 0);
static_assert(offsetof(BitMapHeader, bmh_Height) == 2);
static_assert(offsetof(BitMapHeader, bmh_Left) == 4);
static_assert(offsetof(BitMapHeader, bmh_Top) == 6);
static_assert(offsetof(BitMapHeader, bmh_Depth) == 8);
static_assert(offsetof(BitMapHeader, bmh_Masking) == 9);
static_assert(offsetof(BitMapHeader, bmh_Compression) == 10);
static_assert(offsetof(BitMapHeader, bmh_Transparent) == 12);
static_assert(offsetof(BitMapHeader, bmh_XAspect) == 14);
static_assert(offsetof(BitMapHeader, bmh_YAspect) == 15);
static_assert(offsetof(BitMapHeader, bmh_PageWidth) == 16);
static_assert(offsetof(BitMapHeader, bmh_PageHeight) == 18);
static_assert(sizeof(BitMapHeader) == 20);

// PDTM_READPIXELARRAY: a rectangle of pixels in the given format,
// pbpa_PixelArrayMod bytes from one row of the array to the next.
struct pdtBlitPixelArray {
    ULONG MethodID;
    APTR pbpa_PixelData;
    ULONG pbpa_PixelFormat;
    ULONG pbpa_PixelArrayMod;
    ULONG pbpa_Left;
    ULONG pbpa_Top;
    ULONG pbpa_Width;
    ULONG pbpa_Height;
};

// An object made from the file `name` (PROGDIR: allowed). Tags: DTA_GroupID (only
// GID_PICTURE is accepted), PDTA_DestMode, PDTA_Remap. Null when the file cannot be read, is
// no picture, or no decoder takes it. The caller owns the object: DisposeDTObject ends it.
Object* NewDTObjectA(CONST_STRPTR name, const TagItem* attrs);

// Stores each requested attribute where its ti_Data points and returns how many it delivered
// (unknown tags are not delivered). The pointers stay valid while the object lives.
ULONG GetDTAttrsA(Object* object, const TagItem* attrs);

// Runs a method on the object. PDTM_READPIXELARRAY copies the rectangle (clipped to the
// picture) into the array as RGB or RGBA bytes, top row first, and returns 1; it returns 0
// for an object not in PMODE_V43, an unknown format or an empty rectangle, leaving the array
// untouched. Other methods return 0.
ULONG DoMethodA(Object* object, Msg msg);

// Ends the object and everything it handed out. Null is harmless.
void DisposeDTObject(Object* object);
