// The error state that the system itself never asks for, of whichever backing is current.
#include "platform/tinygl/gl_backing.h"

unsigned takeGLError() { return takeGLContextError(); }
