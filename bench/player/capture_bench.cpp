// The capturing player against a private sound server (PulseAudio with a null output):
//
// 1. Capture to lent block: frames that carry their own numbers are played into the null
//    output; the block behind the sample pointer says which frames it holds. Whenever a new
//    block becomes readable, the frame the server plays at that moment (the playing stream's
//    time, which the server works out from the null output's own latency report) is taken:
//    play position minus the block's first frame is how far the picture is behind what is
//    heard (positive: late). Goal: at most 30 ms.
// 2. The player's CPU share while it captures and lends (user plus system time, /proc/<pid>/stat,
//    over the same seconds). Goal: at most 1 % of one core.
//
//   player_capture_bench [seconds]     (default 10; a null output settles for 3 s first)
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "bench/support/process_cpu.h"
#include "bench_support.h"
#include "hostlink/host_link.h"
#include "tests/player/sound_server.h"

namespace {

constexpr int RATE = 44100;

void encodeFrame(uint64_t i, int16_t* out) {
    uint32_t v = static_cast<uint32_t>(i + 1);
    out[0] = static_cast<int16_t>(v & 0x7FFF);
    out[1] = static_cast<int16_t>((v >> 15) & 0x7FFF);
}
int64_t decodeFrame(int16_t left, int16_t right) {
    return int64_t((uint32_t(left) & 0x7FFF) | (uint32_t(right) & 0x7FFF) << 15) - 1;
}

// Frames [first, first + 512) in order, numbered as encodeFrame numbers them.
bool wholeNumberedBlock(const WORD* b, int64_t& first) {
    first = decodeFrame(b[0], b[1]);
    if (first < 0) return false;
    for (int i = 1; i < 512; ++i)
        if (decodeFrame(b[2 * i], b[2 * i + 1]) != first + i) return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = argc > 1 ? atof(argv[1]) : 10.0;
    std::string arena = benchArena("capture");
    SoundServer server;
    if (!startSoundServer(server, {"glowtest"})) {
        fprintf(stderr, "bench: pulseaudio did not start\n");
        return 1;
    }
    ChildProcess player = startBenchPlayer(arena, {"--capture", "--no-auto-gain"},
                                           soundServerEnvironment(server));
    if (registerWithHost() != REGISTER_ACCEPTED) {
        fprintf(stderr, "bench: not accepted\n");
        return 1;
    }
    PlaybackStream* numbers = startPlaying("glowtest",
                                           [](uint64_t first, int16_t* values, size_t count) {
                                               for (size_t k = 0; k < count; ++k)
                                                   encodeFrame(first + k, values + 2 * k);
                                           });
    if (playbackFailed(numbers)) {
        fprintf(stderr, "bench: cannot play into the null output\n");
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(3));

    std::vector<double> behindMs;
    unsigned broken = 0;
    const WORD* last = currentSampleBlock();
    double cpuStart = processCpuSeconds(player.pid), wallStart = nowMs();
    while (nowMs() - wallStart < seconds * 1000) {
        const WORD* block = currentSampleBlock();
        if (block && block != last) {
            last = block;
            int64_t playing = 0, first = 0;
            bool known = playingFrame(numbers, playing);
            if (!wholeNumberedBlock(block, first)) ++broken;
            else if (known) behindMs.push_back(double(playing - first) * 1000.0 / RATE);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    double cpu = processCpuSeconds(player.pid) - cpuStart, wall = (nowMs() - wallStart) / 1000.0;

    printf("capturing player, PulseAudio null output at 44.1 kHz, %.0f s after 3 s to settle\n",
           seconds);
    printf("  %-40s n=%zu  median %+.2f ms  p5 %+.2f ms  p95 %+.2f ms  max %+.2f ms  (goal: <= 30 "
           "ms)\n",
           "lent block behind what the server plays", behindMs.size(), percentile(behindMs, 50),
           percentile(behindMs, 5), percentile(behindMs, 95), percentile(behindMs, 100));
    printf("  %-40s %u\n", "blocks not whole in order (of those)", broken);
    printf("  %-40s %.2f %% of one core  (goal: <= 1 %%)\n", "player CPU while capturing",
           100.0 * cpu / wall);
    stopPlaying(numbers);
    deregisterFromHost();
    stopBenchPlayer(player);
    return 0;
}
