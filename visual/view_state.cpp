/*
 * Defines the shared view and its reset to starting values.
 */
#include "visual/view_state.h"

ViewState viewState;

void resetViewState(ViewState* v) {
    *v = ViewState{};
    // Left at zero, zoom would collapse the landscape to a point.
    v->zoom = 1.0f;
    v->showBackground = 1;
    v->autoRotate = 1;
}
