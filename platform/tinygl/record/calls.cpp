// The recording component's standard operations: each only logs itself.
#include "platform/host/hosted.h"
#include "platform/tinygl/gl_format.h"
#include "platform/tinygl/record/log.h"
#include "platform/tinygl/tinygl.h"

namespace tinygl {
namespace {

// Turns the standard GL calls into text lines: a call hands its name and arguments to logCall,
// where the GLArg constructor picked by each argument's C++ type decides how the number is
// printed, and record::note appends the line to the shared log. Arguments are not validated, so an
// unmatched glPopMatrix is logged like a matched one. The only GL state kept between calls is the
// current context's texture counter, which glGenTextures advances.
void logCall(const char* name, std::initializer_list<format::GLArg> args = {}) {
    record::note(format::formatGLCall(name, args), hosted::tracingGL());
}

}  // namespace

void glEnable(GLenum cap) { logCall("glEnable", {cap}); }
void glDisable(GLenum cap) { logCall("glDisable", {cap}); }
void glShadeModel(GLenum mode) { logCall("glShadeModel", {mode}); }
void glPolygonMode(GLenum face, GLenum mode) { logCall("glPolygonMode", {face, mode}); }
void glColorMaterial(GLenum face, GLenum mode) { logCall("glColorMaterial", {face, mode}); }
void glBlendFunc(GLenum sfactor, GLenum dfactor) { logCall("glBlendFunc", {sfactor, dfactor}); }

// The parameters are floats, so a width of 640 goes through "%.9g" and still reads "640", while a
// fraction would be kept.
void glViewport(GLfloat x, GLfloat y, GLfloat width, GLfloat height) {
    logCall("glViewport", {x, y, width, height});
}

// Values are logged as passed, not clamped to 0..1: a red of 2 reads "2".
void glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha) {
    logCall("glClearColor", {red, green, blue, alpha});
}

void glClear(GLbitfield mask) { logCall("glClear", {mask}); }
void glMatrixMode(GLenum mode) { logCall("glMatrixMode", {mode}); }
void glLoadIdentity() { logCall("glLoadIdentity"); }
void glPushMatrix() { logCall("glPushMatrix"); }
void glPopMatrix() { logCall("glPopMatrix"); }

void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    logCall("glRotatef", {angle, x, y, z});
}

void glTranslatef(GLfloat x, GLfloat y, GLfloat z) { logCall("glTranslatef", {x, y, z}); }
void glScalef(GLfloat x, GLfloat y, GLfloat z) { logCall("glScalef", {x, y, z}); }

void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
    logCall("gluPerspective", {fovy, aspect, zNear, zFar});
}

void glBegin(GLenum mode) { logCall("glBegin", {mode}); }
void glEnd() { logCall("glEnd"); }
void glVertex3f(GLfloat x, GLfloat y, GLfloat z) { logCall("glVertex3f", {x, y, z}); }

void glColor3f(GLfloat red, GLfloat green, GLfloat blue) {
    logCall("glColor3f", {red, green, blue});
}

void glColor4f(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
    logCall("glColor4f", {red, green, blue, alpha});
}

void glTexCoord2f(GLfloat s, GLfloat t) { logCall("glTexCoord2f", {s, t}); }

void glGenTextures(GLsizei n, GLuint* textures) {
    GLContext* c = record::currentContext();
    // The names must be stored before the line is formatted, since formatGLNames reads them back
    // from the array. On a fresh context, n = 3 stores 1, 2, 3, leaves the counter at 4 and logs
    // "glGenTextures 3 1 2 3". A null array or an n of zero or less leaves the counter alone.
    if (textures)
        for (GLsizei i = 0; i < n; ++i) textures[i] = c ? c->nextTexture++ : 0;
    record::note(format::formatGLNames("glGenTextures", n, textures), hosted::tracing());
}

// The counter is not wound back, so deleted names are not handed out again: after 1, 2, 3,
// deleting 2 still makes the next name 4.
void glDeleteTextures(GLsizei n, const GLuint* textures) {
    record::note(format::formatGLNames("glDeleteTextures", n, textures), hosted::tracing());
}

void glBindTexture(GLenum target, GLuint texture) { logCall("glBindTexture", {target, texture}); }

void glTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,
                  GLint border, GLenum format, GLenum type, const GLvoid* pixels) {
    // The texels are neither read nor kept; only whether the pointer is null reaches the log.
    logCall("glTexImage2D", {target, level, internalformat, width, height, border, format, type,
                             tinygl::format::pixelWord(pixels)});
}

void glTexParameteri(GLenum target, GLenum pname, GLint param) {
    logCall("glTexParameteri", {target, pname, param});
}

}  // namespace tinygl
