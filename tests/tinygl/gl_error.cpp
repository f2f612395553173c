// Kept apart: the only test file that talks to libGL directly, to ask for the error state
// that the system itself never asks for.
#include <GL/gl.h>

unsigned takeGLError() { return ::glGetError(); }
