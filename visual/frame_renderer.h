// One frame: clear and projection, the turning picture layer, the landscape, the spin's step,
// and the copy of the off-screen bitmap into the window. All drawing goes to the display
// surface's GL context; the renderer keeps no state of its own between frames.
#pragma once
#include "platform/exec/types.h"

// Draws and presents one frame from `block` (1024 interleaved values; null is silence), read
// at the view's sensitivity: the landscape moves on by it and the motion measures it.
void renderFrame(const WORD* block);

// The picture layer near the upper right corner, turned by the negated spin angle; textured
// only when the view shows the background. Leaves blending and (if shown) texturing on;
// the landscape switches texturing off.
void drawPictureLayer();
// The same, turned by `spinAngle` instead of the spin's current angle.
void drawPictureLayerTurnedBy(float spinAngle);

// Moves the landscape on by one row from `block` (null: silence) and draws its 49 x 49 cells,
// then completes the frame's drawing into the bitmap.
void drawLandscape(const WORD* block);

// Copies the finished bitmap into the window and ends the GL frame. Without a window (a
// surface that only draws into its bitmap) the copy is skipped.
void presentFrame();

// Draws and presents a picture between two steps, without moving the landscape or the motion
// on: the grid scrolled back by `fraction` (0 up to 1) of a row, a front row computed from
// `block` (null: silence) coming in at the front edge, the back row cut at the back edge, and
// both passes turned by `spinAngle`. At `fraction` 0 the grid is drawn as its step drew it.
void renderBetweenFrame(float spinAngle, float fraction, const WORD* block);
