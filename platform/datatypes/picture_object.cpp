// The picture class: an object made from a decoded picture, its attributes and its
// true-colour pixel interface.
#include <algorithm>
#include <cstring>
#include <new>

#include "platform/datatypes/datatypes.h"
#include "platform/datatypes/decoded_picture.h"
#include "platform/datatypes/picture_size_limit.h"
#include "platform/dos/dos.h"
#include "platform/graphics/graphics.h"
#include "platform/host/hosted.h"

// Owns everything that GetDTAttrsA points callers to. Once describe has run, the pens and colour
// registers must not be resized or replaced, or pointers already handed out would dangle.
struct Object {
    DecodedPicture picture;
    BitMapHeader header{};
    ULONG destMode = PMODE_V42;
    std::vector<ULONG> colourRegisters;  // 3 per colour, component in the top 8 bits
    BitMap penBitMap{};                  // over picture.pens; palette pictures only
};

namespace {

// A picture over the size limit is refused before it is decoded, and said so: the caller's
// own message can only say that no picture came of the file.
bool decodeFile(const char* name, const char* hostPath, DecodedPicture& picture) {
    // Only NotThisFormat passes the file on to the next decoder. Broken ends the chain, so a
    // damaged GIF is not offered to the image library, which must stay last because it takes
    // whatever formats it knows.
    try {
        DecodeResult r = decodePngFile(hostPath, picture);
        if (r == DecodeResult::NotThisFormat) r = decodeGifFile(hostPath, picture);
        if (r == DecodeResult::NotThisFormat) r = decodeWithImageLibrary(hostPath, picture);
        if (r == DecodeResult::TooLarge)
            reportPictureTooLarge(name, picture.width, picture.height, picture.passes);
        return r == DecodeResult::Decoded;
    } catch (const std::bad_alloc&) {
        // Running out of memory while decoding counts as a failed decode, so the caller has only
        // one failure to clean up after.
        return false;
    }
}

// Builds what the attributes hand out: the header, the colour registers and the pen bitmap.
void describe(Object* o) {
    const DecodedPicture& p = o->picture;
    o->header.bmh_Width = static_cast<UWORD>(p.width);
    o->header.bmh_Height = static_cast<UWORD>(p.height);
    o->header.bmh_Depth = p.depth;
    o->header.bmh_XAspect = 1;
    o->header.bmh_YAspect = 1;
    o->header.bmh_PageWidth = static_cast<WORD>(p.width);
    o->header.bmh_PageHeight = static_cast<WORD>(p.height);
    // The multiplication repeats the byte in all four positions, so full intensity fills the
    // register: 0x80 becomes 0x80808080 and 0xFF becomes 0xFFFFFFFF.
    for (uint8_t component : p.palette)
        o->colourRegisters.push_back(ULONG(component) * 0x01010101u);
    if (!p.pens.empty()) {
        BitMap& bm = o->penBitMap;
        bm.BytesPerRow = static_cast<UWORD>(p.width);
        bm.Rows = static_cast<UWORD>(p.height);
        bm.Depth = p.depth;
        // The bitmap borrows the pen storage instead of copying it. It is a single plane of one
        // byte per pixel, which is why BytesPerRow equals the width whatever the depth.
        bm.Planes[0] = o->picture.pens.data();
        bm.Width = p.width;
        bm.BytesPerPixel = 1;
    }
}

ULONG readPixelArray(const Object* o, const pdtBlitPixelArray& m) {
    if (o->destMode != PMODE_V43 || !m.pbpa_PixelData) return 0;
    if (m.pbpa_PixelFormat != PBPAFMT_RGB && m.pbpa_PixelFormat != PBPAFMT_RGBA) return 0;
    const DecodedPicture& p = o->picture;
    // This test must precede the clipping below: the subtractions are unsigned and would wrap for
    // a corner outside the picture.
    if (m.pbpa_Left >= p.width || m.pbpa_Top >= p.height) return 0;
    // In a picture 100 pixels wide, Left 90 and Width 20 leave min(20, 10) = 10 pixels per row.
    const uint32_t width = std::min(m.pbpa_Width, p.width - m.pbpa_Left);
    const uint32_t height = std::min(m.pbpa_Height, p.height - m.pbpa_Top);
    if (width == 0 || height == 0) return 0;
    const size_t size = m.pbpa_PixelFormat == PBPAFMT_RGBA ? 4 : 3;

    UBYTE* rowOut = static_cast<UBYTE*>(m.pbpa_PixelData);
    // The output advances by the caller's row distance, not by the bytes written, so padding
    // between rows keeps its contents. The array must have room for the clipped rectangle at that
    // distance.
    for (uint32_t y = 0; y < height; ++y, rowOut += m.pbpa_PixelArrayMod) {
        // The source is always four bytes per pixel: in a picture 10 wide, Left 2 and Top 1 start
        // at byte (1 * 10 + 2) * 4 = 48. Widening Top first makes the product a size_t
        // calculation.
        const uint8_t* in = p.rgba.data() + ((size_t(m.pbpa_Top) + y) * p.width + m.pbpa_Left) * 4;
        if (size == 4) {
            std::memcpy(rowOut, in, size_t(width) * 4);
            continue;
        }
        // For RGB the alpha byte is skipped, not blended, so transparent pixels deliver their
        // stored colour.
        UBYTE* out = rowOut;
        for (uint32_t x = 0; x < width; ++x, in += 4, out += 3) std::memcpy(out, in, 3);
    }
    return 1;
}

}  // namespace

