// The name the window system shows (title, task bar, window lists) for a window opened
// without WA_Title: a borderless window draws no title of its own, yet the desktop lists it.
#pragma once

// The start-up code names its program once, before any window opens; the text must live as
// long as the program. Until then such windows have an empty name.
void hostedNameUntitledWindows(const char* name);
