// The whole program under a private virtual display, at 15 frames a second (or --fps): the CPU
// share of glowfield, amp-player and the X server (from /proc/PID/stat, over a steady window
// after a warm-up), the frame rate, the frames presented later than their slot, what showing a
// frame costs, and glowfield's context switches a frame (voluntary and involuntary, all its
// threads, from /proc/PID/task), for windows of 640 x 480, 1280 x 720 and 1920 x 1080 and for
// full screen (a custom screen of 640 x 480 or 1280 x 720 scaled onto a 1920 x 1080 monitor:
// sizes above 1280 are not full-screen sizes of the program).
//
// Frame times come from the program itself: with HOSTED_FRAME_LOG the platform writes a line
// per timer tick (its deadline, when it was replied) and per frame shown (when the blit began
// and ended), on the monotonic clock. Tick k's slot is [deadline, deadline + 1/fps s); its frame
// is late when it is on screen after the slot, or never.
//
// Before the cases and after them, a host check times one fixed piece of work on the same
// CPUs: our renderFrame at 640x480 on one core, drawn back to back by bench_render_frame. On a
// shared host the same binary runs up to twice as slow at a loud minute as at a quiet one, and
// every figure here moves with it; the check says which kind of minute the figures come from.
//
// Every step waits for readiness (the player's "ready" line, its "accepted" line for the
// visualiser, the first frame shown) and ends the benchmark with a message and exit status 1
// when it does not come: no line of zeros.
//
// Usage: program_bench [--seconds N] [--warm-up N] [--cores LIST] [--case NAME]... [--keys]
//   --seconds N   length of the measured window (default 60)
//   --warm-up N   seconds between the first frame and the window (default 3)
//   --cores LIST  run everything on these CPUs, e.g. 0,1 (as taskset -c 0,1)
//   --case NAME   only these cases: window-640x480, window-1280x720, window-1920x1080,
//                 fullscreen-640x480, fullscreen-1280x720 (default all)
//   --fps N       run glowfield with -fps N (default 15, its own default)
//   --keys        also time key presses to the frame that shows them (after the window)
//   --build DIR   the programs of another build tree (default this one's)
//   --display N   run the virtual display as :N (default: a free number of our choosing), so
//                 that it can be watched or its number kept clear of another run's
// The GL backing is what the program chooses (HOSTED_GL, if set, is passed on).
#include <dirent.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/process_cpu.h"
#include "tests/support/child_process.h"
#include "tests/support/virtual_display.h"

namespace {

using Clock = std::chrono::steady_clock;
const char* const kMonitor = "1920x1080x24";

struct Options {
    int seconds = 60;
    int fps = 15;
    int warmUp = 3;
    std::string cores;
    std::vector<std::string> cases;
    bool keys = false;
    std::string build = GLOWFIELD_BUILD_DIR;
    int display = -1;  // -1: a free number of our choosing
};

struct Case {
    const char* name;
    int width, height;
    bool fullScreen;
};
const Case kCases[] = {
    {"window-640x480", 640, 480, false},      {"window-1280x720", 1280, 720, false},
    {"window-1920x1080", 1920, 1080, false},  {"fullscreen-640x480", 640, 480, true},
    {"fullscreen-1280x720", 1280, 720, true},
};

// The programs of the case running now: ended with the benchmark, however it ends.
std::vector<pid_t> started;

[[noreturn]] void fail(const std::string& why) {
    fprintf(stderr, "program_bench: %s\n", why.c_str());
    // Never kill(-1) or kill(0): a program that could not start has no pid.
    for (pid_t pid : started)
        if (pid > 0) kill(pid, SIGKILL);
    exit(1);
}

double cpuSeconds(pid_t pid) {
    double seconds = processCpuSeconds(pid);
    if (seconds < 0)
        fail("cannot read /proc/" + std::to_string(pid) + "/stat: the process has gone");
    return seconds;
}

// Context switches, voluntary and involuntary, of every thread of `pid` now (threads that ended
// before are not counted: sampled over a steady window, the program's threads stay).
long contextSwitches(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir) fail("cannot read " + tasks + ": the process has gone");
    long total = 0;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream status(tasks + "/" + e->d_name + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                total += std::stol(line.substr(line.find(':') + 1));
    }
    closedir(dir);
    return total;
}

uint64_t monotonicNowNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

struct FrameLog {
    std::vector<std::pair<uint64_t, uint64_t>> ticks;  // deadline, replied
    std::vector<std::pair<uint64_t, uint64_t>> shown;  // began, on screen
};

FrameLog readFrameLog(const std::string& path) {
    FrameLog log;
    std::ifstream in(path);
    std::string kind;
    uint64_t a, b;
    while (in >> kind >> a >> b) (kind == "tick" ? log.ticks : log.shown).push_back({a, b});
    return log;
}

