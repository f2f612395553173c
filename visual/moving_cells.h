// The landscape's cells part of the way from one step to the next: every row carried back by
// a fraction of a row, a new front row coming in at the front edge and the back row leaving
// at the back edge, so that the landscape keeps its place and nothing steps.
#pragma once
#include "platform/exec/types.h"

// Draws the 50 x 49 cells of the grid at `fraction` (above 0, below 1) of a step past it, the
// front row computed from `block` (null: silence). The same strips and the same order of
// calls as the step's own cells, with one row of cells more.
void drawMovingCells(float fraction, const WORD* block);
