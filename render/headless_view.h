// The visualiser's picture without a window: off-screen bitmaps with a GL context that draws
// into one of them at a time, the picture layer's texture and the GL state the live program
// starts its frames from.
#pragma once
#include <cstdint>
#include <string>

// Opens the view at width x height into the display surface (which then has no window), with
// `pictures` bitmaps to draw into in turn, and loads the picture from `pictureFile`. False
// with a message when GL cannot draw at that size. A picture that cannot be read is no
// failure: `pictureLoaded` is then false and the frames show the picture layer without it,
// as live.
bool openHeadlessView(int width, int height, int pictures, const char* pictureFile,
                      bool& pictureLoaded, std::string& error);
// The frames from now on are drawn into bitmap `n` (the first at the start). Every frame
// clears all it draws on, so which bitmap it lands in changes none of its pixels.
bool drawIntoPicture(int n);
// Bitmap n's pixels, top row first: 32-bit words 0xAARRGGBB, `stride` bytes a row.
uint8_t* headlessPixels(int n, int& stride);
void closeHeadlessView();
