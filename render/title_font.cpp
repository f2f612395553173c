/*
 * Turns a line of UTF-8 text into a coverage mask, with fontconfig choosing fonts, HarfBuzz
 * placing glyphs and FreeType drawing them. openTitleFonts builds the list of candidate faces,
 * which are opened only when a character needs them. Measuring and drawing both go through
 * shape(), which cuts the text into runs of one face and script and lays them along one pen line,
 * so their advances agree. Each face remembers its current pixel size, so even measuring changes
 * the shared state. Every successful open needs a closeTitleFonts, which also counts down to
 * releasing fontconfig.
 */
#include "render/title_font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <climits>
#include <cstddef>

namespace {

// Copied freely while the list is built, as nothing here frees itself: closeTitleFonts releases
// the charset, shaper and face. pixelSize is the size last set on the face, 0 before the first.
struct FontFace {
    std::string file;
    int index = 0;
    FcCharSet* charset = nullptr;  // owned
    FT_Face face = nullptr;        // opened when first used
    hb_font_t* shaper = nullptr;
    int pixelSize = 0;
    bool broken = false;  // FreeType cannot open it
};

// A glyph of a shaped line: the face it comes from and its pen position in 1/64 pixels.
struct PlacedGlyph {
    // Points into the faces list, so it holds only while that list is neither changed nor closed.
    FontFace* face;
    unsigned glyph;
    long x, y;
};

// Pen positions run from the line's origin with y upwards. Ascent and descent are whole pixels,
// both counted positive away from the baseline, and are the largest of the faces used.
struct ShapedLine {
    std::vector<PlacedGlyph> glyphs;
    long advance = 0;  // 1/64 pixels
    int ascent = 0, descent = 0;
};

// The next code point of UTF-8 `text` at `at` (the text is valid: tidied before).
uint32_t nextCode(const std::string& text, size_t& at) {
    const auto c = static_cast<unsigned char>(text[at]);
    const size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    // The mask strips the length bits from the first byte. For C3 A9, n is 2 and the mask 0x1F,
    // leaving 3; the next byte adds its low six bits, 0x29, giving 0xE9.
    uint32_t code = n == 1 ? c : c & (0x7F >> n);
    for (size_t i = 1; i < n && at + i < text.size(); ++i) code = code << 6 | (text[at + i] & 0x3F);
    at += n;
    return code;
}

}  // namespace

struct TitleFontsState {
    FT_Library library = nullptr;
    std::vector<FontFace> faces;  // in fontconfig's order of preference
};

