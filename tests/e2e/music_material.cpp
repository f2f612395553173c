/*
 * Synthesises stereo test songs by formula and stores them as WAV files. A song is first built in
 * floating point, one frame at a time, each frame scaled by the level of its section. Only when
 * the peak of the whole song is known are the values turned into 16-bit integers. The noise starts
 * from a fixed seed, so the same length gives the same song on every run.
 */
#include "tests/e2e/music_material.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace {

// Where in the song a time lies, as a share of the section's loudness.
double sectionLevel(double t, double seconds) {
    // In a 100 s song the level drops to about 0.18 at 27 s, rises to about 0.5 at 53 s and
    // returns to 1 at 80 s.
    const double part = t / seconds;
    if (part < 0.27) return 1.0;
    if (part < 0.53) return std::pow(10.0, -15.0 / 20.0);
    if (part < 0.8) return std::pow(10.0, -6.0 / 20.0);
    return 1.0;
}

// One channel at time t; `phase` sets the two channels a little apart.
double voice(double t, double phase, uint32_t& noise) {
    // Kicks fall on every half second, hats at 0.125 s, 0.375 s and so on, between the kicks.
    const double beat = std::fmod(t, 0.5), offBeat = std::fmod(t + 0.125, 0.25);
    // The pitch drops from 110 Hz towards 50 Hz while the sound fades.
    const double kick = std::sin(2 * M_PI * (50.0 + 60.0 * std::exp(-beat / 0.03)) * beat) *
                        std::exp(-beat / 0.15);
    // Unsigned arithmetic wraps at 32 bits, which the generator relies on. The state is the
    // caller's, so each call moves it on and the two channels get different noise.
    noise = noise * 1664525u + 1013904223u;
    // The upper 24 bits give a value from -0.5 up to, but not including, 0.5.
    const double hat = (static_cast<double>(noise >> 8) / (1u << 24) - 0.5) *
                       std::exp(-offBeat / 0.02);
    const double bass = std::sin(2 * M_PI * 55.0 * t + phase) *
                        (0.6 + 0.4 * std::sin(2 * M_PI * 0.5 * t));
    const double chord = std::sin(2 * M_PI * 220.0 * t) + std::sin(2 * M_PI * 277.2 * t + phase) +
                         std::sin(2 * M_PI * 329.6 * t + 2 * phase);
    return 0.8 * kick + 0.5 * hat + 0.35 * bass +
           0.12 * chord * (0.7 + 0.3 * std::sin(2 * M_PI * 0.25 * t));
}

}  // namespace

Material musicLikeSong(double seconds) {
    const size_t frames = static_cast<size_t>(seconds * MATERIAL_RATE);
    std::vector<double> wave(frames * 2);
    uint32_t noise = 12345;
    double peak = 0;
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / MATERIAL_RATE, level = sectionLevel(t, seconds);
        wave[2 * i] = level * voice(t, 0.0, noise);
        wave[2 * i + 1] = level * voice(t, 0.7, noise);
        peak = std::max({peak, std::fabs(wave[2 * i]), std::fabs(wave[2 * i + 1])});
    }
    Material song(wave.size());
    // With no frames this loop does not run, so the zero peak is never divided by.
    for (size_t i = 0; i < wave.size(); ++i)
        song[i] = static_cast<int16_t>(std::lround(wave[i] / peak * 32767.0));
    return song;
}

Material steadySong(double seconds, int16_t value) {
    // Cutting to whole frames before doubling keeps the count even: 0.5 s gives 22050 frames,
    // 44100 values.
    return Material(static_cast<size_t>(seconds * MATERIAL_RATE) * 2, value);
}

bool writeWav(const std::string& path, const Material& song) {
    const uint32_t dataBytes = static_cast<uint32_t>(song.size() * 2);
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8
    // for the data header make 36.
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);  // PCM
    u16(2);
    u32(MATERIAL_RATE);
    u32(MATERIAL_RATE * 4);
    u16(4);
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    out.write(reinterpret_cast<const char*>(song.data()), static_cast<std::streamsize>(dataBytes));
    // Stream errors stick, so this one check also covers a failed open.
    return static_cast<bool>(out);
}
