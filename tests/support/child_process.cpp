/*
 * Starts programs with pipes on their three standard streams and reads what they write while
 * waiting for them. startChild fills a ChildProcess; the waits then call pump in a loop, which
 * appends to out and err and sets a descriptor to -1 once its stream has ended. Collected text is
 * not removed, so a later search also finds earlier output. waitChild comes last: it closes the
 * child's input, reaps the process and reads both streams to their end.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <sstream>

extern char** environ;

namespace {

// Polls the open streams once and takes at most 4096 bytes from each that is ready, so callers
// must loop to get everything.
void pump(ChildProcess& c, int timeoutMs) {
    pollfd fds[2];
    int n = 0;
    if (c.stdoutFd >= 0) fds[n++] = {c.stdoutFd, POLLIN, 0};
    if (c.stderrFd >= 0) fds[n++] = {c.stderrFd, POLLIN, 0};
    if (n == 0) {
        // With nothing left to poll, sleeping keeps a caller that still waits for the process from
        // spinning.
        usleep(static_cast<useconds_t>(timeoutMs) * 1000);
        return;
    }
    if (poll(fds, static_cast<nfds_t>(n), timeoutMs) <= 0) return;
    for (int i = 0; i < n; ++i) {
        // Once the writer has gone, POLLHUP may come without POLLIN. The read then returns 0 and
        // the stream is closed; skipping it would leave the callers waiting for an end they never
        // see.
        if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
        char buf[4096];
        ssize_t r = read(fds[i].fd, buf, sizeof buf);
        bool isOut = fds[i].fd == c.stdoutFd;
        if (r <= 0) {
            close(fds[i].fd);
            (isOut ? c.stdoutFd : c.stderrFd) = -1;
        } else {
            (isOut ? c.out : c.err).append(buf, static_cast<size_t>(r));
        }
    }
}

#ifdef GLOWFIELD_EMULATOR
// The machine an ELF program is built for (its e_machine); -1 for any other file.
int elfMachine(const char* path) {
    // e_machine is at offset 18, after 16 identification bytes and the two of e_type, so 20 bytes
    // are enough.
    unsigned char head[20];
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    ssize_t n = read(fd, head, sizeof head);
    close(fd);
    const unsigned char magic[4] = {0x7f, 'E', 'L', 'F'};
    if (n != sizeof head || std::memcmp(head, magic, sizeof magic) != 0) return -1;
    return head[18] | head[19] << 8;  // little-endian, as both machines are
}
#endif

}  // namespace

// When the spawn fails, pid is -1 but the descriptors are set; the output streams then simply read
// as ended.
ChildProcess startChild(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    ChildProcess c;
    int outPipe[2], errPipe[2], inPipe[2];
    // Close-on-exec keeps the original pipe ends out of the child, while the dup2 copies on 0, 1
    // and 2 stay open. Otherwise the child would hold the writing end of its own input and never
    // see that input end.
    if (pipe2(outPipe, O_CLOEXEC) || pipe2(errPipe, O_CLOEXEC) || pipe2(inPipe, O_CLOEXEC))
        return c;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, inPipe[0], 0);
    posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&fa, errPipe[1], 2);
    // "NAME=value" sets, a bare "NAME" removes.
    auto nameOf = [](const std::string& s) { return s.substr(0, s.find('=')); };
    // Our variables are copied except those env names, then the entries with a '=' are added. With
    // A=1 in ours, "A=2" leaves only A=2, "A=" sets it empty and "A" drops it.
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        std::string s(*e);
        bool replaced = false;
        for (const auto& x : env)
            if (nameOf(s) == nameOf(x)) replaced = true;
        if (!replaced) envStrings.push_back(s);
    }
    for (const auto& x : env)
        if (x.find('=') != std::string::npos) envStrings.push_back(x);
    // Pointers are taken only when the strings are all in place, here and for args below: growing
    // a vector moves its strings and would leave the pointers dangling.
    std::vector<char*> envp, args;
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argCopy = argv;
#ifdef GLOWFIELD_EMULATOR
    // Cross built, a program for the machine we are built for (the build's own, and copies of
    // them elsewhere) runs only in the emulator; the host's run as they are.
    if (!argCopy.empty() && elfMachine(argCopy[0].c_str()) == elfMachine("/proc/self/exe")) {
        // Split at white space, so the emulator may bring arguments of its own, which come before
        // the program's path.
        std::istringstream words(GLOWFIELD_EMULATOR);
        std::vector<std::string> emulator;
        for (std::string w; words >> w;) emulator.push_back(w);
        argCopy.insert(argCopy.begin(), emulator.begin(), emulator.end());
    }
#endif
    for (auto& s : argCopy) args.push_back(s.data());
    args.push_back(nullptr);
    // spawnp: the emulator is named without its folder; every program here comes with one.
    if (posix_spawnp(&c.pid, args[0], &fa, nullptr, args.data(), envp.data()) != 0) c.pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    // While we kept a writing end open, reading would never report the end of the child's output.
    close(outPipe[1]);
    close(errPipe[1]);
    close(inPipe[0]);
    c.stdoutFd = outPipe[0];
    c.stderrFd = errPipe[0];
    c.stdinFd = inPipe[1];
    return c;
}

namespace {

// Searches all text collected so far before it looks at the stream or the clock, so text that came
// with the last output still counts.
bool waitForText(ChildProcess& c, bool onStderr, const std::string& text, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() +
               std::chrono::milliseconds(timeoutMs) * kChildWaitScale;
    while ((onStderr ? c.err : c.out).find(text) == std::string::npos) {
        if ((onStderr ? c.stderrFd : c.stdoutFd) < 0) return false;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        end - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) return false;
        // This reads the other stream too, so the child cannot block on a full pipe there.
        pump(c, static_cast<int>(left > 50 ? 50 : left));
    }
    return true;
}

}  // namespace

bool waitForOutput(ChildProcess& c, const std::string& text, int timeoutMs) {
    return waitForText(c, false, text, timeoutMs);
}

bool waitForErrorOutput(ChildProcess& c, const std::string& text, int timeoutMs) {
    return waitForText(c, true, text, timeoutMs);
}

bool tellChild(ChildProcess& c, const std::string& line) {
    std::string text = line + "\n";
    return c.stdinFd >= 0 &&
           write(c.stdinFd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

int waitChild(ChildProcess& c, int timeoutMs) {
    if (c.pid <= 0) return -1;
    // A child that reads its input to the end can now finish by itself.
    closeChildStdin(c);
    auto end = std::chrono::steady_clock::now() +
               std::chrono::milliseconds(timeoutMs) * kChildWaitScale;
    int status = 0;
    for (;;) {
        pid_t r = waitpid(c.pid, &status, WNOHANG);
        if (r == c.pid) break;
        if (std::chrono::steady_clock::now() > end) {
            kill(c.pid, SIGKILL);
            // Reaps the killed child and gets its status, which becomes 128 + 9 = 137 below.
            waitpid(c.pid, &status, 0);
            break;
        }
        // Reading goes on during the wait, as a child with more output than a pipe holds would
        // block and never exit.
        pump(c, 20);
    }
    while (c.stdoutFd >= 0 || c.stderrFd >= 0) pump(c, 100);
    c.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // A second call now returns -1 at once; the result stays in exitStatus.
    c.pid = -1;
    return c.exitStatus;
}

void closeChildStdin(ChildProcess& c) {
    if (c.stdinFd >= 0) close(c.stdinFd);
    c.stdinFd = -1;
}

std::vector<std::string> linesStartingWith(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, prefix.size(), prefix) == 0) lines.push_back(line);
    return lines;
}

// Stops only when a step brings nothing new and the time is up, so output that keeps flowing is
// read past the timeout. One step is made even with a timeout of 0.
void collectOutput(ChildProcess& c, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        size_t before = c.out.size() + c.err.size();
        pump(c, 10);
        if (c.out.size() + c.err.size() == before && std::chrono::steady_clock::now() >= end) break;
    } while (c.stdoutFd >= 0 || c.stderrFd >= 0);
}
