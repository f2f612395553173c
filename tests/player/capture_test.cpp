// amp-player --capture against a private sound server: a tone played into a null output
// reaches the block the visualiser is lent, at its level; silence stays silence; the player
// follows the default output and a server that is killed and started again, but never swaps
// a source named for another; an output that stops sending gives silence; the block lent is
// the one heard, the output's latency allowed for; with no server it says so and exits with
// code 1.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "hostlink/host_link.h"
#include "platform/exec/hosted_exec.h"
#include "sound_server.h"
#include "tests/support/child_process.h"
#include "tests/support/test_arena.h"

namespace {

using Block = std::array<WORD, 1024>;

std::string playerPath() { return std::string(GLOWFIELD_BUILD_DIR) + "/amp-player"; }

bool waitForPlayerPort(ChildProcess& player, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!FindPort(HOST_PORT_NAME)) {
        if (std::chrono::steady_clock::now() > end) return false;
        collectOutput(player, 5);
    }
    return true;
}

bool waitForError(ChildProcess& child, const std::string& text, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (child.err.find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > end) return false;
        collectOutput(child, 20);
    }
    return true;
}

bool silent(const Block& b) {
    return std::all_of(b.begin(), b.end(), [](WORD v) { return v == 0; });
}

// Every new block lent during `ms`, in order; with `untilSound`, only until the first block
// that is not silence (or the time is up).
std::vector<Block> lentBlocks(ChildProcess& player, int ms, bool untilSound = false) {
    std::vector<Block> blocks;
    const WORD* last = nullptr;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    auto drain = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < end &&
           !(untilSound && !blocks.empty() && !silent(blocks.back()))) {
        const WORD* block = currentSampleBlock();
        if (block && block != last) {
            last = block;
            Block copy;
            std::memcpy(copy.data(), block, sizeof copy);
            blocks.push_back(copy);
        }
        if (std::chrono::steady_clock::now() - drain > std::chrono::milliseconds(50)) {
            collectOutput(player, 0);  // so that its pipes never fill
            drain = std::chrono::steady_clock::now();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return blocks;
}

double peakDbfs(const Block& b) {
    int peak = 0;
    for (WORD v : b) peak = std::max(peak, std::abs(int(v)));
    return peak ? 20 * std::log10(peak / 32767.0) : -200.0;
}

// Sign changes of the left channel: a 1 kHz tone has about 23 in 512 frames at 44.1 kHz.
int crossings(const Block& b) {
    int n = 0;
    for (size_t i = 2; i < b.size(); i += 2) n += (b[i - 2] < 0) != (b[i] < 0);
    return n;
}

// A null output renders ahead by up to its latency (seconds while nobody asked for less) and a
// new monitor stream gets nothing of what it has rendered: the first sound can take a while.
constexpr int FIRST_SOUND_MS = 5000;

// Waits for the tone, then takes 0.6 s of blocks.
std::vector<Block> blocksOfSound(ChildProcess& player) {
    std::vector<Block> first = lentBlocks(player, FIRST_SOUND_MS, true);
    if (first.empty() || silent(first.back())) return {};
    return lentBlocks(player, 600);
}

// The last `count` blocks all hold the 1 kHz tone at `dbfs`, within `tolerance` dB.
void expectTone(const std::vector<Block>& blocks, size_t count, double dbfs, double tolerance) {
    ASSERT_GE(blocks.size(), count);
    for (size_t i = blocks.size() - count; i < blocks.size(); ++i) {
        EXPECT_NEAR(peakDbfs(blocks[i]), dbfs, tolerance)
            << "block " << i << " of " << blocks.size();
        EXPECT_GE(crossings(blocks[i]), 20) << "block " << i;
        EXPECT_LE(crossings(blocks[i]), 26) << "block " << i;
    }
}

void expectSilence(const std::vector<Block>& blocks, size_t count) {
    ASSERT_GE(blocks.size(), count);
    for (size_t i = blocks.size() - count; i < blocks.size(); ++i)
        EXPECT_TRUE(silent(blocks[i]))
            << "block " << i << " of " << blocks.size() << " at " << peakDbfs(blocks[i]);
}

struct Registered {
    Registered() {
        SetSignal(0, SIGBREAKF_CTRL_C);
        accepted = registerWithHost() == REGISTER_ACCEPTED;
    }
    ~Registered() { deregisterFromHost(); }
    bool accepted;
};

int endPlayer(ChildProcess& player) {
    kill(player.pid, SIGINT);
    return waitChild(player, 10000);
}

struct LevelCase {
    const char* name;
    std::vector<std::string> args;
    double toneDbfs;
    double lentDbfs;  // what the blocks must show
};

void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }

