// The standard operations of the real component: with HOSTED_TRACE=gl each is first written
// as one trace line with its arguments, then passed on to the current context's backing, our
// rasteriser or libGL/libGLU.
#include <GL/gl.h>
#include <GL/glu.h>
#include <cmath>

#include "platform/host/hosted.h"
#include "platform/tinygl/gl_context.h"
#include "platform/tinygl/gl_format.h"
#include "platform/tinygl/soft/calls.h"
#include "platform/tinygl/tinygl.h"

namespace tinygl {
namespace {

using format::formatGLCall;
using format::traceLine;

// Asked before each argument list is built, so an untraced call pays for this test but not for
// formatting.
bool tracingCalls() { return hosted::tracingGL(); }

// Calls without arguments, such as glEnd, leave the list out and are formatted from the name and
// an empty list.
void trace(const char* name, std::initializer_list<format::GLArg> args = {}) {
    traceLine(formatGLCall(name, args));
}

// Our rasteriser's context when the current context draws with it, else null.
soft::Context* ours() {
    // Null has two meanings here: no context is current, or the current one draws with Mesa.
    // Callers that go on to libGL must tell the two apart with mesa().
    GLContext* c = currentContext();
    return c ? c->soft.get() : nullptr;
}

// The same, but null when GL calls are traced.
soft::Context* oursUntraced() { return quickSoftContext; }

// Asked once ours() has returned null. An empty soft pointer in a current context marks Mesa,
// because CreateGLContextTagList hands out no native context without its rasteriser. With no
// current context this is false, so libGL isn't called either.
bool mesa() {
    GLContext* c = currentContext();
    return c && !c->soft;
}

}  // namespace

// The operations from here to gluPerspective share one shape: trace first, then our rasteriser if
// the context has one, then libGL if the context is Mesa's, else nothing. The leading :: on the
// libGL call matters: inside this namespace the bare name would find this very function, which
// would then call itself without end.
void glEnable(GLenum cap) {
    if (tracingCalls()) trace("glEnable", {cap});
    if (soft::Context* s = ours()) soft::enable(*s, cap, true);
    else if (mesa()) ::glEnable(cap);
}

void glDisable(GLenum cap) {
    if (tracingCalls()) trace("glDisable", {cap});
    // Both directions go through soft::enable, and the last argument tells them apart: true from
    // glEnable, false here.
    if (soft::Context* s = ours()) soft::enable(*s, cap, false);
    else if (mesa()) ::glDisable(cap);
}

void glShadeModel(GLenum mode) {
    if (tracingCalls()) trace("glShadeModel", {mode});
    if (soft::Context* s = ours()) soft::shadeModel(*s, mode);
    else if (mesa()) ::glShadeModel(mode);
}

void glPolygonMode(GLenum face, GLenum mode) {
    if (tracingCalls()) trace("glPolygonMode", {face, mode});
    if (soft::Context* s = ours()) soft::polygonMode(*s, face, mode);
    else if (mesa()) ::glPolygonMode(face, mode);
}

void glColorMaterial(GLenum face, GLenum mode) {
    if (tracingCalls()) trace("glColorMaterial", {face, mode});
    if (soft::Context* s = ours()) soft::colorMaterial(*s, face, mode);
    else if (mesa()) ::glColorMaterial(face, mode);
}

void glBlendFunc(GLenum sfactor, GLenum dfactor) {
    if (tracingCalls()) trace("glBlendFunc", {sfactor, dfactor});
    if (soft::Context* s = ours()) soft::blendFunc(*s, sfactor, dfactor);
    else if (mesa()) ::glBlendFunc(sfactor, dfactor);
}

// GL's viewport is in whole pixels: the values are rounded to the nearest.
void glViewport(GLfloat x, GLfloat y, GLfloat width, GLfloat height) {
    // Traced before rounding, so the line shows the fractions the caller passed and not the whole
    // pixels the backing receives.
    if (tracingCalls()) trace("glViewport", {x, y, width, height});
    // lround takes halves away from zero whatever the rounding mode: 10.5 becomes 11 and -0.5
    // becomes -1. Both backings get the same whole numbers, so the choice of backing can't shift
    // the viewport.
    GLint left = static_cast<GLint>(std::lround(x)), bottom = static_cast<GLint>(std::lround(y));
    // The size is rounded by itself, not worked out from a rounded right or top edge: x 0.4 with
    // width 10.4 gives left 0 and width 10.
    GLsizei w = static_cast<GLsizei>(std::lround(width)),
            h = static_cast<GLsizei>(std::lround(height));
    if (soft::Context* s = ours()) soft::viewport(*s, left, bottom, w, h);
    else if (mesa()) ::glViewport(left, bottom, w, h);
}

void glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha) {
    if (tracingCalls()) trace("glClearColor", {red, green, blue, alpha});
    if (soft::Context* s = ours()) soft::clearColor(*s, red, green, blue, alpha);
    else if (mesa()) ::glClearColor(red, green, blue, alpha);
}

