// Input delivery: the window system's events become IntuiMessages at the windows' UserPorts.
// Messages are intuition's (public memory); replies come back to intuition's own port, where
// they are freed. UI thread only.
#pragma once

struct HostedWindow;

// From now on the UI thread hands the window system's events here (before the first window
// opens; again is harmless).
void startInputDelivery();

// Frees replied messages; takes every pending window-system event and sends its message;
// sends the ticks that are due.
void pumpInput();

// Milliseconds until a tick is due for an active window that wants ticks (0: due now); -1
// when no window wants one, so only an event or a job needs the UI thread.
int millisToNextTick();

// The window is closing and no longer registered: frees the messages still queued at its port.
void dropQueuedMessages(HostedWindow* hw);
