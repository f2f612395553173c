// The visualiser's only loop: waits for its signals, paces frames at 15 a second, applies
// the window's input and switches the display.
#pragma once
#include "platform/exec/types.h"

// 1 ends the main loop at the end of the pass in which it was set.
extern WORD quitRequested;

void runMainLoop();
// Sends the frame timer's request for the next fifteenth of a second.
void armFrameTimer();
// One window message, by its copied class and code.
void handleWindowMessage(ULONG messageClass, UWORD code);
// Closes the display and opens it again in the given mode (1 full screen, 0 windowed), with
// the texture and the GL state set again; a failed open ends the program.
void reopenDisplay(LONG fullScreen);