void glClear(GLbitfield mask) {
    if (tracingCalls()) trace("glClear", {mask});
    if (soft::Context* s = ours()) soft::clear(*s, mask);
    else if (mesa()) ::glClear(mask);
}

void glMatrixMode(GLenum mode) {
    if (tracingCalls()) trace("glMatrixMode", {mode});
    if (soft::Context* s = ours()) soft::matrixMode(*s, mode);
    else if (mesa()) ::glMatrixMode(mode);
}

void glLoadIdentity() {
    if (tracingCalls()) trace("glLoadIdentity");
    if (soft::Context* s = ours()) soft::loadIdentity(*s);
    else if (mesa()) ::glLoadIdentity();
}

void glPushMatrix() {
    if (tracingCalls()) trace("glPushMatrix");
    if (soft::Context* s = ours()) soft::pushMatrix(*s);
    else if (mesa()) ::glPushMatrix();
}

void glPopMatrix() {
    if (tracingCalls()) trace("glPopMatrix");
    if (soft::Context* s = ours()) soft::popMatrix(*s);
    else if (mesa()) ::glPopMatrix();
}

void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    if (tracingCalls()) trace("glRotatef", {angle, x, y, z});
    if (soft::Context* s = ours()) soft::rotate(*s, angle, x, y, z);
    else if (mesa()) ::glRotatef(angle, x, y, z);
}

void glTranslatef(GLfloat x, GLfloat y, GLfloat z) {
    if (tracingCalls()) trace("glTranslatef", {x, y, z});
    if (soft::Context* s = ours()) soft::translate(*s, x, y, z);
    else if (mesa()) ::glTranslatef(x, y, z);
}

void glScalef(GLfloat x, GLfloat y, GLfloat z) {
    if (tracingCalls()) trace("glScalef", {x, y, z});
    if (soft::Context* s = ours()) soft::scale(*s, x, y, z);
    else if (mesa()) ::glScalef(x, y, z);
}

void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
    if (tracingCalls()) trace("gluPerspective", {fovy, aspect, zNear, zFar});
    if (soft::Context* s = ours()) soft::perspective(*s, fovy, aspect, zNear, zFar);
    else if (mesa()) ::gluPerspective(fovy, aspect, zNear, zFar);
}

// The calls made for every vertex and batch: straight to our rasteriser when nothing is
// traced, else the full way, kept out of line so the quick one saves and restores nothing.
namespace fullWay {

// Reached from glBegin when quickSoftContext is null, which covers three cases: no current
// context, a Mesa context, or one of ours while calls are traced. For the last case ours() must be
// asked again here, since the quick pointer says nothing about it.
[[gnu::noinline]] void begin(GLenum mode) {
    if (tracingCalls()) trace("glBegin", {mode});
    if (soft::Context* s = ours()) soft::begin(*s, mode);
    else if (mesa()) ::glBegin(mode);
}

[[gnu::noinline]] void end() {
    if (tracingCalls()) trace("glEnd");
    if (soft::Context* s = ours()) soft::end(*s);
    else if (mesa()) ::glEnd();
}

[[gnu::noinline]] void vertex(GLfloat x, GLfloat y, GLfloat z) {
    if (tracingCalls()) trace("glVertex3f", {x, y, z});
    if (soft::Context* s = ours()) soft::vertex(*s, x, y, z);
    else if (mesa()) ::glVertex3f(x, y, z);
}

[[gnu::noinline]] void color3(GLfloat red, GLfloat green, GLfloat blue) {
    if (tracingCalls()) trace("glColor3f", {red, green, blue});
    // GL defines the three-component colour as having alpha 1, so it is filled in here;
    // glColor3f's quick way passes the same value. The two must agree, or tracing would change
    // what is drawn.
    if (soft::Context* s = ours()) soft::color(*s, red, green, blue, 1.0f);
    else if (mesa()) ::glColor3f(red, green, blue);
}

[[gnu::noinline]] void color4(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
    if (tracingCalls()) trace("glColor4f", {red, green, blue, alpha});
    if (soft::Context* s = ours()) soft::color(*s, red, green, blue, alpha);
    else if (mesa()) ::glColor4f(red, green, blue, alpha);
}

[[gnu::noinline]] void texCoord(GLfloat s, GLfloat t) {
    if (tracingCalls()) trace("glTexCoord2f", {s, t});
    // The rasteriser is called c here, as s already names the texture coordinate.
    if (soft::Context* c = ours()) soft::texCoord(*c, s, t);
    else if (mesa()) ::glTexCoord2f(s, t);
}

}  // namespace fullWay

