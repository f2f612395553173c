// Input delivery: the window system's events become IntuiMessages at the windows' UserPorts.
// Messages are intuition's (public memory); replies come back to intuition's own port, where
// they are freed. The UI thread delivers, and so does a task that blits into a window (the
// window's ticks, then). UI thread only, but where said.
#pragma once
#include <mutex>

struct HostedWindow;

// From now on the UI thread hands the window system's events here (before the first window
// opens; again is harmless).
void startInputDelivery();

// Guards the registry of open windows against blitting tasks, which look their window up:
// held around registering and unregistering one. Any thread.
std::mutex& deliveryLock();

// Frees replied messages; takes every pending window-system event and sends its message;
// sends the ticks that are due.
void pumpInput();

// Milliseconds until the UI thread is to send a tick to an active window that wants ticks (0:
// now): when it falls due, or while blits into the window bring its ticks, a while after the
// last blit. -1 when no window wants one, so only an event or a job needs the UI thread.
int millisToNextTick();

// The window is closing and no longer registered: frees the messages still queued at its port.
void dropQueuedMessages(HostedWindow* hw);
