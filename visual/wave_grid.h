// The landscape's data: a 50 x 50 grid whose heights are the recent history of the sound.
// Row 0 is the front row and holds the newest values; every frame the rows move back by one
// and the front row is computed afresh from the player's sample block.
#pragma once
#include "config/settings.h"
#include "hostlink/sample_block.h"
#include "platform/exec/types.h"

constexpr int WAVE_GRID_ROWS = 50;
constexpr int WAVE_GRID_COLUMNS = 50;

// x and y place the vertex on the ground plane (fixed after the initial fill); z is the height.
struct GridVertex {
    float x, y, z;
};

struct WaveGrid {
    GridVertex vertices[WAVE_GRID_ROWS][WAVE_GRID_COLUMNS];
    ColourRGB colours[WAVE_GRID_ROWS][WAVE_GRID_COLUMNS];
};

// The one grid of the program: static, zero at start (flat and black), never released.
extern WaveGrid waveGrid;

// The ground-plane positions: vertex [r][c] becomes (c - 25, r - 24, 0). Colours are left alone.
void initWaveGrid();

// One frame's update: every row takes the heights and colours of the row in front of it, then
// the front row is computed from `block` (1024 values) and the three level colours. A null
// block is silence: the front row becomes flat in the quiet colour.
void advanceWaveGrid(const WORD* block, const PluginSettings* settings);

// The heights and colours of a front row from `block` (null: silence) into the 50 `vertices`
// (their x and y are left alone) and `colours`: what advanceWaveGrid gives row 0.
void computeWaveRow(const WORD* block, const PluginSettings* settings, GridVertex* vertices,
                    ColourRGB* colours);

// The point GL is given for a vertex: the height is GL's up axis, the grid's y its depth.
struct GLPoint {
    float x, y, z;
};
inline GLPoint glPointOf(const GridVertex& v) { return {v.x, v.z, v.y}; }

// The block position of the first of the two values column `column` reads.
int sampleIndexOfColumn(int column);
