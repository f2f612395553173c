// Numbered PNG frames: the name pattern's %d becomes the frame's number, counted from 1.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct PngFrames {
    std::string pattern;
    int64_t written = 0;
    std::vector<uint8_t> row;   // one row as RGB
    std::vector<uint8_t> last;  // the last frame's file, for repeats
};

// The name of frame `number` (from 1).
std::string pngFrameName(const std::string& pattern, int64_t number);
// Checks that the frames' files can be created where they go; false with a message.
bool openPngFrames(PngFrames& frames, const std::string& pattern, std::string& error);
// Each frame's file appears under its name only once it is whole.
// Writes the next frame from 32-bit words 0xAARRGGBB, `stride` bytes a row (alpha left out).
bool writePngFrame(PngFrames& frames, const uint8_t* pixels, int stride, int width, int height,
                   std::string& error);
// Writes the next frame as the last one again, without compressing it anew.
bool repeatPngFrame(PngFrames& frames, std::string& error);