namespace {

// Fonts open now: fontconfig's own state is released with the last of them.
int fontsOpen = 0;

// Makes a face usable at this size, opening it on first use. A file that fails to open is marked
// broken and not tried again; a size that cannot be set fails this call only.
bool readyAt(TitleFontsState& s, FontFace& f, int pixelSize) {
    if (f.broken) return false;
    if (!f.face) {
        if (FT_New_Face(s.library, f.file.c_str(), f.index, &f.face) != 0) {
            f.face = nullptr;
            f.broken = true;
            return false;
        }
        f.shaper = hb_ft_font_create_referenced(f.face);
    }
    if (f.pixelSize != pixelSize) {
        if (FT_Set_Pixel_Sizes(f.face, 0, static_cast<FT_UInt>(pixelSize)) != 0) return false;
        // The shaper keeps its own scale taken from the face, so without this it would go on
        // giving advances for the old size.
        hb_ft_font_changed(f.shaper);
        f.pixelSize = pixelSize;
    }
    return true;
}

// Marks, joiners and variation selectors stay with the character before them.
bool joinsPrevious(uint32_t code) {
    const hb_unicode_general_category_t category =
        hb_unicode_general_category(hb_unicode_funcs_get_default(), code);
    return category == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK ||
           category == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK ||
           category == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK || code == 0x200C ||
           code == 0x200D || (code >= 0xFE00 && code <= 0xFE0F) ||
           (code >= 0xE0100 && code <= 0xE01EF);
}

// The first face in preference order that has the character and can be used at this size, or -1. A
// face that fails to open is passed over for the next one.
int faceFor(TitleFontsState& s, uint32_t code, int pixelSize) {
    for (size_t i = 0; i < s.faces.size(); ++i)
        if (FcCharSetHasChar(s.faces[i].charset, code) && readyAt(s, s.faces[i], pixelSize))
            return static_cast<int>(i);
    return -1;
}

// A stretch of the text in one face and one script, shaped on its own.
struct Run {
    size_t start, length;
    int face;
    hb_script_t script;
};

// Splits the text where the face or the script changes. Runs cover every byte in order, without
// gaps, and start and length count bytes, not characters.
std::vector<Run> runsOf(TitleFontsState& s, const std::string& text, int pixelSize) {
    std::vector<Run> runs;
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    for (size_t at = 0; at < text.size();) {
        const size_t start = at;
        const uint32_t code = nextCode(text, at);
        hb_script_t script = hb_unicode_script(unicode, code);
        const bool neutral = script == HB_SCRIPT_COMMON || script == HB_SCRIPT_INHERITED ||
                             script == HB_SCRIPT_UNKNOWN;
        int face = -1;
        // Keeps the previous face without asking whether it has this character: a mark shaped in
        // another run could not combine with its base.
        if (!runs.empty() && joinsPrevious(code)) face = runs.back().face;
        if (face < 0) face = faceFor(s, code, pixelSize);
        if (face < 0) face = runs.empty() ? 0 : runs.back().face;  // the replacement glyph
        if (!runs.empty()) {
            Run& last = runs.back();
            // Spaces, digits and punctuation fit a run of any script, and a run of only those
            // takes the script of the first letter that follows. In "1. Ab" the run starts as
            // common and becomes Latin at the A, if one face serves them all.
            const bool sameScript = neutral || last.script == script ||
                                    last.script == HB_SCRIPT_COMMON;
            if (last.face == face && sameScript) {
                if (!neutral) last.script = script;
                last.length = at - last.start;
                continue;
            }
        }
        runs.push_back({start, at - start, face, neutral ? HB_SCRIPT_COMMON : script});
    }
    return runs;
}

// Shapes the runs one after another along a single pen, in text order. With no faces, or for empty
// text, the line comes back empty with all measures zero.
ShapedLine shape(TitleFontsState& s, const std::string& text, int pixelSize) {
    ShapedLine line;
    if (s.faces.empty()) return line;
    for (const Run& run : runsOf(s, text, pixelSize)) {
        FontFace& f = s.faces[static_cast<size_t>(run.face)];
        // runsOf falls back to face 0 without checking that it opens, so a run may still have no
        // usable face; it then adds nothing to the line.
        if (!readyAt(s, f, pixelSize)) continue;
        // Rounds 1/64 pixels up to whole ones: 833 becomes (833 + 63) / 64 = 14. The descender is
        // negative below the baseline, hence the sign change for descent.
        line.ascent = std::max(line.ascent,
                               static_cast<int>((f.face->size->metrics.ascender + 63) / 64));
        line.descent = std::max(line.descent,
                                static_cast<int>((-f.face->size->metrics.descender + 63) / 64));
        hb_buffer_t* buffer = hb_buffer_create();
        // The whole text goes in with the run marked by offset and length, so the shaper sees the
        // neighbouring characters as context but gives glyphs for the run alone.
        hb_buffer_add_utf8(buffer, text.c_str(), static_cast<int>(text.size()),
                           static_cast<unsigned>(run.start), static_cast<int>(run.length));
        if (run.script != HB_SCRIPT_COMMON) hb_buffer_set_script(buffer, run.script);
        // Fills in only what is still unset: the direction and language, and the script of a run
        // that stayed common.
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(f.shaper, buffer, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* position = hb_buffer_get_glyph_positions(buffer, &count);
        for (unsigned i = 0; i < count; ++i) {
            // The offsets shift this glyph alone; only the advance moves the pen for those after
            // it. After shaping, codepoint holds a glyph index of this face, not a character.
            line.glyphs.push_back(
                {&f, info[i].codepoint, line.advance + position[i].x_offset, position[i].y_offset});
            line.advance += position[i].x_advance;
        }
        hb_buffer_destroy(buffer);
    }
    return line;
}

// A rendered glyph's coverage and where its top left lies from the line's origin.
struct Ink {
    int left, top, width, height;
    std::vector<uint8_t> coverage;
};

// Draws one glyph at the size its face has now, so it must follow shape() before the face is set
// to another size. False also for glyphs without ink, such as a space.
bool render(const PlacedGlyph& g, Ink& ink) {
    FT_Face face = g.face->face;
    if (FT_Load_Glyph(face, g.glyph, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return false;
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return false;
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.width == 0 || bitmap.rows == 0)
        return false;
    // Adding 32 rounds the pen to the nearest pixel: x = 100 gives 132 >> 6 = 2. FreeType measures
    // up from the baseline while the mask's rows run down, so top is negated: a glyph on the
    // baseline reaching 12 pixels up has top -12.
    ink.left = static_cast<int>((g.x + 32) >> 6) + face->glyph->bitmap_left;
    ink.top = -static_cast<int>((g.y + 32) >> 6) - face->glyph->bitmap_top;
    ink.width = static_cast<int>(bitmap.width);
    ink.height = static_cast<int>(bitmap.rows);
    ink.coverage.resize(static_cast<size_t>(ink.width) * ink.height);
    // Copied row by row because the bitmap's rows may be padded: pitch is the step between them,
    // not the width.
    for (int y = 0; y < ink.height; ++y)
        std::copy_n(bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch, ink.width,
                    ink.coverage.begin() + static_cast<ptrdiff_t>(y) * ink.width);
    return true;
}

}  // namespace

bool openTitleFonts(TitleFonts& fonts, const char* family, bool bold, std::string& error) {
    closeTitleFonts(fonts);
    if (!FcInit()) {
        error = "fontconfig cannot start";
        return false;
    }
    auto* s = new TitleFontsState;
    // Stored before anything can fail, so that closeTitleFonts can clean up after the failures
    // below.
    fonts.state = s;
    ++fontsOpen;
    if (FT_Init_FreeType(&s->library) != 0) {
        s->library = nullptr;
        error = "FreeType cannot start";
        closeTitleFonts(fonts);
        return false;
    }
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // Trimmed: each font after the first only for the characters the ones before it lack.
    FcFontSet* set = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
    for (int i = 0; set && i < set->nfont; ++i) {
        FcChar8* file = nullptr;
        FcCharSet* charset = nullptr;
        FcBool scalable = FcFalse;
        int index = 0;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch ||
            FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &charset) != FcResultMatch)
            continue;
        FcPatternGetBool(set->fonts[i], FC_SCALABLE, 0, &scalable);
        // Asking for scalable fonts in the pattern only ranks them higher, so bitmap fonts can
        // still turn up in the sorted set.
        if (!scalable) continue;
        FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
        FontFace face;
        face.file = reinterpret_cast<const char*>(file);
        face.index = index;
        // The charset belongs to the set destroyed below, so the face takes its own reference.
        face.charset = FcCharSetCopy(charset);
        s->faces.push_back(face);
    }
    if (set) FcFontSetDestroy(set);
    FcPatternDestroy(pattern);
    if (s->faces.empty()) {
        error = std::string("fontconfig finds no scalable font for \"") + family + "\"";
        closeTitleFonts(fonts);
        return false;
    }
    return true;
}

