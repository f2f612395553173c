// From the stream to the blocks the visualiser reads: which frame is heard when, which
// block is shown for it, and how the playlist fills the stream.
#include <gtest/gtest.h>

#include <sndfile.h>

#include "audio/block_feeder.h"
#include "audio/playback_clock.h"
#include "player/playback.h"
#include "sound_files.h"

namespace {

constexpr int64_t MS = 1000000;

TEST(PlaybackClock, CallbackPositionMinusBufferedLatency) {
    const CallbackMark mark = {10000, 512, 5 * MS};
    struct Case {
        int64_t now;
        int64_t latency;
        int64_t heard;
    } cases[] = {
        {5 * MS, 0, 10000},                          // a driver that takes the buffer at once
        {5 * MS, 512, 10000 - 512},                  // one buffer still playing ahead of it
        {5 * MS + 10 * MS, 512, 10000 - 512 + 441},  // 10 ms later at 44.1 kHz
        {4 * MS, 512, 10000 - 512},                  // a moment before the mark counts as the mark
        {5 * MS + 1000 * MS, 0, 10512},              // never beyond what was handed over
    };
    for (const Case& c : cases) {
        EXPECT_EQ(heardFromMark(mark, c.now, 44100, c.latency), c.heard)
            << c.now << " " << c.latency;
        // And the inverse: the moment a frame is heard, and the frame heard then.
        if (c.heard > 10000 - c.latency && c.heard < 10512) {
            int64_t t = timeFromMark(mark, c.heard, 44100, c.latency);
            EXPECT_EQ(heardFromMark(mark, t, 44100, c.latency), c.heard);
        }
    }
}

TEST(PlaybackClock, PacingWaitsForAStreamThatRunsDry) {
    PaceClock clock = {0, 0, 1000};
    EXPECT_EQ(paceAdvance(clock, 500 * MS, 10000), 500u);
    // Only 600 frames there at 1 s: the clock holds at 600 ...
    EXPECT_EQ(paceAdvance(clock, 1000 * MS, 600), 600u);
    EXPECT_EQ(paceAdvance(clock, 1200 * MS, 600), 600u);
    // ... and runs on from there, not catching up on the time it waited.
    EXPECT_EQ(paceAdvance(clock, 1300 * MS, 10000), 700u);
    EXPECT_EQ(paceTimeOf(clock, 800), 1400 * MS);
}

FrameRing* countingRing(uint64_t frames) {
    auto* ring = new FrameRing;
    std::vector<StereoFrame> f(frames);
    for (uint64_t i = 0; i < frames; ++i) f[i] = StereoFrame{knownSample(i, 0), knownSample(i, 1)};
    ringWrite(*ring, f.data(), static_cast<uint32_t>(frames));
    return ring;
}

void expectBlockHolds(const int16_t* block, int64_t number, uint64_t written) {
    for (uint32_t i = 0; i < BLOCK_FRAMES; ++i) {
        uint64_t frame = number * BLOCK_FRAMES + i;
        bool present = frame < written;
        ASSERT_EQ(block[2 * i], present ? knownSample(frame, 0) : 0)
            << "block " << number << " frame " << i;
        ASSERT_EQ(block[2 * i + 1], present ? knownSample(frame, 1) : 0)
            << "block " << number << " frame " << i;
    }
}

TEST(BlockFeeder, ShowsTheHeardBlockAndNeverWritesTheCurrentOne) {
    std::unique_ptr<FrameRing> ring(countingRing(20 * BLOCK_FRAMES + 100));
    std::vector<int16_t> a(BLOCK_VALUES, 7), b(BLOCK_VALUES, 7);
    BlockFeeder feeder;
    initFeeder(feeder, a.data(), b.data());
    EXPECT_EQ(currentBlock(feeder), a.data());
    EXPECT_EQ(a, std::vector<int16_t>(BLOCK_VALUES, 0));  // starts on silence
    EXPECT_FALSE(feedBlock(feeder, *ring, -1));

    // heard position -> the block number expected to be current afterwards (-1: unchanged)
    struct Step {
        int64_t heard;
        int64_t block;
    } steps[] = {{0, 0},     {100, -1}, {511, -1},  {512, 1},           {1500, 2},
                 {1535, -1}, {5000, 9}, {4000, -1}, {20 * 512 + 50, 20}};
    int64_t shown = -1;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.heard);
        int16_t* before = currentBlock(feeder);
        std::vector<int16_t> beforeContent(before, before + BLOCK_VALUES);
        bool switched = feedBlock(feeder, *ring, s.heard);
        EXPECT_EQ(switched, s.block >= 0);
        if (s.block >= 0) {
            shown = s.block;
            EXPECT_NE(currentBlock(feeder), before);
            // The block that was current while the new one was filled is untouched.
            EXPECT_EQ(std::vector<int16_t>(before, before + BLOCK_VALUES), beforeContent);
        }
        EXPECT_EQ(feeder.shown, shown);
        EXPECT_EQ(nextBlockStart(feeder), (shown + 1) * int64_t(BLOCK_FRAMES));
        expectBlockHolds(currentBlock(feeder), shown, ring->written);
    }
}

