// Intuition hears of each blit into a window's rastport, on the blitting task, once the pixels
// are on screen: what falls due for the window then (its ticks) goes out from a task that is
// awake anyway, instead of waking the UI thread and that task once more. Platform-only.
#pragma once

struct RastPort;

// Set by intuition before its first window opens (again is harmless); null: nobody hears.
// Any thread.
void noticeWindowBlitsWith(void (*notice)(RastPort* windowPort));
