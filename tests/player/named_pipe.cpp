#include "named_pipe.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

NamedPipe::~NamedPipe() {
    closePipeWriter(*this);
    if (!path.empty()) unlink(path.c_str());
}

bool makeNamedPipe(NamedPipe& p, const std::string& path) {
    p.path = path;
    return mkfifo(path.c_str(), 0600) == 0;
}

bool openPipeWriter(NamedPipe& p, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Without a reader a non-blocking open for writing fails with ENXIO.
    while ((p.writer = open(p.path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
        if (errno != ENXIO || std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool writeToPipe(NamedPipe& p, const std::string& bytes) {
    return p.writer >= 0 &&
           write(p.writer, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

void closePipeWriter(NamedPipe& p) {
    if (p.writer >= 0) close(p.writer);
    p.writer = -1;
}

namespace {

// A thread's system call at the moment: "7 fds 0x1 0x64 ..." is poll(fds, 1, 100).
bool pollingATenth(const std::string& syscallFile) {
    std::ifstream in(syscallFile);
    long number = -1;
    std::string fds, count, timeout;
    in >> number >> fds >> count >> timeout;
#ifdef SYS_poll
    if (number == SYS_poll) return count == "0x1" && timeout == "0x64";
#endif
    // Where poll is made of ppoll (arm64) its timeout lies behind a pointer: a wait on one
    // descriptor is all that can be told.
    return number == SYS_ppoll && count == "0x1";
}

}  // namespace

bool waitsOnAPipe(pid_t pid, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    while (std::chrono::steady_clock::now() < end) {
        if (DIR* d = opendir(tasks.c_str())) {
            bool found = false;
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.' && pollingATenth(tasks + "/" + e->d_name + "/syscall"))
                    found = true;
            closedir(d);
            if (found) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}
