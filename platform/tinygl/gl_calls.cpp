// The standard operations of the real component: each is passed on to libGL/libGLU and, with
// HOSTED_TRACE=gl, first written as one trace line with its arguments.
#include <GL/gl.h>
#include <GL/glu.h>
#include <cmath>

#include "platform/host/hosted.h"
#include "platform/tinygl/gl_format.h"
#include "platform/tinygl/tinygl.h"

namespace tinygl {
namespace {

using format::formatGLCall;
using format::traceLine;

bool tracingCalls() { return hosted::tracingGL(); }

void trace(const char* name, std::initializer_list<format::GLArg> args = {}) {
    traceLine(formatGLCall(name, args));
}

}  // namespace

void glEnable(GLenum cap) {
    if (tracingCalls()) trace("glEnable", {cap});
    ::glEnable(cap);
}

void glDisable(GLenum cap) {
    if (tracingCalls()) trace("glDisable", {cap});
    ::glDisable(cap);
}

void glShadeModel(GLenum mode) {
    if (tracingCalls()) trace("glShadeModel", {mode});
    ::glShadeModel(mode);
}

void glPolygonMode(GLenum face, GLenum mode) {
    if (tracingCalls()) trace("glPolygonMode", {face, mode});
    ::glPolygonMode(face, mode);
}

void glColorMaterial(GLenum face, GLenum mode) {
    if (tracingCalls()) trace("glColorMaterial", {face, mode});
    ::glColorMaterial(face, mode);
}

void glBlendFunc(GLenum sfactor, GLenum dfactor) {
    if (tracingCalls()) trace("glBlendFunc", {sfactor, dfactor});
    ::glBlendFunc(sfactor, dfactor);
}

// GL's viewport is in whole pixels: the values are rounded to the nearest.
void glViewport(GLfloat x, GLfloat y, GLfloat width, GLfloat height) {
    if (tracingCalls()) trace("glViewport", {x, y, width, height});
    ::glViewport(static_cast<GLint>(std::lround(x)), static_cast<GLint>(std::lround(y)),
                 static_cast<GLsizei>(std::lround(width)), static_cast<GLsizei>(std::lround(height)));
}

void glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha) {
    if (tracingCalls()) trace("glClearColor", {red, green, blue, alpha});
    ::glClearColor(red, green, blue, alpha);
}

void glClear(GLbitfield mask) {
    if (tracingCalls()) trace("glClear", {mask});
    ::glClear(mask);
}

void glMatrixMode(GLenum mode) {
    if (tracingCalls()) trace("glMatrixMode", {mode});
    ::glMatrixMode(mode);
}

void glLoadIdentity() {
    if (tracingCalls()) trace("glLoadIdentity");
    ::glLoadIdentity();
}

void glPushMatrix() {
    if (tracingCalls()) trace("glPushMatrix");
    ::glPushMatrix();
}

void glPopMatrix() {
    if (tracingCalls()) trace("glPopMatrix");
    ::glPopMatrix();
}

void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    if (tracingCalls()) trace("glRotatef", {angle, x, y, z});
    ::glRotatef(angle, x, y, z);
}

void glTranslatef(GLfloat x, GLfloat y, GLfloat z) {
    if (tracingCalls()) trace("glTranslatef", {x, y, z});
    ::glTranslatef(x, y, z);
}

void glScalef(GLfloat x, GLfloat y, GLfloat z) {
    if (tracingCalls()) trace("glScalef", {x, y, z});
    ::glScalef(x, y, z);
}

void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
    if (tracingCalls()) trace("gluPerspective", {fovy, aspect, zNear, zFar});
    ::gluPerspective(fovy, aspect, zNear, zFar);
}

void glBegin(GLenum mode) {
    if (tracingCalls()) trace("glBegin", {mode});
    ::glBegin(mode);
}

void glEnd() {
    if (tracingCalls()) trace("glEnd");
    ::glEnd();
}

void glVertex3f(GLfloat x, GLfloat y, GLfloat z) {
    if (tracingCalls()) trace("glVertex3f", {x, y, z});
    ::glVertex3f(x, y, z);
}

void glColor3f(GLfloat red, GLfloat green, GLfloat blue) {
    if (tracingCalls()) trace("glColor3f", {red, green, blue});
    ::glColor3f(red, green, blue);
}

void glColor4f(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
    if (tracingCalls()) trace("glColor4f", {red, green, blue, alpha});
    ::glColor4f(red, green, blue, alpha);
}

void glTexCoord2f(GLfloat s, GLfloat t) {
    if (tracingCalls()) trace("glTexCoord2f", {s, t});
    ::glTexCoord2f(s, t);
}

// Texture names are traced with HOSTED_TRACE=1 already: they are created and released.
// Without a current context GL hands out nothing; the names then read 0, no texture.
void glGenTextures(GLsizei n, GLuint* textures) {
    if (textures)
        for (GLsizei i = 0; i < n; ++i) textures[i] = 0;
    ::glGenTextures(n, textures);
    if (hosted::tracing()) traceLine(format::formatGLNames("glGenTextures", n, textures));
}

void glDeleteTextures(GLsizei n, const GLuint* textures) {
    if (hosted::tracing()) traceLine(format::formatGLNames("glDeleteTextures", n, textures));
    ::glDeleteTextures(n, textures);
}

void glBindTexture(GLenum target, GLuint texture) {
    if (tracingCalls()) trace("glBindTexture", {target, texture});
    ::glBindTexture(target, texture);
}

void glTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,
                  GLint border, GLenum format, GLenum type, const GLvoid* pixels) {
    if (tracingCalls())
        trace("glTexImage2D", {target, level, internalformat, width, height, border, format, type,
                               tinygl::format::pixelWord(pixels)});
    ::glTexImage2D(target, level, internalformat, width, height, border, format, type, pixels);
}

void glTexParameteri(GLenum target, GLenum pname, GLint param) {
    if (tracingCalls()) trace("glTexParameteri", {target, pname, param});
    ::glTexParameteri(target, pname, param);
}

}  // namespace tinygl
