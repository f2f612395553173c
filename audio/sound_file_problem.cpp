/*
 * Finds the reason by asking the file system first and turns to libsndfile's code only when the
 * path can be opened and is not an empty regular file.
 */
#include "audio/sound_file_problem.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

std::string systemReason(int error) {
    switch (error) {
    case ENOENT: return "no such file";
    case EACCES:
    case EPERM: return "permission denied";
    case EISDIR: return "is a directory";
    default: return strerror(error);
    }
}

}  // namespace

std::string soundFileProblem(const std::string& path, int sndfileError) {
    // What the system says first: the file must be there, be a file and be readable.
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return systemReason(errno);
    if (S_ISDIR(st.st_mode)) return systemReason(EISDIR);
    // O_NONBLOCK keeps the open of a named pipe from waiting for a writer.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return systemReason(errno);
    close(fd);
    // Only a regular file's size tells that it is empty; a pipe may report 0 too.
    if (S_ISREG(st.st_mode) && st.st_size == 0) return "the file is empty";
    if (sndfileError == SF_ERR_UNRECOGNISED_FORMAT)
        return "not an audio file that libsndfile reads";
    return "damaged, or an encoding that libsndfile does not read";
}