Object* NewDTObjectA(CONST_STRPTR name, const TagItem* attrs) {
    if (!name || hosted::shouldFail("NewDTObjectA", name)) return nullptr;
    const ULONG group = static_cast<ULONG>(GetTagData(DTA_GroupID, GID_PICTURE, attrs));
    if (group != GID_PICTURE) return nullptr;
    char hostPath[4096];
    if (!hostedResolvePath(name, hostPath, sizeof hostPath)) return nullptr;

    Object* o = new (std::nothrow) Object;
    if (!o) return nullptr;
    if (!decodeFile(name, hostPath, o->picture)) {
        delete o;
        return nullptr;
    }
    o->destMode = static_cast<ULONG>(GetTagData(PDTA_DestMode, PMODE_V42, attrs));
    // Filling the colour registers allocates and can throw. The object is not yet the caller's, so
    // it is deleted here.
    try {
        describe(o);
    } catch (const std::bad_alloc&) {
        delete o;
        return nullptr;
    }
    hosted::trace("NewDTObjectA", name);
    return o;
}

ULONG GetDTAttrsA(Object* o, const TagItem* attrs) {
    if (!o || hosted::shouldFail("GetDTAttrsA")) return 0;
    const bool pens = !o->picture.pens.empty();
    ULONG delivered = 0;
    const TagItem* list = attrs;
    while (const TagItem* t = NextTagItem(&list)) {
        void* where = reinterpret_cast<void*>(t->ti_Data);
        // A tag without storage is passed over and not counted.
        if (!where) continue;
        switch (t->ti_Tag) {
        case PDTA_CRegs:
            *static_cast<ULONG**>(where) = o->colourRegisters.empty() ? nullptr
                                                                      : o->colourRegisters.data();
            break;
        // Three entries make one colour: 768 entries report 256, and an empty list reports 0.
        case PDTA_NumColors:
            *static_cast<ULONG*>(where) = static_cast<ULONG>(o->colourRegisters.size() / 3);
            break;
        case PDTA_BitMapHeader: *static_cast<BitMapHeader**>(where) = &o->header; break;
        case PDTA_BitMap: *static_cast<BitMap**>(where) = pens ? &o->penBitMap : nullptr; break;
        case PDTA_AlphaChannel: *static_cast<ULONG*>(where) = o->picture.alpha ? 1 : 0; break;
        // This continue belongs to the while loop, so an unknown tag also skips the count below.
        default: continue;
        }
        ++delivered;
    }
    return delivered;
}

ULONG DoMethodA(Object* o, Msg msg) {
    if (!o || !msg) return 0;
    // The method number is read alone first, since a message for another method may be shorter
    // than pdtBlitPixelArray. The whole structure is copied only once the number shows that the
    // caller passed one.
    ULONG method = 0;
    std::memcpy(&method, msg, sizeof method);
    if (method != PDTM_READPIXELARRAY) return 0;
    pdtBlitPixelArray m;
    std::memcpy(&m, msg, sizeof m);
    return readPixelArray(o, m);
}

void DisposeDTObject(Object* o) {
    if (!o) return;
    hosted::trace("DisposeDTObject");
    delete o;
}
