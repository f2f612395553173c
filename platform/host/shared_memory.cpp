/*
 * Finds, opens, locks and maps the file that processes of one user share. openArenaObject returns
 * with the lock held, so that the caller can reset and map the file before endArenaSetUp lets the
 * next process in. The descriptor stays open after that, because beginArenaLeave locks it again
 * before the name may be removed, and closeArenaObject ends its use. Since a name can be removed
 * while others wait for the lock, pathNames compares descriptor and path wherever that matters.
 */
#include "platform/host/shared_memory.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host/hosted.h"
#include "platform/host/set_up_lock.h"

namespace {

// An inode number is unique only within its device, so both must agree.
bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the path still names the object behind the descriptor (its last user may have
// removed it, or someone put a fresh one in its place).
bool pathNames(int fd) {
    // lstat does not follow a symbolic link, so a link put at the path counts as a different file.
    struct stat mine, named;
    return fstat(fd, &mine) == 0 && lstat(arenaObjectPath(), &named) == 0 && sameFile(mine, named);
}

}  // namespace

std::string arenaPath(const char* runtimeDir, const char* name, unsigned uid) {
    bool inRuntimeDir = runtimeDir && *runtimeDir;
    std::string file;
    if (name && *name) {
        file = name[0] == '/' ? name + 1 : name;
        // With no slash left the file lies directly in the chosen directory: "/a/b" without a
        // runtime directory gives /dev/shm/a_b.
        for (char& c : file)
            if (c == '/') c = '_';
    } else {
        file = inRuntimeDir ? "glowfield-arena" : "glowfield-arena-" + std::to_string(uid);
    }
    return (inRuntimeDir ? std::string(runtimeDir) : std::string("/dev/shm")) + "/" + file;
}

const char* arenaObjectPath() {
    // An empty first byte means not worked out yet. Later changes to the environment have no
    // effect once it is filled.
    static char path[PATH_MAX];
    if (path[0]) return path;
    const char* dir = getenv("XDG_RUNTIME_DIR");
    if (dir && *dir) {
        // Only its user may create files there; that is what keeps others from taking the name.
        struct stat st;
        // A relative path would name another place after a change of directory. The mask 077 looks
        // at the group's and others' permissions only.
        if (dir[0] != '/' || stat(dir, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
            (st.st_mode & 077) != 0)
            hosted::fatal(
                "platform: XDG_RUNTIME_DIR (%s) is not a directory of this user's with mode 0700; "
                "correct it, or unset it to keep the public arena in /dev/shm",
                dir);
    }
    std::string p = arenaPath(dir, getenv("HOSTED_ARENA"), static_cast<unsigned>(getuid()));
    // Equal size is refused too, since the terminating zero needs a byte.
    if (p.size() >= sizeof path)
        hosted::fatal("platform: the public arena's path %s is too long", p.c_str());
    memcpy(path, p.c_str(), p.size() + 1);
    return path;
}

SharedObject openArenaObject() {
    const char* path = arenaObjectPath();
    for (int attempt = 0; attempt < 100; ++attempt) {
        // O_NOFOLLOW makes a symbolic link at the path an error. O_CLOEXEC keeps the descriptor,
        // and with it the flock, from programs started by exec.
        int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            hosted::fatal("platform: cannot open the public arena %s: %s", path, strerror(errno));
        struct stat st;
        if (fstat(fd, &st) != 0)
            hosted::fatal("platform: cannot examine the public arena %s: %s", path,
                          strerror(errno));
        // Checked before the lock, which a file of someone else's could hold for ever.
        if (st.st_uid != getuid())
            hosted::fatal("platform: the public arena %s belongs to another user; set HOSTED_ARENA",
                          path);
        if (!S_ISREG(st.st_mode))
            hosted::fatal("platform: the public arena %s is no plain file", path);
        takeSetUpLock(fd, path);
        // The last user may have unlinked the file during the wait. Keeping it would leave this
        // process alone in a nameless arena while later ones create another, so it is closed,
        // which drops the lock, and the path is opened anew.
        if (!pathNames(fd)) {
            close(fd);
            continue;
        }
        // Examined again because an earlier holder may have sized the file during the wait.
        if (fstat(fd, &st) != 0)
            hosted::fatal("platform: cannot examine the public arena %s: %s", path,
                          strerror(errno));
        // The mode given to open counts only on creation, and the umask narrows it.
        if ((st.st_mode & 0777) != 0600) fchmod(fd, 0600);
        return SharedObject{fd, static_cast<size_t>(st.st_size)};
    }
    hosted::fatal("platform: the public arena %s keeps being removed while this program opens it",
                  path);
}

void resetArenaObject(SharedObject* object, size_t size) {
    // Cutting to nothing first drops the old contents; going straight to the new size would keep
    // them.
    if (ftruncate(object->fd, 0) != 0 || ftruncate(object->fd, static_cast<off_t>(size)) != 0)
        hosted::fatal("platform: cannot size the public arena %s: %s", arenaObjectPath(),
                      strerror(errno));
    object->size = size;
}

// Removal compares the open descriptor with the path, so closing must come second.
void discardArenaObject(SharedObject* object) {
    removeArenaObject(*object);
    closeArenaObject(object);
}

void* mapArenaObject(const SharedObject& object) {
    void* want = reinterpret_cast<void*>(ARENA_BASE);
    // The mapping spans ARENA_SIZE whatever the file's size; touching a page wholly beyond the
    // file's end raises SIGBUS, so the file must be sized before use.
    void* p = mmap(want, ARENA_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED_NOREPLACE,
                   object.fd, 0);
    // A kernel that does not know MAP_FIXED_NOREPLACE takes the address as a hint and may map
    // elsewhere; that mapping is undone before stopping.
    if (p == MAP_FAILED || p != want) {
        if (p != MAP_FAILED) munmap(p, ARENA_SIZE);
        hosted::fatal("platform: the public arena's address 0x%lx (%zu MiB) is already taken in "
                      "this process; "
                      "it must be free before any library maps memory",
                      static_cast<unsigned long>(ARENA_BASE), ARENA_SIZE >> 20);
    }
    return p;
}

void remapArenaObject(const SharedObject& object) {
    void* want = reinterpret_cast<void*>(ARENA_BASE);
    // MAP_FIXED silently replaces whatever lies in the range, so this is only for a range that
    // already holds the arena.
    void* p = mmap(want, ARENA_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, object.fd, 0);
    if (p != want)
        hosted::fatal("platform: cannot map the re-created public arena %s", arenaObjectPath());
}

void endArenaSetUp(SharedObject* object) { flock(object->fd, LOCK_UN); }

bool beginArenaLeave(SharedObject* object) {
    if (object->fd < 0) return false;
    // 500 tries with pauses of 2 ms bound the wait to about a second.
    for (int i = 0; i < 500; ++i) {
        if (flock(object->fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        timespec pause = {0, 2000000};
        nanosleep(&pause, nullptr);
    }
    return false;
}

void removeArenaObject(const SharedObject& object) {
    // The comparison spares a fresh file that has meanwhile taken the same name.
    if (object.fd >= 0 && pathNames(object.fd)) unlink(arenaObjectPath());
}

void closeArenaObject(SharedObject* object) {
    if (object->fd < 0) return;
    // An flock belongs to the open file description, so without this a forked child's copy of the
    // descriptor would keep it held after the close.
    flock(object->fd, LOCK_UN);
    close(object->fd);
    // Makes a second close do nothing and beginArenaLeave answer false.
    object->fd = -1;
}
