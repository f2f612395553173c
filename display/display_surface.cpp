#include "display/display_surface.h"

DisplaySurface displaySurface;
