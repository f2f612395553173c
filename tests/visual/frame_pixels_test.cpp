// Frames drawn by the real GL component into an off-screen bitmap, read back as pixels and
// compared with reference images (within a small tolerance) and with region checks that say
// what each picture must show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "config/settings.h"
#include "display/display_surface.h"
#include "display/texture.h"
#include "hostlink/host_link.h"
#include "platform/exec/exec.h"
#include "platform/exec/hosted_exec.h"
#include "platform/graphics/graphics.h"
#include "platform/tinygl/tinygl.h"
#include "tests/support/test_arena.h"
#include "visual/frame_renderer.h"
#include "visual/motion.h"
#include "visual/view_state.h"
#include "visual/wave_grid.h"

namespace {

struct Rgb {
    int r, g, b;
};

struct Image {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    const Rgb& at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

bool near(const Rgb& a, const Rgb& b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

std::string referencePath(const std::string& name) {
    return std::string(GLOWFIELD_SOURCE_DIR) + "/tests/visual/reference/" + name + ".ppm";
}

bool readPpm(const std::string& path, Image* image) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    if (!(in >> magic >> image->width >> image->height >> maxValue) || magic != "P6" ||
        maxValue != 255)
        return false;
    in.get();
    std::vector<unsigned char> bytes(static_cast<size_t>(image->width) * image->height * 3);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        return false;
    image->pixels.resize(bytes.size() / 3);
    for (size_t i = 0; i < image->pixels.size(); ++i)
        image->pixels[i] = {bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]};
    return true;
}

void writePpm(const std::string& path, const Image& image) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << image.width << " " << image.height << "\n255\n";
    for (const Rgb& p : image.pixels) {
        const char bytes[3] = {static_cast<char>(p.r), static_cast<char>(p.g),
                               static_cast<char>(p.b)};
        out.write(bytes, 3);
    }
}

// The rasteriser may round an edge differently from one Mesa release to the next: a few
// pixels may differ, and only slightly inside the shapes.
void expectMatchesReference(const Image& actual, const std::string& name) {
    Image reference;
    std::string actualPath = std::string(GLOWFIELD_BUILD_DIR) + "/tests/" + name + ".actual.ppm";
    if (!readPpm(referencePath(name), &reference)) {
        writePpm(actualPath, actual);
        ADD_FAILURE() << "no reference image " << referencePath(name) << "; this frame is in "
                      << actualPath;
        return;
    }
    ASSERT_EQ(reference.width, actual.width);
    ASSERT_EQ(reference.height, actual.height);
    size_t differing = 0;
    for (size_t i = 0; i < actual.pixels.size(); ++i) {
        if (!near(actual.pixels[i], reference.pixels[i], 24)) ++differing;
    }
    size_t allowed = actual.pixels.size() / 200;  // 0.5 %
    if (differing > allowed) writePpm(actualPath, actual);
    EXPECT_LE(differing, allowed) << name << ": " << differing
                                  << " pixels differ; this frame is in " << actualPath;
}

constexpr Rgb BLACK = {0, 0, 0};
constexpr Rgb QUIET = {0, 0, 255};
constexpr Rgb LOUD = {255, 0, 0};

class FramePixelsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        unsetenv("DISPLAY");  // drawing into bitmaps needs no window system
        useOwnArena("visual-pixels");
    }

    void SetUp() override {
        resetPluginSettings(&pluginSettings);
        resetViewState(&viewState);
        viewState.autoRotate = 0;  // a still landscape: every frame draws at spin angle 0
        beatState = BeatState{0, 1.0f, 0.0f};
        waveGrid = WaveGrid{};
        initWaveGrid();
        backgroundTexture = 0;
        shared = static_cast<HostLinkShared*>(
            AllocVec(sizeof(HostLinkShared), MEMF_PUBLIC | MEMF_CLEAR));
        block = static_cast<WORD*>(
            AllocVec(SAMPLE_BLOCK_VALUES * sizeof(WORD), MEMF_PUBLIC | MEMF_CLEAR));
        ASSERT_NE(shared, nullptr);
        ASSERT_NE(block, nullptr);
        shared->samplePointer = addressOf(block);
        hostLinkShared = shared;
    }

    void TearDown() override {
        closeSurface();
        hostLinkShared = nullptr;
        FreeVec(block);
        FreeVec(shared);
    }

    void openSurface(LONG width, LONG height) {
        bitmap = AllocBitMap(width, height, 32, BMF_CLEAR, nullptr);
        ASSERT_NE(bitmap, nullptr);
        context = CreateGLContext();
        ASSERT_NE(context, nullptr);
        ASSERT_NE(BindGLContextToBitMap(context, bitmap), 0);
        glViewport(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
        glEnable(GL_DEPTH_TEST);
        displaySurface = DisplaySurface{nullptr, nullptr, bitmap, context, 0};
        pluginSettings.width = width;
        pluginSettings.height = height;
    }

    void closeSurface() {
        if (context) {
            if (textureName) glDeleteTextures(1, &textureName);
            ReleaseGLContextBitMap(context);
            DestroyGLContext(context);
        }
        FreeBitMap(bitmap);
        context = nullptr;
        bitmap = nullptr;
        textureName = 0;
        displaySurface = DisplaySurface{};
    }

    // A one-colour picture, uploaded as the picture layer's texture.
    void uploadPicture(Rgb colour) {
        std::vector<UBYTE> pixels;
        for (int i = 0; i < 4 * 4; ++i) {
            pixels.push_back(static_cast<UBYTE>(colour.r));
            pixels.push_back(static_cast<UBYTE>(colour.g));
            pixels.push_back(static_cast<UBYTE>(colour.b));
        }
        glGenTextures(1, &textureName);
        glBindTexture(GL_TEXTURE_2D, textureName);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, 3, 4, 4, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        backgroundTexture = textureName;
    }

    void fillBlock(WORD value) { std::fill(block, block + SAMPLE_BLOCK_VALUES, value); }

    void frames(int count) {
        for (int i = 0; i < count; ++i) renderFrame(currentSampleBlock());
    }

    Image readBitmap() const {
        Image image;
        image.width = static_cast<int>(bitmap->Width);
        image.height = bitmap->Rows;
        for (int y = 0; y < image.height; ++y) {
            const ULONG* row = reinterpret_cast<const ULONG*>(
                bitmap->Planes[0] + static_cast<size_t>(y) * bitmap->BytesPerRow);
            for (int x = 0; x < image.width; ++x) {
                ULONG p = row[x];
                image.pixels.push_back({static_cast<int>((p >> 16) & 0xFF),
                                        static_cast<int>((p >> 8) & 0xFF),
                                        static_cast<int>(p & 0xFF)});
            }
        }
        return image;
    }

    // Pixels of a rectangle (fractions of the surface) near `colour`.
    static double shareNear(const Image& image, double x0, double y0, double x1, double y1,
                            Rgb colour, int tolerance = 8) {
        int n = 0, hits = 0;
        for (int y = static_cast<int>(y0 * image.height); y < static_cast<int>(y1 * image.height);
             ++y) {
            for (int x = static_cast<int>(x0 * image.width); x < static_cast<int>(x1 * image.width);
                 ++x) {
                ++n;
                if (near(image.at(x, y), colour, tolerance)) ++hits;
            }
        }
        return n ? static_cast<double>(hits) / n : 0.0;
    }

    // The lowest row with anything but the clear colour, scanning column x.
    static int lowestDrawnRow(const Image& image, int x, Rgb clear) {
        for (int y = image.height - 1; y >= 0; --y) {
            if (!near(image.at(x, y), clear, 8)) return y;
        }
        return -1;
    }

    // Whether every pixel on the four edges shows the clear colour.
    static bool edgesClear(const Image& image, Rgb clear) {
        for (int x = 0; x < image.width; ++x)
            if (!near(image.at(x, 0), clear, 8) || !near(image.at(x, image.height - 1), clear, 8))
                return false;
        for (int y = 0; y < image.height; ++y)
            if (!near(image.at(0, y), clear, 8) || !near(image.at(image.width - 1, y), clear, 8))
                return false;
        return true;
    }

    HostLinkShared* shared = nullptr;
    WORD* block = nullptr;
    BitMap* bitmap = nullptr;
    GLContext* context = nullptr;
    GLuint textureName = 0;
};