// Plays the playlist by a simulated clock (no sound card) and collects the whole stream.
struct SimulatedRun {
    std::vector<StereoFrame> stream;
    bool finished = false;
    int exitCode = -1;
    std::vector<int> rates;  // the output's rate, each time it changed
};

SimulatedRun simulate(std::vector<SourceSpec> playlist, int64_t seconds, bool loop = false) {
    SimulatedRun run;
    auto p = std::make_unique<Playback>();
    p->playlist = std::move(playlist);
    p->loop = loop;
    p->output.wantSound = false;
    int64_t now = 1000 * MS;
    startPlayback(*p, now);
    uint64_t copied = 0;
    for (int64_t step = 0; step < seconds * 100 && !p->finished; ++step) {
        now += 10 * MS;
        pumpPlayback(*p, now);
        if (run.rates.empty() || run.rates.back() != p->output.rate)
            run.rates.push_back(p->output.rate);
        uint64_t w = p->ring.written.load();
        std::vector<StereoFrame> fresh(w - copied);
        ringRead(p->ring, copied, fresh.data(), static_cast<uint32_t>(fresh.size()));
        run.stream.insert(run.stream.end(), fresh.begin(), fresh.end());
        copied = w;
        // The stream never runs more than the look-ahead in front of what is heard.
        EXPECT_LE(w, std::max<int64_t>(0, heardPosition(p->output, now)) + LOOKAHEAD_FRAMES + 4096 +
                         BLOCK_FRAMES);
    }
    run.finished = p->finished;
    run.exitCode = p->exitCode;
    stopPlayback(*p);
    return run;
}

TEST(Playback, PlaysFilesInTurnEachFromABlockBoundary) {
    ScratchDir dir;
    const uint64_t lengths[] = {3000, 1024, 700};
    const int rates[] = {8000, 8000, 16000};
    std::vector<SourceSpec> playlist;
    for (int i = 0; i < 3; ++i) {
        std::string path = dir.file("f" + std::to_string(i) + ".wav");
        ASSERT_TRUE(
            writeKnownFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, rates[i], lengths[i]));
        playlist.push_back(SourceSpec{SOURCE_FILE, path, 0});
        if (i == 1) {  // a broken file in the middle is skipped
            writeBytes(dir.file("broken.wav"), {'R', 'I', 'F', 'F', 1, 2, 3});
            playlist.push_back(SourceSpec{SOURCE_FILE, dir.file("broken.wav"), 0});
        }
    }
    SimulatedRun run = simulate(playlist, 10);
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.rates, (std::vector<int>{8000, 16000}));
    uint64_t at = 0;
    for (uint64_t length : lengths) {
        uint64_t padded = (length + BLOCK_FRAMES - 1) / BLOCK_FRAMES * BLOCK_FRAMES;
        ASSERT_GE(run.stream.size(), at + padded);
        for (uint64_t i = 0; i < padded; ++i) {
            const StereoFrame& f = run.stream[at + i];
            ASSERT_EQ(f.left, i < length ? knownSample(i, 0) : 0) << "at " << at << " + " << i;
            ASSERT_EQ(f.right, i < length ? knownSample(i, 1) : 0) << "at " << at << " + " << i;
        }
        at += padded;
    }
    EXPECT_EQ(run.stream.size(), at);
}

