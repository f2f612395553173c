// Files, locks and the current directory. Names resolve against the process's current
// directory; PROGDIR: is the drawer of the running program file.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos/dos.h"
#include "platform/host/hosted.h"

namespace {

struct FileHandle {
    int fd;
};
struct FileLock {
    std::string path;  // absolute
};

std::string programDrawer() {
    static std::string drawer = [] {
        char buf[PATH_MAX];
        ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n <= 0) return std::string(".");
        buf[n] = '\0';
        std::string p(buf);
        size_t slash = p.rfind('/');
        return slash == std::string::npos ? std::string(".") : (slash == 0 ? std::string("/") : p.substr(0, slash));
    }();
    return drawer;
}

std::string currentDirectory() {
    char buf[PATH_MAX];
    return getcwd(buf, sizeof buf) ? std::string(buf) : std::string(".");
}

bool resolve(const char* name, std::string* out) {
    if (!name) return false;
    std::string n(name);
    size_t colon = n.find(':');
    if (colon == std::string::npos) {
        *out = n.empty() ? currentDirectory() : (n[0] == '/' ? n : currentDirectory() + "/" + n);
        return true;
    }
    std::string volume = n.substr(0, colon);
    std::string rest = n.substr(colon + 1);
    std::string base;
    if (strcasecmp(volume.c_str(), "PROGDIR") == 0)
        base = programDrawer();
    else if (volume.empty())
        base = currentDirectory();
    else
        return false;  // no other assigns on this platform
    *out = rest.empty() ? base : base + "/" + rest;
    return true;
}

}  // namespace

bool hostedResolvePath(CONST_STRPTR name, char* out, ULONG outSize) {
    std::string p;
    if (!resolve(name, &p) || p.size() + 1 > outSize) return false;
    memcpy(out, p.c_str(), p.size() + 1);
    return true;
}

BPTR Open(CONST_STRPTR name, LONG accessMode) {
    std::string path;
    if (!resolve(name, &path)) return 0;
    int flags = O_RDONLY;
    if (accessMode == MODE_NEWFILE) flags = O_WRONLY | O_CREAT | O_TRUNC;
    if (accessMode == MODE_READWRITE) flags = O_RDWR | O_CREAT;
    int fd = open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) return 0;
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        return 0;
    }
    auto* h = new FileHandle{fd};
    return reinterpret_cast<BPTR>(h);
}

LONG Close(BPTR file) {
    if (!file) return 0;
    auto* h = reinterpret_cast<FileHandle*>(file);
    int r = close(h->fd);
    delete h;
    return r == 0 ? -1 : 0;  // DOSTRUE on success
}

LONG Read(BPTR file, APTR buffer, LONG length) {
    if (!file || length < 0) return -1;
    ssize_t n = read(reinterpret_cast<FileHandle*>(file)->fd, buffer, static_cast<size_t>(length));
    return n < 0 ? -1 : static_cast<LONG>(n);
}

BPTR Lock(CONST_STRPTR name, LONG) {
    std::string path;
    if (!resolve(name, &path)) return 0;
    char real[PATH_MAX];
    if (!realpath(path.c_str(), real)) return 0;
    return reinterpret_cast<BPTR>(new FileLock{real});
}

void UnLock(BPTR lock) { delete reinterpret_cast<FileLock*>(lock); }

BPTR DupLock(BPTR lock) {
    if (!lock) return reinterpret_cast<BPTR>(new FileLock{currentDirectory()});
    return reinterpret_cast<BPTR>(new FileLock{reinterpret_cast<FileLock*>(lock)->path});
}

BPTR ParentDir(BPTR lock) {
    std::string p = lock ? reinterpret_cast<FileLock*>(lock)->path : currentDirectory();
    if (p == "/") return 0;
    size_t slash = p.rfind('/');
    return reinterpret_cast<BPTR>(new FileLock{slash == 0 ? std::string("/") : p.substr(0, slash)});
}

BPTR CurrentDir(BPTR lock) {
    BPTR old = reinterpret_cast<BPTR>(new FileLock{currentDirectory()});
    if (lock && chdir(reinterpret_cast<FileLock*>(lock)->path.c_str()) != 0) {
        hosted::fatal("platform: cannot enter %s: %s", reinterpret_cast<FileLock*>(lock)->path.c_str(), strerror(errno));
    }
    return old;
}

const char* hostedLockPath(BPTR lock) {
    static thread_local std::string cwd;
    if (!lock) {
        cwd = currentDirectory();
        return cwd.c_str();
    }
    return reinterpret_cast<FileLock*>(lock)->path.c_str();
}
