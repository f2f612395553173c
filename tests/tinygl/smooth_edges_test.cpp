// Smooth edges measured against what they stand for: the same frame drawn at four times the
// size with hard edges and box-filtered down, each pixel the mean of its 4 x 4 pixels. With
// samples a pixel, each backing's frame comes closer to that reference than its hard-edged
// one, and ours and Mesa's smoothed frames agree with each other.
#include <cmath>
#include <cstring>
#include <vector>

#include "config/settings.h"
#include "display/display_surface.h"
#include "display/texture.h"
#include "platform/graphics/graphics.h"
#include "platform/tinygl/tinygl.h"
#include "tests/support/test_arena.h"
#include "tests/tinygl/backing_compare.h"
#include "visual/frame_renderer.h"
#include "visual/motion.h"
#include "visual/view_state.h"
#include "visual/wave_grid.h"

namespace {

struct Scene {
    const char* name;
    int width, height;
    float zoom, angleX, angleZ;
};

// What a frame reads besides the GL context, after a landscape's worth of music.
struct FrameState {
    WaveGrid grid;
    ViewState view;
    BeatState beat;
    std::vector<WORD> block;
};

FrameState afterMusic(const Scene& scene) {
    resetPluginSettings(&pluginSettings);
    resetViewState(&viewState);
    viewState.autoRotate = 1;
    beatState = BeatState{0, 1.0f, 0.0f};
    waveGrid = WaveGrid{};
    initWaveGrid();
    FrameState s;
    s.block.assign(SAMPLE_BLOCK_VALUES, 0);
    Surface history("native", 32, 24);
    EXPECT_TRUE(history.usable());
    displaySurface = DisplaySurface{nullptr, nullptr, history.bitmap, history.context, 0};
    for (int frame = 0; frame < WAVE_GRID_ROWS; ++frame) {
        fillMusicBlock(s.block, frame);
        renderFrame(s.block.data());
    }
    displaySurface = DisplaySurface{};
    viewState.zoom = scene.zoom;
    viewState.angleX = scene.angleX;
    viewState.angleZ = scene.angleZ;
    viewState.showBackground = 1;
    s.grid = waveGrid;
    s.view = viewState;
    s.beat = beatState;
    fillMusicBlock(s.block, WAVE_GRID_ROWS);
    return s;
}

// A picture of four coloured quarters, uploaded as the texture loader does.
GLuint uploadPicture() {
    const int w = 24, h = 16;
    std::vector<UBYTE> texels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool right = x >= w / 2, last = y >= h / 2;
            const UBYTE rgb[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
            const UBYTE* c = rgb[(last ? 2 : 0) + (right ? 1 : 0)];
            texels.insert(texels.end(), c, c + 3);
        }
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, 3, w, h, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glEnable(GL_TEXTURE_2D);
    return name;
}

// One frame from the state, by the backing, at the size, with `samples` samples a pixel.
Picture drawFrame(const char* backing, int width, int height, int samples, const FrameState& s) {
    waveGrid = s.grid;
    viewState = s.view;
    beatState = s.beat;
    setenv("HOSTED_GL", backing, 1);
    const TagItem tags[] = {{GLCTX_Samples, static_cast<ULONG>(samples)}, {TAG_DONE, 0}};
    BitMap* bitmap = AllocBitMap(width, height, 32, BMF_CLEAR, nullptr);
    GLContext* context = CreateGLContextTagList(tags);
    unsetenv("HOSTED_GL");
    Picture p;
    if (!bitmap || !context || !BindGLContextToBitMap(context, bitmap)) {
        ADD_FAILURE() << backing << " cannot draw " << width << "x" << height << " at " << samples
                      << " samples";
    } else {
        glViewport(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
        setInitialGLState();
        backgroundTexture = uploadPicture();
        displaySurface = DisplaySurface{nullptr, nullptr, bitmap, context, 0};
        pluginSettings.width = width;
        pluginSettings.height = height;
        renderFrame(s.block.data());  // FinishGLFrame resolves the samples
        p.width = width;
        p.height = height;
        for (int y = 0; y < height; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(
                bitmap->Planes[0] + static_cast<size_t>(y) * bitmap->BytesPerRow);
            p.pixels.insert(p.pixels.end(), row, row + width);
        }
        glDeleteTextures(1, &backgroundTexture);
        backgroundTexture = 0;
        displaySurface = DisplaySurface{};
        ReleaseGLContextBitMap(context);
    }
    DestroyGLContext(context);
    FreeBitMap(bitmap);
    return p;
}

// Each pixel the mean of its k x k block of the big picture.
Picture boxFiltered(const Picture& big, int k) {
    Picture p;
    p.width = big.width / k;
    p.height = big.height / k;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            uint32_t word = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                int sum = 0;
                for (int j = 0; j < k; ++j)
                    for (int i = 0; i < k; ++i)
                        sum += big.pixels[static_cast<size_t>(y * k + j) * big.width + x * k + i] >>
                                   shift &
                               0xFF;
                word |= static_cast<uint32_t>((sum + k * k / 2) / (k * k)) << shift;
            }
            p.pixels.push_back(word);
        }
    return p;
}

