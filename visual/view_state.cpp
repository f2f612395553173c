/*
 * Holds the shared view, all zero (zoom too) until resetViewState gives the starting values.
 */
#include "visual/view_state.h"

ViewState viewState;

void resetViewState(ViewState* v) {
    *v = ViewState{};
    v->zoom = 1.0f;
    v->showBackground = 1;
    v->autoRotate = 1;
}

void resetViewPosition(ViewState* v) {
    v->zoom = 1.0f;
    v->angleX = 0.0f;
    v->angleZ = 0.0f;
}
