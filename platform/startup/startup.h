// The start-up code: main sets up the arena and the main task, routes Ctrl-C and SIGTERM to
// the main task as SIGBREAKF_CTRL_C, and calls pluginMain. A count of 0 means an icon start:
// the vector is then the WBStartup message.
#pragma once
#include "platform/exec/types.h"

// Defined by the program.
void pluginMain(LONG argc, char** argv);

// Defined by the program, beside pluginMain: what the start-up code knows of it.
struct HostedProgram {
    const char* name;        // its messages begin with it; its own settings drawer is
                             // $XDG_CONFIG_HOME/<name>, by default ~/.config/<name>
    const char* windowName;  // what the desktop lists for its windows opened without a title
    const char* usage;       // --help's text
    const char* version;     // --version's line
};
extern const HostedProgram hostedProgram;