TEST_F(FramePixelsTest, SilenceGivesAFlatLandscapeInTheQuietColour) {
    openSurface(160, 120);
    viewState.showBackground = 0;
    fillBlock(0);
    frames(WAVE_GRID_ROWS);
    Image image = readBitmap();
    // The whole landscape, seen from above, fills the middle and lower part of the view with
    // one flat colour; the sky above it and the picture's corner stay clear.
    EXPECT_GT(shareNear(image, 0.35, 0.55, 0.65, 0.85, QUIET), 0.98);
    EXPECT_GT(shareNear(image, 0.0, 0.0, 1.0, 0.15, BLACK), 0.98);
    int bluePixels = 0;
    for (const Rgb& p : image.pixels) {
        EXPECT_TRUE(near(p, QUIET, 8) || near(p, BLACK, 8) || (p.r == 0 && p.g == 0))
            << p.r << "," << p.g << "," << p.b;
        if (near(p, QUIET, 8)) ++bluePixels;
    }
    EXPECT_GT(bluePixels, static_cast<int>(image.pixels.size() / 5));
    expectMatchesReference(image, "silence");
}

TEST_F(FramePixelsTest, LoudFrontRowsShowTheLoudColourLowestOnTheScreen) {
    openSurface(160, 120);
    viewState.showBackground = 0;
    fillBlock(0);
    frames(WAVE_GRID_ROWS);
    fillBlock(-6000);  // a + b = 12000: loud, height 1.2
    frames(20);
    Image image = readBitmap();
    int x = image.width / 2;
    int lowest = lowestDrawnRow(image, x, BLACK);
    ASSERT_GT(lowest, image.height / 2);
    EXPECT_TRUE(near(image.at(x, lowest - 1), LOUD, 8));
    // Further back (higher on the screen) the older, quiet rows show.
    EXPECT_GT(shareNear(image, 0.4, 0.42, 0.6, 0.62, QUIET), 0.95);
    EXPECT_GT(shareNear(image, 0.4, 0.75, 0.6, 0.98, LOUD), 0.95);
    expectMatchesReference(image, "loud_front");
}

TEST_F(FramePixelsTest, PictureLayerSitsNearTheUpperRightCorner) {
    openSurface(160, 120);
    fillBlock(0);
    frames(WAVE_GRID_ROWS);
    Image image = readBitmap();
    // No picture uploaded: the texture has no image, so the quad shows white at alpha 0.95.
    const Rgb picture = {242, 242, 242};
    EXPECT_GT(shareNear(image, 0.88, 0.06, 0.97, 0.15, picture), 0.95);
    EXPECT_GT(shareNear(image, 0.0, 0.0, 0.6, 0.15, BLACK), 0.98);
    expectMatchesReference(image, "picture_untextured");
}

// A picture that shows what the layer does with it: its left half red, its right half green,
// its four corner texels black (the corner a stale coordinate would spread over everything).
TEST_F(FramePixelsTest, AShownPictureKeepsItsLeftOnTheLeftAndTheLandscapeItsColours) {
    openSurface(320, 240);
    constexpr int SIZE = 8;
    std::vector<UBYTE> pixels;
    for (int y = 0; y < SIZE; ++y) {
        for (int x = 0; x < SIZE; ++x) {
            const bool corner = (x == 0 || x == SIZE - 1) && (y == 0 || y == SIZE - 1);
            const Rgb c = corner ? BLACK : x < SIZE / 2 ? Rgb{255, 0, 0} : Rgb{0, 255, 0};
            pixels.insert(pixels.end(), {static_cast<UBYTE>(c.r), static_cast<UBYTE>(c.g),
                                         static_cast<UBYTE>(c.b)});
        }
    }
    glGenTextures(1, &textureName);
    glBindTexture(GL_TEXTURE_2D, textureName);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, 3, SIZE, SIZE, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    backgroundTexture = textureName;
    fillBlock(0);
    // The texel times white at alpha 0.95 over black, either side of the picture's centre
    // (92.8 % across, 10.4 % down); once its rows have come in, the landscape below in its
    // own quiet colour.
    const Rgb left = {242, 0, 0}, right = {0, 242, 0};
    for (int count : {1, WAVE_GRID_ROWS}) {
        SCOPED_TRACE(count == 1 ? "first frame on a new context" : "later frames");
        frames(count);
        Image image = readBitmap();
        EXPECT_GT(shareNear(image, 0.885, 0.08, 0.915, 0.13, left), 0.9);
        EXPECT_GT(shareNear(image, 0.94, 0.08, 0.97, 0.13, right), 0.9);
        if (count > 1) {
            EXPECT_GT(shareNear(image, 0.35, 0.55, 0.65, 0.85, QUIET), 0.98);
        }
    }
    viewState.showBackground = 0;
    frames(1);
    EXPECT_GT(shareNear(readBitmap(), 0.35, 0.55, 0.65, 0.85, QUIET), 0.98);
}

