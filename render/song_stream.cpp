/*
 * Feeds a song to the render by frame position. openSong opens the file and sets up the feeder on
 * the song's two blocks, readSongTo moves decoded frames into the ring, and songBlockAt and
 * songFrames take them from there. Neither of those two reads the file, so the caller runs
 * readSongTo far enough first.
 */
#include "render/song_stream.h"

bool openSong(SongStream& song, const std::string& path, std::string& error) {
    if (!openSoundFile(song.file, path, "glowfield-render", error)) {
        song.stoppedBy = song.file.stoppedBy;
        return false;
    }
    song.open = true;
    song.headerFrames = song.file.headerFrames;
    initFeeder(song.feeder, song.blocks[0], song.blocks[1]);
    return true;
}

bool readSongTo(SongStream& song, uint64_t frames, std::string& error) {
    StereoFrame chunk[4096];
    while (!song.ended && songFramesRead(song) < frames) {
        SourceRead got = readSoundFile(song.file, chunk, 4096);
        // Stored before the end or an error is looked at, so frames that came with either still
        // count as read.
        ringWrite(song.ring, chunk, got.frames);
        if (got.ended) song.ended = true;
        if (!got.error.empty()) {
            song.stoppedBy = got.stoppedBy;
            error = got.error;
            return false;
        }
    }
    return true;
}

uint64_t songFramesRead(const SongStream& song) {
    return song.ring.written.load(std::memory_order_relaxed);
}

int songRate(const SongStream& song) { return song.file.rate; }

const int16_t* songBlockAt(SongStream& song, int64_t heard) {
    feedBlock(song.feeder, song.ring, heard);
    return currentBlock(song.feeder);
}

void songFrames(const SongStream& song, uint64_t position, StereoFrame* out, uint32_t n) {
    ringRead(song.ring, position, out, n);
}

void closeSong(SongStream& song) {
    if (song.open) closeSoundFile(song.file);
    song.open = false;
}
