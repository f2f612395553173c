// How a frame of any shape holds the view: the projection's angle and aspect for a surface of
// width x height, shared by the live window and the renderer. A 4:3 surface is framed as it
// always was. A wider one keeps the 4:3 height and sees more at the sides. A taller one keeps
// at least the 4:3 width and widens the angle, so nothing is cropped at the sides: from 9:16
// on it holds the whole landscape over a whole turn, and the turning picture.
#pragma once
#include "platform/exec/types.h"

struct Framing {
    double fieldOfView;  // gluPerspective's vertical angle, degrees
    double aspect;       // gluPerspective's width / height
};

// A region of the view as tangents of the angles off the line of sight (x right, y up), at
// the default zoom and tilts.
struct ViewBox {
    double left, right, bottom, top;
};

// The turning picture over a whole turn of its own.
constexpr ViewBox PICTURE_VIEW_BOX = {0.2751, 0.4449, 0.1651, 0.3349};
// The landscape over a whole turn, flat, and with every height at the loudest.
constexpr ViewBox FLAT_LANDSCAPE_VIEW_BOX = {-0.4361, 0.4361, -0.5753, 0.1418};
constexpr ViewBox LANDSCAPE_VIEW_BOX = {-0.6270, 0.6270, -0.5753, 0.4470};

// The framing of a width x height surface; a surface without a size is framed as 4:3.
Framing framingOf(LONG width, LONG height);

// Tangents of half the view's angles, up and across: what lies at the frame's top and right
// edges.
double framingHalfHeight(const Framing& framing);
double framingHalfWidth(const Framing& framing);
