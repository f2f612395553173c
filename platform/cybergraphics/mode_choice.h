// The choice of a display mode for a nominal size and depth. Platform-only; pure.
#pragma once
#include <vector>

#include "platform/host_display/display_modes.h"

// The mode that holds width x height with the least to spare; when none is large enough, the
// one that falls short by least. Among equals the depth nearest to `depth`, then the first
// in the table (the desktop's own mode first). INVALID_ID when the table is empty or the size
// is zero.
ULONG chooseDisplayMode(const std::vector<HostedDisplayMode>& modes, ULONG width, ULONG height,
                        ULONG depth);
