#include "visual/framing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double FIELD_OF_VIEW_4_3 = 35.0;
// Held as a float on purpose: 4:3 surfaces keep exactly the aspect they have always been
// drawn with.
constexpr float ASPECT_4_3 = 1.333f;
constexpr double ASPECT_9_16 = 9.0 / 16.0;
// What a 9:16 frame holds across: the whole landscape's turn, with a little room to spare.
constexpr double TALL_HALF_WIDTH = 0.64;
static_assert(TALL_HALF_WIDTH > LANDSCAPE_VIEW_BOX.right &&
              TALL_HALF_WIDTH > PICTURE_VIEW_BOX.right);

double degrees(double radians) { return radians * 180.0 / PI; }
double radians(double degrees) { return degrees * PI / 180.0; }

}  // namespace

Framing framingOf(LONG width, LONG height) {
    if (width <= 0 || height <= 0 || int64_t(width) * 3 == int64_t(height) * 4)
        return {FIELD_OF_VIEW_4_3, ASPECT_4_3};
    const double aspect = double(width) / double(height);
    if (aspect >= ASPECT_4_3) return {FIELD_OF_VIEW_4_3, aspect};
    // Between 4:3 and 9:16 the width held grows in step with the shape, from the 4:3 view's
    // to the whole turn's, so that a frame a little taller than 4:3 looks nearly as 4:3 does.
    const double halfWidth43 = std::tan(radians(FIELD_OF_VIEW_4_3 / 2.0)) * ASPECT_4_3;
    const double toTall = std::min(1.0, (ASPECT_4_3 - aspect) / (ASPECT_4_3 - ASPECT_9_16));
    const double halfWidth = halfWidth43 + toTall * (TALL_HALF_WIDTH - halfWidth43);
    return {2.0 * degrees(std::atan(halfWidth / aspect)), aspect};
}

double framingHalfHeight(const Framing& framing) {
    return std::tan(radians(framing.fieldOfView / 2.0));
}

double framingHalfWidth(const Framing& framing) {
    return framingHalfHeight(framing) * framing.aspect;
}
