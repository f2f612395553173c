// The icon start on this platform: a run whose first argument is "--workbench" stands for a
// start from the program's icon (a desktop launcher uses it), and every further argument is
// an object handed to the program, as when icons are dropped on it.
#pragma once
#include "platform/workbench/startup.h"

// For an icon start, the WBStartup message: the program itself first (its file name, and a
// lock on the drawer its icon is read from: the program's own settings drawer (HostedProgram)
// when it holds <name>.info, else the program's drawer, or the installation's share/<program>
// when the icon is only there), then each further argument (a lock on the drawer that holds
// it and its name; a drawer as its own lock with an empty name). The program's drawer becomes the
// current directory. Returns null when the run is not an icon start; an argument whose
// drawer does not exist is left out with a note on standard error. The caller owns the
// result and releases it with hostedFreeWorkbenchStartup.
WBStartup* hostedWorkbenchStartup(int argc, char** argv);

// Releases the message and its locks and gives back the current directory that was in
// place before hostedWorkbenchStartup; null is ignored.
void hostedFreeWorkbenchStartup(WBStartup* startup);
