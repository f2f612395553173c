// How far the block the visualiser can read is from the sound leaving the player's output.
//
// The real player runs in its own process on SDL's "disk" audio driver, whose output is a
// FIFO read here: that is the moment the sound leaves the output. Its input is raw PCM in
// which every frame carries its own number, so both the block behind the sample pointer and
// the bytes coming out of the FIFO say exactly which frames they hold. For block k the
// offset is the moment it became readable minus the moment its first frame left
// (positive: the picture is late). The disk driver has no buffer of its own beyond the
// callback's, so this measures the player's model of its output and its wake-up latency; a
// sound card adds its own buffering, which the player takes from the device (one callback
// buffer) and --delay, and which cannot be measured on a machine without one.
//
// A second run with --mute measures how evenly the clock-paced player switches blocks: the
// spread of the switch moments around the ideal 512 / 44100 s grid.
//
//   player_output_offset_bench [seconds]     (default 10)
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "bench_support.h"
#include "hostlink/host_link.h"

namespace {

constexpr int RATE = 44100;
constexpr uint32_t BLOCK = 512;
constexpr double SPLIT_MS = 5;  // the driver writes every 46 ms; pieces of one write come together

// Frame i as raw bytes: left holds the low 15 bits of i + 1, right the next 15 (never both
// zero, so that silence is never taken for a frame).
void encodeFrame(uint32_t i, unsigned char* out) {
    uint32_t v = i + 1;
    uint16_t left = v & 0x7FFF, right = (v >> 15) & 0x7FFF;
    out[0] = left & 0xFF;
    out[1] = left >> 8;
    out[2] = right & 0xFF;
    out[3] = right >> 8;
}
uint32_t decodeFrame(int16_t left, int16_t right) {
    return (static_cast<uint32_t>(left & 0x7FFF) | static_cast<uint32_t>(right & 0x7FFF) << 15) - 1;
}

struct Arrival {
    uint32_t firstFrame;
    uint32_t frames;
    double ms;
};

// Feeds numbered frames to the player's standard input for `seconds` of sound.
void feed(int fd, double seconds) {
    uint32_t total = static_cast<uint32_t>(seconds * RATE);
    unsigned char chunk[4096 * 4];
    for (uint32_t i = 0; i < total;) {
        uint32_t n = std::min<uint32_t>(4096, total - i);
        for (uint32_t j = 0; j < n; ++j) encodeFrame(i + j, chunk + 4 * j);
        size_t at = 0;
        while (at < n * 4) {
            ssize_t w = write(fd, chunk + at, n * 4 - at);
            if (w <= 0) return;
            at += static_cast<size_t>(w);
        }
        i += n;
    }
}

struct Switch {
    uint32_t frame;
    double ms;
};

// Watches the sample pointer like a visualiser that looks very often, for `seconds`.
std::vector<Switch> watchSwitches(double seconds) {
    std::vector<Switch> switches;
    const WORD* last = nullptr;
    double end = nowMs() + seconds * 1000;
    while (nowMs() < end) {
        const WORD* block = currentSampleBlock();
        if (block && block != last) {
            double t = nowMs();
            last = block;
            if (block[0] || block[1]) switches.push_back({decodeFrame(block[0], block[1]), t});
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return switches;
}

void report(const char* what, const std::vector<double>& v) {
    printf("%-44s n=%zu  median %+.2f ms  p1 %+.2f ms  p99 %+.2f ms\n", what, v.size(),
           percentile(v, 50), percentile(v, 1), percentile(v, 99));
}

void measureDiskOutput(double seconds, int delayMs) {
    std::string arena = benchArena("offset");
    std::string fifo = "/tmp/glowfield-bench-offset-" + std::to_string(getpid()) + ".fifo";
    unlink(fifo.c_str());
    if (mkfifo(fifo.c_str(), 0600) != 0) {
        perror("mkfifo");
        exit(1);
    }
    std::vector<Arrival> arrivals;
    std::mutex arrivalsLock;
    std::thread reader([&] {
        int fd = open(fifo.c_str(), O_RDONLY);  // waits for the player's driver to open it
        if (fd < 0) return;
        unsigned char buf[65536];
        size_t carry = 0;
        for (;;) {
            ssize_t n = read(fd, buf + carry, sizeof buf - carry);
            if (n <= 0) break;
            double t = nowMs();
            size_t bytes = carry + static_cast<size_t>(n);
            uint32_t frames = static_cast<uint32_t>(bytes / 4);
            if (frames) {
                // Silence (before the input starts, or in an underrun) is not a numbered frame.
                int16_t l, r;
                memcpy(&l, buf, 2);
                memcpy(&r, buf + 2, 2);
                uint32_t first = decodeFrame(l, r);
                if (l || r) {
                    std::lock_guard<std::mutex> g(arrivalsLock);
                    // One write of the driver may come out of the FIFO in pieces (it is
                    // larger than the pipe's atomic size); a piece that follows on at once
                    // belongs to the write before it, which left as a whole.
                    Arrival* last = arrivals.empty() ? nullptr : &arrivals.back();
                    if (last && last->firstFrame + last->frames == first && t - last->ms < SPLIT_MS)
                        last->frames += frames;
                    else arrivals.push_back({first, frames, t});
                }
            }
            carry = bytes % 4;
            memmove(buf, buf + frames * 4, carry);
        }
        close(fd);
    });

    // 2048-frame buffers: 8 KiB, twice the stdio buffer through which the driver writes, so
    // each write goes straight through (a smaller one waits there for the next, and would be
    // measured as output latency that a sound card does not have).
    ChildProcess player = startBenchPlayer(arena,
                                           {"--raw", "--rate", std::to_string(RATE), "--buffer",
                                            "2048", "--delay", std::to_string(delayMs)},
                                           {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + fifo});
    std::thread feeder([&] { feed(player.stdinFd, seconds + 5); });
    if (registerWithHost() != REGISTER_ACCEPTED) {
        fprintf(stderr, "bench: not accepted\n");
        exit(1);
    }
    std::vector<Switch> switches = watchSwitches(seconds);
    deregisterFromHost();
    stopBenchPlayer(player);
    feeder.join();
    reader.join();
    unlink(fifo.c_str());

    std::vector<double> offsets;
    size_t a = 0;
    for (const Switch& s : switches) {
        if (s.frame % BLOCK) continue;
        while (a < arrivals.size() && arrivals[a].firstFrame + arrivals[a].frames <= s.frame) ++a;
        if (a >= arrivals.size()) break;
        const Arrival& arr = arrivals[a];
        if (s.frame < arr.firstFrame) continue;
        double left = arr.ms + (s.frame - arr.firstFrame) * 1000.0 / RATE;
        offsets.push_back(s.ms - left);
    }
    printf("player output offset, SDL disk driver, %.0f s of 44.1 kHz raw input, --delay %d\n",
           seconds, delayMs);
    report("block readable - its first frame leaving", offsets);
    std::vector<double> magnitude;
    for (double o : offsets) magnitude.push_back(std::fabs(o));
    report("|offset|", magnitude);
}

void measureMutedPacing(double seconds) {
    std::string arena = benchArena("pacing");
    ChildProcess player = startBenchPlayer(arena,
                                           {"--raw", "--mute", "--rate", std::to_string(RATE)}, {});
    std::thread feeder([&] { feed(player.stdinFd, seconds + 5); });
    if (registerWithHost() != REGISTER_ACCEPTED) exit(1);
    std::vector<Switch> switches = watchSwitches(seconds);
    deregisterFromHost();
    stopBenchPlayer(player);
    feeder.join();
    // The grid: the median of (moment - ideal moment) anchors it; the rest is the spread.
    std::vector<double> phase;
    for (const Switch& s : switches) phase.push_back(s.ms - s.frame * 1000.0 / RATE);
    double anchor = percentile(phase, 50);
    std::vector<double> spread;
    for (double p : phase) spread.push_back(p - anchor);
    printf("player pacing with --mute (monotonic clock), %.0f s\n", seconds);
    report("switch moment - ideal grid", spread);
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = argc > 1 ? atof(argv[1]) : 10;
    if (seconds <= 0) seconds = 10;
    signal(SIGPIPE, SIG_IGN);  // the feed may outlast the player
    // Each measurement in a child of its own, each with its own arena. The run with --delay
    // tells the player of 20 ms more output latency than there is: the picture must then
    // come 20 ms late, which shows that the accounting for latency is what keeps time.
    for (int which = 0; which < 3; ++which) {
        pid_t pid = fork();
        if (pid == 0) {
            if (which == 0) measureDiskOutput(seconds, 0);
            if (which == 1) measureDiskOutput(seconds, 20);
            if (which == 2) measureMutedPacing(seconds);
            fflush(stdout);
            exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            fprintf(stderr, "bench: measurement failed (status %d)\n", status);
    }
    return 0;
}
