// Our rasteriser's state calls: enable/disable, modes, the viewport, clearing, matrices.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/graphics/graphics.h"
#include "platform/host_display/shown_pixels.h"
#include "platform/tinygl/soft/bands.h"
#include "platform/tinygl/soft/calls.h"
#include "platform/tinygl/soft/raster.h"

namespace tinygl::soft {
namespace {

// Sets the context's fixed-function state and the buffers it draws into. State calls pass through
// outsideBegin, some of them by way of multMatrix; it refuses them inside glBegin/glEnd and
// otherwise marks the batch stale, so the next glBegin works out its state anew. texCoord alone
// skips that check. bind points fb at the bitmap or at the sample buffer, and until it has done so
// clear draws nothing. A clear is filled at once by clearRows, or queued among the triangles when
// the frame has bands. Matrix calls act on the top of the stack that matrixMode chose.
constexpr int kMaxViewport = 16384;

// matrixMode lets only three modes through, so whatever is neither projection nor texture is the
// modelview, index 0.
int stackIndex(GLenum mode) { return mode == GL_PROJECTION ? 1 : mode == GL_TEXTURE ? 2 : 0; }

int stackDepth(int index) {
    return index == 0 ? kModelviewDepth : index == 1 ? kProjectionDepth : kTextureDepth;
}

// Gives 0xAARRGGBB. Each channel is clamped before it is scaled, since a value outside 0..1 would
// spill into its neighbours' bits. {1, 0.5, 0, 1} gives 0xFFFF8000: 0.5 * 255 = 127.5 rounds to
// 128, 0x80.
uint32_t packColour(const float rgba[4]) {
    auto level = [](float v) {
        return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
    };
    return level(rgba[3]) << 24 | level(rgba[0]) << 16 | level(rgba[1]) << 8 | level(rgba[2]);
}

// n words of the value word from p on. The string store writes a buffer fastest here (about
// twice std::fill's speed for the 1.2 MB of a 640x480 buffer); the filler reads the rows
// right after, so the stores stay in the cache.
void fillWords(void* p, size_t n, uint32_t word) {
#if defined(__x86_64__)
    // Each eight-byte store writes the word twice, so an odd n leaves one over: for n = 5 the
    // store runs twice and the memcpy writes the fifth word.
    uint64_t pair = static_cast<uint64_t>(word) << 32 | word;
    size_t count = n / 2;
    asm volatile("rep stosq" : "+D"(p), "+c"(count) : "a"(pair) : "memory");
    if (n & 1) std::memcpy(p, &word, sizeof word);  // rep stosq left p past the pairs
#else
    for (size_t i = 0; i < n; ++i) std::memcpy(static_cast<uint32_t*>(p) + i, &word, sizeof word);
#endif
}

// The depth a clear leaves: the far plane.
uint32_t farWord() {
    // The bits of the float 1.0 as a word, so that fillWords can fill the float depth buffer as it
    // does colours.
    uint32_t far;
    const float one = 1.0f;
    std::memcpy(&far, &one, sizeof far);
    return far;
}

}  // namespace

// With colour material on, the chosen material follows the current colour.
void colourMaterialFollows(Context& c) {
    // The colour is copied, not referred to, so this has to run again whenever the colour, the
    // face or the mode changes. Once colour material is off, the material keeps the last colour
    // copied.
    if (!c.colorMaterial) return;
    bool diffuse = c.colorMaterialMode == GL_DIFFUSE ||
                   c.colorMaterialMode == GL_AMBIENT_AND_DIFFUSE;
    bool ambient = c.colorMaterialMode == GL_AMBIENT_AND_DIFFUSE;
    for (int face = 0; face < 2; ++face) {
        bool chosen = c.colorMaterialFace == GL_FRONT_AND_BACK ||
                      (face == 0 ? c.colorMaterialFace == GL_FRONT
                                 : c.colorMaterialFace == GL_BACK);
        if (!chosen) continue;
        if (diffuse) std::memcpy(c.diffuse[face], c.colour, sizeof c.colour);
        if (ambient) std::memcpy(c.ambient[face], c.colour, sizeof c.colour);
    }
}

Mat4 identity() {
    Mat4 m{};
    m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1;
    return m;
}

// Element (row, col) lies at col * 4 + row. The product is built in a matrix of its own, so the
// result may be assigned over either operand, as multMatrix does.
Mat4 multiply(const Mat4& a, const Mat4& b) {
    Mat4 r;
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += a.m[k * 4 + row] * b.m[col * 4 + k];
            r.m[col * 4 + row] = sum;
        }
    return r;
}

