// Lines of text drawn as anti-aliased coverage masks: the fonts found through fontconfig (a
// sans-serif first, then whichever font the system has for each character), the text shaped
// by HarfBuzz and its glyphs rendered by FreeType.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct TitleFontsState;

// The fonts for one style; owned, released by closeTitleFonts.
struct TitleFonts {
    TitleFontsState* state = nullptr;
};

// A line's coverage, 0 (none) to 255 (full), `width` x `height` bytes, rows packed; the
// baseline lies `ascent` rows below the top.
struct TextMask {
    int width = 0, height = 0, ascent = 0;
    std::vector<uint8_t> coverage;
};

// Finds the fonts for `family` ("sans-serif") in weight `bold` or regular; false with a
// message when fontconfig has none at all.
bool openTitleFonts(TitleFonts& fonts, const char* family, bool bold, std::string& error);
void closeTitleFonts(TitleFonts& fonts);

// `text` (UTF-8) drawn at `pixelSize` pixels to the em. A character no font has shows as
// the first font's replacement glyph.
TextMask drawTextLine(TitleFonts& fonts, const std::string& text, int pixelSize);
// The width in pixels `text` takes at `pixelSize`, without drawing it.
int textLineWidth(TitleFonts& fonts, const std::string& text, int pixelSize);
