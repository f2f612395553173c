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
// A modal requester titled "AmigaAMP Plugin" with one button; returns when it is closed.
void showRequester(CONST_STRPTR text, CONST_STRPTR button);
[[noreturn]] void shutdownPlugin();
