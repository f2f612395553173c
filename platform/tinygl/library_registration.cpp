// tinygl.library opens while a GL backing is usable. The symbol below is named undefined on
// the link of every program with the GL component, so this file is always linked and its
// registration runs before main.
#include "platform/exec/hosted_exec.h"
#include "platform/tinygl/tinygl.h"

extern "C" const bool glowTinyglRegistered = hostedRegisterLibrary("tinygl.library",
                                                                   tinyglBackingUsable);
