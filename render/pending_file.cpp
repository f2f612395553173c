#include "render/pending_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int NAME_TRIES = 100;

// "dir/.name.1234-5.part" for "dir/name": hidden, and told apart from the user's own files.
std::string temporaryName(const std::string& path, int attempt) {
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    return dir + "." + base + "." + std::to_string(getpid()) + "-" + std::to_string(attempt) +
           ".part";
}

}  // namespace

int createPendingFile(PendingFile& file, const std::string& path, std::string& error) {
    file = PendingFile{path, {}};
    static std::atomic<int> counter{0};
    for (int i = 0; i < NAME_TRIES; ++i) {
        std::string name = temporaryName(path, counter++);
        // Never through a link, never over a file that is there already (another's, or a
        // squatter's): a new file of our own, or another name.
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            file.temporary = name;
            return fd;
        }
        if (errno != EEXIST) break;
    }
    error = "cannot write \"" + path + "\": " + std::strerror(errno);
    return -1;
}

bool completePendingFile(PendingFile& file, bool sync, std::string& error) {
    // On the disk before its name is: a crash of the machine leaves the old file or the new.
    int fd = sync ? open(file.temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC) : -1;
    bool synced = !sync || (fd >= 0 && fsync(fd) == 0);
    int savedErrno = errno;
    if (fd >= 0) close(fd);
    if (!synced) {
        error = "cannot write \"" + file.path + "\": " + std::strerror(savedErrno);
        discardPendingFile(file);
        return false;
    }
    if (std::rename(file.temporary.c_str(), file.path.c_str()) != 0) {
        error = "cannot write \"" + file.path + "\": " + std::strerror(errno);
        discardPendingFile(file);
        return false;
    }
    file.temporary.clear();
    return true;
}

void discardPendingFile(PendingFile& file) {
    if (!file.temporary.empty()) unlink(file.temporary.c_str());
    file.temporary.clear();
}