// Waits until `done()` holds, pumping the children's output; false after timeoutMs.
template <typename Done>
bool waitFor(Done done, int timeoutMs, std::vector<ChildProcess*> children) {
    auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end) {
        for (ChildProcess* c : children) collectOutput(*c, 0);
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

double percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

// Running: neither gone nor a zombie waiting to be reaped.
bool alive(const ChildProcess& c) {
    std::ifstream f("/proc/" + std::to_string(c.pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t p = s.rfind(')');
    return c.pid > 0 && p != std::string::npos && p + 2 < s.size() && s[p + 2] != 'Z';
}

int litPixels(int x0, int y0, int w, int h) {
    int n = 0;
    for (unsigned p : rootPixels(x0, y0, w, h))
        if (p != 0) ++n;
    return n;
}

// Key 'l' switches the picture layer in the upper right corner: the time from the press to
// the frame that shows the change, read from the screen.
void timeKeys(int width, int height) {
    std::vector<double> ms;
    runTool({"xdotool", "mousemove", std::to_string(width / 2), std::to_string(height / 2)});
    int x = width * 11 / 16, y = height / 24, w = width * 9 / 32, h = height * 7 / 24;
    for (int i = 0; i < 8; ++i) {
        bool before = litPixels(x, y, w, h) > w * h / 100;
        auto pressed = Clock::now();
        runTool({"xdotool", "key", "l"});
        for (;;) {
            double t = std::chrono::duration<double, std::milli>(Clock::now() - pressed).count();
            if ((litPixels(x, y, w, h) > w * h / 100) != before) {
                ms.push_back(t);
                break;
            }
            if (t > 1000) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    if (ms.empty()) fail("no key press ever showed on screen");
    printf(
        "    key press to the frame that shows it: median %.1f ms, max %.1f ms (%zu of 8 seen)\n",
        percentile(ms, 0.5), percentile(ms, 1.0), ms.size());
}

// Where the frame log goes: TMPDIR where it is set, else a RAM file system where there is one.
// The program writes two lines a frame; appended to a file on disk, the writes go through the
// file system's journal and cost it a few per cent of its CPU, which users never pay.
std::string logDirectory() {
    if (const char* dir = getenv("TMPDIR"); dir && *dir) return dir;
    struct stat shm {};
    if (stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) && access("/dev/shm", W_OK) == 0)
        return "/dev/shm";
    return "/tmp";
}

// See the top of the file. The bench is this build's own, whatever --build says, so that two
// builds compared side by side are checked against the same work.
void hostCheck(const char* when) {
    const std::string bench = std::string(GLOWFIELD_BUILD_DIR) + "/bench/bench_render_frame";
    ChildProcess check = startChild(
        {bench, "--backing", "native", "--size", "640x480", "--cores", "1", "--frames", "100"});
    if (check.pid <= 0)
        fail("the host check cannot start " + bench + ": build its target bench_render_frame");
    const int status = waitChild(check, 120000);
    const size_t at = check.out.find("median");
    double median = 0;
    if (status != 0 || at == std::string::npos ||
        sscanf(check.out.c_str() + at, "median %lf", &median) != 1)
        fail("the host check (" + bench + ") did not run (exit status " + std::to_string(status) +
             "); it said:\n" + check.out + check.err);
    printf("host check %s: our renderFrame at 640x480 on one core, back to back: median %.2f ms\n",
           when, median);
    fflush(stdout);
}

void runCase(const Case& c, const Options& o) {
    const std::string& build = o.build;
    std::string tag = std::string(c.name) + "-" + std::to_string(getpid());
    std::string arena = "HOSTED_ARENA=glowfield-bench-" + tag;
    std::string logPath = logDirectory() + "/glowfield-frames-" + tag;
    unlink(logPath.c_str());

    VirtualDisplay display = o.display < 0 ? startVirtualDisplay(kMonitor)
                                           : startVirtualDisplayAt(o.display, kMonitor);
    if (display.name.empty())
        fail(o.display < 0 ? std::string("Xvfb did not start")
                           : "Xvfb did not start on :" + std::to_string(o.display) +
                                 " (is another server there?)");
    setenv("DISPLAY", display.name.c_str(), 1);  // for the screen reads of --keys

    ChildProcess player = startChild({build + "/amp-player", "--mute"},
                                     {arena, "SDL_AUDIODRIVER=dummy"});
    if (player.pid <= 0) fail("cannot start " + build + "/amp-player (is it built?)");
    started = {player.pid};
    auto ready = [&] { return player.err.find("amp-player: ready") != std::string::npos; };
    if (!waitFor([&] { return ready() || !alive(player); }, 30000, {&player}) || !ready())
        fail(std::string(c.name) + ": the player never said it was ready" +
             (alive(player) ? "" : " (it ended)") + "; it said:\n" + player.err);

    std::vector<std::string> args = {build + "/glowfield", "-w", std::to_string(c.width), "-h",
                                     std::to_string(c.height)};
    if (c.fullScreen) args.push_back("-fs");
    if (o.fps != 15) args.insert(args.end(), {"-fps", std::to_string(o.fps)});
    const double periodNs = 1e9 / o.fps;
    std::vector<std::string> env = {arena, "DISPLAY=" + display.name, "HOSTED_REQUESTER=stderr",
                                    "HOSTED_FRAME_LOG=" + logPath};
    ChildProcess vis = startChild(args, env);
    if (vis.pid <= 0) fail("cannot start " + args[0] + " (is it built?)");
    started.push_back(vis.pid);
    std::string accepted = "visualiser pid " + std::to_string(vis.pid) + " accepted";
    auto registered = [&] { return player.out.find(accepted) != std::string::npos; };
    if (!waitFor([&] { return registered() || !alive(vis); }, 30000, {&player, &vis}) ||
        !registered())
        fail(std::string(c.name) + ": the player never accepted the visualiser" +
             (alive(vis) ? "" : " (it ended)") + "; player said:\n" + player.out +
             "visualiser said:\n" + vis.err);
    if (!waitFor([&] { return !readFrameLog(logPath).shown.empty(); }, 30000, {&player, &vis}))
        fail(std::string(c.name) + ": the visualiser never showed a frame; it said:\n" + vis.err);

    std::this_thread::sleep_for(std::chrono::seconds(o.warmUp));
    double vis0 = cpuSeconds(vis.pid), player0 = cpuSeconds(player.pid),
           server0 = cpuSeconds(display.pid);
    long switches0 = contextSwitches(vis.pid);
    uint64_t from = monotonicNowNs();
    auto end = Clock::now() + std::chrono::seconds(o.seconds);
    while (Clock::now() < end) {
        collectOutput(vis, 0);
        collectOutput(player, 0);
        if (!alive(vis))
            fail(std::string(c.name) + ": the visualiser ended during the run; it said:\n" +
                 vis.err);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    uint64_t to = monotonicNowNs();
    double elapsed = static_cast<double>(to - from) / 1e9;
    double visCpu = cpuSeconds(vis.pid) - vis0, playerCpu = cpuSeconds(player.pid) - player0,
           serverCpu = cpuSeconds(display.pid) - server0;
    long visSwitches = contextSwitches(vis.pid) - switches0;
    if (o.keys) timeKeys(c.fullScreen ? 1920 : c.width, c.fullScreen ? 1080 : c.height);

    kill(vis.pid, SIGINT);
    int visExit = waitChild(vis, 10000);
    kill(player.pid, SIGINT);
    waitChild(player, 10000);
    stopVirtualDisplay(display);
    started.clear();

    // Ticks whose slot began in the window; the frame of a tick is the first shown after it
    // was replied and before the next tick's reply.
    FrameLog log = readFrameLog(logPath);
    unlink(logPath.c_str());
    std::vector<double> presentMs, tickLateMs, frameAfterDeadlineMs;
    int ticks = 0, late = 0, shownInWindow = 0;
    for (const auto& s : log.shown)
        if (s.first >= from && s.second <= to) {
            ++shownInWindow;
            presentMs.push_back(static_cast<double>(s.second - s.first) / 1e6);
        }
    size_t next = 0;
    for (size_t k = 0; k < log.ticks.size(); ++k) {
        auto [deadline, replied] = log.ticks[k];
        uint64_t nextReply = k + 1 < log.ticks.size() ? log.ticks[k + 1].second : UINT64_MAX;
        while (next < log.shown.size() && log.shown[next].first < replied) ++next;
        if (deadline < from || deadline + static_cast<uint64_t>(periodNs) > to) continue;
        ++ticks;
        tickLateMs.push_back(static_cast<double>(replied - deadline) / 1e6);
        bool found = next < log.shown.size() && log.shown[next].first < nextReply;
        double onScreen = found ? static_cast<double>(log.shown[next].second - deadline) : 1e18;
        if (found) frameAfterDeadlineMs.push_back(onScreen / 1e6);
        if (onScreen >= periodNs) ++late;
    }
    if (ticks == 0 || shownInWindow == 0)
        fail(std::string(c.name) + ": no tick or frame in the measured window (frame log " +
             std::to_string(log.ticks.size()) + " ticks, " + std::to_string(log.shown.size()) +
             " frames)");

    printf("%s (%s%s)\n", c.name, c.fullScreen ? "on a 1920x1080 monitor" : "window",
           visExit == 0 ? "" : ", the visualiser did not end cleanly");
    // What it said changes what it draws ("Cannot open texture ..."): shown with the figures.
    std::istringstream said(vis.err);
    for (std::string line; std::getline(said, line);)
        printf("    the visualiser said: %s\n", line.c_str());
    printf("    %.3f frames/s over %.0f s; late ticks %d of %d\n", shownInWindow / elapsed, elapsed,
           late, ticks);
    printf("    tick replied after its deadline: median %.3f ms, p99 %.3f ms, max %.3f ms\n",
           percentile(tickLateMs, 0.5), percentile(tickLateMs, 0.99), percentile(tickLateMs, 1.0));
    printf(
        "    frame on screen after its tick's deadline: median %.2f ms, p99 %.2f ms, max %.2f ms\n",
        percentile(frameAfterDeadlineMs, 0.5), percentile(frameAfterDeadlineMs, 0.99),
        percentile(frameAfterDeadlineMs, 1.0));
    printf("    blit into the window (wall): median %.3f ms, p99 %.3f ms\n",
           percentile(presentMs, 0.5), percentile(presentMs, 0.99));
    printf("    CPU, %% of one core: glowfield %.2f, amp-player %.2f, X server %.2f\n",
           100 * visCpu / elapsed, 100 * playerCpu / elapsed, 100 * serverCpu / elapsed);
    printf("    CPU per frame: glowfield %.2f ms, X server %.2f ms\n",
           1000 * visCpu / shownInWindow, 1000 * serverCpu / shownInWindow);
    printf("    context switches of glowfield (all threads): %.2f a frame, %.1f a second\n",
           static_cast<double>(visSwitches) / shownInWindow,
           static_cast<double>(visSwitches) / elapsed);
    fflush(stdout);
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) fail(a + " wants a value");
            return argv[++i];
        };
        if (a == "--seconds") o.seconds = atoi(value().c_str());
        else if (a == "--warm-up") o.warmUp = atoi(value().c_str());
        else if (a == "--cores") o.cores = value();
        else if (a == "--case") o.cases.push_back(value());
        else if (a == "--fps") o.fps = atoi(value().c_str());
        else if (a == "--keys") o.keys = true;
        else if (a == "--build") o.build = value();
        else if (a == "--display") {
            std::string v = value();
            if (!v.empty() && v[0] == ':') v.erase(0, 1);
            char* end = nullptr;
            long n = strtol(v.c_str(), &end, 10);
            if (v.empty() || *end || n < 0 || n > 65535)
                fail("--display takes a display number, as 7 or :7");
            o.display = static_cast<int>(n);
        } else fail("unknown option " + a + " (see the top of bench/program/program_bench.cpp)");
    }
    if (o.fps < 15 || o.fps > 240) fail("--fps is 15 to 240");
    if (o.seconds <= 0 || o.warmUp < 0)
        fail("--seconds must be positive and --warm-up not negative");
    for (const std::string& name : o.cases)
        if (std::none_of(std::begin(kCases), std::end(kCases),
                         [&](const Case& c) { return name == c.name; }))
            fail("no case " + name);
    return o;
}

// Pins this process, and so everything it starts, to the CPUs of the list ("0,1", "0-3").
void pinTo(const std::string& list) {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::stringstream in(list);
    std::string part;
    while (std::getline(in, part, ',')) {
        int a = -1, b = -1;
        if (sscanf(part.c_str(), "%d-%d", &a, &b) == 2) {
            for (int c = a; c <= b; ++c) CPU_SET(c, &set);
        } else if (sscanf(part.c_str(), "%d", &a) == 1) {
            CPU_SET(a, &set);
        } else {
            fail("cannot read the CPU list " + list);
        }
    }
    if (sched_setaffinity(0, sizeof set, &set) != 0) fail("cannot run on CPUs " + list);
}

}  // namespace

int main(int argc, char** argv) {
    Options o = parse(argc, argv);
    if (!o.cores.empty()) pinTo(o.cores);
    const char* gl = getenv("HOSTED_GL");
    printf("program_bench: %d s after %d s of warm-up, %s, GL backing %s; demo tune, muted\n",
           o.seconds, o.warmUp, o.cores.empty() ? "all CPUs" : ("CPUs " + o.cores).c_str(),
           gl && *gl ? gl : "as the program chooses");
    fflush(stdout);
    hostCheck("before the cases");
    for (const Case& c : kCases)
        if (o.cases.empty() || std::find(o.cases.begin(), o.cases.end(), c.name) != o.cases.end())
            runCase(c, o);
    hostCheck("after the cases");
    return 0;
}
