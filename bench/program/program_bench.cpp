// Runs the player with its demo tune and the visualiser under a private virtual display and
// measures: ticks per second and tick lateness (from the timer's trace lines, stamped as they
// arrive), the time from a key press to the frame that shows it, and both programs' CPU share.
// Usage: program_bench [seconds]   (default 60)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/virtual_display.h"

namespace {

using Clock = std::chrono::steady_clock;

double cpuSeconds(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t p = s.rfind(')');
    if (p == std::string::npos) return 0;
    std::istringstream in(s.substr(p + 2));
    std::string field;
    unsigned long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && in >> field; ++i) {
        if (i == 14) utime = std::stoul(field);
        if (i == 15) stime = std::stoul(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void report(const char* what, std::vector<double> v, const char* unit) {
    if (v.empty()) {
        printf("%-44s no samples\n", what);
        return;
    }
    std::sort(v.begin(), v.end());
    printf("%-44s median %8.3f %s   p99 %8.3f %s   (n=%zu)\n", what, v[v.size() / 2], unit,
           v[std::min(v.size() - 1, v.size() * 99 / 100)], unit, v.size());
}

// Reads the visualiser's standard error, stamping each timer send as it arrives.
struct TickReader {
    int fd;
    std::string partial;
    std::vector<double> sendTimes;  // seconds since start
    Clock::time_point start;
    std::mutex lock;
    void pump(int timeoutMs) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) return;
        char buf[65536];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return;
        std::lock_guard<std::mutex> g(lock);
        double now = std::chrono::duration<double>(Clock::now() - start).count();
        partial.append(buf, static_cast<size_t>(n));
        size_t pos;
        while ((pos = partial.find('\n')) != std::string::npos) {
            if (partial.compare(0, pos, "trace: SendIO") == 0) sendTimes.push_back(now);
            partial.erase(0, pos + 1);
        }
    }
};

int litPixels(int x0, int y0, int w, int h) {
    int n = 0;
    for (unsigned p : rootPixels(x0, y0, w, h))
        if (p != 0) ++n;
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = argc > 1 ? atoi(argv[1]) : 60;
    std::string build = GLOWFIELD_BUILD_DIR;
    std::string arena = "HOSTED_ARENA=glowfield-bench-program-" + std::to_string(getpid());
    std::string displayName = useOwnVirtualDisplay("1024x768x24");
    if (displayName.empty()) {
        fprintf(stderr, "program_bench: Xvfb did not start\n");
        return 1;
    }
    ChildProcess player = startChild({build + "/amp-player", "--mute"}, {arena, "SDL_AUDIODRIVER=dummy"});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ChildProcess vis = startChild({build + "/glowfield", "-w", "640", "-h", "480"},
                                  {arena, "DISPLAY=" + displayName, "HOSTED_TRACE=1", "HOSTED_REQUESTER=stderr"});
    // Let it settle, then measure; the trace is read on a thread of its own so that the
    // screen reads below never delay a time stamp.
    TickReader ticks;
    ticks.fd = vis.stderrFd;
    ticks.start = Clock::now();
    std::atomic<bool> reading{true};
    std::thread reader([&] {
        while (reading) ticks.pump(20);
    });
    std::this_thread::sleep_for(std::chrono::seconds(2));
    double cpuVisStart = cpuSeconds(vis.pid), cpuPlayerStart = cpuSeconds(player.pid);
    auto measureStart = Clock::now();
    {
        std::lock_guard<std::mutex> g(ticks.lock);
        ticks.sendTimes.clear();
        ticks.start = measureStart;
    }

    // Key presses: 'l' switches the picture layer in the upper right corner on and off.
    std::vector<double> keyLatencyMs;
    auto nextKey = Clock::now() + std::chrono::seconds(1);
    auto end = measureStart + std::chrono::seconds(seconds);
    runTool({"xdotool", "mousemove", "320", "240"});
    while (Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (Clock::now() >= nextKey && Clock::now() + std::chrono::seconds(1) < end) {
            bool shownBefore = litPixels(440, 20, 180, 140) > 400;
            auto pressed = Clock::now();
            runTool({"xdotool", "key", "l"});
            for (;;) {
                bool shown = litPixels(440, 20, 180, 140) > 400;
                double ms = std::chrono::duration<double, std::milli>(Clock::now() - pressed).count();
                if (shown != shownBefore) {
                    keyLatencyMs.push_back(ms);
                    break;
                }
                if (ms > 1000) break;
            }
            nextKey = Clock::now() + std::chrono::milliseconds(1500);
        }
    }
    double elapsed = std::chrono::duration<double>(Clock::now() - measureStart).count();
    reading = false;
    reader.join();
    double cpuVis = cpuSeconds(vis.pid) - cpuVisStart, cpuPlayer = cpuSeconds(player.pid) - cpuPlayerStart;

    std::vector<double> lateMs;
    for (size_t i = 1; i < ticks.sendTimes.size(); ++i)
        lateMs.push_back((ticks.sendTimes[i] - ticks.sendTimes[i - 1]) * 1000.0 - 1000.0 / 15.0);
    printf("%-44s %.3f over %.0f s\n", "ticks per second", ticks.sendTimes.size() / elapsed, elapsed);
    if (ticks.sendTimes.size() > 30) {
        // Drift: the rate in the first and in the last tenth of the run.
        size_t tenth = ticks.sendTimes.size() / 10;
        double first = tenth / (ticks.sendTimes[tenth] - ticks.sendTimes[0]);
        double last = tenth / (ticks.sendTimes.back() - ticks.sendTimes[ticks.sendTimes.size() - 1 - tenth]);
        printf("%-44s first tenth %.3f/s, last tenth %.3f/s\n", "drift", first, last);
    }
    report("tick period minus 1/15 s", lateMs, "ms");
    report("key press to the frame that shows it", keyLatencyMs, "ms");
    printf("%-44s %.2f %% of one core\n", "visualiser CPU (640x480, 15 fps)", 100.0 * cpuVis / elapsed);
    printf("%-44s %.2f %% of one core\n", "player CPU (demo tune)", 100.0 * cpuPlayer / elapsed);

    kill(vis.pid, SIGINT);
    waitChild(vis, 5000);
    kill(player.pid, SIGINT);
    waitChild(player, 5000);
    return 0;
}
