// What the X server holds for this process, by resource type (WINDOW, COLORMAP, PIXMAP,
// ShmSeg...), over every connection it has, through the X-Resource extension. Kept apart from
// intuition's types, which Xlib's names clash with.
#pragma once
#include <map>
#include <string>

using XResourceCounts = std::map<std::string, long>;

// Empty when the display cannot be reached or has no X-Resource extension.
XResourceCounts xResourcesOfThisProcess();

// The types of which `after` holds more than `before`, with both counts; empty when none.
std::string xResourcesGrown(const XResourceCounts& before, const XResourceCounts& after);
