// Where the player's sound comes from: the built-in demo tune, an audio file, raw 16-bit
// stereo little-endian PCM on standard input, or what the desktop plays (a sound server's
// source, recorded). Every source yields stereo frames at its own rate; a mono file comes out
// on both channels.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "player/frame_ring.h"
#include "player/wake_up.h"

struct sf_private_tag;
struct CaptureStream;

enum SourceKind { SOURCE_DEMO, SOURCE_FILE, SOURCE_RAW, SOURCE_CAPTURE };

struct SourceSpec {
    SourceKind kind;
    std::string path;  // SOURCE_FILE; SOURCE_CAPTURE: the source's name, empty for the default
    int rate;          // SOURCE_RAW: the rate the input is played at
};

// The rates the player accepts from a file or the command line.
constexpr int MIN_RATE = 1000;
constexpr int MAX_RATE = 384000;

struct Source {
    SourceKind kind = SOURCE_DEMO;
    std::string name;  // for messages: "demo tune", the file's path, "standard input"
    int rate = 0;
    // demo
    const std::vector<StereoFrame>* tune = nullptr;
    uint64_t tunePosition = 0;
    // file
    sf_private_tag* file = nullptr;
    int channels = 0;
    std::vector<int16_t> scratch;
    // raw
    int fd = -1;
    unsigned char partial[4] = {};
    int partialBytes = 0;
    // capture
    CaptureStream* capture = nullptr;
};

struct SourceRead {
    uint32_t frames;  // frames delivered (may be 0 for raw input that has nothing yet)
    bool ended;       // no more will come
    std::string error;  // non-empty: the source broke; `ended` is then set as well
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