Context::Context() {
    // Each stack starts with one identity, and popMatrix never takes the last matrix, so
    // currentMatrix can always use back().
    for (auto& stack : stacks) stack.assign(1, identity());
    boundObject = &textures[0];
}

void setError(Context& c, GLenum error) {
    // The first error stays until it is cleared; later ones are dropped.
    if (!c.error) c.error = error;
}

bool outsideBegin(Context& c) {
    if (!c.inBegin) {
        // Set before the caller checks its arguments, so a call rejected afterwards costs the next
        // batch a fresh set-up but changes nothing else.
        c.batchStale = true;
        return true;
    }
    setError(c, kInvalidOperation);
    return false;
}

void awaitBoundPixels(const Context& c) {
    // With samples the bitmap is written only when they are resolved into it.
    if (c.bound && !c.samples.target) awaitShownPixels(c.bound);
}

// The reference points into a vector: a pushMatrix on the same stack may move the storage, so do
// not hold it across one.
Mat4& currentMatrix(Context& c) { return c.stacks[stackIndex(c.matrixMode)].back(); }

bool bind(Context& c, BitMap* bm) {
    // Shapes still queued were meant for the buffers fb describes now, so they are drawn before
    // those are resized or replaced.
    flush(c);
    SampleBuffer& s = c.samples;
    const bool sampled = s.across * s.down > 1;
    // The size in samples: a 640x480 bitmap gives 1280x480 with two samples a pixel and 1280x960
    // with four.
    int width = static_cast<int>(bm->Width) * s.across, height = bm->Rows * s.down;
    try {
        c.fb.depth.resize(static_cast<size_t>(width) * height);
        // The samples stay when another bitmap of the same size is bound, as the drawing in
        // a GL framebuffer would; a new buffer starts black.
        if (sampled) s.colour.resize(static_cast<size_t>(width) * height);
        if (!c.bands || c.fb.width != width || c.fb.height != height)
            c.bands = bandsFor(width, height);
    } catch (const std::bad_alloc&) {
        // Without memory for the buffers the context is left with null pixels, which makes clear
        // return early. Swapping with an empty vector gives the storage back, where clear() would
        // keep its capacity.
        c.fb = Framebuffer{};
        c.bands.reset();
        decltype(s.colour)().swap(s.colour);
        s.target = nullptr;
        return false;
    }
    // Taken only after the resize above, which may have moved the samples.
    c.fb.pixels = sampled ? s.colour.data() : reinterpret_cast<uint32_t*>(bm->Planes[0]);
    c.fb.width = width;
    c.fb.height = height;
    // In words, not bytes. A bitmap's rows may be padded, so the stride can exceed the width; the
    // samples' rows are not.
    c.fb.stride = sampled ? width : static_cast<int>(bm->BytesPerRow / 4);
    s.target = sampled ? bm : nullptr;
    c.bound = bm;
    c.batchStale = true;  // the batches map to the bitmap's rows
    // Only the first bind sets the viewport to the whole bitmap; later ones keep what the caller
    // chose. The size goes in as bitmap pixels because viewport() itself multiplies by the
    // samples.
    if (!c.everBound) viewport(c, 0, 0, static_cast<GLsizei>(bm->Width), bm->Rows);
    c.everBound = true;
    return true;
}

