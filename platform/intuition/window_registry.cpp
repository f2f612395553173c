/*
 * Lists the open windows in registration order and finds one by linear search; OpenWindowTagList
 * and CloseWindow change the list under deliveryLock().
 */
#include <algorithm>

#include "platform/intuition/hosted_window.h"

namespace {
std::vector<HostedWindow*> windows;
}

void registerWindow(HostedWindow* hw) { windows.push_back(hw); }

void unregisterWindow(HostedWindow* hw) {
    windows.erase(std::remove(windows.begin(), windows.end(), hw), windows.end());
}

HostedWindow* windowForSdlId(unsigned sdlId) {
    for (HostedWindow* hw : windows)
        if (hw->host.sdlId == sdlId) return hw;
    return nullptr;
}

HostedWindow* windowForSerial(ULONG serial) {
    for (HostedWindow* hw : windows)
        if (hw->serial == serial) return hw;
    return nullptr;
}

// The live list, not a copy: registering or unregistering a window can invalidate iterators over
// it.
const std::vector<HostedWindow*>& openWindows() { return windows; }
