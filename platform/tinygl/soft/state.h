// Our own rasteriser's context: GL's fixed-function state for the calls tinygl.h declares,
// the bound bitmap it draws into, its depth buffer, its texture objects and its counters.
#pragma once
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/tinygl/gl_backing.h"
#include "platform/tinygl/soft/huge_pages.h"
#include "platform/tinygl/soft/resolve.h"
#include "platform/tinygl/tinygl.h"

namespace tinygl::soft {

// GL's error values and the enums only the rasteriser itself needs.
constexpr GLenum kInvalidEnum = 0x0500, kInvalidValue = 0x0501, kInvalidOperation = 0x0502,
                 kStackOverflow = 0x0503, kStackUnderflow = 0x0504, kOutOfMemory = 0x0505;
constexpr GLenum kNearestMipmapLinear = 0x2702;
constexpr int kModelviewDepth = 32, kProjectionDepth = 32, kTextureDepth = 10;

struct Mat4 {
    float m[16];  // column-major, as GL keeps it
};

Mat4 identity();
Mat4 multiply(const Mat4& a, const Mat4& b);  // a * b

struct Texture {
    int width = 0, height = 0;     // 0: no image yet
    bool alpha = false;            // four components kept (else alpha reads 1, the border's too)
    std::vector<uint32_t> texels;  // 0xAARRGGBB, the first row (t = 0) first
    GLenum minFilter = kNearestMipmapLinear;  // GL's initial value
    GLenum magFilter = GL_LINEAR;
    GLenum wrapS = GL_REPEAT, wrapT = GL_REPEAT;
    // New with every image and parameter set, unique across contexts: a texel looked up at
    // an older version may no longer hold.
    uint64_t version = 0;
};

// A vertex after the transformation: clip coordinates and what is interpolated.
struct Vertex {
    float x, y, z, w;  // clip coordinates
    float r, g, b, a;  // 0..1 (lit when lighting is on); as given until glEnd clamps them
    float s, t, q;     // after the texture matrix
};

// A vertex ready to rasterise: window coordinates (y counted down from the top row). The
// texture coordinates are set only where the batch is textured.
struct ScreenVertex {
    float x, y, z;  // z: depth 0..1
    float invW;
    float r, g, b, a;
    float sw, tw, qw;  // s/w, t/w, q/w: linear across the screen
    float s, t, q;     // as given, to spot a coordinate that stays the same
};

// What filling a triangle needs of the state its batch was drawn with.
struct Kernels;

struct DrawState {
    const Texture* texture = nullptr;  // null: texturing off or the texture is incomplete
    // The kernels' table, chosen with the batch's state (see kernel_table.h); null: the table
    // of the level in use.
    const Kernels* kernels = nullptr;
    bool depthTest = false, blend = false;
    GLenum blendSrc = GL_ONE, blendDst = GL_ZERO;
    int viewport[4] = {0, 0, 0, 0};
};

// What waits for the frame's bands of rows (see soft/bands.h), in the order it was drawn.
enum class Queued : uint32_t { triangle, cell, clear };
struct QueuedShape {
    ScreenVertex v[4];  // a triangle's three corners, a landscape cell's four (see fillCell)
    uint32_t state;     // into Context::states; a clear's buffer bits
    uint32_t colour;    // a clear's colour word
    Queued kind;
};

struct Bands;

// A vertex of the batch: as glVertex leaves it, in object coordinates with its colour and
// texture coordinate; from glEnd on outside which planes, and (when inside all of them) on
// the screen. Its clip-space position is kept only where something past the screen needs it:
// in a batch of points or lines, or one with a corner outside a plane.
struct alignas(16) Corner {
    Vertex clip;
    unsigned code;        // bit per clipping plane the vertex lies outside of, 0 for none
    ScreenVertex screen;  // set only where code is 0
    float slack;          // lets four floats be stored from screen.s on
};

// What the primitives of one glBegin/glEnd use, worked out at glBegin, and only where a call
// that may change state came since the batch before (Context::batchStale).
struct Batch {
    GLenum mode = 0;
    Mat4 mvp;
    Mat4 textureMatrix;
    bool textureIdentity = true;
    bool lit = false;
    bool drawable = false;             // a bitmap is bound and the viewport is not empty
    float normalFactor = 0;            // lighting: n_eye . L for the (0, 0, 1) normal
    const Texture* texture = nullptr;  // null: texturing off or the texture is incomplete
    bool depthTest = false, blend = false, cull = false, flat = false;
    GLenum frontMode = GL_FILL, backMode = GL_FILL;
    bool plain = true;  // smooth, no face culled and both filled: facing changes nothing
    bool avx = false;   // the vertex stage's AVX copy runs (see simdAvx)
    DrawState draw;
    bool drawQueued = false;  // draw is the last of Context::states
    float guard[4];  // guard band in clip space: x >= g0 w, x <= g1 w, y >= g2 w, y <= g3 w
    float vpX, vpY, vpHalfW, vpHalfH;
    float toWindow[3][4];  // (x/w, y/w, z/w) to the window: + [0], * [1], + [2]
    // The same for four corners side by side, each value in all four lanes: the combined
    // matrix, the guard band, then the viewport's half width and height, its corner and the
    // bitmap's rows.
    alignas(16) float mvpLanes[16][4];
    alignas(16) float guardLanes[4][4];
    alignas(16) float windowLanes[5][4];
    // corners[0..count): the vertices given so far; the storage only grows, by doubling from
    // a multiple of four, so a frame of batches allocates nothing once the first has run, and
    // the corners can be taken four at a time
    std::vector<Corner> corners;
    size_t count = 0;  // from glEnd on; till then next - corners.data()
    // Where glVertex stores the next vertex, and up to where it may do so the short way: the
    // storage's end within glBegin/glEnd where a vertex takes the current colour and
    // texture coordinate as they are, else next itself (quickLimit: what glBegin sets).
    Corner* next = nullptr;
    Corner* limit = nullptr;
    Corner* quickLimit = nullptr;
};

struct Framebuffer {
    uint32_t* pixels = nullptr;  // the bitmap's first row; null when unbound
    int width = 0, height = 0;
    int stride = 0;                                      // words per row
    std::vector<float, HugePageAllocator<float>> depth;  // width * height, the top row first
};

struct Context {
    // enable/disable
    bool depthTest = false, blend = false, texture2D = false, cullFace = false, lighting = false,
         colorMaterial = false, normalize = false;
    bool lights[4] = {false, false, false, false};
    GLenum shadeModel = GL_SMOOTH;
    GLenum polygonFront = GL_FILL, polygonBack = GL_FILL;
    GLenum colorMaterialFace = GL_FRONT_AND_BACK, colorMaterialMode = GL_AMBIENT_AND_DIFFUSE;
    GLenum blendSrc = GL_ONE, blendDst = GL_ZERO;
    float clearColour[4] = {0, 0, 0, 0};
    int viewport[4] = {0, 0, 0, 0};
    bool everBound = false;

