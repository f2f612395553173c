// cybergraphics.library: display modes of the desktop's monitor.
#pragma once
#include "platform/exec/types.h"
#include "platform/utility/tagitem.h"

enum : ULONG {
    CYBRIDATTR_PIXFMT = 0x80000001,
    CYBRIDATTR_WIDTH = 0x80000002,
    CYBRIDATTR_HEIGHT = 0x80000003,
    CYBRIDATTR_DEPTH = 0x80000004,
    CYBRIDATTR_BPPIX = 0x80000005,
};
enum : Tag {
    CYBRBIDTG_Depth = TAG_USER + 0x40000,
    CYBRBIDTG_NominalWidth = TAG_USER + 0x40001,
    CYBRBIDTG_NominalHeight = TAG_USER + 0x40002,
    CYBRBIDTG_MonitorID = TAG_USER + 0x40005,
};

// The attribute of a display mode; 0xFFFFFFFF for an unknown mode.
ULONG GetCyberIDAttr(ULONG attribute, ULONG displayModeID);
// The mode closest to the nominal size and depth, or INVALID_ID.
ULONG BestCModeIDTagList(const TagItem* tagList);
