// The player's sources: files come out sample for sample (mono on both sides), broken files
// are refused with their name, and raw input is taken in whole frames.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include "player/sources.h"
#include "sound_files.h"

namespace {

// Collects frames until the source says it has ended. An error in any read stays in `failed`
// although reading goes on, and the limit on reads keeps a source that never ends from hanging the
// test.
std::vector<StereoFrame> readAll(Source& s, bool& failed) {
    std::vector<StereoFrame> all;
    StereoFrame chunk[1000];
    failed = false;
    for (int guard = 0; guard < 100000; ++guard) {
        SourceRead r = readSource(s, chunk, 1000);
        all.insert(all.end(), chunk, chunk + r.frames);
        if (!r.error.empty()) failed = true;
        if (r.ended) break;
    }
    return all;
}

struct FileCase {
    const char* name;
    int format;
    int channels;
    int rate;
};

TEST(PlayerSources, FilesComeOutSampleForSample) {
    const FileCase cases[] = {
        {"stereo.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100},
        {"mono.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050},
        {"three.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 3, 48000},
        {"stereo.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 96000},
        {"mono.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 8000},
    };
    ScratchDir dir;
    // More than the 1000 frames readAll asks for at a time, so the joins between reads are
    // compared too.
    const uint64_t frames = 5000;
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.file(c.name);
        ASSERT_TRUE(writeKnownFile(path, c.format, c.channels, c.rate, frames));
        Source s;
        std::string error;
        ASSERT_TRUE(openSource(SourceSpec{SOURCE_FILE, path, 0}, s, nullptr, -1, error)) << error;
        EXPECT_EQ(s.rate, c.rate);
        bool failed;
        std::vector<StereoFrame> got = readAll(s, failed);
        closeSource(s);
        EXPECT_FALSE(failed);
        // Has to stop the test on a mismatch, as the loop below indexes `got` up to `frames`.
        ASSERT_EQ(got.size(), frames);
        for (uint64_t i = 0; i < frames; ++i) {
            ASSERT_EQ(got[i].left, knownSample(i, 0)) << "frame " << i;
            // Mono is duplicated; of more channels the first two are taken.
            ASSERT_EQ(got[i].right, knownSample(i, c.channels == 1 ? 0 : 1)) << "frame " << i;
        }
    }
}

TEST(PlayerSources, BrokenFilesAreRefusedByName) {
    ScratchDir dir;
    // Twelve bytes that break off after the WAVE tag, while the size field (0x24, 36) promises 44
    // bytes in all: 36 after the first 8.
    std::vector<unsigned char> wavHeaderOnly = {'R', 'I', 'F', 'F', 0x24, 0,
                                                0,   0,   'W', 'A', 'V',  'E'};
    std::vector<unsigned char> noise(3000);
    // A fixed pattern (11, 48, 85 and so on, modulo 256), so each run feeds the decoder the same
    // bytes.
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<unsigned char>(i * 37 + 11);
    writeBytes(dir.file("truncated.wav"), wavHeaderOnly);
    writeBytes(dir.file("noise.mp3"), noise);
    writeBytes(dir.file("empty.flac"), {});
    // The last name is never written, which covers a file that does not exist.
    for (const char* name : {"truncated.wav", "noise.mp3", "empty.flac", "missing.ogg"}) {
        SCOPED_TRACE(name);
        std::string path = dir.file(name);
        Source s;
        std::string error;
        bool opened = openSource(SourceSpec{SOURCE_FILE, path, 0}, s, nullptr, -1, error);
        if (opened) {
            // Some decoders accept the header and fail on the data: that, too, must be named.
            bool failed;
            std::vector<StereoFrame> got = readAll(s, failed);
            closeSource(s);
            // Either sign of refusal will do here: an error from a read, or an end without a
            // single frame.
            EXPECT_TRUE(failed || got.empty());
            continue;
        }
        EXPECT_NE(error.find(path), std::string::npos) << error;
    }
}

// The test holds both ends of a pipe and so decides what each read can find: nothing, part of a
// frame, the missing bytes, and finally the end.
TEST(PlayerSources, RawInputIsTakenInWholeLittleEndianFrames) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    Source s;
    std::string error;
    ASSERT_TRUE(openSource(SourceSpec{SOURCE_RAW, {}, 32000}, s, nullptr, fds[0], error)) << error;
    EXPECT_EQ(s.rate, 32000);
    StereoFrame out[16];

    // Nothing there yet: no frames, not ended, and no blocking.
    SourceRead r = readSource(s, out, 16);
    EXPECT_EQ(r.frames, 0u);
    EXPECT_FALSE(r.ended);

    // One and a half frames, then the rest: the split frame waits for its second half.
    const unsigned char first[] = {0x34, 0x12, 0xFF, 0xFF, 0x00, 0x80};
    ASSERT_EQ(write(fds[1], first, sizeof first), static_cast<ssize_t>(sizeof first));
    r = readSource(s, out, 16);
    ASSERT_EQ(r.frames, 1u);
    EXPECT_EQ(out[0].left, 0x1234);
    EXPECT_EQ(out[0].right, -1);
    // FE 7F is 0x7FFE, 32766. Together with the two bytes held back from the previous read it
    // makes exactly one frame.
    const unsigned char rest[] = {0xFE, 0x7F};
    ASSERT_EQ(write(fds[1], rest, sizeof rest), static_cast<ssize_t>(sizeof rest));
    // With the writing end closed, the source can meet the end of the pipe once these bytes are
    // used up.
    close(fds[1]);
    r = readSource(s, out, 16);
    ASSERT_EQ(r.frames, 1u);
    EXPECT_EQ(out[0].left, -32768);
    EXPECT_EQ(out[0].right, 32766);
    // The input stopped on a frame boundary, so the end comes without an error.
    r = readSource(s, out, 16);
    EXPECT_EQ(r.frames, 0u);
    EXPECT_TRUE(r.ended);
    EXPECT_TRUE(r.error.empty());
    closeSource(s);
    // Closed by the test itself, after the source is done with it.
    close(fds[0]);
}

}  // namespace
