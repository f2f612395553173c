// Where the player's sound comes from: the built-in demo tune, an audio file, raw 16-bit
// stereo little-endian PCM on standard input, or what the desktop plays (a sound server's
// source, recorded). Every source yields stereo frames at its own rate; a mono file comes out
// on both channels.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "audio/frame_ring.h"
#include "audio/raw_input.h"
#include "audio/sound_file.h"
#include "audio/source_read.h"
#include "audio/wake_up.h"

struct CaptureStream;

enum SourceKind { SOURCE_DEMO, SOURCE_FILE, SOURCE_RAW, SOURCE_CAPTURE };

struct SourceSpec {
    SourceKind kind;
    std::string path;  // SOURCE_FILE; SOURCE_CAPTURE: the source's name, empty for the default
    int rate;          // SOURCE_RAW: the rate the input is played at
};

struct Source {
    SourceKind kind = SOURCE_DEMO;
    std::string name;  // for messages: "demo tune", the file's path, "standard input"
    int rate = 0;
    // demo
    const std::vector<StereoFrame>* tune = nullptr;
    uint64_t tunePosition = 0;
    SoundFile file;
    RawInput raw;
    // capture
    CaptureStream* capture = nullptr;
};

// Opens a source; on failure returns false with a message naming it in `error`. The demo
// source plays `tune`, which must outlive it. Raw input reads `fd` without blocking.
bool openSource(const SourceSpec& entry, Source& source, const std::vector<StereoFrame>* tune,
                int rawFd, std::string& error);
// Reads up to `max` frames without blocking.
SourceRead readSource(Source& source, StereoFrame* out, uint32_t max);
void closeSource(Source& source);

// A source that keeps time itself (the capture: its frames arrive as the desktop plays them)
// says which of the frames read so far (counted from its opening) is heard at `atNs`;
// false for the others, which the output paces.
bool sourceHeardFrame(const Source& source, int64_t& frame, int64_t& atNs);
// A source whose frames come by themselves (the capture) can wake `wake` when frames arrive;
// the others never do.
void sourceWakes(Source& source, WakeUp* wake);
// Asks for that wake-up once the source has yielded `frames` frames from its start; false
// when none will come (not such a source, the frames are there, or they are due by the clock).
bool sourceAwaits(Source& source, uint64_t frames, int64_t nowNs);