// Does nothing when already closed. Shapers go before their faces, and faces before the library
// they came from.
void closeTitleFonts(TitleFonts& fonts) {
    TitleFontsState* s = fonts.state;
    if (!s) return;
    for (FontFace& f : s->faces) {
        if (f.shaper) hb_font_destroy(f.shaper);
        if (f.face) FT_Done_Face(f.face);
        FcCharSetDestroy(f.charset);
    }
    if (s->library) FT_Done_FreeType(s->library);
    delete s;
    fonts.state = nullptr;
    // The charsets above may lie in fontconfig's caches, which this unmaps.
    if (--fontsOpen == 0) FcFini();
}

// The advance rounded up, which needs no drawing. Ink reaching past the advance is not counted, so
// the mask from drawTextLine can be wider.
int textLineWidth(TitleFonts& fonts, const std::string& text, int pixelSize) {
    return static_cast<int>((shape(*fonts.state, text, pixelSize).advance + 63) / 64);
}

TextMask drawTextLine(TitleFonts& fonts, const std::string& text, int pixelSize) {
    TextMask mask;
    const ShapedLine line = shape(*fonts.state, text, pixelSize);
    std::vector<Ink> inks;
    // The mask spans the line's advance and its ascent and descent, and any ink beyond them.
    int left = 0, right = static_cast<int>((line.advance + 63) / 64), top = -line.ascent,
        bottom = line.descent;
    for (const PlacedGlyph& g : line.glyphs) {
        Ink ink;
        if (!render(g, ink)) continue;
        left = std::min(left, ink.left);
        right = std::max(right, ink.left + ink.width);
        top = std::min(top, ink.top);
        bottom = std::max(bottom, ink.top + ink.height);
        inks.push_back(std::move(ink));
    }
    // Empty text, for example, gives an empty mask.
    if (right <= left || bottom <= top) return mask;
    mask.width = right - left;
    mask.height = bottom - top;
    // Rows above the baseline, which lets the caller line up masks of different heights.
    mask.ascent = -top;
    mask.coverage.assign(static_cast<size_t>(mask.width) * mask.height, 0);
    for (const Ink& ink : inks)
        for (int y = 0; y < ink.height; ++y)
            for (int x = 0; x < ink.width; ++x) {
                uint8_t& c = mask.coverage[static_cast<size_t>(ink.top - top + y) * mask.width +
                                           (ink.left - left + x)];
                // Where neighbouring glyphs overlap the stronger coverage wins: 200 over 90 stays
                // 200, where a sum could overflow the byte.
                c = std::max(c, ink.coverage[static_cast<size_t>(y) * ink.width + x]);
            }
    return mask;
}
