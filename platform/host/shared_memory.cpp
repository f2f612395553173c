#include "platform/host/shared_memory.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host/hosted.h"

const char* arenaObjectName() {
    static char name[256];
    if (name[0]) return name;
    const char* env = getenv("HOSTED_ARENA");
    if (env && *env) {
        snprintf(name, sizeof name, "%s%s", env[0] == '/' ? "" : "/", env);
        for (char* p = name + 1; *p; ++p)
            if (*p == '/') *p = '_';
    } else {
        snprintf(name, sizeof name, "/glowfield-arena-%u", static_cast<unsigned>(getuid()));
    }
    return name;
}

SharedObject openArenaObject() {
    const char* name = arenaObjectName();
    int fd = shm_open(name, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) hosted::fatal("platform: cannot open the public arena %s: %s", name, strerror(errno));
    if (flock(fd, LOCK_EX) != 0)
        hosted::fatal("platform: cannot lock the public arena %s: %s", name, strerror(errno));
    struct stat st;
    if (fstat(fd, &st) != 0) hosted::fatal("platform: cannot examine the public arena %s: %s", name, strerror(errno));
    if (st.st_uid != getuid())
        hosted::fatal("platform: the public arena %s belongs to another user; set HOSTED_ARENA", name);
    fchmod(fd, 0600);
    return SharedObject{fd, static_cast<size_t>(st.st_size)};
}

void resetArenaObject(SharedObject* object, size_t size) {
    if (ftruncate(object->fd, 0) != 0 || ftruncate(object->fd, static_cast<off_t>(size)) != 0)
        hosted::fatal("platform: cannot size the public arena %s: %s", arenaObjectName(), strerror(errno));
    object->size = size;
}

void recreateArenaObject(SharedObject* object, size_t size) {
    const char* name = arenaObjectName();
    shm_unlink(name);
    close(object->fd);
    int fd = shm_open(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) hosted::fatal("platform: cannot re-create the public arena %s: %s", name, strerror(errno));
    flock(fd, LOCK_EX);
    object->fd = fd;
    resetArenaObject(object, size);
}

void* mapArenaObject(const SharedObject& object) {
    void* want = reinterpret_cast<void*>(ARENA_BASE);
    void* p = mmap(want, ARENA_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED_NOREPLACE, object.fd, 0);
    if (p == MAP_FAILED || p != want) {
        if (p != MAP_FAILED) munmap(p, ARENA_SIZE);
        hosted::fatal("platform: the public arena's address 0x%lx (%zu MiB) is already taken in this process; "
                      "it must be free before any library maps memory",
                      static_cast<unsigned long>(ARENA_BASE), ARENA_SIZE >> 20);
    }
    return p;
}

void closeArenaObject(SharedObject* object) {
    flock(object->fd, LOCK_UN);
    close(object->fd);
    object->fd = -1;
}
