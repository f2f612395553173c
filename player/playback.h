// The player's playlist: opens its sources one after the other, keeps the frame ring filled
// ahead of the output, and moves the output to a new rate between sources. Each source starts
// on a block boundary: its last block is completed with silence.
#pragma once
#include <string>
#include <vector>

#include "audio/frame_ring.h"
#include "player/audio_output.h"
#include "player/sources.h"

struct Playback {
    std::vector<SourceSpec> playlist;
    bool loop = false;
    const std::vector<StereoFrame>* tune = nullptr;  // for the demo source
    int rawFd = 0;
    WakeUp* wake = nullptr;  // the feeding thread's, for a source that wakes it

    FrameRing ring;
    AudioOutput output;
    Source source;
    bool sourceOpen = false;
    uint64_t sourceStart = 0;  // the ring position of the open source's first frame
    size_t next = 0;           // the playlist entry to open next
    bool lastFailed = false;   // the source most recently tried could not be played
    std::string lastError;     // and why, for the box a launcher's user sees
    uint64_t passStart = 0;    // the stream's length when the playlist was last begun
    bool finished = false;     // everything has played out
    int exitCode = 0;
    int stoppedBy = 0;  // a break (SIGINT, SIGTERM) ended a wait for a pipe: no more
    std::string title;  // what is playing, for the visualiser's lent area
    unsigned titleChanges = 0;
};

// How far ahead of the output the ring is kept filled.
constexpr uint32_t LOOKAHEAD_FRAMES = 16384;

void startPlayback(Playback& playback, int64_t nowNs);
// Fills the ring ahead of the output, going on to the next source as each ends. Messages
// (what plays, broken files) go to stderr.
void pumpPlayback(Playback& playback, int64_t nowNs);
void stopPlayback(Playback& playback);
