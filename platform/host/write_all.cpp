/*
 * Repeats write from the first unsent byte until the text is out.
 */
#include "platform/host/write_all.h"

#include <cerrno>
#include <unistd.h>

bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // Earlier bytes may already be out.
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}
