#include "visual/wave_grid.h"

#include <cstring>

WaveGrid waveGrid;

void initWaveGrid() {
    for (int r = 0; r < WAVE_GRID_ROWS; ++r) {
        for (int c = 0; c < WAVE_GRID_COLUMNS; ++c) {
            waveGrid.vertices[r][c] = {static_cast<float>(-25 + c), static_cast<float>(-24 + r),
                                       0.0f};
        }
    }
}

int sampleIndexOfColumn(int column) {
    // Single precision on purpose: the product lands on exactly these indices (0, 20, 40, 61...).
    float position = static_cast<float>(column) / 50.0f * 1022.0f;
    return static_cast<int>(position);
}

namespace {

// The magnitude in 32-bit arithmetic, so that -32768 gives 32768.
LONG magnitude(WORD value) {
    LONG v = value;
    return v < 0 ? -v : v;
}

const ColourRGB& levelColourOf(float level, const PluginSettings* settings) {
    // The thresholds are double constants; the level is widened, not rounded to them.
    double wide = level;
    if (wide < 0.33) return settings->levelColour1;
    if (wide < 0.66) return settings->levelColour2;
    return settings->levelColour3;
}

void scrollBack() {
    // Back to front, so each row receives what the row in front of it held last frame.
    for (int r = WAVE_GRID_ROWS - 1; r >= 1; --r) {
        for (int c = 0; c < WAVE_GRID_COLUMNS; ++c) {
            waveGrid.vertices[r][c].z = waveGrid.vertices[r - 1][c].z;
        }
        std::memcpy(waveGrid.colours[r], waveGrid.colours[r - 1], sizeof waveGrid.colours[r]);
    }
}

}  // namespace

void computeWaveRow(const WORD* block, const PluginSettings* settings, GridVertex* vertices,
                    ColourRGB* colours) {
    for (int c = 0; c < WAVE_GRID_COLUMNS; ++c) {
        LONG a = 0;
        LONG b = 0;
        if (block) {
            int k = sampleIndexOfColumn(c);
            a = magnitude(block[k]);
            b = magnitude(block[k + 1]);
        }
        float fa = static_cast<float>(a);
        float fb = static_cast<float>(b);
        float height = (fa / 5000.0f + fb / 5000.0f) * 0.5f;
        float level = fa / 17000.0f + fb / 17000.0f;
        vertices[c].z = height;
        colours[c] = levelColourOf(level, settings);
    }
}

void advanceWaveGrid(const WORD* block, const PluginSettings* settings) {
    scrollBack();
    computeWaveRow(block, settings, waveGrid.vertices[0], waveGrid.colours[0]);
}
