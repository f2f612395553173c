// The renderer's GL calls, recorded: whole frames against reference logs kept beside the
// tests, so any change of order or argument shows.
#include <gtest/gtest.h>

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
#include "platform/intuition/intuition.h"
#include "platform/tinygl/record/gl_record.h"
#include "platform/tinygl/tinygl.h"
#include "tests/support/test_arena.h"
#include "visual/frame_renderer.h"
#include "visual/motion.h"
#include "visual/view_state.h"
#include "visual/wave_grid.h"

namespace {

using Lines = std::vector<std::string>;

Lines readLines(const std::string& path) {
    Lines lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// On a difference the full list of calls is written to the build directory and the failure names
// the first line that differs. The failure is not fatal, so a test goes on to compare its next
// frame.
void expectMatchesReferenceLog(const Lines& actual, const std::string& name) {
    std::string referencePath = std::string(GLOWFIELD_SOURCE_DIR) + "/tests/visual/reference/" +
                                name + ".log";
    std::string actualPath = std::string(GLOWFIELD_BUILD_DIR) + "/tests/" + name + ".actual.log";
    Lines reference = readLines(referencePath);
    if (actual == reference) return;
    std::ofstream out(actualPath);
    for (const std::string& line : actual) out << line << "\n";
    size_t i = 0;
    while (i < actual.size() && i < reference.size() && actual[i] == reference[i]) ++i;
    ADD_FAILURE() << name << ": the calls differ from " << referencePath << " at line " << i + 1
                  << ": got \"" << (i < actual.size() ? actual[i] : "<end>") << "\", expected \""
                  << (i < reference.size() ? reference[i] : "<end>") << "\" (" << actual.size()
                  << " calls, " << reference.size() << " expected; all calls in " << actualPath
                  << ")";
}

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Draws with the recording component: each test sets the global settings, view and sample block,
// renders, and then looks at the recorded calls or at the state the renderer left behind. These
// globals outlive a test, so SetUp sets them anew and TearDown clears the pointers to what it
// frees.
class FrameCallsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { useOwnArena("visual-calls"); }

    void SetUp() override {
        SetUpState();
        shared = static_cast<HostLinkShared*>(
            AllocVec(sizeof(HostLinkShared), MEMF_PUBLIC | MEMF_CLEAR));
        block = static_cast<WORD*>(
            AllocVec(SAMPLE_BLOCK_VALUES * sizeof(WORD), MEMF_PUBLIC | MEMF_CLEAR));
        ASSERT_NE(shared, nullptr);
        ASSERT_NE(block, nullptr);
        // The block is handed over as a plain address, as the host would do it. Tests put another
        // address here and then call currentSampleBlock again.
        shared->samplePointer = addressOf(block);
        hostLinkShared = shared;

        bitmap = AllocBitMap(64, 48, 32, BMF_CLEAR, nullptr);
        ASSERT_NE(bitmap, nullptr);
        context = CreateGLContext();
        ASSERT_NE(context, nullptr);
        ASSERT_NE(BindGLContextToBitMap(context, bitmap), 0);
        // The surface has a bitmap and a context but no window. The test of presenting adds one.
        displaySurface = DisplaySurface{nullptr, nullptr, bitmap, context, 0};
        clearRecordedGLCalls();
    }

    // The program's records as at start-up, with values that differ from the defaults so that
    // each one's place in the calls shows.
    void SetUpState() {
        // The resets come before the chosen values, which they would otherwise overwrite.
        resetPluginSettings(&pluginSettings);
        resetViewState(&viewState);
        beatState = BeatState{0, 1.0f, 0.0f};
        waveGrid = WaveGrid{};
        initWaveGrid();
        pluginSettings.clearColour = {0.25f, 0.5f, 0.75f};
        pluginSettings.levelColour1 = {0.0f, 0.25f, 1.0f};
        viewState.zoom = 1.25f;
        viewState.angleX = 10.0f;
        viewState.angleZ = -20.0f;
        backgroundTexture = 7;
    }

    // The global surface and link are emptied before the memory behind them is freed, and the
    // context goes before the bitmap it was bound to.
    void TearDown() override {
        displaySurface = DisplaySurface{};
        DestroyGLContext(context);
        FreeBitMap(bitmap);
        hostLinkShared = nullptr;
        FreeVec(block);
        FreeVec(shared);
    }

    // Music-like values through all three levels, different on every frame.
    void fillBlock(int frame) {
        // The remainder keeps each value between -20000 and 19999, within a WORD. In frame 0
        // sample 0 is -20000, and sample 77 is 40271 % 40000 - 20000 = -19729. In frame 1 sample 0
        // is -19023.
        for (int i = 0; i < SAMPLE_BLOCK_VALUES; ++i)
            block[i] = static_cast<WORD>((i * 523 + frame * 977) % 40000 - 20000);
    }

    // Returns the calls of one frame only. Rendering also moves the beat and the grid on, so a
    // second call gives the following frame and not the same one again.
    Lines frame() {
        clearRecordedGLCalls();
        renderFrame(currentSampleBlock());
        return recordedGLCalls();
    }

    HostLinkShared* shared = nullptr;
    WORD* block = nullptr;
    BitMap* bitmap = nullptr;
    GLContext* context = nullptr;
};

// There is no reset between the two frames, so the second log also depends on the state the first
// one left.
TEST_F(FrameCallsTest, FirstAndSecondFrameWithThePicture) {
    fillBlock(0);
    expectMatchesReferenceLog(frame(), "frame_first_picture");
    fillBlock(1);
    expectMatchesReferenceLog(frame(), "frame_second_picture");
}

TEST_F(FrameCallsTest, FrameWithThePictureOffTouchesNoTexture) {
    viewState.showBackground = 0;
    fillBlock(0);
    Lines calls = frame();
    expectMatchesReferenceLog(calls, "frame_picture_off");
    // Checked apart from the log, so that a renewed reference with texture calls in it would still
    // fail. The enable line is compared as a whole, which leaves other states free to be enabled.
    for (const std::string& line : calls) {
        EXPECT_FALSE(startsWith(line, "glBindTexture") || startsWith(line, "glTexCoord2f") ||
                     startsWith(line, "glTexImage2D") || startsWith(line, "glTexParameteri") ||
                     startsWith(line, "glGenTextures") || line == "glEnable 3553")
            << line;
    }
}

TEST_F(FrameCallsTest, AnAddressThatIsNoLiveFullBlockCountsAsSilence) {
    WORD* small = static_cast<WORD*>(AllocVec(100, MEMF_PUBLIC | MEMF_CLEAR));
    WORD* freed = static_cast<WORD*>(AllocVec(SAMPLE_BLOCK_VALUES * sizeof(WORD), MEMF_PUBLIC));
    ASSERT_NE(small, nullptr);
    ASSERT_NE(freed, nullptr);
    // Only the address is used from here on. The test itself allocates nothing afterwards, as a
    // new block could take the same place and make the address live again.
    FreeVec(freed);
    const struct {
        const char* name;
        ULONG address;
    } cases[] = {
        {"none", 0},
        {"freed block", addressOf(freed)},
        {"block too small", addressOf(small)},
        {"runs past the block's end", addressOf(block + 8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case first draws a loud frame from a fresh state. Without it the level and the
        // front row would already be zero, and the checks for silence would show nothing.
        SetUpState();
        fillBlock(0);
        shared->samplePointer = addressOf(block);
        renderFrame(currentSampleBlock());
        LONG heard = beatState.beatLevel;
        ASSERT_GT(heard, 0);
        ASSERT_NE(waveGrid.vertices[0][5].z, 0.0f);
        // The last case starts 8 samples into a live block, so its final 8 samples would lie
        // beyond the end.
        shared->samplePointer = c.address;
        renderFrame(currentSampleBlock());
        // One silent frame takes 2 off the level: 10 becomes 8.
        EXPECT_EQ(beatState.beatLevel, heard - 2);
        // Row 0 takes the newest samples. In silence it lies flat and has the colour of the first
        // level.
        for (int col = 0; col < WAVE_GRID_COLUMNS; ++col) {
            EXPECT_EQ(waveGrid.vertices[0][col].z, 0.0f) << col;
            EXPECT_EQ(waveGrid.colours[0][col].green, pluginSettings.levelColour1.green) << col;
        }
    }
    FreeVec(small);
}

TEST_F(FrameCallsTest, PresentCopiesTheWholeSurfaceIntoTheWindow) {
    // The recording component leaves the bitmap's pixels alone, so a pattern written into it
    // must arrive unchanged in the window's rastport, over the surface's size only.
    pluginSettings.width = 64;
    pluginSettings.height = 48;
    ULONG* source = reinterpret_cast<ULONG*>(bitmap->Planes[0]);
    // The product wraps at 32 bits and the shift leaves 24, so the top byte stays FF. Pixel 0 is
    // FF000000 and pixel 1 is FF9E3779.
    for (ULONG i = 0; i < 64 * 48; ++i) source[i] = 0xFF000000u | (i * 2654435761u >> 8);
    // 16 columns and 12 rows larger than the surface, so a copy that goes too far shows.
    BitMap* shown = AllocBitMap(80, 60, 32, BMF_CLEAR, nullptr);
    ASSERT_NE(shown, nullptr);
    ULONG* target = reinterpret_cast<ULONG*>(shown->Planes[0]);
    // No pattern pixel can equal this filler, because their top byte is FF.
    for (ULONG i = 0; i < 80 * 60; ++i) target[i] = 0x12345678u;
    RastPort port{};
    port.BitMap = shown;
    Window window{};
    window.RPort = &port;
    displaySurface.window = &window;

    Lines calls = frame();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], "FinishGLFrame");
    EXPECT_EQ(calls.back(), "EndGLFrame");
    for (ULONG y = 0; y < 60; ++y) {
        for (ULONG x = 0; x < 80; ++x) {
            // The rows differ in length: pixel (63, 47) is read at 47 * 64 + 63 = 3071 and must
            // arrive at 47 * 80 + 63 = 3823.
            ULONG expected = (x < 64 && y < 48) ? source[y * 64 + x] : 0x12345678u;
            ASSERT_EQ(target[y * 80 + x], expected) << x << "," << y;
        }
    }
    // The window and its rastport are locals of this test, so the global surface must not keep
    // pointing at them.
    displaySurface.window = nullptr;
    FreeBitMap(shown);
}

}  // namespace
