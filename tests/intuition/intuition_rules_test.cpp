// The pure rules under intuition and cybergraphics: which character or raw code a key gives,
// where a scaled screen lands on the monitor and which of its pixels each monitor pixel shows,
// which display mode is closest, how a requester's text is filled and written as one line.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "platform/cybergraphics/mode_choice.h"
#include "platform/graphics/graphics.h"
#include "platform/host_display/letterbox.h"
#include "platform/host_display/pixel_scale.h"
#include "platform/intuition/intuition.h"
#include "platform/intuition/keymap.h"
#include "platform/intuition/requester_text.h"
#include "tests/intuition/filtered_reference.h"

namespace {

// Expects the Latin-1 code a key gives under its SDL modifiers, or -1 for a key with no character,
// such as F1, Up or Shift itself.
TEST(KeyMap, CharactersOfKeysWithTheirModifiers) {
    struct Case {
        LONG keycode;
        ULONG mod;
        int character;
    };
    // Shift and Caps Lock cancel out on a letter, and Caps Lock leaves digits alone. Ctrl keeps
    // the low five bits: 'c' is 0x63 and gives 0x03. Capitals above ASCII also sit 0x20 lower,
    // 0xE4 to 0xC4, but 0xDF has no Latin-1 capital and stays as it is.
    const Case cases[] = {
        {SDLK_ESCAPE, 0, 0x1B},
        {SDLK_TAB, 0, 0x09},
        {SDLK_RETURN, 0, 0x0D},
        {SDLK_KP_ENTER, 0, 0x0D},
        {SDLK_BACKSPACE, 0, 0x08},
        {SDLK_DELETE, 0, 0x7F},
        {SDLK_SPACE, 0, 0x20},
        {'b', 0, 'b'},
        {'b', KMOD_LSHIFT, 'B'},
        {'b', KMOD_RSHIFT, 'B'},
        {'b', KMOD_CAPS, 'B'},
        {'b', KMOD_CAPS | KMOD_LSHIFT, 'b'},
        {'c', KMOD_LCTRL, 0x03},
        {'1', 0, '1'},
        {'1', KMOD_LSHIFT, '!'},
        {'/', KMOD_LSHIFT, '?'},
        {'1', KMOD_CAPS, '1'},
        {SDLK_KP_7, 0, '7'},
        {SDLK_KP_PLUS, 0, '+'},
        {0xE4, 0, 0xE4},
        {0xE4, KMOD_LSHIFT, 0xC4},
        {0xDF, KMOD_LSHIFT, 0xDF},
        {SDLK_F1, 0, -1},
        {SDLK_UP, 0, -1},
        {SDLK_LSHIFT, KMOD_LSHIFT, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vanillaCharacter(c.keycode, c.mod), c.character)
            << std::hex << c.keycode << " mod " << c.mod;
}

// Checks chosen keys against fixed codes, then sweeps the whole scancode range for clashes that
// the table would not show.
TEST(KeyMap, RawCodesFollowTheKeyboardsRows) {
    struct Case {
        SDL_Scancode scancode;
        UWORD raw;
    };
    const Case cases[] = {
        {SDL_SCANCODE_ESCAPE, 0x45},    {SDL_SCANCODE_GRAVE, 0x00},  {SDL_SCANCODE_1, 0x01},
        {SDL_SCANCODE_0, 0x0A},         {SDL_SCANCODE_Q, 0x10},      {SDL_SCANCODE_A, 0x20},
        {SDL_SCANCODE_Z, 0x31},         {SDL_SCANCODE_B, 0x35},      {SDL_SCANCODE_SPACE, 0x40},
        {SDL_SCANCODE_BACKSPACE, 0x41}, {SDL_SCANCODE_TAB, 0x42},    {SDL_SCANCODE_RETURN, 0x44},
        {SDL_SCANCODE_UP, 0x4C},        {SDL_SCANCODE_LEFT, 0x4F},   {SDL_SCANCODE_F1, 0x50},
        {SDL_SCANCODE_F10, 0x59},       {SDL_SCANCODE_LSHIFT, 0x60}, {SDL_SCANCODE_KP_0, 0x0F},
        {SDL_SCANCODE_MUTE, kNoRawKey},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rawKeyCode(c.scancode), c.raw) << SDL_GetScancodeName(c.scancode);
    // No two keys share a code, and none reaches the release bit.
    std::vector<UWORD> seen;
    // A release is sent as the press code plus 0x80 (0x35 and 0xB5 for b), so a press code of 0x80
    // or more would read as another key's release. Right Ctrl is exempt from the sweep, so it may
    // share a code; keys without a raw code all give kNoRawKey and are passed over too.
    for (int s = 0; s < SDL_NUM_SCANCODES; ++s) {
        UWORD r = rawKeyCode(s);
        if (r == kNoRawKey || s == SDL_SCANCODE_RCTRL) continue;
        EXPECT_LT(r, 0x80) << s;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), r), 0)
            << "raw code " << std::hex << r << " twice";
        seen.push_back(r);
    }
}

