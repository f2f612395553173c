/*
 * Pulls a song's frames through a ring in chunks and lends blocks cut from it; open first, then
 * read far enough before taking frames.
 */
#include "render/song_stream.h"

#include <sndfile.h>

bool openSong(SongStream& song, const std::string& path, std::string& error) {
    const SourceSpec entry{SOURCE_FILE, path, 0};
    if (!openSource(entry, song.source, nullptr, -1, error)) return false;
    song.open = true;
    SF_INFO info = {};
    // A count of zero or SF_COUNT_MAX leaves headerFrames at -1, unknown.
    if (sf_command(song.source.file, SFC_GET_CURRENT_SF_INFO, &info, sizeof info) == 0 && info.frames > 0 &&
        info.frames != SF_COUNT_MAX)
        song.headerFrames = info.frames;
    initFeeder(song.feeder, song.blocks[0], song.blocks[1]);
    return true;
}

bool readSongTo(SongStream& song, uint64_t frames, std::string& error) {
    StereoFrame chunk[4096];
    // Whole chunks are requested, so reading can pass the target: from the start, 5000 frames take
    // two full reads, 8192.
    while (!song.ended && songFramesRead(song) < frames) {
        SourceRead got = readSource(song.source, chunk, 4096);
        // Stored before the error check, so frames delivered along with an error still count.
        ringWrite(song.ring, chunk, got.frames);
        if (got.ended) song.ended = true;
        if (!got.error.empty()) {
            error = got.error;
            return false;
        }
    }
    return true;
}

uint64_t songFramesRead(const SongStream& song) { return song.ring.written.load(std::memory_order_relaxed); }

const int16_t* songBlockAt(SongStream& song, int64_t heard) {
    feedBlock(song.feeder, song.ring, heard);
    return currentBlock(song.feeder);
}

void songFrames(const SongStream& song, uint64_t position, StereoFrame* out, uint32_t n) {
    ringRead(song.ring, position, out, n);
}

void closeSong(SongStream& song) {
    // The flag makes a second close do nothing.
    if (song.open) closeSource(song.source);
    song.open = false;
}
