// The real player in its own process plays known samples; the blocks the visualiser reads
// through its sample pointer hold exactly those samples, 512 frames at a time, in order.
#include <gtest/gtest.h>

#include <signal.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "hostlink/host_link.h"
#include "platform/exec/hosted_exec.h"
#include "sound_files.h"
#include "tests/support/child_process.h"
#include "tests/support/test_arena.h"

namespace {

std::string playerPath() { return std::string(GLOWFIELD_BUILD_DIR) + "/amp-player"; }

bool waitForPlayerPort(int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!FindPort(HOST_PORT_NAME)) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The block number whose first frame a block starts with (the left channel counts frames).
int64_t blockNumberOf(const WORD* block) { return (int64_t(block[0]) + 16374) / 512; }

struct Seen {
    std::vector<int64_t> numbers;
    std::vector<bool> afterAStall;  // the look before this block came late: a block may be missed
    std::vector<std::string> faults;
};

// Reads the pointer until the player asks us to quit (its playlist is done) or the limit
// passes; checks every new block it shows against the known samples.
Seen watchBlocks(uint64_t frames, bool mono, int limitMs) {
    Seen seen;
    const WORD* last = nullptr;
    int64_t silenceAfter = -1;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    auto lastLook = std::chrono::steady_clock::now();
    bool stalled = false;
    while (!(SetSignal(0, 0) & SIGBREAKF_CTRL_C) && std::chrono::steady_clock::now() < end) {
        // A loaded machine may keep this thread off its core for longer than a block lasts
        // (64 ms): a block missed then is ours, not the player's.
        auto now = std::chrono::steady_clock::now();
        stalled |= now - lastLook > std::chrono::milliseconds(40);
        lastLook = now;
        const WORD* block = currentSampleBlock();
        if (!block || block == last) {
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            continue;
        }
        last = block;
        WORD copy[1024];
        memcpy(copy, block, sizeof copy);
        // Silence before the first block has sounded and after the last; the known samples
        // are never all 0.
        if (std::all_of(copy, copy + 1024, [](WORD v) { return v == 0; })) {
            silenceAfter = seen.numbers.empty() ? -1 : seen.numbers.back();
            continue;
        }
        int64_t k = blockNumberOf(copy);
        if (silenceAfter >= 0)
            seen.faults.push_back("silence after block " + std::to_string(silenceAfter));
        for (uint32_t i = 0; i < 512; ++i) {
            uint64_t frame = uint64_t(k) * 512 + i;
            WORD left = frame < frames ? knownSample(frame, 0) : 0;
            WORD right = frame < frames ? knownSample(frame, mono ? 0 : 1) : 0;
            if (copy[2 * i] != left || copy[2 * i + 1] != right) {
                seen.faults.push_back("block " + std::to_string(k) + " frame " + std::to_string(i));
                break;
            }
        }
        seen.numbers.push_back(k);
        seen.afterAStall.push_back(stalled);
        stalled = false;
    }
    return seen;
}

void expectInOrderEndingWithTheLast(const Seen& seen, uint64_t frames) {
    EXPECT_TRUE(seen.faults.empty())
        << seen.faults.size() << " blocks wrong, first " << seen.faults[0];
    int64_t lastBlock = int64_t((frames + 511) / 512) - 1;
    ASSERT_GE(seen.numbers.size(), 10u);
    for (size_t i = 1; i < seen.numbers.size(); ++i)
        EXPECT_GT(seen.numbers[i], seen.numbers[i - 1]) << "at " << i;
    // The final, partly filled block is shown too, its rest silence.
    EXPECT_EQ(seen.numbers.back(), lastBlock);
    // Block by block: at 8 kHz one lasts 64 ms, far longer than a look at the pointer, so
    // none may be missing between the first seen and the last, unless this side stalled.
    for (size_t i = 1; i < seen.numbers.size(); ++i) {
        if (seen.afterAStall[i]) continue;
        EXPECT_EQ(seen.numbers[i], seen.numbers[i - 1] + 1) << "at " << i;
    }
}

struct FileCase {
    const char* name;
    int format;
    int channels;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class PlayerBlocks : public ::testing::TestWithParam<FileCase> {};

TEST_P(PlayerBlocks, AFileComesOutBlockByBlock) {
    std::string arena = useOwnArena("player-blocks");
    const FileCase& c = GetParam();
    ScratchDir dir;
    const uint64_t frames = 32000 - 200;  // 4 s at 8 kHz, the last block part silence
    std::string path = dir.file(c.name);
    ASSERT_TRUE(writeKnownFile(path, c.format, c.channels, 8000, frames));
    ChildProcess player = startChild({playerPath(), "--mute", path}, {"HOSTED_ARENA=" + arena});
    ASSERT_TRUE(waitForPlayerPort(30000)) << player.err;
    SetSignal(0, SIGBREAKF_CTRL_C);
    ASSERT_EQ(registerWithHost(), REGISTER_ACCEPTED);
    Seen seen = watchBlocks(frames, c.channels == 1, 60000);
    deregisterFromHost();
    EXPECT_EQ(waitChild(player, 20000), 0) << player.err;
    expectInOrderEndingWithTheLast(seen, frames);
}

INSTANTIATE_TEST_SUITE_P(
    Files, PlayerBlocks,
    ::testing::Values(FileCase{"stereo.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2},
                      FileCase{"mono.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1}),
    [](const auto& info) {
        return std::string(info.param.channels == 1 ? "MonoFlac" : "StereoWav");
    });

TEST(PlayerRawInput, StandardInputComesOutBlockByBlock) {
    std::string arena = useOwnArena("player-raw");
    const uint64_t frames = 32000 - 300;
    ChildProcess player = startChild({playerPath(), "--raw", "--rate", "8000", "--mute"},
                                     {"HOSTED_ARENA=" + arena});
    ASSERT_TRUE(waitForPlayerPort(30000)) << player.err;
    SetSignal(0, SIGBREAKF_CTRL_C);
    ASSERT_EQ(registerWithHost(), REGISTER_ACCEPTED);
    // Fed in uneven pieces, as a pipe delivers them, faster than real time.
    std::thread feeder([&] {
        std::vector<unsigned char> bytes;
        for (uint64_t i = 0; i < frames; ++i)
            for (int ch = 0; ch < 2; ++ch) {
                uint16_t v = static_cast<uint16_t>(knownSample(i, ch));
                bytes.push_back(v & 0xFF);
                bytes.push_back(v >> 8);
            }
        size_t at = 0, piece = 1;
        while (at < bytes.size()) {
            size_t n = std::min(piece, bytes.size() - at);
            ssize_t w = write(player.stdinFd, bytes.data() + at, n);
            if (w <= 0) break;
            at += static_cast<size_t>(w);
            piece = piece * 3 % 7919 + 1;
        }
        closeChildStdin(player);
    });
    Seen seen = watchBlocks(frames, false, 60000);
    feeder.join();
    deregisterFromHost();
    EXPECT_EQ(waitChild(player, 20000), 0) << player.err;
    expectInOrderEndingWithTheLast(seen, frames);
}

}  // namespace