void release(Context& c) {
    // Must come first, while fb still points at the pixels the queued shapes go to.
    flush(c);
    c.bands.reset();
    c.fb.pixels = nullptr;
    c.fb.width = c.fb.height = c.fb.stride = 0;
    c.batchStale = true;
    decltype(c.fb.depth)().swap(c.fb.depth);
    decltype(c.samples.colour)().swap(c.samples.colour);
    c.samples.target = nullptr;
    c.bound = nullptr;
}

void enable(Context& c, GLenum cap, bool on) {
    if (!outsideBegin(c)) return;
    switch (cap) {
    case GL_DEPTH_TEST: c.depthTest = on; break;
    case GL_BLEND: c.blend = on; break;
    case GL_TEXTURE_2D: c.texture2D = on; break;
    case GL_CULL_FACE: c.cullFace = on; break;
    case GL_LIGHTING: c.lighting = on; break;
    case GL_NORMALIZE: c.normalize = on; break;
    case GL_COLOR_MATERIAL:
        c.colorMaterial = on;
        colourMaterialFollows(c);
        break;
    default:
        // Lights past the fourth exist in GL but stay dark: nothing here can give them a colour.
        if (cap >= GL_LIGHT0 && cap < GL_LIGHT0 + 8) {
            if (cap <= GL_LIGHT3) c.lights[cap - GL_LIGHT0] = on;
        } else {
            setError(c, kInvalidEnum);
        }
    }
}

void shadeModel(Context& c, GLenum mode) {
    if (!outsideBegin(c)) return;
    if (mode != GL_FLAT && mode != GL_SMOOTH) return setError(c, kInvalidEnum);
    c.shadeModel = mode;
}

void polygonMode(Context& c, GLenum face, GLenum mode) {
    if (!outsideBegin(c)) return;
    if ((face != GL_FRONT && face != GL_BACK && face != GL_FRONT_AND_BACK) ||
        (mode != GL_POINT && mode != GL_LINE && mode != GL_FILL))
        return setError(c, kInvalidEnum);
    // Each test excludes only the opposite face, so GL_FRONT_AND_BACK passes both and sets both
    // modes.
    if (face != GL_BACK) c.polygonFront = mode;
    if (face != GL_FRONT) c.polygonBack = mode;
}

void colorMaterial(Context& c, GLenum face, GLenum mode) {
    if (!outsideBegin(c)) return;
    if ((face != GL_FRONT && face != GL_BACK && face != GL_FRONT_AND_BACK) ||
        (mode != GL_DIFFUSE && mode != GL_AMBIENT_AND_DIFFUSE))
        return setError(c, kInvalidEnum);
    c.colorMaterialFace = face;
    c.colorMaterialMode = mode;
    colourMaterialFollows(c);
}

void blendFunc(Context& c, GLenum sfactor, GLenum dfactor) {
    if (!outsideBegin(c)) return;
    auto known = [](GLenum f) {
        return f == GL_ZERO || f == GL_ONE || f == GL_SRC_ALPHA || f == GL_ONE_MINUS_SRC_ALPHA;
    };
    if (!known(sfactor) || !known(dfactor)) return setError(c, kInvalidEnum);
    c.blendSrc = sfactor;
    c.blendDst = dfactor;
}

void viewport(Context& c, GLint x, GLint y, GLsizei width, GLsizei height) {
    if (!outsideBegin(c)) return;
    if (width < 0 || height < 0) return setError(c, kInvalidValue);
    // In the framebuffer's own pixels: samples, where a pixel has more than one.
    auto times = [](GLint v, int k) {
        // Multiplied in 64 bits and then clamped, as a large offset times the samples can pass the
        // range of an int.
        return static_cast<GLint>(std::clamp<int64_t>(int64_t{v} * k, INT32_MIN, INT32_MAX));
    };
    const int across = c.samples.across, down = c.samples.down;
    c.viewport[0] = times(x, across);
    c.viewport[1] = times(y, down);
    // The limit applies to bitmap pixels, before the samples: a width of 20000 at two across
    // becomes 16384 * 2 = 32768.
    c.viewport[2] = std::min(width, kMaxViewport) * across;
    c.viewport[3] = std::min(height, kMaxViewport) * down;
}