class CaptureLevel : public ::testing::TestWithParam<LevelCase> {};

TEST_P(CaptureLevel, AToneReachesTheLentBlockAndSilenceStaysSilence) {
    const LevelCase& c = GetParam();
    std::string arena = useOwnArena("capture-level");
    SoundServer server;
    ASSERT_TRUE(startSoundServer(server, {"glowtest"}))
        << "pulseaudio did not start (scripts/bootstrap installs it)";
    std::vector<std::string> argv = {playerPath(), "--capture"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::vector<std::string> env = soundServerEnvironment(server);
    env.push_back("HOSTED_ARENA=" + arena);
    ChildProcess player = startChild(argv, env);
    ASSERT_TRUE(waitForPlayerPort(player, 10000)) << player.err;
    EXPECT_TRUE(waitForError(player, "capturing glowtest.monitor (44100 Hz)", 5000)) << player.err;
    {
        Registered link;
        ASSERT_TRUE(link.accepted);
        // Nothing plays: the null output's monitor is digital silence, and so is every block,
        // whatever the gain.
        std::vector<Block> quiet = lentBlocks(player, 600);
        EXPECT_GE(quiet.size(), 30u) << "blocks must keep coming in silence";
        expectSilence(quiet, quiet.size());

        PlaybackStream* tone = startPlaying("glowtest", sineFill(1000, c.toneDbfs));
        std::vector<Block> loud = blocksOfSound(player);
        EXPECT_FALSE(playbackFailed(tone));
        stopPlaying(tone);
        expectTone(loud, 25, c.lentDbfs, 0.5);
    }
    EXPECT_EQ(endPlayer(player), 0) << player.err;
}

// Without gain the level is the tone's own (the null output passes samples unchanged); the
// automatic gain, on by default for a capture, brings a -24 dBFS tone to full scale.
INSTANTIATE_TEST_SUITE_P(Gains, CaptureLevel,
                         ::testing::Values(LevelCase{"Unchanged", {"--no-auto-gain"}, -12.0, -12.0},
                                           LevelCase{"FixedGain", {"--gain", "6"}, -12.0, -6.0},
                                           LevelCase{"AutoGain", {}, -24.0, 0.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Capture, FollowsTheDefaultOutputAndAServerThatRestarts) {
    std::string arena = useOwnArena("capture-follow");
    SoundServer server;
    ASSERT_TRUE(startSoundServer(server, {"glowtest", "other"}));
    std::vector<std::string> env = soundServerEnvironment(server);
    env.push_back("HOSTED_ARENA=" + arena);

    // The sources, the default output's monitor marked; a source that is not there.
    ChildProcess list = startChild({playerPath(), "--list-sources"}, env);
    EXPECT_EQ(waitChild(list, 10000), 0) << list.err;
    EXPECT_NE(list.out.find("* glowtest.monitor"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("  other.monitor"), std::string::npos) << list.out;
    ChildProcess missing = startChild({playerPath(), "--capture", "nosuch.monitor"}, env);
    EXPECT_EQ(waitChild(missing, 10000), 1);
    EXPECT_NE(missing.err.find("no source named \"nosuch.monitor\""), std::string::npos)
        << missing.err;

    ChildProcess player = startChild({playerPath(), "--capture", "--no-auto-gain"}, env);
    ASSERT_TRUE(waitForPlayerPort(player, 10000)) << player.err;
    Registered link;
    ASSERT_TRUE(link.accepted);
    PlaybackStream* tone = startPlaying("other", sineFill(1000, -12.0));
    // The tone plays on the other output: the default one's monitor is silent.
    expectSilence(lentBlocks(player, 500), 25);

    // The default output changes: the capture moves to its monitor.
    ASSERT_TRUE(pactl(server, {"set-default-sink", "other"}));
    EXPECT_TRUE(
        waitForError(player, "the default output is now other; capturing other.monitor", 5000))
        << player.err;
    expectTone(blocksOfSound(player), 25, -12.0, 0.5);
    stopPlaying(tone);

    // The server dies: one line, then silence, block after block.
    killSoundServer(server);
    EXPECT_TRUE(waitForError(player, "the sound server has gone", 5000)) << player.err;
    std::vector<Block> gone = lentBlocks(player, 600);
    EXPECT_GE(gone.size(), 30u) << "blocks must keep coming while the server is away";
    expectSilence(gone, 25);

    // It comes back (on its default output again): the capture reconnects by itself.
    ASSERT_TRUE(startSoundServer(server, {"glowtest", "other"}));
    EXPECT_TRUE(waitForError(player, "capturing glowtest.monitor again", 5000)) << player.err;
    tone = startPlaying("glowtest", sineFill(1000, -12.0));
    expectTone(blocksOfSound(player), 25, -12.0, 0.5);
    stopPlaying(tone);
    EXPECT_EQ(linesStartingWith(player.err, "amp-player: the sound server has gone").size(), 1u)
        << player.err;

    EXPECT_EQ(endPlayer(player), 0) << player.err;
}

TEST(Capture, ANamedSourceIsNeverSwappedAndIsTakenAgainWhenItReturns) {
    std::string arena = useOwnArena("capture-named");
    SoundServer server;
    ASSERT_TRUE(startSoundServer(server, {"glowtest"}));
    int named = loadNullSink(server, "named");
    ASSERT_GE(named, 0);
    std::vector<std::string> env = soundServerEnvironment(server);
    env.push_back("HOSTED_ARENA=" + arena);
    ChildProcess player = startChild({playerPath(), "--capture", "named.monitor", "--no-auto-gain"},
                                     env);
    ASSERT_TRUE(waitForPlayerPort(player, 10000)) << player.err;
    EXPECT_TRUE(waitForError(player, "capturing named.monitor (44100 Hz)", 5000)) << player.err;
    Registered link;
    ASSERT_TRUE(link.accepted);
    // The default output plays a tone all along; the source named hears none of it.
    PlaybackStream* elsewhere = startPlaying("glowtest", sineFill(1000, -12.0));
    expectSilence(lentBlocks(player, 500), 25);

    // It goes: said once, then silence, not the default output's tone.
    ASSERT_TRUE(unloadModule(server, named));
    EXPECT_TRUE(waitForError(player, "the source named.monitor has gone", 5000)) << player.err;
    std::vector<Block> gone = lentBlocks(player, 1500);
    EXPECT_GE(gone.size(), 60u) << "blocks must keep coming while the source is away";
    expectSilence(gone, gone.size());

    // It comes back: taken again, and what plays into it is heard.
    ASSERT_GE(loadNullSink(server, "named"), 0);
    EXPECT_TRUE(waitForError(player, "capturing named.monitor again", 5000)) << player.err;
    expectSilence(lentBlocks(player, 500), 25);
    PlaybackStream* tone = startPlaying("named", sineFill(1000, -6.0));
    expectTone(blocksOfSound(player), 25, -6.0, 0.5);
    stopPlaying(tone);
    stopPlaying(elsewhere);
    EXPECT_EQ(linesStartingWith(player.err, "amp-player: the source named.monitor has gone").size(),
              1u)
        << player.err;
    EXPECT_EQ(endPlayer(player), 0) << player.err;
}

TEST(Capture, AnOutputThatStopsSendingGivesSilenceWithinASecondAndAHalf) {
    std::string arena = useOwnArena("capture-suspend");
    SoundServer server;
    ASSERT_TRUE(startSoundServer(server, {"glowtest"}));
    std::vector<std::string> env = soundServerEnvironment(server);
    env.push_back("HOSTED_ARENA=" + arena);
    ChildProcess player = startChild({playerPath(), "--capture", "--no-auto-gain"}, env);
    ASSERT_TRUE(waitForPlayerPort(player, 10000)) << player.err;
    Registered link;
    ASSERT_TRUE(link.accepted);
    PlaybackStream* tone = startPlaying("glowtest", sineFill(1000, -12.0));
    expectTone(blocksOfSound(player), 25, -12.0, 0.5);

    // The output is suspended: its monitor sends nothing more, and the last tone it sent is
    // not held on the picture. By 1.5 s on the blocks are silence, and they keep coming.
    ASSERT_TRUE(pactl(server, {"suspend-sink", "glowtest", "1"}));
    std::vector<Block> stalled = lentBlocks(player, 1500);
    expectSilence(stalled, 10);
    std::vector<Block> later = lentBlocks(player, 500);
    EXPECT_GE(later.size(), 25u) << "blocks must keep coming while the output sends nothing";
    expectSilence(later, later.size());
    stopPlaying(tone);
    EXPECT_EQ(endPlayer(player), 0) << player.err;
}

// Frames that carry their own numbers, read back from a lent block.
void numberFrame(uint64_t i, int16_t* out) {
    auto v = static_cast<uint32_t>(i + 1);
    out[0] = static_cast<int16_t>(v & 0x7FFF);
    out[1] = static_cast<int16_t>((v >> 15) & 0x7FFF);
}
// The number of the block's first frame; -1 unless it holds 512 numbered frames in order.
int64_t firstNumberedFrame(const Block& b) {
    auto number = [&](int i) {
        return int64_t((uint32_t(b[2 * i]) & 0x7FFF) | (uint32_t(b[2 * i + 1]) & 0x7FFF) << 15) - 1;
    };
    for (int i = 1; i < 512; ++i)
        if (number(i) != number(0) + i) return -1;
    return number(0);
}

TEST(Capture, TheBlockLentIsTheOneHeardTheOutputsLatencyAllowedFor) {
    std::string arena = useOwnArena("capture-latency");
    SoundServer server;
    ASSERT_TRUE(startSoundServer(server, {"glowtest"}));
    std::vector<std::string> env = soundServerEnvironment(server);
    env.push_back("HOSTED_ARENA=" + arena);
    ChildProcess player = startChild({playerPath(), "--capture", "--no-auto-gain"}, env);
    ASSERT_TRUE(waitForPlayerPort(player, 10000)) << player.err;
    Registered link;
    ASSERT_TRUE(link.accepted);
    // A deep buffer: the monitor sends each frame that long before the output plays it.
    PlaybackStream* numbers = startPlaying(
        "glowtest",
        [](uint64_t first, int16_t* values, size_t count) {
            for (size_t k = 0; k < count; ++k) numberFrame(first + k, values + 2 * k);
        },
        500);
    ASSERT_FALSE(playbackFailed(numbers));
    ASSERT_FALSE(lentBlocks(player, FIRST_SOUND_MS, true).empty());
    lentBlocks(player, 1000);  // the output settles on its latency

    std::vector<double> behindMs;
    const WORD* last = currentSampleBlock();
    double latencyMs = playbackLatencyMs(numbers);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end) {
        const WORD* block = currentSampleBlock();
        int64_t playing = 0;
        if (block && block != last && playingFrame(numbers, playing)) {
            last = block;
            Block copy;
            std::memcpy(copy.data(), block, sizeof copy);
            int64_t first = firstNumberedFrame(copy);
            if (first >= 0) behindMs.push_back(double(playing - first) * 1000.0 / 44100);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    stopPlaying(numbers);
    ASSERT_GE(behindMs.size(), 100u);
    std::sort(behindMs.begin(), behindMs.end());
    double median = behindMs[behindMs.size() / 2];
    // Neither ahead of what is heard nor behind it: within a fragment of the capture (20 ms).
    EXPECT_GE(latencyMs, 400.0) << "the output must hold its frames a while";
    EXPECT_NEAR(median, 0.0, 20.0) << behindMs.front() << " to " << behindMs.back() << " ms";
    EXPECT_EQ(endPlayer(player), 0) << player.err;
}

TEST(Capture, NoServerGivesAMessageAndCodeOne) {
    std::string arena = useOwnArena("capture-none");
    ScratchDir dir;
    std::vector<std::string> env = {"PULSE_SERVER=unix:" + dir.file("no-server-here"),
                                    "HOSTED_ARENA=" + arena};
    const std::vector<std::string> cases[] = {{"--capture"},
                                              {"--list-sources"},
                                              {"--capture", "--visualise"}};
    for (const auto& args : cases) {
        SCOPED_TRACE(args.back());
        std::vector<std::string> argv = {playerPath()};
        argv.insert(argv.end(), args.begin(), args.end());
        ChildProcess p = startChild(argv, env);
        EXPECT_EQ(waitChild(p, 10000), 1) << p.err;
        EXPECT_NE(p.err.find("amp-player: no sound server to capture from"), std::string::npos)
            << p.err;
        // Nothing was started: no port, no visualiser.
        EXPECT_EQ(p.err.find("ready"), std::string::npos) << p.err;
        EXPECT_EQ(p.out.find("accepted"), std::string::npos) << p.out;
    }
}

}  // namespace