TEST_F(FramePixelsTest, ClearColourShowsAroundLandscapeAndPicture) {
    openSurface(160, 120);
    pluginSettings.clearColour = {0.2f, 0.4f, 0.6f};
    fillBlock(0);
    frames(WAVE_GRID_ROWS);
    Image image = readBitmap();
    const Rgb clear = {51, 102, 153};
    EXPECT_GT(shareNear(image, 0.0, 0.0, 0.6, 0.15, clear, 2), 0.98);
    EXPECT_GT(shareNear(image, 0.35, 0.55, 0.65, 0.85, QUIET), 0.98);
    // The picture blends over the clear colour: 0.95 white + 0.05 clear.
    EXPECT_GT(shareNear(image, 0.88, 0.06, 0.97, 0.15, {245, 247, 250}), 0.95);
    expectMatchesReference(image, "clear_colour");
}

TEST_F(FramePixelsTest, ThePictureKeepsItsShapeOnSurfacesOfEveryShape) {
    // The picture layer is a square facing the viewer, still at spin angle 0: on the surface
    // it must cover as many pixels across as down, whatever the surface's shape. (Drawn with
    // a fixed aspect of 1.333 on a wide surface, it would come out as wide as the surface is
    // wider than 4:3.)
    const struct {
        LONG width, height;
    } shapes[] = {{160, 120}, {320, 180}, {300, 100}, {256, 160}};
    for (const auto& shape : shapes) {
        SCOPED_TRACE(std::to_string(shape.width) + "x" + std::to_string(shape.height));
        openSurface(shape.width, shape.height);
        fillBlock(0);
        frames(1);
        Image image = readBitmap();
        // The picture's bounds: untextured, it shows white at alpha 0.95 over black.
        int left = image.width, right = -1, top = image.height, bottom = -1;
        for (int y = 0; y < image.height / 2; ++y)
            for (int x = image.width / 2; x < image.width; ++x)
                if (near(image.at(x, y), {242, 242, 242}, 8)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        ASSERT_GE(right, left) << "the picture is drawn";
        double across = right - left + 1, down = bottom - top + 1;
        EXPECT_GT(down, 4);
        EXPECT_NEAR(across / down, 1.0, 0.1) << across << " x " << down;
        closeSurface();
    }
}

TEST_F(FramePixelsTest, ATallSurfaceHoldsTheWholeTurningLandscapeAndThePicture) {
    // 9:16, as phone videos are: at every angle of a whole turn neither the landscape at its
    // loudest nor the turning picture reaches an edge, and neither is shrunk to a speck.
    openSurface(216, 384);
    viewState.showBackground = 0;
    fillBlock(-32768);
    frames(WAVE_GRID_ROWS);
    for (int angle = 0; angle < 360; angle += 5) {
        SCOPED_TRACE("landscape at " + std::to_string(angle) + " degrees");
        beatState.spinAngle = static_cast<float>(angle);
        frames(1);
        Image image = readBitmap();
        EXPECT_TRUE(edgesClear(image, BLACK));
        if (angle == 0) {
            int widest = 0;
            for (int y = 0; y < image.height; ++y) {
                int left = image.width, right = -1;
                for (int x = 0; x < image.width; ++x)
                    if (!near(image.at(x, y), BLACK, 8))
                        left = std::min(left, x), right = std::max(right, x);
                widest = std::max(widest, right - left + 1);
            }
            EXPECT_GT(widest, image.width / 2);
        }
    }
    // The picture alone: a flat landscape in the clear colour lies below it.
    pluginSettings.levelColour1 = {0.0f, 0.0f, 0.0f};
    viewState.showBackground = 1;
    fillBlock(0);
    frames(WAVE_GRID_ROWS);
    int firstArea = 0;
    for (int angle = 0; angle < 360; angle += 15) {
        SCOPED_TRACE("picture at " + std::to_string(angle) + " degrees");
        beatState.spinAngle = static_cast<float>(angle);
        frames(1);
        Image image = readBitmap();
        EXPECT_TRUE(edgesClear(image, BLACK));
        // A turn changes the quad's area on the screen hardly at all; a cut would.
        int area = 0;
        for (const Rgb& p : image.pixels) area += near(p, {242, 242, 242}, 8);
        if (angle == 0) firstArea = area;
        EXPECT_GT(area, 200);
        EXPECT_NEAR(area, firstArea, firstArea / 10);
    }
}

}  // namespace
