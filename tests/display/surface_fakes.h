// A stand-in for every platform call that the display surface makes, recording each call as
// one line, with knobs for what the platform reports and which call fails. The display
// surface's code is compiled against these alone (no SDL, no GL), so a test sees exactly what
// it asks of the platform and in which order.
#pragma once
#include <string>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/intuition/intuition.h"
#include "platform/utility/tagitem.h"

struct FakePlatform {
    // What the platform reports.
    ULONG publicModeId = 0x40100000;
    ULONG modeDepth = 24;    // GetCyberIDAttr(CYBRIDATTR_DEPTH, publicModeId)
    UBYTE publicDepth = 24;  // the public screen's BitMap.Depth
    ULONG bestMode = 0x40101000;
    ULONG modeWidth = 1920, modeHeight = 1080;  // of bestMode: the monitor's largest
    // Which call fails.
    bool failCreateGLContext = false;
    bool failLockPubScreen = false;
    bool failOpenScreen = false;
    bool failOpenWindow = false;
    bool failAllocBitMap = false;
    bool failBind = false;
    bool failNextBind = false;  // the next binding alone

    // What was asked.
    std::vector<std::string> calls;
    std::vector<TagItem> windowTags, screenTags, modeTags;
    std::string printed;  // everything Printf wrote
    ULONG bitmapDepth = 0;
    const BitMap* bitmapFriend = nullptr;
    ULONG bitmapFlags = 0;

    // The objects it hands out.
    Screen publicScreen{};
    Screen customScreen{};
    Window window{};
    MsgPort userPort{};
    BitMap bitmap{};
    BitMap resizedBitmap{};  // handed out while `bitmap` is still held
    bool bitmapHeld = false;
};

// Back to the defaults, with every record fresh; the display surface is reset too.
FakePlatform& resetFakePlatform();
FakePlatform& fakePlatform();

// The tag list as (tag, data) pairs, up to TAG_DONE.
std::vector<std::pair<Tag, uintptr_t>> tagPairs(const std::vector<TagItem>& tags);
