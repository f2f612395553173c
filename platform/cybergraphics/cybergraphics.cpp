// cybergraphics.library on the display modes of the desktop's monitor.
#include "platform/cybergraphics/cybergraphics.h"

#include "platform/cybergraphics/mode_choice.h"
#include "platform/graphics/graphics.h"
#include "platform/host_display/ui_thread.h"

namespace {
// Larger than any real size or depth, so callers must allow for it in unsigned compares:
// openCustomScreen's range check turns it into depth 16, and modeHolds rejects it by name.
constexpr ULONG kUnknown = 0xFFFFFFFFu;
constexpr ULONG kPixFmtARGB32 = 9;  // our number for 0xAARRGGBB words
}  // namespace

ULONG GetCyberIDAttr(ULONG attribute, ULONG displayModeID) {
    if (!hostedui::available()) return kUnknown;
    const HostedDisplayMode* m = findDisplayMode(displayModeID);
    if (!m) return kUnknown;
    switch (attribute) {
    case CYBRIDATTR_DEPTH: return m->depth;
    case CYBRIDATTR_WIDTH: return static_cast<ULONG>(m->width);
    case CYBRIDATTR_HEIGHT: return static_cast<ULONG>(m->height);
    // Bytes, the same for every known mode whatever its depth: a pixel is one 32-bit word.
    case CYBRIDATTR_BPPIX: return 4;
    case CYBRIDATTR_PIXFMT: return kPixFmtARGB32;
    default: return kUnknown;
    }
}

ULONG BestCModeIDTagList(const TagItem* tags) {
    if (!hostedui::available()) return INVALID_ID;
    // Looked up even when the tags give both sizes, since it supplies their defaults; without it
    // the result is INVALID_ID, which modeHolds turns down.
    const HostedDisplayMode* desktop = findDisplayMode(kDesktopModeId);
    if (!desktop) return INVALID_ID;
    ULONG width = static_cast<ULONG>(
        GetTagData(CYBRBIDTG_NominalWidth, static_cast<ULONG>(desktop->width), tags));
    ULONG height = static_cast<ULONG>(
        GetTagData(CYBRBIDTG_NominalHeight, static_cast<ULONG>(desktop->height), tags));
    // Unlike the sizes, a missing depth does not follow the desktop: it counts as 8.
    ULONG depth = static_cast<ULONG>(GetTagData(CYBRBIDTG_Depth, 8, tags));
    return chooseDisplayMode(displayModes(), width, height, depth);
}
