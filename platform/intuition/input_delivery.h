// Input delivery: the window system's events become IntuiMessages at the windows' UserPorts.
// Messages are intuition's (public memory); replies come back to intuition's own port, where
// they are freed. UI thread only.
#pragma once

struct HostedWindow;

// Takes every pending window-system event and sends its message; sends the ticks that are
// due; frees replied messages.
void pumpInput();

// The window is closing and no longer registered: frees the messages still queued at its port.
void dropQueuedMessages(HostedWindow* hw);
