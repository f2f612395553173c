#include "audio/sound_file.h"

#include <sndfile.h>

#include "audio/sound_file_problem.h"

namespace {

// libsndfile's virtual I/O over the pipe. Its length is unknown: the largest count says so.
sf_count_t pipeLength(void*) { return SF_COUNT_MAX; }

sf_count_t pipeSeek(sf_count_t offset, int whence, void* user) {
    auto& r = *static_cast<PipeReader*>(user);
    if (whence == SEEK_CUR) offset += r.position;
    else if (whence != SEEK_SET) return -1;  // the end of a pipe is not known
    return seekPipe(r, offset);
}

sf_count_t pipeRead(void* out, sf_count_t bytes, void* user) {
    return readPipe(*static_cast<PipeReader*>(user), out, bytes);
}

sf_count_t pipeTell(void* user) { return static_cast<PipeReader*>(user)->position; }

SNDFILE* openPipe(SoundFile& s, const std::string& path, const char* program, SF_INFO& info,
                  std::string& error) {
    s.pipe = std::make_unique<PipeReader>();
    if (!openPipeReader(*s.pipe, path, program, error)) {
        s.stoppedBy = s.pipe->stoppedBy;
        error = s.stoppedBy ? error : "cannot play \"" + path + "\": " + error;
        s.pipe.reset();
        return nullptr;
    }
    SF_VIRTUAL_IO io = {pipeLength, pipeSeek, pipeRead, nullptr, pipeTell};
    SNDFILE* f = sf_open_virtual(&io, SFM_READ, &info, s.pipe.get());
    if (f && s.pipe->stoppedBy) {  // what it waited for never came: the break ends it
        sf_close(f);
        f = nullptr;
    }
    if (!f) {
        const PipeReader& r = *s.pipe;
        s.stoppedBy = r.stoppedBy;
        std::string trouble = pipeTrouble(r);
        error = r.stoppedBy        ? trouble
                : !trouble.empty() ? "cannot play \"" + path + "\": " + trouble
                : r.taken == 0
                    ? "cannot play \"" + path + "\": its writer sent nothing"
                    : "cannot play \"" + path + "\": " + soundFileProblem(path, sf_error(nullptr));
        closePipeReader(*s.pipe);
        s.pipe.reset();
    }
    return f;
}

}  // namespace

bool openSoundFile(SoundFile& s, const std::string& path, const char* program, std::string& error) {
    s = SoundFile{};
    s.path = path;
    SF_INFO info = {};
    SNDFILE* f = nullptr;
    if (isPipePath(path)) {
        f = openPipe(s, path, program, info, error);
        if (!f) return false;
    } else {
        f = sf_open(path.c_str(), SFM_READ, &info);
        if (!f) {
            error = "cannot play \"" + path + "\": " + soundFileProblem(path, sf_error(nullptr));
            return false;
        }
    }
    if (info.samplerate < MIN_RATE || info.samplerate > MAX_RATE || info.channels < 1) {
        error = "cannot play \"" + path + "\": unsupported sample rate " +
                std::to_string(info.samplerate) + " Hz or " + std::to_string(info.channels) +
                " channels";
        sf_close(f);
        if (s.pipe) closePipeReader(*s.pipe);
        s.pipe.reset();
        return false;
    }
    // Floating-point files may exceed full scale; clip rather than wrap.
    sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    s.handle = f;
    s.rate = info.samplerate;
    s.channels = info.channels;
    // A stream (a pipe) tells no length: libsndfile says 0 or the largest count then.
    if (info.frames > 0 && info.frames != SF_COUNT_MAX) s.headerFrames = info.frames;
    return true;
}

SourceRead readSoundFile(SoundFile& s, StereoFrame* out, uint32_t max) {
    SNDFILE* f = s.handle;
    s.scratch.resize(static_cast<size_t>(max) * s.channels);
    sf_count_t got = sf_readf_short(f, s.scratch.data(), max);
    if (got < 0) got = 0;
    for (sf_count_t i = 0; i < got; ++i) {
        const int16_t* in = &s.scratch[static_cast<size_t>(i) * s.channels];
        // Mono on both sides; of more channels the first two (front left and right).
        out[i] = StereoFrame{in[0], s.channels == 1 ? in[0] : in[1]};
    }
    SourceRead r = {static_cast<uint32_t>(got), got < static_cast<sf_count_t>(max), {}};
    // A pipe that broke off, or a break while its writer sent nothing, ends it too.
    if (r.ended && s.pipe && !pipeTrouble(*s.pipe).empty()) {
        r.error = pipeTrouble(*s.pipe);
        r.stoppedBy = s.pipe->stoppedBy;
    } else if (r.ended && sf_error(f) != SF_ERR_NO_ERROR) {
        r.error = "cannot decode \"" + s.path + "\": " + sf_strerror(f);
    }
    return r;
}

void closeSoundFile(SoundFile& s) {
    if (s.handle) sf_close(s.handle);
    s.handle = nullptr;
    if (s.pipe) closePipeReader(*s.pipe);
    s.pipe.reset();
}
