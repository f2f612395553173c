// The title's pieces in-process: where the layout puts it on frames of every shape, lines of
// several scripts drawn as real glyphs, the tags' text made one clean line, and the text laid
// on a frame and faded in.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/title_font.h"
#include "render/title_layout.h"
#include "render/title_tags.h"
#include "render/title_text.h"
#include "visual/framing.h"

namespace {

// Counts the samples above 64 of 255, about a quarter of full cover, so the faint rim of an
// anti-aliased stroke does not pass for ink.
int inkOf(const std::vector<uint8_t>& coverage) {
    int n = 0;
    for (uint8_t c : coverage) n += c > 64;
    return n;
}

TEST(TitleLayout, TheTextStaysOffTheLandscapeAndThePictureOnEveryShape) {
    const struct {
        int width, height;
    } shapes[] = {{640, 480},   {1024, 768}, {320, 240},   {1920, 1080}, {2560, 1080}, {3840, 2160},
                  {1080, 1920}, {720, 1280}, {1080, 1350}, {1024, 1024}, {1280, 1024}};
    // Wide, square and tall frames go through the same checks, since the framing, and with it the
    // space left for the text, depends on the aspect ratio.
    for (const auto& s : shapes) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        const TitleLayout t = layoutTitle(s.width, s.height);
        ASSERT_TRUE(t.fits);
        const Framing f = framingOf(s.width, s.height);
        // Pixels are mapped onto the view's range, -w to w across and h to -h down, because the
        // landscape and picture boxes are given in those units. On a 640 wide frame, column 320
        // maps to 0 and column 0 to -w.
        const double w = framingHalfWidth(f), h = framingHalfHeight(f);
        // The box's corners as tangents of the view.
        const double left = (2.0 * t.left / s.width - 1.0) * w,
                     right = (2.0 * (t.left + t.maxWidth) / s.width - 1.0) * w;
        // Rows count downwards while the view's y grows upwards, hence the 1.0 - here against the
        // - 1.0 above: row 0 becomes h.
        const double top = (1.0 - 2.0 * t.top / s.height) * h,
                     bottom = (1.0 - 2.0 * (t.top + t.maxHeight) / s.height) * h;
        EXPECT_GT(left, -w);
        EXPECT_LT(right, w);
        EXPECT_LT(top, h);
        EXPECT_GT(bottom, FLAT_LANDSCAPE_VIEW_BOX.top);
        // One of the two is enough: a box ending left of the picture may share its rows, and one
        // wholly above it may run across the full width.
        EXPECT_TRUE(right < PICTURE_VIEW_BOX.left || bottom > PICTURE_VIEW_BOX.top)
            << "clear of the picture";
        EXPECT_GE(t.maxHeight, titleBlockHeight(t.titleSize, t.artistSize, t.lineGap));
        // Readable: the title at least 4 % of the frame's shorter side, and room for a title.
        EXPECT_GE(t.titleSize, std::min(s.width, s.height) / 25);
        // Ten title sizes is the least width accepted, so a title at the 640 x 480 minimum of 19
        // pixels needs a box at least 190 wide.
        EXPECT_GE(t.maxWidth, 10 * t.titleSize);
    }
    // A frame too small for text is reported through fits, and prepareTitleText turns it into a
    // failure with a message instead of drawing something unreadable.
    EXPECT_FALSE(layoutTitle(64, 48).fits);
    std::string error;
    TitleText text;
    EXPECT_FALSE(prepareTitleText("Night Flight", "", 64, 48, text, error));
    EXPECT_NE(error.find("too small"), std::string::npos) << error;
}

TEST(TitleFont, LinesOfManyScriptsAreDrawnAsTheirOwnGlyphs) {
    TitleFonts fonts;
    std::string error;
    ASSERT_TRUE(openTitleFonts(fonts, "sans-serif", true, error)) << error;
    // Two letters of each script: a font without them would draw the same box for both.
    const struct {
        const char *script, *one, *other;
    } letters[] = {{"Latin", "A", "W"},
                   {"Cyrillic", "Ж", "П"},
                   {"Greek", "Ψ", "Ω"},
                   {"Arabic", "ب", "ع"},
                   {"Hebrew", "ש", "ל"}};
    for (const auto& l : letters) {
        SCOPED_TRACE(l.script);
        const TextMask one = drawTextLine(fonts, l.one, 40),
                       other = drawTextLine(fonts, l.other, 40);
        EXPECT_GT(inkOf(one.coverage), 40);
        EXPECT_GT(inkOf(other.coverage), 40);
        // Different widths already prove different glyphs; coverage decides only when the widths
        // agree.
        EXPECT_TRUE(one.width != other.width || one.coverage != other.coverage);
        // Anti-aliased: partial cover along the strokes' edges.
        int partial = 0;
        for (uint8_t c : one.coverage) partial += c > 0 && c < 255;
        EXPECT_GT(partial, 10);
    }
    // Arabic letters join: the shaped word is narrower than its letters apart.
    const int word = textLineWidth(fonts, "بعب", 40);
    // The spaces keep the letters from joining, so this line has their separate forms. Taking off
    // the width of two spaces leaves the letters alone to compare with the joined word.
    const int apart = textLineWidth(fonts, "ب ع ب", 40) - 2 * textLineWidth(fonts, " ", 40);
    EXPECT_LT(word, apart);
    closeTitleFonts(fonts);
}