// Shift and Alt keep left and right apart, while right Ctrl reports the one control qualifier.
TEST(KeyMap, Qualifiers) {
    EXPECT_EQ(qualifierOf(0), 0);
    EXPECT_EQ(qualifierOf(KMOD_LSHIFT | KMOD_RCTRL), IEQUALIFIER_LSHIFT | IEQUALIFIER_CONTROL);
    EXPECT_EQ(qualifierOf(KMOD_RSHIFT | KMOD_CAPS | KMOD_LALT | KMOD_RALT),
              IEQUALIFIER_RSHIFT | IEQUALIFIER_CAPSLOCK | IEQUALIFIER_LALT | IEQUALIFIER_RALT);
}

TEST(AspectFit, ScaledAreaIsCentredWithItsAspectKept) {
    struct Case {
        int areaW, areaH, outW, outH;
        FitRect expected;
    };
    // The smaller of the two factors wins and the rest is split into bars. 640x480 on 1280x1024
    // allows 2 across and 2.13 down, so 2 gives 1280x960 and (1024 - 960) / 2 = 32 rows above.
    // 320x1080 scales by 1024/1080 to 303 columns, leaving 977, of which 488 go to the left. An
    // area without width takes the whole output.
    const Case cases[] = {
        {640, 480, 1280, 1024, {0, 32, 1280, 960}},  // wider output than tall: bars above and below
        {640, 480, 1920, 1080, {240, 0, 1440, 1080}},  // bars left and right
        {320, 1080, 1280, 1024, {488, 0, 303, 1024}},  // taller than the monitor: scaled down
        {1280, 1024, 1280, 1024, {0, 0, 1280, 1024}}, {0, 480, 1280, 1024, {0, 0, 1280, 1024}},
    };
    for (const Case& c : cases) {
        FitRect f = fitWithAspect(c.areaW, c.areaH, c.outW, c.outH);
        EXPECT_EQ(std::tie(f.x, f.y, f.w, f.h),
                  std::tie(c.expected.x, c.expected.y, c.expected.w, c.expected.h))
            << c.areaW << "x" << c.areaH << " on " << c.outW << "x" << c.outH;
    }
    // Pixels map out and back to themselves, edges included.
    FitRect f = fitWithAspect(640, 480, 1280, 1024);
    // At exactly twice the size each area pixel covers two output pixels: 319 goes out to 638, and
    // both 638 and 639 must come back as 319. The out + 1 check holds only for factors of at least
    // 2.
    for (int v : {0, 1, 319, 639}) {
        int out = fitScaleOut(v, 640, f.x, f.w);
        EXPECT_EQ(fitScaleIn(out, 640, f.x, f.w), v);
        EXPECT_EQ(fitScaleIn(out + 1, 640, f.x, f.w), v);
    }
    // The picture starts at output row 32, so row 31 is the last one of the bar and belongs to no
    // area row.
    EXPECT_EQ(fitScaleIn(31, 480, f.y, f.h), -1);  // in the bar above the picture
    EXPECT_EQ(fitScaleIn(32, 480, f.y, f.h), 0);
}

