// A sound file read as stereo frames through libsndfile (WAV, FLAC, Ogg, MP3...): a mono file
// comes out on both channels, of more channels the first two. A named pipe (or "-" for a pipe
// on standard input) is read through a PipeReader, so that no wait on its writer outlasts a
// break.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/frame_ring.h"
#include "audio/pipe_reader.h"
#include "audio/source_read.h"

struct sf_private_tag;

struct SoundFile {
    sf_private_tag* handle = nullptr;  // owned; released by closeSoundFile
    std::unique_ptr<PipeReader> pipe;  // owned, for a pipe; the decoder reads through it
    std::string path;
    int rate = 0;
    int channels = 0;
    int64_t headerFrames = -1;  // the length the header gives; -1 when unknown
    int stoppedBy = 0;          // a break (SIGINT, SIGTERM) ended the wait for the pipe's writer
    std::vector<int16_t> scratch;
};

// Opens `path`; false with a message naming the file and the reason in `error`. `program`
// names the one who waits, should a pipe have no writer yet.
bool openSoundFile(SoundFile& file, const std::string& path, const char* program,
                   std::string& error);
// Reads up to `max` frames; `ended` at the end of the file, with a message if it broke off.
SourceRead readSoundFile(SoundFile& file, StereoFrame* out, uint32_t max);
void closeSoundFile(SoundFile& file);
