// The interactive view that input changes and the renderer reads.
#pragma once
#include "platform/exec/types.h"

struct ViewState {
    float zoom;    // 1.0 at start
    float angleX;  // degrees: the user's two tilts
    float angleZ;
    LONG showBackground;  // the picture layer, 1 at start
    LONG autoRotate;      // the automatic spin, 1 at start
    LONG dragging;        // the left button is held
    LONG lastMouseX;      // pointer position recorded at the last drag move
    LONG lastMouseY;
    LONG sensitivityDb;  // the visualiser's own gain on the samples it reads, 0 at start
};

extern ViewState viewState;

// Everything at its start.
void resetViewState(ViewState* view);
// Zoom and the two tilts back to their start; the rest stays.
void resetViewPosition(ViewState* view);
