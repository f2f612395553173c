// Header peeks, each following its format as its decoders read it, far enough to find the
// size that they will allocate pixels for.
#include "platform/datatypes/picture_header.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "platform/datatypes/picture_size_limit.h"

namespace {

struct FileHolder {
    FILE* file;
    ~FileHolder() {
        if (file) fclose(file);
    }
};

bool readAt(FILE* f, long offset, uint8_t* bytes, size_t count) {
    return fseek(f, offset, SEEK_SET) == 0 && fread(bytes, 1, count, f) == count;
}

uint32_t le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | uint32_t(p[1]); }
uint32_t le32(const uint8_t* p) { return le16(p) | le16(p + 2) << 16; }
uint64_t magnitude(uint32_t twosComplement) {
    const int64_t v = static_cast<int32_t>(twosComplement);
    return static_cast<uint64_t>(v < 0 ? -v : v);
}

ClaimedSize sized(uint64_t width, uint64_t height) { return ClaimedSize{true, width, height, 1}; }

// The logical screen, then every image. Readers differ in which image they decode and in
// whether they skip bytes that start no block, so the walk skips such bytes and every image
// descriptor counts. Extensions and image data are skipped sub-block by sub-block.
bool skipSubBlocks(FILE* f, long& pos) {
    for (uint8_t length = 1; length != 0; pos += 1 + length)
        if (!readAt(f, pos, &length, 1)) return false;
    return true;
}

ClaimedSize gifSize(FILE* f) {
    uint8_t screen[7];
    if (!readAt(f, 6, screen, sizeof screen)) return {};
    const uint32_t screenWidth = le16(screen), screenHeight = le16(screen + 2);
    if (pictureTooLarge(screenWidth, screenHeight)) return sized(screenWidth, screenHeight);
    long pos = 13;
    if (screen[4] & 0x80) pos += 3L << ((screen[4] & 7) + 1);  // the global colour table
    ClaimedSize first;
    for (uint8_t introducer; readAt(f, pos, &introducer, 1) && introducer != ';';) {
        if (introducer == '!') {
            pos += 2;
            if (!skipSubBlocks(f, pos)) break;
        } else if (introducer == ',') {
            uint8_t image[9];
            if (!readAt(f, pos + 1, image, sizeof image)) break;
            const ClaimedSize size = sized(le16(image + 4), le16(image + 6));
            if (pictureTooLarge(size.width, size.height)) return size;
            if (!first.known) first = size;
            pos += 1 + sizeof image + 1;  // the descriptor, then the code size
            if (image[8] & 0x80) pos += 3L << ((image[8] & 7) + 1);
            if (!skipSubBlocks(f, pos)) break;
        } else {
            ++pos;
        }
    }
    return first;
}

// BITMAPCOREHEADER (12 bytes) has 16-bit sides; every later header signed 32-bit ones, the
// height negative for a picture stored top row first.
ClaimedSize bmpSize(FILE* f) {
    uint8_t info[12];
    if (!readAt(f, 14, info, 8)) return {};
    if (le32(info) == 12) return sized(le16(info + 4), le16(info + 6));
    if (!readAt(f, 22, info + 8, 4)) return {};
    return sized(magnitude(le32(info + 4)), magnitude(le32(info + 8)));
}

// Markers from the start of image on: the first frame header (SOF0 to SOF15 but DHT, JPG and
// DAC) gives the size, and each scan after it counts. Bytes that are no marker (those between
// segments, and the coded data of a scan) are skipped, as the decoder skips them.
ClaimedSize jpegSize(FILE* f) {
    if (fseek(f, 2, SEEK_SET) != 0) return {};
    ClaimedSize frame;
    for (;;) {
        int c = fgetc(f);
        while (c != EOF && c != 0xFF) c = fgetc(f);
        while (c == 0xFF) c = fgetc(f);
        if (c == EOF || c == 0xD9) return frame;
        if (c == 0x00 || c == 0x01 || (c >= 0xD0 && c <= 0xD8)) continue;  // no segment follows
        uint8_t segment[7];
        if (fread(segment, 1, 2, f) != 2) return frame;
        const uint32_t length = be16(segment);
        if (length < 2) return frame;
        long rest = long(length) - 2;
        const bool frameHeader = c >= 0xC0 && c <= 0xCF && c != 0xC4 && c != 0xC8 && c != 0xCC;
        if (frameHeader && !frame.known) {
            if (length < 7 || fread(segment + 2, 1, 5, f) != 5) return {};
            frame = sized(be16(segment + 5), be16(segment + 3));
            frame.passes = 0;
            if (pictureTooLarge(frame.width, frame.height)) return frame;
            rest -= 5;
        } else if (c == 0xDA) {
            if (!frame.known) return {};  // a scan before any frame header: the decoder stops
            ++frame.passes;
            if (decodeTooLong(frame.width, frame.height, frame.passes)) return frame;
        }
        if (fseek(f, rest, SEEK_CUR) != 0) return frame;
    }
}

ClaimedSize tgaSize(FILE* f) {
    uint8_t header[18];
    if (!readAt(f, 0, header, sizeof header)) return {};
    return sized(le16(header + 12), le16(header + 14));
}

bool hasTgaName(const char* path) {
    const char* dot = strrchr(path, '.');
    return dot && strcasecmp(dot + 1, "tga") == 0;
}

}  // namespace

ClaimedSize claimedPictureSize(const char* hostPath) {
    FileHolder holder{fopen(hostPath, "rb")};
    FILE* f = holder.file;
    if (!f) return {};
    // The image library tries a name ending in ".tga" as TGA alone, whatever it holds.
    if (hasTgaName(hostPath)) return tgaSize(f);
    uint8_t start[6] = {};
    const size_t got = fread(start, 1, sizeof start, f);
    if (got == 6 && (memcmp(start, "GIF87a", 6) == 0 || memcmp(start, "GIF89a", 6) == 0))
        return gifSize(f);
    if (got >= 2 && start[0] == 'B' && start[1] == 'M') return bmpSize(f);
    if (got >= 3 && start[0] == 0xFF && start[1] == 0xD8 && start[2] == 0xFF) return jpegSize(f);
    return {};
}
