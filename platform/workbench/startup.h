// The Workbench start message: what a program started from its icon receives instead of a
// command line. It lives in the started process only and is never sent to another one.
#pragma once
#include "platform/exec/exec.h"
#include "platform/exec/types.h"

// One object handed to the program: its drawer and its name in that drawer. A drawer or a
// volume is given by its own lock with an empty name.
struct WBArg {
    BPTR wa_Lock;  // dos lock on the drawer; 0 stands for the current directory
    char* wa_Name;
};

struct WBStartup {
    Message sm_Message;
    LONG sm_NumArgs;    // entries of sm_ArgList
    WBArg* sm_ArgList;  // the program itself first, then the objects it was started with
};
