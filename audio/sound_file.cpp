#include "audio/sound_file.h"

#include <sndfile.h>

#include "audio/sound_file_problem.h"

bool openSoundFile(SoundFile& s, const std::string& path, std::string& error) {
    s = SoundFile{};
    s.path = path;
    SF_INFO info = {};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) {
        error = "cannot play \"" + path + "\": " + soundFileProblem(path, sf_error(nullptr));
        return false;
    }
    if (info.samplerate < MIN_RATE || info.samplerate > MAX_RATE || info.channels < 1) {
        error = "cannot play \"" + path + "\": unsupported sample rate " +
                std::to_string(info.samplerate) + " Hz or " + std::to_string(info.channels) +
                " channels";
        sf_close(f);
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
    if (r.ended && sf_error(f) != SF_ERR_NO_ERROR)
        r.error = "cannot decode \"" + s.path + "\": " + sf_strerror(f);
    return r;
}

void closeSoundFile(SoundFile& s) {
    if (s.handle) sf_close(s.handle);
    s.handle = nullptr;
}