TEST(Playback, EndsWithCodeOneWhenABrokenFileLeavesNothingToGoOnWith) {
    ScratchDir dir;
    writeBytes(dir.file("bad.flac"), {0, 1, 2, 3, 4, 5});
    ASSERT_TRUE(writeKnownFile(dir.file("ok.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, 600));
    struct Case {
        std::vector<std::string> files;
        int exitCode;
    } cases[] = {
        {{"bad.flac"}, 1},
        {{"ok.wav", "bad.flac"}, 1},
        {{"bad.flac", "ok.wav"}, 0},
        {{"missing.wav", "bad.flac"}, 1},
    };
    for (const Case& c : cases) {
        std::vector<SourceSpec> playlist;
        std::string names;
        for (const std::string& f : c.files) {
            playlist.push_back(SourceSpec{SOURCE_FILE, dir.file(f), 0});
            names += f + " ";
        }
        SCOPED_TRACE(names);
        SimulatedRun run = simulate(playlist, 5);
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, c.exitCode);
    }
}

TEST(Playback, LoopingPlaysTheFilesAgainUnlessNoneCanBePlayed) {
    ScratchDir dir;
    ASSERT_TRUE(writeKnownFile(dir.file("a.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 8000, 1024));
    writeBytes(dir.file("bad.wav"), {'R', 'I', 'F', 'F'});
    SimulatedRun looped = simulate(
        {{SOURCE_FILE, dir.file("a.wav"), 0}, {SOURCE_FILE, dir.file("bad.wav"), 0}}, 2, true);
    EXPECT_FALSE(looped.finished);
    // 2 s at 8 kHz: the 1024 frames again and again, as far as the look-ahead has gone.
    ASSERT_GE(looped.stream.size(), 16000u);
    for (size_t i = 0; i < looped.stream.size(); ++i)
        ASSERT_EQ(looped.stream[i].left, knownSample(i % 1024, 0)) << i;
    // Nothing to play, or nothing in what plays: the run ends instead of spinning.
    SimulatedRun none = simulate({{SOURCE_FILE, dir.file("bad.wav"), 0}}, 2, true);
    EXPECT_TRUE(none.finished);
    EXPECT_EQ(none.exitCode, 1);
    ASSERT_TRUE(
        writeKnownFile(dir.file("silent.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 8000, 0));
    SimulatedRun empty = simulate({{SOURCE_FILE, dir.file("silent.wav"), 0}}, 2, true);
    EXPECT_TRUE(empty.finished);
    EXPECT_EQ(empty.exitCode, 0);
    EXPECT_TRUE(empty.stream.empty());
}

TEST(Playback, TheDemoTuneLoopsForever) {
    std::vector<StereoFrame> tune(3000);
    for (size_t i = 0; i < tune.size(); ++i) tune[i] = StereoFrame{int16_t(i), int16_t(-int(i))};
    auto p = std::make_unique<Playback>();
    p->playlist = {SourceSpec{SOURCE_DEMO, {}, 0}};
    p->tune = &tune;
    p->output.wantSound = false;
    int64_t now = 0;
    startPlayback(*p, now);
    for (int i = 0; i < 300; ++i) pumpPlayback(*p, now += 10 * MS);  // 3 s
    EXPECT_FALSE(p->finished);
    EXPECT_EQ(p->output.rate, 44100);
    uint64_t heard = static_cast<uint64_t>(heardPosition(p->output, now));
    EXPECT_EQ(heard, 3 * 44100u);
    StereoFrame f[4];
    ringRead(p->ring, heard, f, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(f[i].left, int16_t((heard + i) % tune.size()));
    stopPlayback(*p);
}

}  // namespace
