// Files, locks and the current directory. Names resolve against the process's current
// directory; PROGDIR: is the drawer of the running program file, or for what is not there,
// the program's data drawer of an installation: bin/glowfield keeps its files in
// share/glowfield/ beside bin/.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos/dos.h"
#include "platform/host/hosted.h"
#include "platform/host/write_all.h"

namespace {

// What a file BPTR points to: Open allocates it and Close deletes it, while ErrorOutput hands out
// a static one.
struct FileHandle {
    int fd;
};
struct FileLock {
    std::string path;  // absolute
};

std::string programDrawer() {
    // Worked out on the first call and kept, so every later PROGDIR: name starts from the same
    // drawer.
    static std::string drawer = [] {
        char buf[PATH_MAX];
        // readlink writes no terminator, so one byte of the buffer stays free for the one added
        // below.
        ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n <= 0) return std::string(".");
        buf[n] = '\0';
        std::string p(buf);
        size_t slash = p.rfind('/');
        return slash == std::string::npos ? std::string(".")
                                          : (slash == 0 ? std::string("/") : p.substr(0, slash));
    }();
    return drawer;
}

// <prefix>/share/<program name>, for a program file in <prefix>/bin (or any drawer beside).
std::string installedDataDrawer() {
    static std::string drawer = [] {
        char buf[PATH_MAX];
        ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n <= 0) return std::string();
        buf[n] = '\0';
        std::string p(buf);
        size_t slash = p.rfind('/');
        if (slash == std::string::npos) return std::string();
        // For /opt/bin/glowfield this gives /opt/bin/../share/glowfield; the ".." is left for the
        // system to follow.
        return programDrawer() + "/../share/" + p.substr(slash + 1);
    }();
    return drawer;
}

bool exists(const std::string& path) {
    struct stat st;
    // lstat looks at the name itself, so a symbolic link counts as there even when its target is
    // missing.
    return lstat(path.c_str(), &st) == 0;
}

// PROGDIR:rest: beside the program, else in the installed data drawer when it is there.
std::string inProgramDrawer(const std::string& rest) {
    std::string beside = rest.empty() ? programDrawer() : programDrawer() + "/" + rest;
    if (rest.empty() || exists(beside)) return beside;
    std::string installed = installedDataDrawer();
    if (!installed.empty() && exists(installed + "/" + rest)) return installed + "/" + rest;
    // Found in neither place: the path beside the program is the answer, so a file opened for
    // writing is created there.
    return beside;
}

std::string currentDirectory() {
    char buf[PATH_MAX];
    return getcwd(buf, sizeof buf) ? std::string(buf) : std::string(".");
}

// Turns a name into a host path without asking whether it exists. The first colon ends a volume
// name wherever it stands, so "docs/a:b" has the volume "docs/a" and is refused. False leaves *out
// untouched.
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
    if (strcasecmp(volume.c_str(), "PROGDIR") == 0) {
        *out = inProgramDrawer(rest);
        return true;
    }
    std::string base;
    // A leading colon means the current directory here: ":pics/a" becomes "pics/a" below it.
    if (volume.empty()) base = currentDirectory();
    else return false;  // no other assigns on this platform
    *out = rest.empty() ? base : base + "/" + rest;
    return true;
}

}  // namespace

bool hostedResolvePath(CONST_STRPTR name, char* out, ULONG outSize) {
    std::string p;
    // The terminator must fit too: a path of 20 characters needs an outSize of 21. On failure
    // nothing is written to out.
    if (!resolve(name, &p) || p.size() + 1 > outSize) return false;
    memcpy(out, p.c_str(), p.size() + 1);
    return true;
}

BPTR Open(CONST_STRPTR name, LONG accessMode) {
    std::string path;
    if (!resolve(name, &path)) return 0;
    // Any mode but the two tested below opens an existing file for reading only.
    int flags = O_RDONLY;
    if (accessMode == MODE_NEWFILE) flags = O_WRONLY | O_CREAT | O_TRUNC;
    if (accessMode == MODE_READWRITE) flags = O_RDWR | O_CREAT;
    int fd = open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) return 0;
    struct stat st;
    // Opening a drawer read-only succeeds on the host, so it is turned away here; drawers are
    // reached through Lock.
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

BPTR ErrorOutput() {
    static FileHandle standardError{2};  // the process's own; never closed
    return reinterpret_cast<BPTR>(&standardError);
}

LONG FPuts(BPTR file, CONST_STRPTR str) {
    if (!file || !str) return -1;
    fflush(nullptr);  // what went out through stdio before comes first
    return writeAll(reinterpret_cast<FileHandle*>(file)->fd, str) ? 0 : -1;
}

LONG Read(BPTR file, APTR buffer, LONG length) {
    if (!file || length < 0) return -1;
    // May return fewer bytes than asked for, and 0 at the end of the file.
    ssize_t n = read(reinterpret_cast<FileHandle*>(file)->fd, buffer, static_cast<size_t>(length));
    return n < 0 ? -1 : static_cast<LONG>(n);
}

// The lock type is not used: a lock is a remembered path and keeps nobody else out. realpath fails
// for a name that does not exist, so a lock is only given for something that was there.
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
    // The root has no parent, so 0 ends a caller's walk upwards.
    if (p == "/") return 0;
    size_t slash = p.rfind('/');
    // For "/usr" the only slash is at 0, and cutting there would leave an empty path instead of
    // "/".
    return reinterpret_cast<BPTR>(new FileLock{slash == 0 ? std::string("/") : p.substr(0, slash)});
}

BPTR CurrentDir(BPTR lock) {
    // Recorded before chdir, which changes the directory for the whole process. A lock of 0
    // changes nothing but still returns a new lock that the caller must free.
    BPTR old = reinterpret_cast<BPTR>(new FileLock{currentDirectory()});
    if (lock && chdir(reinterpret_cast<FileLock*>(lock)->path.c_str()) != 0) {
        hosted::fatal("platform: cannot enter %s: %s",
                      reinterpret_cast<FileLock*>(lock)->path.c_str(), strerror(errno));
    }
    return old;
}

const char* hostedLockPath(BPTR lock) {
    // Holds the text returned for a lock of 0, valid until this thread asks that way again. For a
    // real lock the pointer goes into the lock itself and ends with UnLock.
    static thread_local std::string cwd;
    if (!lock) {
        cwd = currentDirectory();
        return cwd.c_str();
    }
    return reinterpret_cast<FileLock*>(lock)->path.c_str();
}
