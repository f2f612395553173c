/*
 * Times a render from its start and shows the pace in one of two ways: a bar redrawn in place when
 * standard error is a terminal, or reports written to reportFd when that is set. startProgress
 * must come first, with reportFd already in place, because it decides between the two and notes
 * the start time. showProgress then follows each frame, and endProgress closes with a line
 * computed from that same start time.
 */
#include "render/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unistd.h>

#include "platform/host/monotonic_clock.h"

namespace {

constexpr int BAR_WIDTH = 30;

double secondsSince(int64_t startNs, int64_t nowNs) { return (nowNs - startNs) / 1e9; }

}  // namespace

// Rounding to whole tenths before splitting lets a carry reach every field: 59.96 becomes 600
// tenths and reads 1:00.0, not 0:60.0. From one hour (36000 tenths) on the form is h:mm:ss,
// without tenths.
std::string clockText(double seconds) {
    if (seconds < 0) seconds = 0;
    long tenths = std::lround(seconds * 10);
    char text[32];
    if (tenths >= 36000)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", tenths / 36000, tenths / 600 % 60,
                      tenths / 10 % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld.%ld", tenths / 600, tenths / 10 % 60,
                      tenths % 10);
    return text;
}

void startProgress(Progress& p, int64_t totalFrames, double fps) {
    p.terminal = p.reportFd < 0 && isatty(STDERR_FILENO);
    p.total = totalFrames;
    p.fps = fps;
    p.startNs = monotonicNs();
    p.drawnNs = p.startNs;
    p.drawn = false;
}

void showProgress(Progress& p, int64_t done) {
    if (!p.terminal && p.reportFd < 0) return;
    int64_t now = monotonicNs();
    // The first bar is drawn at once, but an album's first report waits 0.1 s, counted from the
    // start.
    if ((p.drawn || p.reportFd >= 0) && now - p.drawnNs < 100000000) return;
    p.drawnNs = now;
    if (p.reportFd >= 0) {
        // A failed write only leaves the album's bar behind.
        const std::string report = std::to_string(done) + " " + std::to_string(p.total) + "\n";
        // With terminal false as well, later calls return at their first line.
        if (write(p.reportFd, report.data(), report.size()) < 0) p.reportFd = -1;
        return;
    }
    p.drawn = true;
    double elapsed = secondsSince(p.startNs, now);
    // Song time over real time: 150 frames at 15 a second, done in 2 s, give 5.0.
    double speed = elapsed > 0 ? done / double(p.fps) / elapsed : 0;
    char line[160];
    if (p.total > 0) {
        double share = std::min(1.0, done / double(p.total));
        int filled = static_cast<int>(share * BAR_WIDTH);
        std::string bar(static_cast<size_t>(filled), '#');
        bar.append(static_cast<size_t>(BAR_WIDTH - filled), '-');
        std::string left = speed > 0 ? clockText((p.total - done) / double(p.fps) / speed) + " left"
                                     : "";
        std::snprintf(line, sizeof line, "\r[%s] %lld/%lld frames %3d%%  %.1fx real time  %s\x1b[K",
                      bar.c_str(), static_cast<long long>(done), static_cast<long long>(p.total),
                      static_cast<int>(share * 100), speed, left.c_str());
    } else {
        std::snprintf(line, sizeof line, "\r%lld frames  %.1fx real time\x1b[K",
                      static_cast<long long>(done), speed);
    }
    std::fputs(line, stderr);
    std::fflush(stderr);
}

void endProgress(Progress& p, int64_t done, const std::string& verdict) {
    if (p.drawn) std::fputs("\r\x1b[K", stderr);
    double elapsed = secondsSince(p.startNs, monotonicNs());
    double length = done / double(p.fps);
    double speed = elapsed > 0 ? length / elapsed : 0;
    std::fprintf(stderr, "glowfield-render: %s: %lld frames (%s) in %.1f s, %.1fx real time\n",
                 verdict.c_str(), static_cast<long long>(done), clockText(length).c_str(), elapsed,
                 speed);
}