    // matrices: modelview, projection, texture
    GLenum matrixMode = GL_MODELVIEW;
    std::vector<Mat4> stacks[3];

    // Set by every call that may change state: the next glBegin works out the batch's anew.
    bool batchStale = true;

    // current values
    alignas(16) float colour[4] = {1, 1, 1, 1};  // as given: a batch clamps its corners' at glEnd
    float texCoord[4] = {0, 0, 0, 1};
    alignas(16) float texCoordSTQ[4] = {0, 0, 1, 0};  // (s, t, q, 0): what an unmapped vertex takes
    // material (front, back): ambient and diffuse; emission and specular stay GL's zero
    float ambient[2][4] = {{0.2f, 0.2f, 0.2f, 1}, {0.2f, 0.2f, 0.2f, 1}};
    float diffuse[2][4] = {{0.8f, 0.8f, 0.8f, 1}, {0.8f, 0.8f, 0.8f, 1}};

    // textures: name 0 is the default texture object
    std::unordered_map<GLuint, Texture> textures;
    GLuint boundTexture = 0;
    Texture* boundObject = nullptr;  // textures[boundTexture] (the map keeps its elements in place)
    GLuint nextName = 1;

    bool inBegin = false;
    Batch batch;
    // fb is the bound bitmap itself, or with more than one sample a pixel this buffer's
    // samples, which FinishGLFrame resolves into the bitmap (see soft/resolve.h). The
    // viewport is kept in fb's own pixels.
    Framebuffer fb;
    SampleBuffer samples;
    // The bound bitmap, whose pixels the X server may still read from the last blit: drawing
    // into them waits for that first (awaitShownPixels), once a batch and a clear.
    const BitMap* bound = nullptr;
    GLenum error = 0;
    GLContextCounters counters;

    // Where a frame is more than the cache holds, its clears and triangles wait in the queue
    // until its pixels are needed, and are then filled a band of rows at a time, by threads
    // where the frame is big enough (see soft/bands.h).
    std::vector<QueuedShape> queue;
    std::vector<DrawState> states;
    std::unique_ptr<Bands> bands;  // null: every triangle is filled at once on this thread

    Context();
    ~Context();
};

void setError(Context& c, GLenum error);
// Calls that change state are errors between glBegin and glEnd, and change nothing: false
// then. Every such call asks first, so the next batch works out its state anew.
bool outsideBegin(Context& c);
// Returns once the X server no longer reads the bound bitmap for the last blit of it: before
// anything is drawn into it.
void awaitBoundPixels(const Context& c);
// GL's completeness: whether the texture can be drawn with.
bool complete(const Texture& t);
// A version no texture has had yet.
uint64_t newTextureVersion();
Mat4& currentMatrix(Context& c);

}  // namespace tinygl::soft