// The mean difference of the red, green and blue levels, over every pixel.
double meanDifference(const Picture& a, const Picture& b) {
    EXPECT_EQ(a.pixels.size(), b.pixels.size());
    if (a.pixels.size() != b.pixels.size() || a.pixels.empty()) return 1e9;
    double sum = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        for (int shift = 0; shift < 24; shift += 8)
            sum += std::abs(int(a.pixels[i] >> shift & 0xFF) - int(b.pixels[i] >> shift & 0xFF));
    return sum / (3.0 * a.pixels.size());
}

const Scene kScenes[] = {
    {"music", 320, 240, 1, 0, 0},
    {"close up, tilted back", 320, 240, 3.0f, -30, 0},
    {"from the side", 320, 240, 1, 45, 90},
    {"edge-on wide window", 400, 160, 1, 45, 0},
};

class SmoothEdges : public ::testing::TestWithParam<Scene> {
protected:
    static void SetUpTestSuite() {
        unsetenv("DISPLAY");
        useOwnArena("tinygl-smooth");
    }
};

TEST_P(SmoothEdges, FourSamplesComeCloseToTheSupersampledReference) {
    const Scene& scene = GetParam();
    const FrameState state = afterMusic(scene);
    for (const char* backing : {"native", "mesa"}) {
        if (!std::strcmp(backing, "mesa") && !mesaPresent()) continue;
        const Picture reference =
            boxFiltered(drawFrame(backing, scene.width * 4, scene.height * 4, 1, state), 4);
        const double hard = meanDifference(drawFrame(backing, scene.width, scene.height, 1, state),
                                           reference);
        const double two = meanDifference(drawFrame(backing, scene.width, scene.height, 2, state),
                                          reference);
        const double four = meanDifference(drawFrame(backing, scene.width, scene.height, 4, state),
                                           reference);
        // The figures the commit states.
        std::printf("%s, %s: mean difference from the reference %.3f levels hard, %.3f at 2, %.3f "
                    "at 4 samples\n",
                    scene.name, backing, hard, two, four);
        EXPECT_GT(hard, 0.1) << scene.name << ", " << backing << ": the scene has edges to smooth";
        EXPECT_LT(two, hard * 0.85) << scene.name << ", " << backing;
        EXPECT_LT(four, hard * 0.6) << scene.name << ", " << backing;
    }
}

// The share of pixels whose red, green or blue differ by more than `levels`.
double shareBeyond(const Picture& a, const Picture& b, int levels) {
    size_t beyond = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(int(a.pixels[i] >> shift & 0xFF) - int(b.pixels[i] >> shift & 0xFF)) >
                levels) {
                ++beyond;
                break;
            }
    return a.pixels.empty() ? 1 : double(beyond) / double(a.pixels.size());
}

// The tolerance of smoothed frames. Our samples lie on a 2 x 2 grid, Mesa's on a rotated one,
// so a pixel an edge crosses may count a sample more or fewer: a quarter of the edge's
// contrast. And the landscape is drawn untextured: there Mesa's llvmpipe takes a pixel's
// colour once for all its samples, where ours shades each sample, so on the landscape's steep
// colour slopes the two part by more (drawn textured, as it once was, they agreed to a mean
// of 0.30 and 0.1 % beyond 32). Measured over these scenes: a mean of at most 0.57 levels,
// 1.9 % of the pixels beyond 8 levels, 1.3 % beyond 32 and one pixel in 64000 beyond 64
// (hard-edged: 0.06, 0, 0, 0).
TEST_P(SmoothEdges, BothBackingsSmoothAlike) {
    if (!mesaPresent()) GTEST_SKIP() << "Mesa's EGL is not available here";
    const Scene& scene = GetParam();
    const FrameState state = afterMusic(scene);
    const Picture ours = drawFrame("native", scene.width, scene.height, 4, state);
    const Picture mesa = drawFrame("mesa", scene.width, scene.height, 4, state);
    EXPECT_LT(meanDifference(ours, mesa), 0.75) << scene.name;
    EXPECT_LT(shareBeyond(ours, mesa, 8), 0.03) << scene.name;
    EXPECT_LT(shareBeyond(ours, mesa, 32), 0.02) << scene.name;
    EXPECT_LT(shareBeyond(ours, mesa, 64), 0.0005) << scene.name;
}

INSTANTIATE_TEST_SUITE_P(Scenes, SmoothEdges, ::testing::ValuesIn(kScenes),
                         [](const ::testing::TestParamInfo<Scene>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
