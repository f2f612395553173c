// The visualiser's picture without a window: an off-screen bitmap with a GL context bound to
// it, the picture layer's texture and the GL state the live program starts its frames from.
#pragma once
#include <cstdint>
#include <string>

// Opens the view at width x height into the display surface (which then has no window) and
// loads the picture from `pictureFile`. False with a message when GL cannot draw at that
// size. A picture that cannot be read is no failure: `pictureLoaded` is then false and the
// frames show the picture layer without it, as live.
bool openHeadlessView(int width, int height, const char* pictureFile, bool& pictureLoaded, std::string& error);
// The last frame's pixels, top row first: 32-bit words 0xAARRGGBB, `stride` bytes a row.
const uint8_t* headlessPixels(int& stride);
void closeHeadlessView();
