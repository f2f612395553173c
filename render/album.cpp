/*
 * Renders songs in parallel, one forked process each, and merges their output into one standard
 * error. renderAlbum starts children up to the limit, then followChildren polls their pipes,
 * relays whole lines, updates the progress and reaps children whose standard error has closed.
 * startSong returns in both processes; a song index of 0 or more tells renderAlbum that it is now
 * the child. The parent's state is kept in one AlbumRun, apart from breakSignal, which the signal
 * handler sets.
 */
#include "render/album.h"

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/monotonic_clock.h"
#include "render/progress.h"

namespace {

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_INTERRUPTED = 130;
constexpr int EXIT_TERMINATED = 143;

// The handler does no more than store the signal number here, which is allowed at any point of the
// program; the main loop acts on it.
volatile sig_atomic_t breakSignal = 0;

void noteBreak(int signal) { breakSignal = signal; }

struct Child {
    int song;
    pid_t pid;
    int errFd;     // the child's standard error
    int reportFd;  // its progress: lines "done total"
    std::string errText, reportText;
    // A total of -1 means no report has come yet, and drawBar then leaves the song out of the
    // share.
    long long done = 0, total = -1;
};

struct AlbumRun {
    std::vector<Child> running;
    int finished = 0, failed = 0, songs = 0;
    long long framesFinished = 0;  // frames of the songs ended
    bool terminal = false, barShown = false;
    int64_t startNs = 0, drawnNs = 0;
};

// Counts the cores in the process's affinity mask, not those of the machine, so a restricted run
// starts fewer children. If the mask cannot be read, one song runs at a time.
int coresAllowed() {
    cpu_set_t cores;
    if (sched_getaffinity(0, sizeof cores, &cores) != 0) return 1;
    return std::max(1, CPU_COUNT(&cores));
}

void clearBar(AlbumRun& a) {
    if (a.barShown) std::fputs("\r\x1b[K", stderr);
    a.barShown = false;
}

// All songs as one: the songs ended count whole, the running ones by their share.
void drawBar(AlbumRun& a, bool force) {
    if (!a.terminal) return;
    const int64_t now = monotonicNs();
    // At most ten redraws a second, unless forced or the bar has just been cleared.
    if (!force && a.barShown && now - a.drawnNs < 100000000) return;
    a.drawnNs = now;
    // With 4 songs, 1 ended and 1 half done, the share is 1.5 / 4 = 0.375, which draws 11 of the
    // 30 marks and 37%. Capping each running song at 1 keeps the share within 1, so the count of
    // dashes below cannot go negative.
    double share = a.finished;
    long long frames = a.framesFinished;
    for (const Child& c : a.running) {
        if (c.total > 0) share += std::min(1.0, double(c.done) / double(c.total));
        frames += c.done;
    }
    share /= a.songs;
    const int filled = static_cast<int>(share * 30);
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(30 - filled), '-');
    std::fprintf(stderr, "\r[%s] %d/%d songs, %zu rendering  %3d%%  %lld frames\x1b[K", bar.c_str(),
                 a.finished, a.songs, a.running.size(), static_cast<int>(share * 100), frames);
    std::fflush(stderr);
    a.barShown = true;
}

// The complete lines of `text`, which keeps what follows the last.
std::vector<std::string> takeLines(std::string& text) {
    // From "10 50\n20" it returns "10 50" and leaves "20" to be completed by the next read.
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    text.erase(0, start);
    return lines;
}

// Reads what there is; false at the end of the pipe.
bool readInto(int fd, std::string& text) {
    char buffer[4096];
    // One read for each poll event: a second could block on an empty pipe and hold up the other
    // children.
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (n <= 0) return false;
    text.append(buffer, static_cast<size_t>(n));
    return true;
}

bool startSong(AlbumRun& a, int song, int& childSong, int& childReport) {
    int err[2], report[2];
    if (pipe(err) != 0) return false;
    if (pipe(report) != 0) {
        close(err[0]);
        close(err[1]);
        return false;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        // The fork copied the parent's read ends of the other children's pipes, which this child
        // has no use for.
        for (const Child& c : a.running) {
            close(c.errFd);
            close(c.reportFd);
        }
        close(err[0]);
        close(report[0]);
        dup2(err[1], STDERR_FILENO);
        close(err[1]);
        // The fork also copied noteBreak as the handler, which would merely record a break; the
        // default action is put back.
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        childSong = song;
        childReport = report[1];
        return true;
    }
    // The parent must drop its write ends, or the pipes would never report their end and
    // followChildren would never reap the child. Doing it before the next fork also keeps them out
    // of later children.
    close(err[1]);
    close(report[1]);
    if (pid < 0) {
        close(err[0]);
        close(report[0]);
        return false;
    }
    a.running.push_back(Child{song, pid, err[0], report[0], {}, {}});
    return true;
}