void glBegin(GLenum mode) {
    // One test of a thread-local pointer stands in for three questions: is a context current, is
    // it ours, and is tracing off. makeCurrent answers them when a context is bound, so a change
    // of the trace setting would reach these quick calls only at the next makeCurrent.
    if (soft::Context* s = oursUntraced()) return soft::begin(*s, mode);
    fullWay::begin(mode);
}

void glEnd() {
    if (soft::Context* s = oursUntraced()) return soft::end(*s);
    fullWay::end();
}

void glVertex3f(GLfloat x, GLfloat y, GLfloat z) {
    // The trace check is left out on this path because a non-null quick pointer already means that
    // tracing was off when the context was made current.
    if (soft::Context* s = oursUntraced()) return soft::vertex(*s, x, y, z);
    fullWay::vertex(x, y, z);
}

void glColor3f(GLfloat red, GLfloat green, GLfloat blue) {
    if (soft::Context* s = oursUntraced()) return soft::color(*s, red, green, blue, 1.0f);
    fullWay::color3(red, green, blue);
}

void glColor4f(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
    if (soft::Context* s = oursUntraced()) return soft::color(*s, red, green, blue, alpha);
    fullWay::color4(red, green, blue, alpha);
}

void glTexCoord2f(GLfloat s, GLfloat t) {
    if (soft::Context* c = oursUntraced()) return soft::texCoord(*c, s, t);
    fullWay::texCoord(s, t);
}

// Texture names are traced with HOSTED_TRACE=1 already: they are created and released.
// Without a current context GL hands out nothing; the names then read 0, no texture.
void glGenTextures(GLsizei n, GLuint* textures) {
    // Cleared before either backing is asked, so the array holds zeros and not stale memory when
    // nobody fills it in. A null array is skipped, and a zero or negative n clears nothing.
    if (textures)
        for (GLsizei i = 0; i < n; ++i) textures[i] = 0;
    if (soft::Context* s = ours()) soft::genTextures(*s, n, textures);
    else if (mesa()) ::glGenTextures(n, textures);
    // Traced after the call, unlike the other operations, because the names exist only once the
    // backing has written them.
    if (hosted::tracing()) traceLine(format::formatGLNames("glGenTextures", n, textures));
}

void glDeleteTextures(GLsizei n, const GLuint* textures) {
    // Traced before the names are released, and under hosted::tracing() rather than
    // tracingCalls(), to match glGenTextures: each name's creation and release then show up at the
    // same trace setting.
    if (hosted::tracing()) traceLine(format::formatGLNames("glDeleteTextures", n, textures));
    if (soft::Context* s = ours()) soft::deleteTextures(*s, n, textures);
    else if (mesa()) ::glDeleteTextures(n, textures);
}

void glBindTexture(GLenum target, GLuint texture) {
    if (tracingCalls()) trace("glBindTexture", {target, texture});
    if (soft::Context* s = ours()) soft::bindTexture(*s, target, texture);
    else if (mesa()) ::glBindTexture(target, texture);
}

void glTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,
                  GLint border, GLenum format, GLenum type, const GLvoid* pixels) {
    // The parameter called format hides the namespace of that name in this function, so pixelWord
    // has to be reached through tinygl::format. The pixel data is traced as the one value
    // pixelWord makes of the pointer.
    if (tracingCalls())
        trace("glTexImage2D", {target, level, internalformat, width, height, border, format, type,
                               tinygl::format::pixelWord(pixels)});
    if (soft::Context* s = ours())
        soft::texImage2D(*s, target, level, internalformat, width, height, border, format, type,
                         pixels);
    else if (mesa())
        ::glTexImage2D(target, level, internalformat, width, height, border, format, type, pixels);
}

void glTexParameteri(GLenum target, GLenum pname, GLint param) {
    if (tracingCalls()) trace("glTexParameteri", {target, pname, param});
    if (soft::Context* s = ours()) soft::texParameteri(*s, target, pname, param);
    else if (mesa()) ::glTexParameteri(target, pname, param);
}

}  // namespace tinygl

// Lies outside the namespace, as gl_backing.h declares it globally, yet can still reach ours() and
// mesa() through tinygl:: because their unnamed namespace is in this same file.
unsigned takeGLContextError() {
    if (tinygl::soft::Context* s = tinygl::ours()) {
        // Copied before the reset, so reading takes the error away: a second call straight after
        // returns 0.
        unsigned error = s->error;
        s->error = 0;
        return error;
    }
    // glGetError likewise clears the flag it returns. With no current context the answer is 0 and
    // libGL isn't asked.
    return tinygl::mesa() ? ::glGetError() : 0;
}
