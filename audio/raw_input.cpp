/*
 * Gathers bytes into 4-byte frames and keeps an unfinished one in the RawInput for the next call.
 */
#include "audio/raw_input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

bool openRawInput(RawInput& s, int fd, std::string& error) {
    s = RawInput{};
    s.fd = fd;
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        error = "cannot read standard input: " + std::string(strerror(errno));
        return false;
    }
    return true;
}

SourceRead readRawInput(RawInput& s, StereoFrame* out, uint32_t max) {
    unsigned char buf[16384];
    uint32_t frames = 0;
    while (frames < max) {
        // Bytes already held are subtracted so that out cannot overflow: with 1 frame to go and 3
        // bytes held, 1 byte is asked for. The result is at least 1, so a read of 0 means the end.
        size_t want = std::min<size_t>(sizeof buf,
                                       static_cast<size_t>(max - frames) * 4 - s.partialBytes);
        ssize_t n = ::read(s.fd, buf, want);
        if (n == 0) return {frames, true, {}};
        if (n < 0) {
            if (errno == EINTR) continue;
            // Nothing more for now: the frames gathered so far are returned with ended false.
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;
            return {frames, true, "cannot read standard input: " + std::string(strerror(errno))};
        }
        for (ssize_t i = 0; i < n; ++i) {
            s.partial[s.partialBytes++] = buf[i];
            if (s.partialBytes == 4) {
                // The low byte comes first: FF 7F gives 32767.
                out[frames++] = StereoFrame{static_cast<int16_t>(s.partial[0] | s.partial[1] << 8),
                                            static_cast<int16_t>(s.partial[2] | s.partial[3] << 8)};
                s.partialBytes = 0;
            }
        }
    }
    return {frames, false, {}};
}
