// Start-up and shutdown of the visualiser.
#pragma once
#include "platform/exec/types.h"

struct Library;

// The platform libraries, null until open.
extern Library* IntuitionBase;
extern Library* GfxBase;
extern Library* TinyGLBase;
extern Library* DataTypesBase;
extern Library* CyberGfxBase;
extern Library* IconBase;

LONG openLibraries();  // 0 all open, -1 one failed (its message printed)
void closeLibraries();
// A modal requester titled "AmigaAMP Plugin" with one button; returns when it is closed. Its
// text goes to standard error first, as one line, with what to do where it names the player.
void showRequester(CONST_STRPTR text, CONST_STRPTR button);

// How the program ends, for the shell and the desktop: the user's own quit is success, and
// each kind of failure has a code of its own.
enum : LONG {
    RETURN_QUIT = 0,          // Escape, Ctrl-C, the window closed, the player ended
    RETURN_SETUP_FAILED = 1,  // a library, the display or the frame timer did not come up
    RETURN_LINK_FAILED = 2,   // the player was not found, refused us, or the link failed
};

// Takes down whatever exists and ends the program with `returnCode`.
[[noreturn]] void shutdownPlugin(LONG returnCode);
