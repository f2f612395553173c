// Test helpers: audio files with known samples, written through libsndfile.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A directory of its own under /tmp, removed with its files when the object goes.
struct ScratchDir {
    std::string path;
    ScratchDir();
    ~ScratchDir();
    std::string file(const std::string& name) const { return path + "/" + name; }
};

// The value a test signal has at frame `i` on `channel`: distinct for every frame of a few
// seconds, so a block found in the output tells exactly which frames it holds.
int16_t knownSample(uint64_t i, int channel);

// Writes `frames` frames of knownSample with `channels` channels; format is an SF_FORMAT_*
// combination. Returns false when libsndfile refuses.
bool writeKnownFile(const std::string& path, int format, int channels, int rate, uint64_t frames);

// Writes raw bytes (for broken files).
void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes);
