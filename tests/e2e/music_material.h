// Songs the whole-program tests make for themselves: 16-bit stereo at 44.1 kHz, as WAV files
// amp-player plays and as frames a test plays into a sound server.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int MATERIAL_RATE = 44100;

// Interleaved stereo values.
using Material = std::vector<int16_t>;

// Music-like material of `seconds`: kicks, hats, a bass line and a chord, in sections loud,
// quiet (15 dB down), middle (6 dB down) and loud again, mastered to peaks at full scale.
Material musicLikeSong(double seconds);
// `seconds` of one value on both channels.
Material steadySong(double seconds, int16_t value);
// Writes it as a 16-bit stereo WAV file; false when it cannot.
bool writeWav(const std::string& path, const Material& song);
