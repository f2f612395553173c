#include "visual/moving_cells.h"

#include "config/settings.h"
#include "platform/tinygl/tinygl.h"
#include "visual/wave_grid.h"

namespace {

// Drawn row 0 is the incoming front row, rows 1 to 50 the grid's rows 0 to 49 carried back,
// the last of them cut where it crosses the back edge.
constexpr int DRAWN_ROWS = WAVE_GRID_ROWS + 1;

GridVertex frontVertices[WAVE_GRID_COLUMNS];
ColourRGB frontColours[WAVE_GRID_COLUMNS];
GridVertex backVertices[WAVE_GRID_COLUMNS];
ColourRGB backColours[WAVE_GRID_COLUMNS];

float between(float from, float to, float part) { return from + (to - from) * part; }

void prepareEdges(float fraction, const WORD* block) {
    const int last = WAVE_GRID_ROWS - 1;
    computeWaveRow(block, &pluginSettings, frontVertices, frontColours);
    // The back row lies a fraction past the back edge: it is cut there, at the point of the
    // cell in front of it that the edge crosses, as a clip at the edge would cut it.
    const float part = 1.0f - fraction;
    for (int c = 0; c < WAVE_GRID_COLUMNS; ++c) {
        frontVertices[c].x = waveGrid.vertices[0][c].x;
        frontVertices[c].y = waveGrid.vertices[0][c].y;
        const GridVertex& near = waveGrid.vertices[last - 1][c];
        const GridVertex& far = waveGrid.vertices[last][c];
        backVertices[c] = {far.x, far.y, between(near.z, far.z, part)};
        const ColourRGB& nearColour = waveGrid.colours[last - 1][c];
        const ColourRGB& farColour = waveGrid.colours[last][c];
        backColours[c] = {between(nearColour.red, farColour.red, part),
                          between(nearColour.green, farColour.green, part),
                          between(nearColour.blue, farColour.blue, part)};
    }
}

void emitDrawnPoint(int drawnRow, int column, float fraction) {
    const GridVertex* vertex;
    const ColourRGB* colour;
    float shift = 0.0f;
    if (drawnRow == 0) {
        vertex = &frontVertices[column];
        colour = &frontColours[column];
    } else if (drawnRow == DRAWN_ROWS - 1) {
        vertex = &backVertices[column];
        colour = &backColours[column];
    } else {
        vertex = &waveGrid.vertices[drawnRow - 1][column];
        colour = &waveGrid.colours[drawnRow - 1][column];
        shift = fraction;
    }
    GridVertex moved = {vertex->x, vertex->y + shift, vertex->z};
    GLPoint point = glPointOf(moved);
    glColor3f(colour->red, colour->green, colour->blue);
    glVertex3f(point.x, point.y, point.z);
}

}  // namespace

void drawMovingCells(float fraction, const WORD* block) {
    prepareEdges(fraction, block);
    for (int r = 0; r < DRAWN_ROWS - 1; ++r) {
        for (int c = 0; c < WAVE_GRID_COLUMNS - 1; ++c) {
            glBegin(GL_TRIANGLE_STRIP);
            emitDrawnPoint(r, c, fraction);
            emitDrawnPoint(r + 1, c, fraction);
            emitDrawnPoint(r, c + 1, fraction);
            emitDrawnPoint(r + 1, c + 1, fraction);
            glEnd();
        }
    }
}
