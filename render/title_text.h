// The title and the artist on the finished frame: white, anti-aliased, on a soft shadow that
// keeps them readable over any colour, fading in over the first seconds.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The two lines drawn once, laid on every frame: `shade` darkens the frame, `light` is the
// white added over it, both 0 to 255, `width` x `height` bytes from (left, top).
struct TitleText {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<uint8_t> shade, light;
};

// Draws `title` and `artist` (UTF-8, either may be empty) for a width x height frame. Both
// empty: true with an empty text. False with a message when no font can be found or the
// frame is too small to hold text; `text` is then empty.
bool prepareTitleText(const std::string& title, const std::string& artist, int width, int height,
                      TitleText& text, std::string& error);

// How much of the text shows `seconds` into the video: none at first, all from 2 s on.
float titleOpacityAt(double seconds);

// Lays `text` at `opacity` (0 to 1) on a frame of 32-bit words 0xAARRGGBB, `stride` bytes a
// row, of the size it was prepared for.
void drawTitleText(const TitleText& text, uint8_t* pixels, int stride, float opacity);
