// Our rasteriser's texture objects: names, binding, images in the formats the texture loader
// uploads (RGB and RGBA bytes, three or four components), filters and wrap modes.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "platform/tinygl/soft/bands.h"
#include "platform/tinygl/soft/calls.h"

namespace tinygl::soft {
namespace {

constexpr GLsizei kMaxTextureSize = 16384;
constexpr GLenum kMipmapFilters[] = {0x2700, 0x2701, 0x2702, 0x2703};

Texture& bound(Context& c) { return *c.boundObject; }

// Which components the texture keeps: 3 (alpha reads 1) or 4; 0 for a format we do not take.
int components(GLint internalformat) {
    switch (internalformat) {
    case 3:
    case GL_RGB: return 3;
    case 4:
    case GL_RGBA: return 4;
    default: return 0;
    }
}

}  // namespace

void genTextures(Context& c, GLsizei n, GLuint* names) {
    if (!outsideBegin(c)) return;
    if (n < 0) return setError(c, kInvalidValue);
    if (!names) return;
    for (GLsizei i = 0; i < n; ++i) {
        while (c.textures.count(c.nextName)) ++c.nextName;
        names[i] = c.nextName++;
        c.textures[names[i]];
    }
}

void deleteTextures(Context& c, GLsizei n, const GLuint* names) {
    if (!outsideBegin(c)) return;
    if (n < 0) return setError(c, kInvalidValue);
    if (!names) return;
    flush(c);  // queued triangles may still read these textures
    for (GLsizei i = 0; i < n; ++i) {
        if (names[i] == 0) continue;  // the default texture is never deleted
        c.textures.erase(names[i]);
        if (c.boundTexture == names[i]) {
            c.boundTexture = 0;
            c.boundObject = &c.textures[0];
        }
    }
}

uint64_t newTextureVersion() {
    static std::atomic<uint64_t> last{0};
    return ++last;
}

void bindTexture(Context& c, GLenum target, GLuint name) {
    if (!outsideBegin(c)) return;
    if (target != GL_TEXTURE_2D) return setError(c, kInvalidEnum);
    // A name never generated is made on first bind, as GL 1.x allows.
    c.boundObject = &c.textures[name];
    c.boundTexture = name;
}

void texImage2D(Context& c, GLenum target, GLint level, GLint internalformat, GLsizei width,
                GLsizei height, GLint border, GLenum format, GLenum type, const void* pixels) {
    if (!outsideBegin(c)) return;
    if (target != GL_TEXTURE_2D || (format != GL_RGB && format != GL_RGBA) ||
        type != GL_UNSIGNED_BYTE)
        return setError(c, kInvalidEnum);
    int kept = components(internalformat);
    if (!kept || level < 0 || border != 0 || width < 0 || height < 0 || width > kMaxTextureSize ||
        height > kMaxTextureSize)
        return setError(c, kInvalidValue);
    // Only the base image is kept: a texture is drawn without mipmaps (see texParameteri).
    if (level > 0) return;
    flush(c);
    Texture& t = bound(c);
    std::vector<uint32_t> texels;
    try {
        texels.resize(static_cast<size_t>(width) * height);
    } catch (const std::bad_alloc&) {
        return setError(c, kOutOfMemory);
    }
    const uint8_t* in = static_cast<const uint8_t*>(pixels);
    const int given = format == GL_RGBA ? 4 : 3;
    // Rows arrive unpadded (an unpack alignment of one); an upload without data is black.
    for (size_t i = 0; i < texels.size(); ++i) {
        uint32_t r = 0, g = 0, b = 0, a = 255;
        if (in) {
            const uint8_t* p = in + i * given;
            r = p[0];
            g = p[1];
            b = p[2];
            if (given == 4 && kept == 4) a = p[3];
        }
        texels[i] = a << 24 | r << 16 | g << 8 | b;
    }
    t.texels = std::move(texels);
    t.width = width;
    t.height = height;
    t.alpha = kept == 4;
    t.version = newTextureVersion();
}

void texParameteri(Context& c, GLenum target, GLenum pname, GLint param) {
    if (!outsideBegin(c)) return;
    if (target != GL_TEXTURE_2D) return setError(c, kInvalidEnum);
    flush(c);
    Texture& t = bound(c);
    GLenum value = static_cast<GLenum>(param);
    bool mipmap = std::find(std::begin(kMipmapFilters), std::end(kMipmapFilters), value) !=
                  std::end(kMipmapFilters);
    switch (pname) {
    case GL_TEXTURE_MIN_FILTER:
        if (value != GL_NEAREST && value != GL_LINEAR && !mipmap) return setError(c, kInvalidEnum);
        t.minFilter = value;
        break;
    case GL_TEXTURE_MAG_FILTER:
        if (value != GL_NEAREST && value != GL_LINEAR) return setError(c, kInvalidEnum);
        t.magFilter = value;
        break;
    case GL_TEXTURE_WRAP_S:
    case GL_TEXTURE_WRAP_T:
        if (value != GL_REPEAT && value != GL_CLAMP && value != GL_CLAMP_TO_EDGE)
            return setError(c, kInvalidEnum);
        (pname == GL_TEXTURE_WRAP_S ? t.wrapS : t.wrapT) = value;
        break;
    default: return setError(c, kInvalidEnum);
    }
    t.version = newTextureVersion();
}

// GL's completeness: an image, and a minifying filter that needs no mipmaps (we keep none, so
// a mipmapping filter leaves the texture incomplete, as a texture with only its base image is).
bool complete(const Texture& t) {
    if (t.width <= 0 || t.height <= 0) return false;
    return t.minFilter == GL_NEAREST || t.minFilter == GL_LINEAR;
}

}  // namespace tinygl::soft