void clearColor(Context& c, float r, float g, float b, float a) {
    if (!outsideBegin(c)) return;
    const float rgba[4] = {r, g, b, a};
    for (int i = 0; i < 4; ++i) c.clearColour[i] = std::clamp(rgba[i], 0.0f, 1.0f);
}

void clear(Context& c, GLbitfield mask) {
    if (!outsideBegin(c)) return;
    constexpr GLbitfield kStencilAndAccum = 0x00000400 | 0x00000200;
    if (mask & ~(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | kStencilAndAccum))
        return setError(c, kInvalidValue);
    // Stencil and accumulation bits are legal in GL and raise no error, but there are no such
    // buffers here to clear.
    mask &= GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;
    if (!c.fb.pixels || !mask) return;
    awaitBoundPixels(c);
    if (!c.bands) return clearRows(c.fb, mask, packColour(c.clearColour), 0, c.fb.height);
    // Done band by band with the triangles after it (see soft/bands.h).
    QueuedShape& e = c.queue.emplace_back();
    e.kind = Queued::clear;
    e.state = mask;
    // Packed now, so a clearColor that comes before the queue is filled does not alter this clear.
    e.colour = packColour(c.clearColour);
}

void clearRows(Framebuffer& fb, GLbitfield mask, uint32_t colour, int rowBegin, int rowEnd) {
    const size_t width = static_cast<size_t>(fb.width),
                 rows = static_cast<size_t>(rowEnd - rowBegin);
    if (mask & GL_COLOR_BUFFER_BIT) {
        uint32_t* first = fb.pixels + static_cast<size_t>(rowBegin) * fb.stride;
        // Without padding the rows are one unbroken run. Otherwise each is filled alone, leaving
        // the words past the width untouched.
        if (fb.stride == fb.width) {
            fillWords(first, width * rows, colour);
        } else {
            for (size_t y = 0; y < rows; ++y) fillWords(first + y * fb.stride, width, colour);
        }
    }
    // Depth rows lie fb.width apart whatever the colour stride, so one run always covers them.
    if (mask & GL_DEPTH_BUFFER_BIT)
        fillWords(fb.depth.data() + static_cast<size_t>(rowBegin) * width, width * rows, farWord());
}

// Columns include `last`, while rows stop before rowEnd: first 8 and last 15 clear eight columns.
void clearDepthColumns(Framebuffer& fb, int first, int last, int rowBegin, int rowEnd) {
    const size_t width = static_cast<size_t>(fb.width),
                 columns = static_cast<size_t>(last - first + 1);
    float* row = fb.depth.data() + static_cast<size_t>(rowBegin) * width + first;
    for (int y = rowBegin; y < rowEnd; ++y, row += width) fillWords(row, columns, farWord());
}

void matrixMode(Context& c, GLenum mode) {
    if (!outsideBegin(c)) return;
    if (mode != GL_MODELVIEW && mode != GL_PROJECTION && mode != GL_TEXTURE)
        return setError(c, kInvalidEnum);
    c.matrixMode = mode;
}

void loadIdentity(Context& c) {
    if (!outsideBegin(c)) return;
    currentMatrix(c) = identity();
}

void pushMatrix(Context& c) {
    if (!outsideBegin(c)) return;
    int index = stackIndex(c.matrixMode);
    std::vector<Mat4>& stack = c.stacks[index];
    // The starting identity counts towards the depth: with a limit of 32, 31 pushes succeed and
    // the next is an overflow.
    if (static_cast<int>(stack.size()) >= stackDepth(index)) return setError(c, kStackOverflow);
    stack.push_back(stack.back());
}

