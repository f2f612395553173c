/*
 * Starts the player as a child process and collects what it prints without ever blocking on its
 * pipes, so tests can search the text gathered so far.
 */
#include "player_process.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "hostlink/host_link.h"

ChildProcess startPlayer(const std::string& arena, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {playerPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess child = startChild(argv, {"HOSTED_ARENA=" + arena});
    // The port is looked up in the caller's own arena, so that must already be `arena`; on a
    // timeout the child is still returned.
    if (!waitForPlayerPort(30000)) drainOutput(child);  // for the failure message
    return child;
}

bool waitForPlayerPort(int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!FindPort(HOST_PORT_NAME)) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void drainOutput(ChildProcess& c) {
    for (int* fd : {&c.stdoutFd, &c.stderrFd}) {
        while (*fd >= 0) {
            pollfd p = {*fd, POLLIN, 0};
            // A hang-up also counts as ready, so the read below gets to see the end of file.
            if (poll(&p, 1, 0) <= 0) break;
            char buf[4096];
            ssize_t n = read(*fd, buf, sizeof buf);
            if (n <= 0) {
                // The -1 makes later calls skip this pipe.
                close(*fd);
                *fd = -1;
                break;
            }
            (fd == &c.stdoutFd ? c.out : c.err).append(buf, static_cast<size_t>(n));
        }
    }
}

std::string eventLine(long pid, const std::string& what) {
    // The space after the number keeps pid 12 from matching a line about pid 123.
    return "visualiser pid " + std::to_string(pid) + " " + what;
}
