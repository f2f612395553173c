// How hard the picture encoder works and how much it keeps: a constant quality on the
// encoder's own scale or a bit rate, and x264's speed presets (for VP9 their nearest
// deadline and cpu-used), as FFmpeg's users know them.
#pragma once
#include <cstdint>
#include <string>

struct AVCodecContext;

struct EncoderQuality {
    int crf = -1;         // -1: the default for the encoder
    int64_t bitRate = 0;  // bits a second; 0: constant quality instead
    std::string preset;   // empty: the default for the encoder
};

// "8M", "2500k", "800000": a bit rate of 100 kb/s to 1 Gb/s. False for anything else.
bool parseBitRate(const char* text, int64_t& bitsPerSecond);
// Whether `name` is one of x264's presets (ultrafast ... placebo).
bool knownPreset(const std::string& name);
// The highest --crf the encoder takes: 51 for H.264, 63 for VP9.
int highestCrf(bool vp9);

// Sets the quality on the encoder context before it is opened; `x264` or VP9 (libvpx-vp9).
void applyEncoderQuality(AVCodecContext* c, bool x264, const EncoderQuality& quality);
