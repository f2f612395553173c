// The start-up code: main sets up the arena and the main task, routes Ctrl-C and SIGTERM to
// the main task as SIGBREAKF_CTRL_C, and calls pluginMain. A count of 0 means an icon start:
// the vector is then the WBStartup message.
#pragma once
#include "platform/exec/types.h"

// Defined by the program.
void pluginMain(LONG argc, char** argv);
