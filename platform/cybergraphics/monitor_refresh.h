// The refresh rate of the desktop's monitor, for a program that draws at the monitor's pace.
// A hosted addition: the library of the original desktop has no call for it.
#pragma once
#include "platform/exec/types.h"

// Pictures a second the monitor shows, rounded to a whole number; 0 when there is no
// display or the window system does not tell.
ULONG hostedMonitorRefreshRate();
