// The song as amp-player reads it and cuts it into the blocks it lends: the same sound file
// reading, frame ring and block feeder, driven by the render's clock instead of the sound
// card's.
#pragma once
#include <cstdint>
#include <string>

#include "audio/block_feeder.h"
#include "audio/frame_ring.h"
#include "audio/sound_file.h"

struct SongStream {
    SoundFile file;
    bool open = false;
    FrameRing ring;
    BlockFeeder feeder;
    int16_t blocks[2][BLOCK_VALUES] = {};
    bool ended = false;         // the source has given its last frame
    int64_t headerFrames = -1;  // the length the file's header gives; -1 when unknown
    int stoppedBy = 0;          // a break (SIGINT, SIGTERM) ended a wait for a pipe's writer
};

// Opens the song; false with a message when it cannot be played (or a break ended the wait
// for a pipe's writer: `stoppedBy` says which).
bool openSong(SongStream& song, const std::string& path, std::string& error);
// Reads on until the ring holds the frames before `frames`, or the song has ended. False
// with a message when the file breaks off, or a break ended a wait for a pipe's next bytes.
bool readSongTo(SongStream& song, uint64_t frames, std::string& error);
// Frames read so far.
uint64_t songFramesRead(const SongStream& song);
// The song's rate.
int songRate(const SongStream& song);
// The block the player lends while frame `heard` is heard (frames not read are silence).
const int16_t* songBlockAt(SongStream& song, int64_t heard);
// Frames [position, position + n) of the song; they must still be in the ring.
void songFrames(const SongStream& song, uint64_t position, StereoFrame* out, uint32_t n);
void closeSong(SongStream& song);
