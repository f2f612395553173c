// Whole frames of the visualiser drawn by both backings and compared live: the reference
// cases of the frame tests, music, the picture on and off and with coloured corners, the
// landscape zoomed and tilted through the near plane and seen edge-on, and every size the
// display opens (windows and full-screen modes). Ours draws them alike at every kernel level.
#include <cmath>
#include <tuple>
#include <vector>

#include "config/settings.h"
#include "display/display_surface.h"
#include "display/texture.h"
#include "platform/host/cpu_features.h"
#include "platform/tinygl/tinygl.h"
#include "tests/support/test_arena.h"
#include "tests/tinygl/backing_compare.h"
#include "visual/frame_renderer.h"
#include "visual/motion.h"
#include "visual/view_state.h"
#include "visual/wave_grid.h"

namespace {

// Each case builds the landscape's history once, snapshots the globals a frame reads, and then
// draws two frames with each backing from that snapshot, so any pixel difference comes from the GL
// side alone. The renderer takes its input from globals (waveGrid, viewState, beatState,
// pluginSettings, displaySurface, backgroundTexture), so prepare must run before drawFrames, and
// drawFrames must restore the snapshot before rendering. The two pictures then go to agree, and a
// count of drawn pixels guards against two equally empty pictures passing.
enum class Sound { Silence, Loud, Music };
enum class PictureKind { None, WithoutImage, Plain, Corners };

struct FrameCase {
    const char* name;
    int width, height;
    Sound sound;
    PictureKind picture;
    float zoom = 1, angleX = 0, angleZ = 0;
    float clear[3] = {0, 0, 0};
};

// The block of a frame: silence, a loud constant, or music-like samples.
void fillBlock(std::vector<WORD>& block, Sound sound, int frame) {
    if (sound == Sound::Music) {
        fillMusicBlock(block, frame);
        return;
    }
    const WORD value = sound == Sound::Loud ? -6000 : 0;
    for (WORD& v : block) v = value;
}

// Everything a frame reads besides the GL context.
struct FrameState {
    WaveGrid grid;
    ViewState view;
    BeatState beat;
    PluginSettings settings;
    std::vector<WORD> block;
};

// Rendering works on these globals, so the second backing would start from what the first left
// behind unless all four are put back.
void restore(const FrameState& s) {
    waveGrid = s.grid;
    viewState = s.view;
    beatState = s.beat;
    pluginSettings = s.settings;
}

// Uploads the picture as the texture loader does (linear filters, three components).
GLuint uploadPicture(PictureKind kind) {
    // Without a picture no name is made and texturing stays disabled; the 0 also tells drawFrames
    // that there is nothing to delete.
    if (kind == PictureKind::None) return 0;
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // WithoutImage leaves a bound name with no image. GL treats such a texture as incomplete and
    // draws as if texturing were off, which both backings have to reproduce.
    if (kind != PictureKind::WithoutImage) {
        // A row is 24 * 3 = 72 bytes, a multiple of GL's default unpack alignment of 4, so the
        // rows can be packed without padding.
        const int w = 24, h = 16;
        std::vector<UBYTE> texels;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                bool right = x >= w / 2, last = y >= h / 2;
                if (kind == PictureKind::Plain) texels.insert(texels.end(), {128, 255, 128});
                else if (!right && !last) texels.insert(texels.end(), {255, 0, 0});
                else if (right && !last) texels.insert(texels.end(), {0, 255, 0});
                else if (!right) texels.insert(texels.end(), {0, 0, 255});
                else texels.insert(texels.end(), {255, 255, 0});
            }
        glTexImage2D(GL_TEXTURE_2D, 0, 3, w, h, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    }
    // The default minifying filter needs mipmap levels, and only level 0 is uploaded; without this
    // line the texture would be incomplete and ignored.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glEnable(GL_TEXTURE_2D);
    return name;
}

// The landscape's history is built on a small surface of ours, then the same last frames
// are drawn by each backing from the very same state.
FrameState prepare(const FrameCase& fc) {
    // The globals outlive a case, so everything is reset first and no case inherits the landscape
    // or view of the one before it.
    resetPluginSettings(&pluginSettings);
    resetViewState(&viewState);
    viewState.autoRotate = 1;
    beatState = BeatState{0, 1.0f, 0.0f};
    waveGrid = WaveGrid{};
    initWaveGrid();
    pluginSettings.clearColour = {fc.clear[0], fc.clear[1], fc.clear[2]};
    FrameState s;
    s.block.assign(SAMPLE_BLOCK_VALUES, 0);
    {
        Surface history("native", 32, 24);
        EXPECT_TRUE(history.usable());
        displaySurface = DisplaySurface{nullptr, nullptr, history.bitmap, history.context, 0};
        // One frame per grid row, each with its own block, so that the whole history comes from
        // this case's sound.
        for (int frame = 0; frame < WAVE_GRID_ROWS; ++frame) {
            fillBlock(s.block, fc.sound, frame);
            renderFrame(s.block.data());
        }
        // Cleared while the history surface still exists, so the global never holds pointers to a
        // freed bitmap or context.
        displaySurface = DisplaySurface{};
    }
    // Set after the history loop, so the case's view holds whatever those frames did to the view
    // state.
    viewState.zoom = fc.zoom;
    viewState.angleX = fc.angleX;
    viewState.angleZ = fc.angleZ;
    viewState.showBackground = fc.picture == PictureKind::None ? 0 : 1;
    s.grid = waveGrid;
    s.view = viewState;
    s.beat = beatState;
    s.settings = pluginSettings;
    // History used frames 0 to WAVE_GRID_ROWS - 1, so this block is the next one in the sequence.
    fillBlock(s.block, fc.sound, WAVE_GRID_ROWS);
    return s;
}

// Two frames, as the program draws them: the second one starts from the texture coordinate
// the first one's fan left behind.
Picture drawFrames(const char* backing, const FrameCase& fc, const FrameState& state) {
    restore(state);
    Surface surface(backing, fc.width, fc.height);
    // ASSERT macros need a void function, so a failure is recorded here and an empty picture
    // returned, which the test's own assertion then stops on.
    EXPECT_TRUE(surface.usable()) << backing;
    if (!surface.usable()) return {};
    glColorMaterial(GL_FRONT, GL_DIFFUSE);
    glEnable(GL_NORMALIZE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glPolygonMode(GL_FRONT, GL_FILL);
    GLuint texture = uploadPicture(fc.picture);
    backgroundTexture = texture;
    displaySurface = DisplaySurface{nullptr, nullptr, surface.bitmap, surface.context, 0};
    // Must follow restore, which overwrites pluginSettings with the size in force while the
    // history was built.
    pluginSettings.width = fc.width;
    pluginSettings.height = fc.height;
    renderFrame(state.block.data());
    renderFrame(state.block.data());
    // The pixels are read before the texture and the surface go; the globals are cleared before
    // the surface's destructor frees what they point to.
    Picture p = surface.picture();
    if (texture) glDeleteTextures(1, &texture);
    backgroundTexture = 0;
    displaySurface = DisplaySurface{};
    return p;
}

// Gives the word an untouched pixel should hold, with full alpha: 0.2, 0.4, 0.6 become 51, 102,
// 153, so 0xFF336699.
uint32_t clearWord(const FrameCase& fc) {
    auto level = [](float v) { return static_cast<uint32_t>(std::lround(v * 255)); };
    return 0xFF000000u | level(fc.clear[0]) << 16 | level(fc.clear[1]) << 8 | level(fc.clear[2]);
}

const FrameCase kCases[] = {
    {"silence", 160, 120, Sound::Silence, PictureKind::None},
    {"loud front", 160, 120, Sound::Loud, PictureKind::None},
    {"untextured picture", 160, 120, Sound::Silence, PictureKind::WithoutImage},
    {"shown picture textures the landscape", 160, 120, Sound::Silence, PictureKind::Plain},
    {"clear colour",
     160,
     120,
     Sound::Silence,
     PictureKind::WithoutImage,
     1,
     0,
     0,
     {0.2f, 0.4f, 0.6f}},
    {"another shape", 240, 80, Sound::Silence, PictureKind::WithoutImage},
    {"music, picture off", 640, 480, Sound::Music, PictureKind::None},
    {"music, coloured corners", 640, 480, Sound::Music, PictureKind::Corners},
    {"zoomed and tilted through the near plane", 640, 480, Sound::Music, PictureKind::Corners, 2.2f,
     40, 20},
    {"close up, tilted back", 640, 480, Sound::Music, PictureKind::None, 3.0f, -30, 0},
    {"edge-on", 640, 480, Sound::Music, PictureKind::Corners, 1, 45, 0},
    {"edge-on from the side", 640, 480, Sound::Music, PictureKind::None, 1, 45, 90},
    {"full screen 320x240", 320, 240, Sound::Music, PictureKind::Corners},
    {"full screen 800x600", 800, 600, Sound::Music, PictureKind::Corners},
    {"full screen 1024x768", 1024, 768, Sound::Music, PictureKind::Corners},
    {"full screen 1280x1024", 1280, 1024, Sound::Music, PictureKind::Corners},
    {"window 1920x1080", 1920, 1080, Sound::Music, PictureKind::Corners},
    {"window 333x211", 333, 211, Sound::Music, PictureKind::Plain},
};

class BackingFrames : public ::testing::TestWithParam<FrameCase> {
protected:
    static void SetUpTestSuite() {
        unsetenv("DISPLAY");
        useOwnArena("tinygl-frames");
    }
    void SetUp() override {
        if (!mesaPresent()) GTEST_SKIP() << "Mesa's EGL is not available here";
    }
};

TEST_P(BackingFrames, OursAgreesWithMesa) {
    const FrameCase& fc = GetParam();
    FrameState state = prepare(fc);
    Picture ours = drawFrames("native", fc, state);
    Picture mesa = drawFrames("mesa", fc, state);
    ASSERT_FALSE(ours.pixels.empty());
    ASSERT_FALSE(mesa.pixels.empty());
    EXPECT_TRUE(agree(ours, mesa, clearWord(fc), fc.name));
    // The scene is not empty: the landscape or the picture shows.
    size_t drawn = 0;
    for (uint32_t p : ours.pixels) drawn += p != clearWord(fc);
    // More than a fiftieth must differ from the clear colour: at 160x120 that is over 384 of 19200
    // pixels.
    EXPECT_GT(drawn, ours.pixels.size() / 50) << fc.name;
}

// GoogleTest accepts only letters, digits and underscores here, so "music, picture off" becomes
// music__picture_off. The cast is needed because isalnum is undefined for negative char values.
std::string caseName(const ::testing::TestParamInfo<FrameCase>& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Frames, BackingFrames, ::testing::ValuesIn(kCases), caseName);

// The same frames through each vector level of ours the CPU runs, against the portable
// level's: the same pixels, bit for bit, so that every CPU shows what this one does.
class KernelLevels : public ::testing::TestWithParam<std::tuple<FrameCase, SimdLevel>> {
protected:
    static void SetUpTestSuite() {
        unsetenv("DISPLAY");
        useOwnArena("tinygl-levels");
    }
    void SetUp() override {
        const SimdLevel level = std::get<1>(GetParam());
        if (limitSimdLevel(level) != level)
            GTEST_SKIP() << "this CPU has no " << simdLevelName(level)
                         << ": its kernels cannot run here";
    }
    void TearDown() override { limitSimdLevel(SimdLevel::avx512); }
};

TEST_P(KernelLevels, DrawTheBaselinesPixels) {
    const auto& [fc, level] = GetParam();
    FrameState state = prepare(fc);
    const Picture wide = drawFrames("native", fc, state);
    limitSimdLevel(SimdLevel::portable);
    const Picture portable = drawFrames("native", fc, state);
    ASSERT_FALSE(wide.pixels.empty());
    EXPECT_EQ(wide.pixels, portable.pixels)
        << fc.name << ": " << simdLevelName(level) << " differs from portable";
}

INSTANTIATE_TEST_SUITE_P(
    Frames, KernelLevels,
    ::testing::Combine(::testing::ValuesIn(kCases),
                       ::testing::Values(SimdLevel::sse2, SimdLevel::avx2, SimdLevel::avx512,
                                         SimdLevel::neon)),
    [](const ::testing::TestParamInfo<std::tuple<FrameCase, SimdLevel>>& info) {
        return caseName({std::get<0>(info.param), info.index}) + "_" +
               simdLevelName(std::get<1>(info.param));
    });

}  // namespace
