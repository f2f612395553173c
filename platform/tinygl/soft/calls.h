// Our own rasteriser behind the standard operations of tinygl.h: each takes the context the
// call acts on. The dispatcher (gl_calls.cpp) traces the call and picks the backing.
#pragma once
#include "platform/tinygl/soft/state.h"
#include "platform/tinygl/soft/vertex.h"

struct BitMap;

namespace tinygl::soft {

// context operations
bool bind(Context& c, BitMap* bm);  // false: no memory for the depth buffer
void release(Context& c);
void finish(Context& c);  // every triangle drawn so far is in the bitmap

// state
void enable(Context& c, GLenum cap, bool on);
void shadeModel(Context& c, GLenum mode);
void polygonMode(Context& c, GLenum face, GLenum mode);
void colorMaterial(Context& c, GLenum face, GLenum mode);
void blendFunc(Context& c, GLenum sfactor, GLenum dfactor);
void viewport(Context& c, GLint x, GLint y, GLsizei width, GLsizei height);
void clearColor(Context& c, float r, float g, float b, float a);
void clear(Context& c, GLbitfield mask);

// matrices
void matrixMode(Context& c, GLenum mode);
void loadIdentity(Context& c);
void pushMatrix(Context& c);
void popMatrix(Context& c);
void multMatrix(Context& c, const Mat4& m);
void rotate(Context& c, float angle, float x, float y, float z);
void translate(Context& c, float x, float y, float z);
void scale(Context& c, float x, float y, float z);
void perspective(Context& c, double fovy, double aspect, double zNear, double zFar);

// vertices (begin, vertex, end and color are inline, in soft/vertex.h)
void texCoord(Context& c, float s, float t);

// textures
void genTextures(Context& c, GLsizei n, GLuint* names);
void deleteTextures(Context& c, GLsizei n, const GLuint* names);
void bindTexture(Context& c, GLenum target, GLuint name);
void texImage2D(Context& c, GLenum target, GLint level, GLint internalformat, GLsizei width,
                GLsizei height, GLint border, GLenum format, GLenum type, const void* pixels);
void texParameteri(Context& c, GLenum target, GLenum pname, GLint param);

}  // namespace tinygl::soft