void relayErrors(AlbumRun& a, Child& c) {
    std::vector<std::string> lines = takeLines(c.errText);
    if (lines.empty()) return;
    // The bar is wiped before the lines and redrawn after them, so messages scroll above it.
    // Passing on whole lines keeps those of different songs from mixing.
    clearBar(a);
    for (const std::string& line : lines) std::fprintf(stderr, "%s\n", line.c_str());
    drawBar(a, true);
}

void readReports(Child& c) {
    for (const std::string& line : takeLines(c.reportText))
        std::sscanf(line.c_str(), "%lld %lld", &c.done, &c.total);
}

// Waits for output or the end of a child; ends the children whose pipes have closed.
void followChildren(AlbumRun& a) {
    std::vector<pollfd> fds;
    for (const Child& c : a.running) {
        // Each child takes two entries, 2i for its errors and 2i + 1 for its reports. poll ignores
        // a negative descriptor, so a closed report pipe keeps its place and the indices stay
        // matched.
        fds.push_back(pollfd{c.errFd, POLLIN, 0});
        fds.push_back(pollfd{c.reportFd, c.reportFd >= 0 ? short(POLLIN) : short(0), 0});
    }
    // After an interrupted poll, revents are still the zeros set above, so nothing is read in that
    // round. The 100 ms limit lets the bar and a break be looked at even when the children are
    // silent.
    if (poll(fds.data(), fds.size(), 100) < 0 && errno != EINTR) return;
    for (size_t i = 0; i < a.running.size(); ++i) {
        Child& c = a.running[i];
        if (c.reportFd >= 0 && fds[2 * i + 1].revents && !readInto(c.reportFd, c.reportText)) {
            close(c.reportFd);
            c.reportFd = -1;
        }
        readReports(c);
        if (fds[2 * i].revents && !readInto(c.errFd, c.errText)) {
            close(c.errFd);
            c.errFd = -1;
        }
        relayErrors(a, c);
    }
    // Going backwards, erasing an entry moves only those already visited.
    for (size_t i = a.running.size(); i-- > 0;) {
        Child& c = a.running[i];
        if (c.errFd >= 0) continue;
        if (c.reportFd >= 0) close(c.reportFd);
        if (!c.errText.empty()) {
            // A last line without a newline gets one, otherwise takeLines would hold it back and
            // it would be lost with the child.
            c.errText += '\n';
            relayErrors(a, c);
        }
        int status = 0;
        while (waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
        }
        a.finished++;
        a.framesFinished += c.done;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) a.failed++;
        a.running.erase(a.running.begin() + static_cast<ptrdiff_t>(i));
    }
    drawBar(a, false);
}

}  // namespace

int renderAlbum(const std::vector<std::string>& songs, int jobs, int& song, int& reportFd) {
    song = -1;
    reportFd = -1;
    AlbumRun a;
    a.songs = static_cast<int>(songs.size());
    a.terminal = isatty(STDERR_FILENO);
    a.startNs = monotonicNs();
    if (jobs <= 0) jobs = coresAllowed();
    // Until every child has ended, a break is passed on to them: each finishes its file.
    struct sigaction sa = {};
    sa.sa_handler = noteBreak;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    int next = 0, notStarted = 0;
    bool passedOn = false;
    while (next < a.songs || !a.running.empty()) {
        while (!breakSignal && next < a.songs && static_cast<int>(a.running.size()) < jobs) {
            if (!startSong(a, next, song, reportFd)) {
                clearBar(a);
                std::fprintf(stderr, "glowfield-render: cannot start a process for \"%s\": %s\n",
                             songs[static_cast<size_t>(next)].c_str(), std::strerror(errno));
                a.failed++;
                // A song that could not be started counts as finished too, so the bar still
                // reaches the full number.
                a.finished++;
            }
            if (song >= 0) return 0;  // the child, which renders its song
            ++next;
        }
        if (breakSignal && !passedOn) {
            // Children in `running` have not been reaped, so their pids are still theirs. Setting
            // `next` to the end stops further starts, while the outer loop goes on until the
            // running children have ended.
            for (const Child& c : a.running) kill(c.pid, breakSignal);
            notStarted = a.songs - next;
            next = a.songs;
            passedOn = true;
        }
        if (!a.running.empty()) followChildren(a);
    }
    clearBar(a);
    const double seconds = (monotonicNs() - a.startNs) / 1e9;
    // Of 10 songs with 2 failed and 3 not started, 5 were written.
    const int written = a.songs - a.failed - notStarted;
    std::fprintf(stderr, "glowfield-render: %d of %d songs written in %.1f s", written, a.songs,
                 seconds);
    if (a.failed) std::fprintf(stderr, "; %d failed", a.failed);
    if (notStarted) std::fprintf(stderr, "; %d not started", notStarted);
    std::fputs("\n", stderr);
    if (breakSignal) return breakSignal == SIGTERM ? EXIT_TERMINATED : EXIT_INTERRUPTED;
    return a.failed ? EXIT_FAILED : 0;
}
