/*
 * Makes audio files whose samples a test can compute again, in a directory that goes with its
 * ScratchDir. knownSample both fills the files and supplies the expected values, so a reader is
 * checked frame by frame without stored data.
 */
#include "sound_files.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sndfile.h>
#include <unistd.h>

ScratchDir::ScratchDir() {
    std::string pattern = "/tmp/glowfield-player-test-" + std::to_string(getpid()) + "-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    // mkdtemp replaces the X's in place, hence the writable, terminated copy. On failure path
    // stays empty, and the destructor removes nothing.
    if (mkdtemp(buf.data())) path = buf.data();
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
}

// The unsigned subtraction wraps and the cast brings the sign back: frame 0 gives -16374 on the
// left and 1234 - 32760 = -31526 on the right.
int16_t knownSample(uint64_t i, int channel) {
    // Left counts frames; right is a second, unrelated sequence, so that swapped or
    // duplicated channels show.
    if (channel == 0) return static_cast<int16_t>(i % 32749 - 16374);
    return static_cast<int16_t>((i * 7919 + 1234) % 65521 - 32760);
}

bool writeKnownFile(const std::string& path, int format, int channels, int rate, uint64_t frames) {
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    std::vector<int16_t> data(frames * channels);
    for (uint64_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) data[i * channels + c] = knownSample(i, c % 2);
    sf_count_t n = sf_writef_short(f, data.data(), static_cast<sf_count_t>(frames));
    sf_close(f);
    return n == static_cast<sf_count_t>(frames);
}

void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return;
    // With no bytes the file still exists, empty, because opening it created it.
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}
