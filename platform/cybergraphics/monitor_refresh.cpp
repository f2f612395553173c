#include "platform/cybergraphics/monitor_refresh.h"

#include "platform/host_display/display_modes.h"

ULONG hostedMonitorRefreshRate() {
    // The desktop's mode, read when the window system started (the first display open).
    const std::vector<HostedDisplayMode>& modes = displayModes();
    return modes.empty() ? 0 : static_cast<ULONG>(modes.front().refreshRate);
}
