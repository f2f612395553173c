// The visualiser's only loop: waits for its signals, paces frames at the settings' rate (15
// a second by default), applies the window's input and switches the display.
#pragma once
#include "platform/exec/types.h"

// 1 ends the main loop at the end of the pass in which it was set.
extern WORD quitRequested;

void runMainLoop();
// Sends the frame timer's request: at 15 a second for the next fifteenth of a second, at any
// other rate for the deadline of framePace's picture (moved on past deadlines already gone).
void armFrameTimer();
// One window message, by its copied class and code.
void handleWindowMessage(ULONG messageClass, UWORD code);
// Closes the display and opens it again in the given mode (1 full screen, 0 windowed), with
// the texture and the GL state set again; a failed open ends the program.
void reopenDisplay(LONG fullScreen);
