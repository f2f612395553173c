// The one line that describes a call of the GL component, shared by the real component (for
// HOSTED_TRACE) and the recording one (for its log), so both write exactly the same lines.
//
// A line is the call's name followed by its arguments, each after one space:
//   - GLfloat/GLclampf as printf "%.9g": nine significant digits read back (strtof) to the very
//     same 32-bit float, e.g. 0.95f is "0.949999988";
//   - GLdouble as "%.17g", which reads back (strtod) to the very same double;
//   - enums, bit masks, GLint, GLuint and GLsizei as plain decimal integers ("%d"/"%u");
//   - pixel pointers not at all: the word "data", or "null" for a null pointer.
// glGenTextures and glDeleteTextures write their count and then each texture name.
#pragma once
#include <initializer_list>
#include <string>

#include "platform/tinygl/tinygl.h"

namespace tinygl::format {

struct GLArg {
    enum Kind { Signed, Unsigned, Float, Double, Word } kind;
    union {
        long long s;
        unsigned long long u;
        float f;
        double d;
        const char* w;
    };
    GLArg(int v) : kind(Signed), s(v) {}
    GLArg(unsigned int v) : kind(Unsigned), u(v) {}
    GLArg(float v) : kind(Float), f(v) {}
    GLArg(double v) : kind(Double), d(v) {}
    GLArg(const char* v) : kind(Word), w(v) {}
};

// The word written for a pixel pointer.
inline const char* pixelWord(const void* pixels) { return pixels ? "data" : "null"; }

std::string formatGLCall(const char* name, std::initializer_list<GLArg> args = {});

// `name n t1 t2 ...`; only the count when n is not positive or the array is null.
std::string formatGLNames(const char* name, GLsizei n, const GLuint* names);

// Writes `trace: <line>` on standard error when HOSTED_TRACE is on (callers pick which lines
// need HOSTED_TRACE=gl).
void traceLine(const std::string& line);

}  // namespace tinygl::format