void popMatrix(Context& c) {
    if (!outsideBegin(c)) return;
    std::vector<Mat4>& stack = c.stacks[stackIndex(c.matrixMode)];
    if (stack.size() <= 1) return setError(c, kStackUnderflow);
    stack.pop_back();
}

void multMatrix(Context& c, const Mat4& m) {
    if (!outsideBegin(c)) return;
    Mat4& current = currentMatrix(c);
    // The new matrix goes on the right, so it acts on a vertex before those already there: the
    // transformation given last applies first.
    current = multiply(current, m);
}

void rotate(Context& c, float angle, float x, float y, float z) {
    // Asked here as well as in multMatrix, so that a zero axis inside glBegin/glEnd still sets the
    // error.
    if (!outsideBegin(c)) return;
    float length = std::sqrt(x * x + y * y + z * z);
    if (length == 0) return;  // GL turns about no axis as not at all
    x /= length;
    y /= length;
    z /= length;
    double radians = static_cast<double>(angle) * M_PI / 180.0;
    float co = static_cast<float>(std::cos(radians)), si = static_cast<float>(std::sin(radians));
    float k = 1 - co;
    Mat4 r = identity();
    // The axis-angle matrix, column by column, which needs the unit axis made above. For 90
    // degrees about z, co is about 0 and si 1, so m[1] = 1 and m[4] = -1: the x axis turns onto y.
    r.m[0] = x * x * k + co;
    r.m[1] = y * x * k + z * si;
    r.m[2] = x * z * k - y * si;
    r.m[4] = x * y * k - z * si;
    r.m[5] = y * y * k + co;
    r.m[6] = y * z * k + x * si;
    r.m[8] = x * z * k + y * si;
    r.m[9] = y * z * k - x * si;
    r.m[10] = z * z * k + co;
    multMatrix(c, r);
}

void translate(Context& c, float x, float y, float z) {
    Mat4 t = identity();
    // Elements 12 to 14 are the fourth column, which is added to a point whose w is 1.
    t.m[12] = x;
    t.m[13] = y;
    t.m[14] = z;
    multMatrix(c, t);
}

void scale(Context& c, float x, float y, float z) {
    Mat4 s = identity();
    s.m[0] = x;
    s.m[5] = y;
    s.m[10] = z;
    multMatrix(c, s);
}

// As the GL utility library builds it; a degenerate frustum leaves the matrix alone.
void perspective(Context& c, double fovy, double aspect, double zNear, double zFar) {
    double radians = fovy / 2 * M_PI / 180.0;
    double deltaZ = zFar - zNear, sine = std::sin(radians);
    if (deltaZ == 0 || sine == 0 || aspect == 0) return;
    double cotangent = std::cos(radians) / sine;
    Mat4 p{};
    p.m[0] = static_cast<float>(cotangent / aspect);
    p.m[5] = static_cast<float>(cotangent);
    // Maps the near plane to -1 and the far one to 1 after the divide by w, which m[11] makes -z.
    // With zNear 1 and zFar 3, m[10] = -2 and m[14] = -3: z = -1 gives (2 - 3) / 1 = -1, z = -3
    // gives (6 - 3) / 3 = 1.
    p.m[10] = static_cast<float>(-(zFar + zNear) / deltaZ);
    p.m[11] = -1;
    p.m[14] = static_cast<float>(-2 * zNear * zFar / deltaZ);
    multMatrix(c, p);
}

void texCoord(Context& c, float s, float t) {
    // Allowed between glBegin and glEnd, hence no outsideBegin. Both copies must change together:
    // texCoord holds q in its fourth place, texCoordSTQ in its third.
    c.texCoord[0] = c.texCoordSTQ[0] = s;
    c.texCoord[1] = c.texCoordSTQ[1] = t;
    c.texCoord[2] = 0;
    c.texCoord[3] = c.texCoordSTQ[2] = 1;
}

}  // namespace tinygl::soft
