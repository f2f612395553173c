// Textures of any size with three or four components, with and without pixel data.
#include <vector>

#include "tests/tinygl/real_gl_fixture.h"

namespace {

struct TextureCase {
    GLint components;
    GLenum format;
    GLsizei width, height;
};

const TextureCase kTextures[] = {
    {3, GL_RGB, 37, 21},  // rows of 111 bytes: no padding to four bytes
    {4, GL_RGBA, 50, 13},
    {3, GL_RGB, 5, 7},
    {4, GL_RGBA, 129, 3},
};

// Quadrant colours: the first rows left red, right green; the last rows left blue, right white.
std::vector<unsigned char> quadrantTexels(const TextureCase& t) {
    std::vector<unsigned char> texels;
    for (GLsizei y = 0; y < t.height; ++y)
        for (GLsizei x = 0; x < t.width; ++x) {
            bool right = x * 2 >= t.width, last = y * 2 >= t.height;
            unsigned char r = (!right && !last) || (right && last) ? 255 : 0;
            unsigned char g = right ? 255 : 0;
            unsigned char b = last ? 255 : 0;
            texels.insert(texels.end(), {r, g, b});
            if (t.components == 4) texels.push_back(255);
        }
    return texels;
}

// The whole bitmap, texture coordinate (0, 0) at the bottom left, (1, 1) at the top right,
// in white of the given opacity.
void texturedRectangle(float alpha = 1) {
    identityMatrices();
    glEnable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, alpha);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex3f(-1, -1, 0);
    glTexCoord2f(1, 0);
    glVertex3f(1, -1, 0);
    glTexCoord2f(1, 1);
    glVertex3f(1, 1, 0);
    glTexCoord2f(0, 1);
    glVertex3f(-1, 1, 0);
    glEnd();
}

void nearestFiltering() {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

class RealGLTexture : public RealGL {
protected:
    void SetUp() override {
        RealGL::SetUp();
        bm = AllocBitMap(64, 48, 32, BMF_CLEAR, nullptr);
        ASSERT_NE(bm, nullptr);
        context = CreateGLContext();
        ASSERT_NE(context, nullptr);
        ASSERT_NE(BindGLContextToBitMap(context, bm), 0);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    void TearDown() override {
        ReleaseGLContextBitMap(context);
        DestroyGLContext(context);
        FreeBitMap(bm);
    }
    BitMap* bm = nullptr;
    GLContext* context = nullptr;
};

TEST_F(RealGLTexture, TexturesOfAnySizeWithThreeOrFourComponentsDraw) {
    for (const TextureCase& t : kTextures) {
        SCOPED_TRACE(testing::Message()
                     << t.components << " components, " << t.width << "x" << t.height);
        std::vector<unsigned char> texels = quadrantTexels(t);
        GLuint name = 0;
        glGenTextures(1, &name);
        ASSERT_NE(name, 0u);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexImage2D(GL_TEXTURE_2D, 0, t.components, t.width, t.height, 0, t.format,
                     GL_UNSIGNED_BYTE, texels.data());
        nearestFiltering();
        EXPECT_EQ(takeGLError(), 0u);
        texturedRectangle();
        FinishGLFrame(context);
        // The texture's first rows lie at the bottom of the picture.
        EXPECT_TRUE(pixelNear(bm, 16, 36, 1, 0, 0, 1));
        EXPECT_TRUE(pixelNear(bm, 48, 36, 0, 1, 0, 1));
        EXPECT_TRUE(pixelNear(bm, 16, 12, 0, 0, 1, 1));
        EXPECT_TRUE(pixelNear(bm, 48, 12, 1, 1, 1, 1));
        glDeleteTextures(1, &name);
    }
}

TEST_F(RealGLTexture, TexturesWithoutPixelDataUploadAndDrawWithoutError) {
    for (const TextureCase& t : kTextures) {
        SCOPED_TRACE(testing::Message()
                     << t.components << " components, " << t.width << "x" << t.height);
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexImage2D(GL_TEXTURE_2D, 0, t.components, t.width, t.height, 0, t.format,
                     GL_UNSIGNED_BYTE, nullptr);
        nearestFiltering();
        EXPECT_EQ(takeGLError(), 0u);
        texturedRectangle();
        FinishGLFrame(context);
        EXPECT_EQ(takeGLError(), 0u);
        glDeleteTextures(1, &name);
    }
}

// A picture that failed to load leaves its texture name without an image; GL then draws as if
// texturing were off, in the current colour.
TEST_F(RealGLTexture, TextureWithoutAnImageDrawsTheCurrentColour) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    texturedRectangle(0.95f);  // over the opaque black of the clear
    FinishGLFrame(context);
    EXPECT_TRUE(pixelNear(bm, 32, 24, 0.95f, 0.95f, 0.95f, 0.95f * 0.95f + 0.05f));
    glDeleteTextures(1, &name);
}

}  // namespace
