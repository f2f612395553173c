// The picture layer's texture: the file is tested, decoded by the picture datatypes into RGB
// or RGBA bytes, and uploaded anew on every load (each display opening has a new context).
#include <cstring>

#include "display/texture.h"
#include "platform/datatypes/datatypes.h"
#include "platform/dos/dos.h"
#include "platform/exec/exec.h"
#include "platform/graphics/graphics.h"

TextureImage textureImage;
GLuint backgroundTexture;

namespace {

// Sizes above what one allocation can describe count as an allocation that failed.
ULONG allocationSize(ULONG width, ULONG height, ULONG bytesPerPixel) {
    const uint64_t size = uint64_t(width) * height * bytesPerPixel;
    return size > 0xFFFFFFFFu ? 0 : static_cast<ULONG>(size);
}

APTR allocCleared(ULONG size) { return size ? AllocVec(size, MEMF_CLEAR) : nullptr; }

void readPixels(Object* picture, UBYTE* pixels, ULONG format, ULONG bytesPerPixel, ULONG width,
                ULONG height) {
    pdtBlitPixelArray read{};
    read.MethodID = PDTM_READPIXELARRAY;
    read.pbpa_PixelData = pixels;
    read.pbpa_PixelFormat = format;
    read.pbpa_PixelArrayMod = width * bytesPerPixel;
    read.pbpa_Left = 0;
    read.pbpa_Top = 0;
    read.pbpa_Width = width;
    read.pbpa_Height = height;
    DoMethodA(picture, reinterpret_cast<Msg>(&read));  // a read that delivers nothing leaves black
}

// Pen numbers row by row through a one-row bitmap, looked up in the colour table and packed
// as RGB. Returns false after printing when a working buffer cannot be had; a missing colour
// table is no failure (the picture stays black).
bool readPalettePicture(BitMap* pens, const ULONG* registers, ULONG colours, UBYTE depth,
                        UBYTE* pixels, ULONG width, ULONG height) {
    BitMap* rowBitMap = AllocBitMap(width, 1, depth, BMF_CLEAR, nullptr);
    if (!rowBitMap) {
        Printf("Can't allocate temporary bitmap\n");
        return false;
    }
    UBYTE* table = static_cast<UBYTE*>(allocCleared(colours * 3));
    if (!table) {
        FreeBitMap(rowBitMap);
        return true;
    }
    for (ULONG i = 0; i < colours * 3; ++i) table[i] = static_cast<UBYTE>(registers[i] >> 24);

    RastPort source, temporary;
    InitRastPort(&source);
    source.BitMap = pens;
    InitRastPort(&temporary);
    temporary.BitMap = rowBitMap;
    // ReadPixelLine8 fills its array in whole groups of 16 pixels.
    UBYTE* row = static_cast<UBYTE*>(allocCleared((width + 15) & ~15u));
    if (!row) {
        // Without it no row can be read: the decode fails as without the temporary bitmap.
        Printf("Can't allocate temporary bitmap\n");
        FreeVec(table);
        FreeBitMap(rowBitMap);
        return false;
    }

    UBYTE* out = pixels;
    for (ULONG y = 0; y < height; ++y) {
        ReadPixelLine8(&source, 0, y, width, row, &temporary);
        for (ULONG x = 0; x < width; ++x, out += 3) {
            const ULONG pen = row[x];
            if (pen < colours)
                std::memcpy(out, table + 3 * pen, 3);  // pens past the table stay black
        }
    }
    FreeVec(table);
    FreeVec(row);
    FreeBitMap(rowBitMap);
    return true;
}

}  // namespace

LONG decodePicture(CONST_STRPTR fileName) {
    const TagItem creation[] = {
        {DTA_GroupID, GID_PICTURE},
        {PDTA_DestMode, PMODE_V43},
        {PDTA_Remap, FALSE},
        {TAG_DONE, 0},
    };
    Object* picture = NewDTObjectA(fileName, creation);
    if (!picture) {
        Printf("Cannot open picture!\n");
        return 1;
    }

    ULONG* registers = nullptr;
    ULONG colours = 0;
    BitMapHeader* header = nullptr;
    BitMap* pens = nullptr;
    ULONG alpha = 0;
    const TagItem wanted[] = {
        {PDTA_CRegs, reinterpret_cast<uintptr_t>(&registers)},
        {PDTA_NumColors, reinterpret_cast<uintptr_t>(&colours)},
        {PDTA_BitMapHeader, reinterpret_cast<uintptr_t>(&header)},
        {PDTA_BitMap, reinterpret_cast<uintptr_t>(&pens)},
        {PDTA_AlphaChannel, reinterpret_cast<uintptr_t>(&alpha)},
        {TAG_DONE, 0},
    };
    if (GetDTAttrsA(picture, wanted) != 5 || !header) {
        Printf("Error in datatype\n");
        DisposeDTObject(picture);
        return 1;
    }
    const ULONG width = header->bmh_Width;
    const ULONG height = header->bmh_Height;
    const UBYTE depth = header->bmh_Depth;

    UBYTE* pixels = static_cast<UBYTE*>(allocCleared(allocationSize(width, height, 4)));
    if (!pixels) {
        Printf("Can't allocate buffer\n");
        DisposeDTObject(picture);
        return 1;
    }

    LONG bytesPerPixel = 3;
    if (alpha) {
        readPixels(picture, pixels, PBPAFMT_RGBA, 4, width, height);
        bytesPerPixel = 4;
    } else if (depth <= 8) {
        if (!readPalettePicture(pens, registers, registers ? colours : 0, depth, pixels, width,
                                height)) {
            DisposeDTObject(picture);
            FreeVec(pixels);
            return 1;
        }
    } else {
        // Deeper pictures without alpha are read as RGB too: leaving them unread would give
        // a black texture.
        readPixels(picture, pixels, PBPAFMT_RGB, 3, width, height);
    }

    textureImage.width = static_cast<LONG>(width);
    textureImage.height = static_cast<LONG>(height);
    textureImage.bytesPerPixel = bytesPerPixel;
    textureImage.pixels = pixels;
    DisposeDTObject(picture);
    return 0;
}

LONG loadTexture(CONST_STRPTR fileName, GLuint* textureName) {
    const BPTR file = Open(fileName, MODE_OLDFILE);
    if (!file) {
        Printf("Cannot open texture %s!\n", fileName);
        return 0;
    }
    Close(file);

    if (decodePicture(fileName) != 0) {
        Printf("Unknown texture format!\n");
        return 0;
    }

    const ULONG size = static_cast<ULONG>(textureImage.width) *
                       static_cast<ULONG>(textureImage.height) *
                       static_cast<ULONG>(textureImage.bytesPerPixel);
    UBYTE* upload = static_cast<UBYTE*>(allocCleared(size));
    if (upload) std::memcpy(upload, textureImage.pixels, size);
    FreeVec(textureImage.pixels);
    textureImage.pixels = nullptr;

    glDeleteTextures(1, textureName);
    glGenTextures(1, textureName);
    glBindTexture(GL_TEXTURE_2D, *textureName);
    const bool rgba = textureImage.bytesPerPixel == 4;
    // Without the upload copy the texture still gets its size and format, with no pixel data.
    glTexImage2D(GL_TEXTURE_2D, 0, rgba ? 4 : 3, textureImage.width, textureImage.height, 0,
                 rgba ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, upload);
    FreeVec(upload);

    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glEnable(GL_TEXTURE_2D);
    return 1;
}
