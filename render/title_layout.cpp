#include "render/title_layout.h"

#include <algorithm>
#include <cmath>

#include "visual/framing.h"

namespace {

// Fractions of the frame's shorter side.
constexpr double MARGIN = 0.045;
constexpr double TITLE_SIZE = 0.06;
constexpr double ARTIST_SIZE = 0.042;
constexpr double LINE_GAP = 0.012;
// A line takes its ascent and descent: about 1.2 em in the usual fonts, a little room more.
constexpr double LINE_HEIGHT = 1.3;
// Smaller than this the text is no longer worth reading.
constexpr int SMALLEST_SIZE = 8;

}  // namespace

int titleBlockHeight(int titleSize, int artistSize, int lineGap) {
    return static_cast<int>(std::ceil(LINE_HEIGHT * (titleSize + artistSize))) + lineGap;
}

TitleLayout layoutTitle(int width, int height) {
    TitleLayout layout;
    if (width <= 0 || height <= 0) return layout;
    const Framing framing = framingOf(width, height);
    const double halfWidth = framingHalfWidth(framing), halfHeight = framingHalfHeight(framing);
    auto column = [&](double across) { return (1.0 + across / halfWidth) / 2.0 * width; };
    auto row = [&](double up) { return (1.0 - up / halfHeight) / 2.0 * height; };
    const double unit = std::min(width, height);
    const int margin = static_cast<int>(std::lround(MARGIN * unit));
    layout.left = margin;
    layout.top = margin;
    layout.titleSize = static_cast<int>(std::lround(TITLE_SIZE * unit));
    layout.artistSize = static_cast<int>(std::lround(ARTIST_SIZE * unit));
    layout.lineGap = static_cast<int>(std::lround(LINE_GAP * unit));
    // The flat landscape's back edge over a whole turn, and the picture's box over its turn.
    const int landscapeTop = static_cast<int>(std::floor(row(FLAT_LANDSCAPE_VIEW_BOX.top)));
    const int pictureTop = static_cast<int>(std::floor(row(PICTURE_VIEW_BOX.top)));
    const int pictureLeft = static_cast<int>(std::floor(column(PICTURE_VIEW_BOX.left)));
    const int block = titleBlockHeight(layout.titleSize, layout.artistSize, layout.lineGap);
    if (pictureTop - margin - layout.top >= block) {
        // A tall frame: the whole width above the picture.
        layout.maxWidth = width - 2 * margin;
        layout.maxHeight = pictureTop - margin - layout.top;
    } else {
        layout.maxWidth = pictureLeft - 2 * margin;
        layout.maxHeight = landscapeTop - margin - layout.top;
    }
    if (layout.maxHeight < block) {
        const double shrink = std::max(0.0, double(layout.maxHeight) / block);
        layout.titleSize = static_cast<int>(layout.titleSize * shrink);
        layout.artistSize = static_cast<int>(layout.artistSize * shrink);
        layout.lineGap = static_cast<int>(layout.lineGap * shrink);
    }
    layout.fits = layout.artistSize >= SMALLEST_SIZE && layout.maxWidth >= 4 * layout.titleSize;
    return layout;
}
