// The cover behind the landscape: a song's embedded cover (ID3 APIC, FLAC PICTURE,
// Vorbis/Opus METADATA_BLOCK_PICTURE, MP4 covr, all of which FFmpeg's libavformat shows as
// an attached picture) or a picture file, decoded by FFmpeg's libraries.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A picture of 32-bit words 0xAARRGGBB, rows packed.
struct CoverPicture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

enum CoverFound { COVER_READ, COVER_NONE, COVER_BROKEN };

// The cover of `file`: the song's attached picture, or with `pictureFile` the file's own
// first picture. COVER_NONE when a song has none; COVER_BROKEN with a message when the
// file or its picture cannot be read.
CoverFound readCover(const std::string& file, bool pictureFile, CoverPicture& cover,
                     std::string& error);
// `cover` scaled in proportion to cover width x height, the middle kept, its colours scaled
// by `dim` (0 to 1). Empty when it cannot be scaled.
CoverPicture fillFrame(const CoverPicture& cover, int width, int height, float dim);
// Writes `cover` as a PNG file, at most `largest` pixels on its longer side; false with a
// message.
bool writeCoverPng(const CoverPicture& cover, int largest, const std::string& path,
                   std::string& error);