// A screen scaled onto a monitor, whole or in part: each output pixel that stands for the
// part is the bilinear blend of the area around its centre (the part's edges repeated), within
// the integer filter's rounding; nothing else is written.
TEST(FilteredScaling, EachOutputPixelBlendsTheAreaAroundItsCentre) {
    struct Case {
        int areaW, areaH, extentW, extentH;
        int x0, y0, x1, y1;  // the part of the area scaled
    };
    const Case cases[] = {
        {8, 6, 16, 12, 0, 0, 8, 6},  // twice
        {8, 6, 18, 13, 0, 0, 8, 6},  // 2.25 and a bit
        {7, 5, 10, 7, 2, 1, 6, 4},   // a part, at odd factors
        {12, 9, 5, 4, 0, 0, 12, 9},  // smaller
        {12, 9, 5, 4, 3, 3, 4, 4},   // a single pixel that may stand nowhere
        {1, 1, 9, 3, 0, 0, 1, 1},
        {64, 48, 144, 108, 10, 20, 50, 21},
        {640, 480, 1440, 1080, 0, 0, 640, 480},
        {1600, 900, 1920, 1080, 0, 0, 1600, 900},
        {333, 199, 1000, 601, 5, 3, 300, 190},
        {1920, 1080, 1440, 810, 0, 0, 1920, 1080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.areaW) + "x" + std::to_string(c.areaH) + " on " +
                     std::to_string(c.extentW) + "x" + std::to_string(c.extentH));
        // Neighbours differ in every channel, by steps of different sizes.
        auto pixel = [](int x, int y) {
            // Pixel (1, 0) is 0x250503 and pixel (0, 1) is 0x0B3507, so swapped axes or channels
            // change the result.
            return static_cast<unsigned>((x * 37 + y * 11) & 0xFF) << 16 |
                   static_cast<unsigned>((x * 5 + y * 53) & 0xFF) << 8 |
                   static_cast<unsigned>((x * 3 + y * 7) & 0xFF);
        };
        std::vector<uint32_t> area(static_cast<size_t>(c.areaW) * c.areaH);
        // The top byte is filled in, but the comparison below looks only at the three colour
        // channels.
        for (int y = 0; y < c.areaH; ++y)
            for (int x = 0; x < c.areaW; ++x)
                area[static_cast<size_t>(y) * c.areaW + x] = 0xFF000000u | pixel(x, y);
        // Marks output pixels that nobody wrote, so that a write outside the part shows up.
        const uint32_t untouched = 0xDEADBEEF;
        std::vector<uint32_t> out(static_cast<size_t>(c.extentW) * c.extentH, untouched);
        ScaleJob job{};
        // The source pointer starts at the part's first pixel, while the stride stays that of the
        // whole area. For the 7x5 case with its part at (2, 1) that is pixel 1 * 7 + 2 = 9, with
        // rows 28 bytes apart.
        job.source = area.data() + static_cast<size_t>(c.y0) * c.areaW + c.x0;
        job.sourceStride = static_cast<size_t>(c.areaW) * 4;
        job.areaX = c.x0;
        job.areaY = c.y0;
        job.sourceW = c.x1 - c.x0;
        job.sourceH = c.y1 - c.y0;
        job.areaW = c.areaW;
        job.areaH = c.areaH;
        job.extentW = c.extentW;
        job.extentH = c.extentH;
        // These spans have to agree with fitScaleIn, which decides below which output pixels
        // belong to the part. The target then starts at the spans' first pixel, again with the
        // stride of the full output.
        job.columns = scaledSpan(c.x0, c.x1, c.areaW, c.extentW);
        job.rows = scaledSpan(c.y0, c.y1, c.areaH, c.extentH);
        job.target = out.data() + static_cast<size_t>(job.rows.begin) * c.extentW +
                     job.columns.begin;
        job.targetStride = static_cast<size_t>(c.extentW) * 4;
        scaleFiltered(job);
        int wrong = 0;
        for (int y = 0; y < c.extentH; ++y)
            for (int x = 0; x < c.extentW; ++x) {
                int ax = fitScaleIn(x, c.areaW, 0, c.extentW),
                    ay = fitScaleIn(y, c.areaH, 0, c.extentH);
                bool inPart = ax >= c.x0 && ax < c.x1 && ay >= c.y0 && ay < c.y1;
                uint32_t got = out[static_cast<size_t>(y) * c.extentW + x];
                if (!inPart) {
                    wrong += got != untouched;
                    continue;
                }
                // Twice the size, output x = 0 samples 0.5 * 8 / 16 - 0.5 = -0.25: both neighbours
                // clamp to pixel 0. At x = 1 it samples 0.25, three quarters of pixel 0 and one
                // quarter of pixel 1. Clamping is to the part, not the area, since the scaler may
                // not read beyond the part.
                unsigned want = filteredReference(
                    filterAxis(x, c.areaW, 0, c.extentW, c.x0, c.x1 - c.x0),
                    filterAxis(y, c.areaH, 0, c.extentH, c.y0, c.y1 - c.y0), pixel);
                // The count goes up for each bad pixel, but details are printed only if it is the
                // first one counted, which keeps a broken scaler from flooding the log.
                if (!channelsClose(got, want, kFilterTolerance) && wrong++ == 0)
                    ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << got << " not "
                                  << want;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(ModeChoice, ClosestModeThatHoldsTheSize) {
    const std::vector<HostedDisplayMode> modes = {
        {0x100, 1920, 1080, 24, -1, 0, 60},  // the desktop
        {0x200, 1920, 1080, 24, 0, 0, 60},  {0x300, 1280, 1024, 24, 1, 0, 60},
        {0x400, 800, 600, 16, 2, 0, 60},    {0x500, 800, 600, 24, 3, 0, 60},
        {0x600, 640, 480, 24, 4, 0, 60},
    };
    struct Case {
        ULONG width, height, depth;
        ULONG expected;
    };
    // 641x480 just misses the 640 wide mode and moves up to 800x600, where depth picks between
    // 0x400 and 0x500. 320x1080 is too tall for 1280x1024. A size that no mode holds falls back to
    // the desktop, but a zero width is invalid.
    const Case cases[] = {
        {640, 480, 24, 0x600},    {641, 480, 24, 0x500},
        {800, 600, 16, 0x400},    {800, 600, 32, 0x500},
        {1280, 1024, 24, 0x300},  {1920, 1080, 24, 0x100},  // the desktop's own first
        {320, 1080, 24, 0x100},   {4000, 3000, 24, 0x100},
        {0, 480, 24, INVALID_ID},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseDisplayMode(modes, c.width, c.height, c.depth), c.expected)
            << c.width << "x" << c.height << "x" << c.depth;
    EXPECT_EQ(chooseDisplayMode({}, 640, 480, 24), INVALID_ID);
}

TEST(RequesterText, FormatAndOneLineForm) {
    // Each argument fills one pointer-sized slot, so -5 is stored as a huge unsigned value and %ld
    // has to read it back as signed.
    const uintptr_t args[] = {reinterpret_cast<uintptr_t>("port"), static_cast<uintptr_t>(-5),
                              0x2Au, 'x'};
    size_t used = 0;
    EXPECT_EQ(formatRequesterText("No %s (%ld), %lx %lc 100%%", args, &used),
              "No port (-5), 2a x 100%");
    // Four placeholders take four arguments; %% takes none.
    EXPECT_EQ(used, 4u);
    // Without placeholders the argument array may be null, and a lone % at the end stays in the
    // text.
    EXPECT_EQ(formatRequesterText("Plain 50%", nullptr, &used), "Plain 50%");
    EXPECT_EQ(splitGadgets("Ok"), std::vector<std::string>{"Ok"});
    EXPECT_EQ(splitGadgets("Retry|Cancel"), (std::vector<std::string>{"Retry", "Cancel"}));
    // The line break inside the text is written as a backslash and an n, so the only real newline
    // is the one ending the line.
    EXPECT_EQ(requesterLine("AmigaAMP Plugin", "Two\nlines", "Ok"),
              "Requester: AmigaAMP Plugin: Two\\nlines [Ok]\n");
}

}  // namespace