TEST(TitleText, ALongTitleIsCutToTheBoxAndANonLatinOneIsDrawn) {
    const TitleLayout layout = layoutTitle(640, 480);
    TitleText text;
    std::string error;
    ASSERT_TRUE(
        prepareTitleText(std::string(40, 'W') + " and more", "Someone", 640, 480, text, error))
        << error;
    // The prepared text may pass the box by a fifth of the title size, the room its shadow takes.
    EXPECT_LE(text.left + text.width, layout.left + layout.maxWidth + layout.titleSize / 5);
    // The same TitleText is filled again, so each call has to replace what the one before left in
    // it.
    ASSERT_TRUE(prepareTitleText("Ночной полёт", "", 640, 480, text, error)) << error;
    EXPECT_GT(inkOf(text.light), 300);
    // No title and no artist is a success with zero width, not an error, so a song without tags
    // can still be rendered.
    ASSERT_TRUE(prepareTitleText("", "", 640, 480, text, error));
    EXPECT_EQ(text.width, 0);
}

TEST(TitleText, LaidOnAFrameItLightensTheStrokesAndFadesIn) {
    TitleText text;
    std::string error;
    ASSERT_TRUE(prepareTitleText("Night Flight", "The Quiet Fields", 640, 480, text, error))
        << error;
    // Opaque mid-dark grey leaves room both ways: strokes can get lighter and the shadow darker.
    // Its three colour bytes are equal, so their order does not matter.
    const uint32_t grey = 0xFF404040u;
    std::vector<uint32_t> frame(640 * 480, grey), faded = frame;
    auto bytes = [](std::vector<uint32_t>& f) { return reinterpret_cast<uint8_t*>(f.data()); };
    // Opacity 0 must leave every pixel untouched, rounding included, as the whole frames are
    // compared.
    drawTitleText(text, bytes(faded), 640 * 4, titleOpacityAt(0.0));
    EXPECT_EQ(faded, frame) << "nothing at the start";
    drawTitleText(text, bytes(frame), 640 * 4, titleOpacityAt(2.0));
    int white = 0, darker = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const uint32_t p = frame[static_cast<size_t>(y) * 640 + x];
            // The box is half-open: column left + width is already outside and must still be the
            // plain grey.
            const bool inside = x >= text.left && x < text.left + text.width && y >= text.top &&
                                y < text.top + text.height;
            if (!inside) {
                EXPECT_EQ(p, grey);
            }
            EXPECT_EQ(p >> 24, 0xFFu) << "alpha stays";
            // Pure white needs full cover and full opacity, so this also shows that the fade has
            // ended by two seconds.
            white += p == 0xFFFFFFFFu;
            darker += (p & 0xFF) < 0x40;
        }
    EXPECT_GT(white, 300);
    EXPECT_GT(darker, 100) << "the shadow";
    float last = 0.0f;
    // Steps of 0.25 are exact in binary, so the loop does reach 3.0 and last ends as the opacity
    // there.
    for (double t = 0.0; t <= 3.0; t += 0.25) {
        EXPECT_GE(titleOpacityAt(t), last);
        last = titleOpacityAt(t);
    }
    EXPECT_EQ(last, 1.0f);
}

TEST(TitleTags, TagTextBecomesOneCleanLine) {
    // Runs of blanks and control characters shrink to one space and vanish at the ends; each byte
    // that is not valid UTF-8 here becomes U+FFFD, so C0 AF gives two. The literal with \x7F is
    // split because a following b would be read as another hex digit.
    const struct {
        const char *in, *out;
    } cases[] = {{"  Night\tFlight \n", "Night Flight"},
                 {"Caf\xC3\xA9", "Caf\xC3\xA9"},
                 {"Caf\xE9 au lait", "Caf\xEF\xBF\xBD au lait"},  // Latin-1, not UTF-8
                 {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},        // an overlong form
                 {"a\x01\x7F"
                  "b",
                  "a b"},
                 {"\xE5\xA4\x9C", "\xE5\xA4\x9C"},
                 {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(tidyTagText(c.in), c.out) << c.in;
}

}  // namespace
