// The GL component: OpenGL 1.x for the system, drawing into bitmaps.
//
// The six context operations are the component's own. The standard operations keep their GL
// names and arguments (glViewport takes floats here) and act on the context last bound with
// BindGLContextToBitMap. They live in namespace tinygl so they never clash with libGL's own
// symbols; the component passes them on to the real libGL/libGLU, or, in tests, records them.
// The system's code includes this header and never a GL header of its own.
#pragma once
#include "platform/exec/types.h"
#include "platform/utility/tagitem.h"

struct BitMap;
struct GLContext;

typedef unsigned int GLenum;
typedef unsigned char GLboolean;
typedef unsigned int GLbitfield;
typedef void GLvoid;
typedef int GLint;
typedef unsigned int GLuint;
typedef int GLsizei;
typedef float GLfloat;
typedef float GLclampf;
typedef double GLdouble;

// The values are OpenGL's own; guarded so the component's implementation can include both.
#ifndef GL_VERSION_1_1
#define GL_FALSE 0
#define GL_TRUE 1
#define GL_POINTS 0x0000
#define GL_LINES 0x0001
#define GL_TRIANGLES 0x0004
#define GL_TRIANGLE_STRIP 0x0005
#define GL_TRIANGLE_FAN 0x0006
#define GL_QUADS 0x0007
#define GL_FRONT 0x0404
#define GL_BACK 0x0405
#define GL_FRONT_AND_BACK 0x0408
#define GL_CULL_FACE 0x0B44
#define GL_LIGHTING 0x0B50
#define GL_COLOR_MATERIAL 0x0B57
#define GL_DEPTH_TEST 0x0B71
#define GL_NORMALIZE 0x0BA1
#define GL_BLEND 0x0BE2
#define GL_TEXTURE_2D 0x0DE1
#define GL_LIGHT0 0x4000
#define GL_LIGHT1 0x4001
#define GL_LIGHT2 0x4002
#define GL_LIGHT3 0x4003
#define GL_DIFFUSE 0x1201
#define GL_AMBIENT_AND_DIFFUSE 0x1602
#define GL_FLAT 0x1D00
#define GL_SMOOTH 0x1D01
#define GL_POINT 0x1B00
#define GL_LINE 0x1B01
#define GL_FILL 0x1B02
#define GL_ZERO 0
#define GL_ONE 1
#define GL_SRC_ALPHA 0x0302
#define GL_ONE_MINUS_SRC_ALPHA 0x0303
#define GL_DEPTH_BUFFER_BIT 0x00000100
#define GL_COLOR_BUFFER_BIT 0x00004000
#define GL_MODELVIEW 0x1700
#define GL_PROJECTION 0x1701
#define GL_TEXTURE 0x1702
#define GL_UNSIGNED_BYTE 0x1401
#define GL_RGB 0x1907
#define GL_RGBA 0x1908
#define GL_TEXTURE_MAG_FILTER 0x2800
#define GL_TEXTURE_MIN_FILTER 0x2801
#define GL_NEAREST 0x2600
#define GL_LINEAR 0x2601
#define GL_TEXTURE_WRAP_S 0x2802
#define GL_TEXTURE_WRAP_T 0x2803
#define GL_CLAMP 0x2900
#define GL_REPEAT 0x2901
#define GL_CLAMP_TO_EDGE 0x812F
#endif

// ---- context operations ----
GLContext* CreateGLContext();  // null on failure
// The same with the context's properties as tags; CreateGLContext is this with none.
GLContext* CreateGLContextTagList(const TagItem* tags);  // null on failure
// Samples a pixel: 1 (the default: hard edges), 2 or 4; any other count fails the creation.
// The samples are drawn apart and averaged into the bitmap by FinishGLFrame.
constexpr Tag GLCTX_Samples = TAG_USER + 0x4C0001;
LONG BindGLContextToBitMap(GLContext* context, BitMap* bm);  // nonzero: drawing lands in bm
void ReleaseGLContextBitMap(GLContext* context);             // before the bitmap is freed
void DestroyGLContext(GLContext* context);                   // its textures end with it
void FinishGLFrame(GLContext* context);  // the frame's drawing is complete in the bitmap
void EndGLFrame(GLContext* context);     // once per frame, after the copy to the window

// Whether the component can work at all on this machine (tinygl.library opens only then).
bool tinyglBackingUsable();

namespace tinygl {
void glEnable(GLenum cap);
void glDisable(GLenum cap);
void glShadeModel(GLenum mode);
void glPolygonMode(GLenum face, GLenum mode);
void glColorMaterial(GLenum face, GLenum mode);
void glBlendFunc(GLenum sfactor, GLenum dfactor);
void glViewport(GLfloat x, GLfloat y, GLfloat width, GLfloat height);
void glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha);
void glClear(GLbitfield mask);
void glMatrixMode(GLenum mode);
void glLoadIdentity();
void glPushMatrix();
void glPopMatrix();
void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z);
void glTranslatef(GLfloat x, GLfloat y, GLfloat z);
void glScalef(GLfloat x, GLfloat y, GLfloat z);
void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar);
void glBegin(GLenum mode);
void glEnd();
void glVertex3f(GLfloat x, GLfloat y, GLfloat z);
void glColor3f(GLfloat red, GLfloat green, GLfloat blue);
void glColor4f(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha);
void glTexCoord2f(GLfloat s, GLfloat t);
void glGenTextures(GLsizei n, GLuint* textures);
void glDeleteTextures(GLsizei n, const GLuint* textures);
void glBindTexture(GLenum target, GLuint texture);
void glTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,
                  GLint border, GLenum format, GLenum type, const GLvoid* pixels);
void glTexParameteri(GLenum target, GLenum pname, GLint param);
}  // namespace tinygl

using namespace tinygl;
