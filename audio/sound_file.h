// A sound file read as stereo frames through libsndfile (WAV, FLAC, Ogg, MP3...): a mono file
// comes out on both channels, of more channels the first two.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "audio/frame_ring.h"
#include "audio/source_read.h"

struct sf_private_tag;

struct SoundFile {
    sf_private_tag* handle = nullptr;  // owned; released by closeSoundFile
    std::string path;
    int rate = 0;
    int channels = 0;
    int64_t headerFrames = -1;  // the length the header gives; -1 when unknown
    std::vector<int16_t> scratch;
};

// Opens `path`; false with a message naming the file and the reason in `error`.
bool openSoundFile(SoundFile& file, const std::string& path, std::string& error);
// Reads up to `max` frames; `ended` at the end of the file, with a message if it broke off.
SourceRead readSoundFile(SoundFile& file, StereoFrame* out, uint32_t max);
void closeSoundFile(SoundFile& file);
