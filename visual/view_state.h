// The interactive view that input changes and the renderer reads.
#pragma once
#include "platform/exec/types.h"

struct ViewState {
    float zoom;        // 1.0 at start
    float angleX;      // degrees: the user's two tilts
    float angleZ;
    LONG showBackground;  // the picture layer, 1 at start
    LONG autoRotate;      // the automatic spin, 1 at start
    LONG dragging;        // the left button is held
    LONG lastMouseX;      // pointer position recorded at the last drag move
    LONG lastMouseY;
};

extern ViewState viewState;

void resetViewState(ViewState* view);
