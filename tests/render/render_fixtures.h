// What the render tests make and read: a song of silence and then a loud tone, PNG frames
// read back as RGB, and the streams of a video file as FFmpeg's libraries find them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int SONG_RATE = 44100;

// `silence` seconds of silence, then a square wave of amplitude 8000 (every place of the
// landscape loud) up to `length` seconds in all, stereo at SONG_RATE.
bool writeSilenceThenTone(const std::string& path, double silence, double length,
                          int rate = SONG_RATE);

struct RgbImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};
bool readPng(const std::string& path, RgbImage& image);

// Pixels by the colour they show: dark, grey (the picture layer without its picture), the
// three default level colours (blue quiet, green middle, red loud) and anything else.
struct ColourCount {
    int quiet = 0, middle = 0, loud = 0, other = 0;
};
ColourCount countColours(const RgbImage& image);

struct StreamFacts {
    bool present = false;
    std::string codec;
    double seconds = 0;  // from the first packet's start to the last packet's end
    int64_t packets = 0;
    int sampleRate = 0;
};
struct VideoFacts {
    bool opened = false;
    StreamFacts video, audio;
};
VideoFacts probeVideo(const std::string& path);

// A decoded picture's planes, 4:2:0, rows packed.
struct DecodedFrame {
    int width, height;
    std::string y, u, v;
};
// Decodes every picture of the video stream; false when the file does not open or the
// decoder finds any fault in the stream.
bool decodeVideo(const std::string& path, std::vector<DecodedFrame>& frames);

// Decodes video frame `index` (from 0) and counts its pixels whose chroma says blue or red.
bool chromaOfFrame(const std::string& path, int index, int& blue, int& red);

std::string fileBytes(const std::string& path);
