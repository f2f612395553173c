#include "render/title_text.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "render/title_font.h"
#include "render/title_layout.h"

namespace {

const char ELLIPSIS[] = "\xE2\x80\xA6";
// A line too wide shrinks to this share of its size at most, then loses its end.
constexpr double NARROWEST = 0.7;
// The shadow's darkness at full cover.
constexpr int SHADOW = 170;

// The start of each code point of `text`, and its end.
std::vector<size_t> codeStarts(const std::string& text) {
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
    starts.push_back(text.size());
    return starts;
}

// `text` at `size`, made to fit `maxWidth`: smaller first, then cut with an ellipsis.
TextMask fittedLine(TitleFonts& fonts, const std::string& text, int size, int maxWidth) {
    const int width = textLineWidth(fonts, text, size);
    if (width > maxWidth)
        size = std::max(static_cast<int>(size * NARROWEST), size * maxWidth / std::max(width, 1));
    if (textLineWidth(fonts, text, size) <= maxWidth) return drawTextLine(fonts, text, size);
    // The longest start that fits with the ellipsis after it.
    const std::vector<size_t> starts = codeStarts(text);
    size_t low = 0, high = starts.size() - 1;
    while (low < high) {
        const size_t middle = (low + high + 1) / 2;
        if (textLineWidth(fonts, text.substr(0, starts[middle]) + ELLIPSIS, size) <= maxWidth)
            low = middle;
        else high = middle - 1;
    }
    std::string cut = text.substr(0, starts[low]);
    while (!cut.empty() && cut.back() == ' ') cut.pop_back();
    return drawTextLine(fonts, cut + ELLIPSIS, size);
}

// The line drawn with the fonts of one weight.
bool drawLine(const std::string& text, bool bold, int size, int maxWidth, TextMask& mask,
              std::string& error) {
    if (text.empty()) return true;
    TitleFonts fonts;
    if (!openTitleFonts(fonts, "sans-serif", bold, error)) return false;
    mask = fittedLine(fonts, text, size, maxWidth);
    closeTitleFonts(fonts);
    return true;
}

void place(std::vector<uint8_t>& into, int width, const TextMask& mask, int left, int top) {
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x) {
            uint8_t& c = into[static_cast<size_t>(top + y) * width + left + x];
            c = std::max(c, mask.coverage[static_cast<size_t>(y) * mask.width + x]);
        }
}

// A box blur of `light` by `radius`, moved by `offset` to the lower right: the shadow.
std::vector<uint8_t> shadowOf(const std::vector<uint8_t>& light, int width, int height, int radius,
                              int offset) {
    std::vector<int> across(light.size(), 0);
    std::vector<uint8_t> shadow(light.size(), 0);
    const int span = 2 * radius + 1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int sum = 0;
            for (int k = x - radius; k <= x + radius; ++k)
                if (k >= 0 && k < width) sum += light[static_cast<size_t>(y) * width + k];
            across[static_cast<size_t>(y) * width + x] = sum;
        }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int fromX = x - offset, fromY = y - offset;
            if (fromX < 0 || fromY < 0) continue;
            int sum = 0;
            for (int k = fromY - radius; k <= fromY + radius; ++k)
                if (k >= 0 && k < height) sum += across[static_cast<size_t>(k) * width + fromX];
            // Twice the blur's mean, so that the shadow is dense behind the strokes.
            shadow[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(
                std::min(255, 2 * sum / (span * span)));
        }
    return shadow;
}

}  // namespace

bool prepareTitleText(const std::string& title, const std::string& artist, int width, int height,
                      TitleText& text, std::string& error) {
    text = TitleText{};
    if (title.empty() && artist.empty()) return true;
    const TitleLayout layout = layoutTitle(width, height);
    if (!layout.fits) {
        error = "a " + std::to_string(width) + " x " + std::to_string(height) +
                " frame is too small for the title";
        return false;
    }
    TextMask first, second;
    if (!drawLine(title, true, layout.titleSize, layout.maxWidth, first, error) ||
        !drawLine(artist, false, layout.artistSize, layout.maxWidth, second, error))
        return false;
    const int radius = std::max(1, layout.titleSize / 24),
              offset = std::max(1, layout.titleSize / 20);
    const int pad = radius + offset;
    const int gap = first.height && second.height ? layout.lineGap : 0;
    const int width2 = std::max(first.width, second.width) + 2 * pad;
    const int height2 = first.height + gap + second.height + 2 * pad;
    if (width2 == 2 * pad) return true;
    std::vector<uint8_t> light(static_cast<size_t>(width2) * height2, 0);
    place(light, width2, first, pad, pad);
    place(light, width2, second, pad, pad + first.height + gap);
    // Ink past the height the layout gives (marks stacked high) would reach the landscape.
    for (int y = pad + std::max(0, layout.maxHeight); y < height2; ++y)
        std::fill_n(light.begin() + static_cast<ptrdiff_t>(y) * width2, width2, uint8_t(0));
    const std::vector<uint8_t> shadow = shadowOf(light, width2, height2, radius, offset);
    // The box as it lies on the frame, cut to the frame's edges.
    text.left = layout.left - pad;
    text.top = layout.top - pad;
    const int skipX = std::max(0, -text.left), skipY = std::max(0, -text.top);
    text.left += skipX;
    text.top += skipY;
    text.width = std::min(width2 - skipX, width - text.left);
    text.height = std::min(height2 - skipY, height - text.top);
    text.shade.resize(static_cast<size_t>(text.width) * text.height);
    text.light.resize(text.shade.size());
    for (int y = 0; y < text.height; ++y)
        for (int x = 0; x < text.width; ++x) {
            const size_t from = static_cast<size_t>(y + skipY) * width2 + x + skipX;
            const size_t to = static_cast<size_t>(y) * text.width + x;
            // The shadow lies under the strokes: what the light covers, it covers anyway.
            text.shade[to] = std::max(light[from],
                                      static_cast<uint8_t>(shadow[from] * SHADOW / 255));
            text.light[to] = light[from];
        }
    return true;
}

float titleOpacityAt(double seconds) {
    // Eased in from 0.5 s to 2 s.
    const double t = std::clamp((seconds - 0.5) / 1.5, 0.0, 1.0);
    return static_cast<float>(t * t * (3.0 - 2.0 * t));
}

void drawTitleText(const TitleText& text, uint8_t* pixels, int stride, float opacity) {
    const int o = static_cast<int>(std::lround(std::clamp(opacity, 0.0f, 1.0f) * 255.0f));
    if (o == 0 || text.width == 0) return;
    for (int y = 0; y < text.height; ++y) {
        uint8_t* row = pixels + static_cast<ptrdiff_t>(text.top + y) * stride +
                       static_cast<ptrdiff_t>(text.left) * 4;
        const uint8_t* shade = &text.shade[static_cast<size_t>(y) * text.width];
        const uint8_t* light = &text.light[static_cast<size_t>(y) * text.width];
        for (int x = 0; x < text.width; ++x) {
            const uint32_t a = shade[x] * o, l = light[x] * o;  // 0 to 255 * 255
            if (a == 0) continue;
            uint32_t word;
            std::memcpy(&word, row + 4 * x, 4);
            uint32_t out = word & 0xFF000000u;  // alpha as it is
            for (int shift = 0; shift < 24; shift += 8) {
                const uint32_t v = word >> shift & 0xFF;
                out |= (v * (255 * 255 - a) + 255 * l + 255 * 255 / 2) / (255 * 255) << shift;
            }
            std::memcpy(row + 4 * x, &out, 4);
        }
    }
}
