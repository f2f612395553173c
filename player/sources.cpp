/*
 * Delivers stereo frames from the demo tune, a sound file or raw input through one Source record.
 * openSource resets the record and fills in the fields of its kind, readSource branches on that
 * kind, and closeSource gives back the libsndfile handle. The tune loops without end, while a file
 * or raw input reports its end or an error in the SourceRead. The tune's position and a split raw
 * frame stay in the Source between calls, so reading needs an openSource that returned true.
 */
#include "player/sources.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include "player/sound_file_problem.h"

namespace {

bool openSoundFile(const std::string& path, Source& s, std::string& error) {
    SF_INFO info = {};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) {
        // With no handle to ask, sf_error(nullptr) gives the error of the open that just failed.
        error = "cannot play \"" + path + "\": " + soundFileProblem(path, sf_error(nullptr));
        return false;
    }
    if (info.samplerate < MIN_RATE || info.samplerate > MAX_RATE || info.channels < 1) {
        error = "cannot play \"" + path + "\": unsupported sample rate " +
                std::to_string(info.samplerate) + " Hz or " + std::to_string(info.channels) +
                " channels";
        // The handle is not in `s` yet, so closeSource could not release it later.
        sf_close(f);
        return false;
    }
    // Floating-point files may exceed full scale; clip rather than wrap.
    sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    s.file = f;
    s.rate = info.samplerate;
    s.channels = info.channels;
    return true;
}

SourceRead readSoundFile(Source& s, StereoFrame* out, uint32_t max) {
    SNDFILE* f = s.file;
    // libsndfile counts frames here but writes one short per channel: 512 frames of six channels
    // need 3072 shorts.
    s.scratch.resize(static_cast<size_t>(max) * s.channels);
    sf_count_t got = sf_readf_short(f, s.scratch.data(), max);
    if (got < 0) got = 0;
    for (sf_count_t i = 0; i < got; ++i) {
        const int16_t* in = &s.scratch[static_cast<size_t>(i) * s.channels];
        // Mono on both sides; of more channels the first two (front left and right).
        out[i] = StereoFrame{in[0], s.channels == 1 ? in[0] : in[1]};
    }
    // A short read marks the end, so a file that ends exactly on a full read needs one more, which
    // yields 0 frames. The error code then tells a plain end from a decoding failure.
    SourceRead r = {static_cast<uint32_t>(got), got < static_cast<sf_count_t>(max), {}};
    if (r.ended && sf_error(f) != SF_ERR_NO_ERROR)
        r.error = "cannot decode \"" + s.name + "\": " + sf_strerror(f);
    return r;
}

SourceRead readRaw(Source& s, StereoFrame* out, uint32_t max) {
    // Whole frames only; a frame split across two reads waits in `partial`.
    unsigned char buf[16384];
    uint32_t frames = 0;
    while (frames < max) {
        // Asks for no more bytes than the missing frames take, less those already held: 10 frames
        // with 3 bytes in `partial` make 37. This keeps the loop below from writing past `max`
        // frames.
        size_t want = std::min<size_t>(sizeof buf, static_cast<size_t>(max - frames) * 4 - s.partialBytes);
        ssize_t n = ::read(s.fd, buf, want);
        // `partial` holds at most 3 bytes here, so `want` is at least 1 and a result of 0 can only
        // mean the end of the input.
        if (n == 0) return {frames, true, {}};
        if (n < 0) {
            if (errno == EINTR) continue;
            // Nothing has arrived yet: the frames gathered so far, perhaps none, are returned
            // without reporting an end.
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;
            return {frames, true, "cannot read standard input: " + std::string(strerror(errno))};
        }
        for (ssize_t i = 0; i < n; ++i) {
            s.partial[s.partialBytes++] = buf[i];
            if (s.partialBytes == 4) {
                out[frames++] = StereoFrame{
                    static_cast<int16_t>(s.partial[0] | s.partial[1] << 8),
                    static_cast<int16_t>(s.partial[2] | s.partial[3] << 8)};
                s.partialBytes = 0;
            }
        }
    }
    return {frames, false, {}};
}

}  // namespace

bool openSource(const SourceSpec& entry, Source& s, const std::vector<StereoFrame>* tune,
                int rawFd, std::string& error) {
    // This overwrites the record without closing a file it holds, so a Source in use must go
    // through closeSource first.
    s = Source{};
    s.kind = entry.kind;
    switch (entry.kind) {
    case SOURCE_DEMO:
        s.name = "demo tune";
        s.rate = 44100;
        s.tune = tune;
        // An empty tune is refused because readSource takes the position modulo the tune's size.
        return tune && !tune->empty();
    case SOURCE_FILE:
        s.name = entry.path;
        return openSoundFile(entry.path, s, error);
    case SOURCE_RAW: {
        s.name = "standard input";
        s.rate = entry.rate;
        s.fd = rawFd;
        int flags = fcntl(rawFd, F_GETFL);
        if (flags < 0 || fcntl(rawFd, F_SETFL, flags | O_NONBLOCK) < 0) {
            error = "cannot read standard input: " + std::string(strerror(errno));
            return false;
        }
        return true;
    }
    }
    return false;
}

SourceRead readSource(Source& s, StereoFrame* out, uint32_t max) {
    switch (s.kind) {
    case SOURCE_DEMO:
        for (uint32_t done = 0; done < max;) {
            // Copies up to the tune's end and then wraps: 100 frames from position 950 of 1000
            // take 50 there and 50 from the start, leaving the position at 50.
            size_t run = std::min<size_t>(max - done, s.tune->size() - s.tunePosition);
            std::copy_n(s.tune->begin() + static_cast<std::ptrdiff_t>(s.tunePosition), run, out + done);
            done += static_cast<uint32_t>(run);
            s.tunePosition = (s.tunePosition + run) % s.tune->size();
        }
        return {max, false, {}};
    case SOURCE_FILE:
        return readSoundFile(s, out, max);
    case SOURCE_RAW:
        return readRaw(s, out, max);
    }
    return {0, true, {}};
}

void closeSource(Source& s) {
    if (s.file) sf_close(s.file);
    s.file = nullptr;
    s.fd = -1;  // standard input stays open: it is not ours
}
