// The framing of surfaces of every shape: 4:3 exactly as it always was, wider ones with the
// 4:3 height, taller ones with at least the 4:3 width and, from 9:16 on, the whole turn.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "visual/framing.h"

namespace {

const double HALF_HEIGHT_4_3 = std::tan(17.5 * 3.14159265358979323846 / 180.0);
const double HALF_WIDTH_4_3 = HALF_HEIGHT_4_3 * 1.333f;

struct Shape {
    LONG width, height;
};

std::string nameOf(const Shape& s) {
    return std::to_string(s.width) + "x" + std::to_string(s.height);
}

bool holds(const Framing& f, const ViewBox& box) {
    const double w = framingHalfWidth(f), h = framingHalfHeight(f);
    return box.left > -w && box.right < w && box.bottom > -h && box.top < h;
}

TEST(Framing, FourThreeSurfacesKeepTheirProjectionToTheBit) {
    for (const Shape& s : {Shape{640, 480}, Shape{1024, 768}, Shape{160, 120}, Shape{1600, 1200},
                           Shape{4, 3}, Shape{0, 0}, Shape{-1, 480}}) {
        SCOPED_TRACE(nameOf(s));
        const Framing f = framingOf(s.width, s.height);
        EXPECT_EQ(f.fieldOfView, 35.0);
        EXPECT_EQ(f.aspect, static_cast<double>(1.333f));
    }
}

TEST(Framing, WideSurfacesKeepTheAngleAndTakeTheirOwnAspect) {
    for (const Shape& s :
         {Shape{1920, 1080}, Shape{2560, 1080}, Shape{1280, 800}, Shape{300, 100}}) {
        SCOPED_TRACE(nameOf(s));
        const Framing f = framingOf(s.width, s.height);
        EXPECT_EQ(f.fieldOfView, 35.0);
        EXPECT_EQ(f.aspect, double(s.width) / double(s.height));
    }
}

TEST(Framing, NoShapeCropsWhatFourThreeShows) {
    // From 9:16 to 21:9, and a little beyond at both ends.
    for (const Shape& s :
         {Shape{1080, 1920}, Shape{720, 1280}, Shape{1080, 1350}, Shape{1024, 1024},
          Shape{1280, 1024}, Shape{1279, 960}, Shape{640, 481}, Shape{1920, 1080},
          Shape{2560, 1080}, Shape{500, 1000}, Shape{3000, 1000}}) {
        SCOPED_TRACE(nameOf(s));
        const Framing f = framingOf(s.width, s.height);
        EXPECT_NEAR(f.aspect, double(s.width) / double(s.height), 1e-12) << "nothing is stretched";
        EXPECT_GE(framingHalfWidth(f), HALF_WIDTH_4_3 - 1e-9);
        EXPECT_GE(framingHalfHeight(f), HALF_HEIGHT_4_3 - 1e-9);
        if (f.aspect <= 1.0) {
            // Square and taller: neither the turning picture nor the flat landscape's turn
            // reaches the sides.
            EXPECT_LT(PICTURE_VIEW_BOX.right, framingHalfWidth(f));
            EXPECT_LT(FLAT_LANDSCAPE_VIEW_BOX.right, framingHalfWidth(f));
        }
    }
}

TEST(Framing, TallFramesHoldTheWholeTurnAndThePicture) {
    for (const Shape& s :
         {Shape{1080, 1920}, Shape{720, 1280}, Shape{216, 384}, Shape{500, 1000}}) {
        SCOPED_TRACE(nameOf(s));
        const Framing f = framingOf(s.width, s.height);
        EXPECT_TRUE(holds(f, LANDSCAPE_VIEW_BOX));
        EXPECT_TRUE(holds(f, PICTURE_VIEW_BOX));
    }
    // Between 4:3 and 9:16 the angle opens steadily: no jump just below 4:3, no narrowing.
    double last = framingOf(1000, 750).fieldOfView;
    EXPECT_NEAR(framingOf(1000, 751).fieldOfView, last, 0.1);
    for (LONG height = 751; height <= 1800; height += 7) {
        const double angle = framingOf(1000, height).fieldOfView;
        EXPECT_GT(angle, last) << "1000x" << height;
        EXPECT_LT(angle - last, 1.0) << "1000x" << height;
        last = angle;
    }
}

}  // namespace
