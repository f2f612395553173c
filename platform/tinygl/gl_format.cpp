/*
 * Builds one line of text per GL call: the call's name, then each argument behind a space, all
 * through one appender so that a number reads alike whichever formatter made the line.
 */
#include "platform/tinygl/gl_format.h"

#include <cstdio>

#include "platform/host/hosted.h"

namespace tinygl::format {
namespace {

void append(std::string& line, const GLArg& a) {
    // Room enough for any number: "%.17g" takes at most 24 characters, a 64-bit integer 20. Words
    // have no such bound and bypass it.
    char buf[40];
    switch (a.kind) {
    case GLArg::Signed: snprintf(buf, sizeof buf, "%lld", a.s); break;
    case GLArg::Unsigned: snprintf(buf, sizeof buf, "%llu", a.u); break;
    case GLArg::Float: snprintf(buf, sizeof buf, "%.9g", static_cast<double>(a.f)); break;
    case GLArg::Double: snprintf(buf, sizeof buf, "%.17g", a.d); break;
    case GLArg::Word:
        line += ' ';
        line += a.w ? a.w : "null";
        return;
    }
    line += ' ';
    line += buf;
}

}  // namespace

std::string formatGLCall(const char* name, std::initializer_list<GLArg> args) {
    std::string line = name;
    for (const GLArg& a : args) append(line, a);
    return line;
}

std::string formatGLNames(const char* name, GLsizei n, const GLuint* names) {
    std::string line = formatGLCall(name, {n});
    // The array is read only for 0 <= i < n, so a negative count reads nothing.
    if (names)
        for (GLsizei i = 0; i < n; ++i) append(line, GLArg(names[i]));
    return line;
}

void traceLine(const std::string& line) {
    if (hosted::tracing()) hosted::trace(line.c_str());
}

}  // namespace tinygl::format
