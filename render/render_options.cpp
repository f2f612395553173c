/*
 * Turns the command line into a RenderOptions, or into one message that tells what is wrong with
 * it. parseRenderOptions walks the words with getopt_long, checks each value by itself with the
 * small parsers and collects the songs. What hangs on several options together is checked only
 * after the last word, so their order does not matter. outputKindOf tells from the output's name
 * what will be written. outputFor puts a song's name in place of %n: here for a single song and to
 * find songs that would share an output, and in main for the song an album's process was given.
 */
#include "render/render_options.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <strings.h>

#include "glowfield_version.h"

namespace {

// Printed with fputs and not as a format, so the % signs stand single. The ranges told here are
// also written into the checks and messages of parseRenderOptions: a changed limit has to be
// changed in each place.
const char usageText[] =
    "Usage: glowfield-render SONG... -o OUT [option...]\n"
    "       glowfield-render --help | --version\n"
    "\n"
    "Draws SONG as Glowfield shows it live, fifteen pictures a second, without a window or a\n"
    "player, faster than real time, and writes a video with the song's sound or PNG frames.\n"
    "SONG is any file amp-player plays (WAV, FLAC, Ogg, MP3, AIFF...).\n"
    "\n"
    "  -o OUT              the output; its extension picks what is written:\n"
    "                        .mp4, .mkv   H.264 video with AAC sound\n"
    "                        .webm        VP9 video with Opus sound\n"
    "                        NAME%d.png   numbered PNG frames, from 1 (%04d pads to 4 digits)\n"
    "                      an existing file is replaced; %n in OUT is the song's name (its\n"
    "                      file name without the extension): -o 'videos/%n.mp4'\n"
    "  -w N, -h N          picture size in pixels (default 640 x 480; 16 to 8192, even for a\n"
    "                      video)\n"
    "  -r N, -g N, -b N    clear colour behind the landscape, 0 to 255 each (default black)\n"
    "  --red1 N, --green1 N, --blue1 N    colour of quiet places (default 0 0 255)\n"
    "  --red2 N, --green2 N, --blue2 N    colour of middle places (default 0 255 0)\n"
    "  --red3 N, --green3 N, --blue3 N    colour of loud places (default 255 0 0)\n"
    "  --rotate-speed N    fixed spin in hundredths of a degree per picture, -36000 to\n"
    "                      36000, negative the other way; 0 follows the music (default)\n"
    "  --picture FILE      the turning picture (default GlowfieldData/TEXAL.png beside the\n"
    "                      program); one that cannot be read is left out, as live\n"
    "  --fps N             frames a second of the output, 15 to 120 (default 15): a whole\n"
    "                      number, a fraction (30000/1001) or a decimal (29.97, 23.976, 59.94\n"
    "                      are the 1000/1001 rates); the landscape moves on 15 steps a second\n"
    "                      as live, and the frames between the steps show it on the way\n"
    "  --antialias N       samples a pixel for smooth edges: 1 (off, as live by default), 2\n"
    "                      or 4 (default 4)\n"
    "  --start TIME        begin this far into the song (default 0); the picture is the one\n"
    "                      live would show there, having played the song from its start\n"
    "  --duration TIME     render this much of the song (default: to its end)\n"
    "  --crf N             constant quality on the encoder's own scale, lower is better:\n"
    "                      H.264 0 to 51 (default 20), VP9 0 to 63 (default 32)\n"
    "  --bitrate RATE      a bit rate instead (8M, 2500k); not with --crf\n"
    "  --preset NAME       x264's speed presets, ultrafast to placebo (default ultrafast);\n"
    "                      VP9 takes the nearest deadline and cpu-used (default ultrafast)\n"
    "  --fade-in S, --fade-out S    seconds of fade from and to black and silence, picture\n"
    "                      and sound together (default none)\n"
    "  --background IMAGE  a picture behind the landscape, filling the frame, dimmed\n"
    "                      (default: the song's own embedded cover, when it has one)\n"
    "  --cover-as-picture  the cover (or the --background) as the turning picture instead\n"
    "  --jobs N            songs rendered at once (default: one for each core allowed)\n"
    "  --title TEXT        the title on the picture, in its upper left (default: the song's\n"
    "                      title tag); --artist TEXT the line under it (default: its artist\n"
    "                      tag); no tags and none given: no text\n"
    "  --no-text           no title or artist on the picture\n"
    "  TIME is seconds (90, 12.5) or minutes and seconds (1:30, 0:12.5) or h:mm:ss.\n"
    "  Options may also be written --name=value.\n"
    "\n"
    "The output lasts as long as the song (or the part), rounded up to a whole frame.\n"
    "Several songs (an album) are rendered side by side into the outputs -o's %n names;\n"
    "each gets a line at the end, and one that fails stops none of the others.\n"
    "A progress bar shows on a terminal; otherwise one line is printed at the end.\n"
    "The output is written under a temporary name beside it and takes its name only when\n"
    "complete: a failed render leaves a file of that name as it was.\n"
    "Ctrl-C stops at once (as does SIGTERM) and finishes the file properly: it holds the\n"
    "frames and the sound rendered so far and plays (numbered frames: those written so far,\n"
    "each whole).\n"
    "\n"
    "Exit status: 0 done, 1 the render failed, 2 a wrong command line, 130 stopped by\n"
    "Ctrl-C, 143 stopped by SIGTERM.\n";

// Takes the whole text as one decimal number within low to high, both included. `out` is written
// only on success, so a refused value leaves the option as it was.
bool parseInt(const char* text, long low, long high, int& out) {
    // strtol reads an empty text as 0 with nothing left over, which the check below would let
    // through.
    if (!*text) return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (errno || *end || v < low || v > high) return false;
    out = static_cast<int>(v);
    return true;
}

// A frame rate of 15 to 120 a second as `rate` / `divisor`: "25", "30000/1001", "12.5" or
// "29.97"; a decimal of two or three places within 0.005 of a 1000/1001 rate (23.976, 29.97,
// 59.94, 119.88) is that rate.
bool parseFrameRate(const char* text, int& rate, int& divisor) {
    // The rate is kept as a fraction of whole numbers throughout, so 30000/1001 stays exact. A
    // number without a slash or a point is over 1.
    long long numerator = 0, denominator = 1;
    const char* p = text;
    if (*p < '0' || *p > '9') return false;
    while (*p >= '0' && *p <= '9') {
        // The cap keeps the products further down within 64 bits: with six decimal places added
        // the numerator stays below about 10^12.
        numerator = numerator * 10 + (*p++ - '0');
        if (numerator > 1000000) return false;
    }
    int places = 0;
    if (*p == '/') {
        char* end = nullptr;
        errno = 0;
        // strtol would also take blanks or a sign after the slash; the test of p[1] for a digit
        // refuses them, so "30/ 1" and "30/+1" fail.
        long d = std::strtol(p + 1, &end, 10);
        if (errno || *end || end == p + 1 || d < 1 || d > 1000000 || p[1] < '0' || p[1] > '9')
            return false;
        denominator = d;
        p = end;
    } else if (*p == '.') {
        // Each place multiplies both sides by ten: "12.5" becomes 125 / 10. A seventh place is not
        // read and is then refused as left-over text.
        for (++p; *p >= '0' && *p <= '9' && places < 6; ++p, ++places) {
            numerator = numerator * 10 + (*p - '0');
            denominator *= 10;
        }
        // A point with no digit after it, as in "25.", is refused.
        if (places == 0) return false;
    }
    // Multiplied out, so that the limits of 15 and 120 are compared without rounding. This also
    // bounds the numerator for the products below.
    if (*p || numerator < 15 * denominator || numerator > 120 * denominator) return false;
    // The whole n whose n * 1000 / 1001 lies nearest the rate given.
    const long long whole = (numerator * 1001 + denominator * 500) / (denominator * 1000);
    // The difference from whole * 1000 / 1001, with both sides multiplied by 100 * 1001 *
    // denominator. "29.97" is 2997 / 100 and gives whole = 30; the difference is 299999700 -
    // 300000000, so 300 against a bound of 50050, and the rate becomes 30000/1001. "30.00" differs
    // by 300300 and stays 30.
    if ((places == 2 || places == 3) &&
        std::llabs(numerator * 100 * 1001 - whole * 1000 * 100 * denominator) <=
            1001 * denominator / 2) {
        numerator = whole * 1000;
        denominator = 1001;
    }
    // Euclid's greatest common divisor, left in `a`, brings the fraction to its lowest terms: 125
    // / 10 becomes 25 / 2, and 30000 / 1001 stays. The reduced numbers fit an int, since the rate
    // is at most 120 and the divisor at most 1000000.
    long long a = numerator, b = denominator;
    while (b) {
        long long t = a % b;
        a = b;
        b = t;
    }
    rate = static_cast<int>(numerator / a);
    divisor = static_cast<int>(denominator / a);
    return true;
}

// Seconds, m:ss or h:mm:ss, each last field with an optional fraction.
bool parseTime(const char* text, double& out) {
    // Each further field makes what came before it sixty times larger: "1:02:30.5" goes 1, 62,
    // 3750.5 seconds.
    double total = 0;
    int fields = 0;
    const char* p = text;
    while (true) {
        // strtod by itself would also take blanks, a sign, "inf" or "nan"; a digit is asked for at
        // the start of each field, which also refuses an empty field as in "1::30" or "1:".
        if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
        char* end = nullptr;
        double v = std::strtod(p, &end);
        // The first point from here on may belong to a later field, so it counts only when it lies
        // before this field's end: in "1:02.5" the 1 has no fraction.
        const char* dot = std::strchr(p, '.');
        bool fraction = dot && dot < end;
        ++fields;
        // Only the fields after the first are held below 60: "90" and "90:00" are times, "1:75" is
        // not.
        if (fields > 1 && v >= 60) return false;
        total = total * 60 + v;
        p = end;
        if (*p == '\0') break;
        // More text must be a colon and another field, at most three in all; a field with a
        // fraction has to be the last.
        if (*p != ':' || fraction || fields == 3) return false;
        ++p;
    }
    // An exponent passes strtod, so "1e999" comes out infinite and is stopped here.
    if (!std::isfinite(total)) return false;
    out = total;
    return true;
}

// The ids start above any character's value, so a long option is never taken for a short one's
// letter or for getopt's '?' and ':'. OPT_COLOUR has to stay the last: the table uses the nine ids
// from it on, and an id added after it would collide with them.
enum OptionId {
    OPT_HELP = 256,
    OPT_VERSION,
    OPT_ROTATE_SPEED,
    OPT_PICTURE,
    OPT_FPS,
    OPT_START,
    OPT_DURATION,
    OPT_ANTIALIAS,
    OPT_CRF,
    OPT_BITRATE,
    OPT_PRESET,
    OPT_FADE_IN,
    OPT_FADE_OUT,
    OPT_BACKGROUND,
    OPT_COVER_AS_PICTURE,
    OPT_JOBS,
    OPT_TITLE,
    OPT_ARTIST,
    OPT_NO_TEXT,
    OPT_COLOUR
};

// The nine level colours follow OPT_COLOUR in order: level 1's red, green, blue, then 2's, 3's.
const option longOptions[] = {
    {"help", no_argument, nullptr, OPT_HELP},
    {"version", no_argument, nullptr, OPT_VERSION},
    {"rotate-speed", required_argument, nullptr, OPT_ROTATE_SPEED},
    {"picture", required_argument, nullptr, OPT_PICTURE},
    {"fps", required_argument, nullptr, OPT_FPS},
    {"antialias", required_argument, nullptr, OPT_ANTIALIAS},
    {"start", required_argument, nullptr, OPT_START},
    {"duration", required_argument, nullptr, OPT_DURATION},
    {"crf", required_argument, nullptr, OPT_CRF},
    {"bitrate", required_argument, nullptr, OPT_BITRATE},
    {"preset", required_argument, nullptr, OPT_PRESET},
    {"fade-in", required_argument, nullptr, OPT_FADE_IN},
    {"fade-out", required_argument, nullptr, OPT_FADE_OUT},
    {"background", required_argument, nullptr, OPT_BACKGROUND},
    {"cover-as-picture", no_argument, nullptr, OPT_COVER_AS_PICTURE},
    {"jobs", required_argument, nullptr, OPT_JOBS},
    {"title", required_argument, nullptr, OPT_TITLE},
    {"artist", required_argument, nullptr, OPT_ARTIST},
    {"no-text", no_argument, nullptr, OPT_NO_TEXT},
    {"red1", required_argument, nullptr, OPT_COLOUR + 0},
    {"green1", required_argument, nullptr, OPT_COLOUR + 1},
    {"blue1", required_argument, nullptr, OPT_COLOUR + 2},
    {"red2", required_argument, nullptr, OPT_COLOUR + 3},
    {"green2", required_argument, nullptr, OPT_COLOUR + 4},
    {"blue2", required_argument, nullptr, OPT_COLOUR + 5},
    {"red3", required_argument, nullptr, OPT_COLOUR + 6},
    {"green3", required_argument, nullptr, OPT_COLOUR + 7},
    {"blue3", required_argument, nullptr, OPT_COLOUR + 8},
    {nullptr, 0, nullptr, 0},
};

// The option's name as the messages give it: "-w", "--fps".
std::string optionName(int id) {
    // A short option's id is its letter.
    if (id < 256) return std::string("-") + static_cast<char>(id);
    for (const option* o = longOptions; o->name; ++o)
        if (o->val == id) return std::string("--") + o->name;
    return "?";
}

// The word's option name, without an inline value: "--fps" of "--fps=30".
std::string wordName(const char* word) {
    // Only a word that begins with -- is cut at its '='. A short option's word comes back whole,
    // with a value written onto it: "-w640" stays "-w640".
    std::string name = word;
    if (name.rfind("--", 0) == 0) name = name.substr(0, name.find('='));
    return name;
}

// The comparison is with >, so a name that is nothing but the suffix does not count: ".mp4" alone
// is no video's name.
bool endsWithNoCase(const std::string& s, const char* suffix) {
    size_t n = std::strlen(suffix);
    return s.size() > n && strcasecmp(s.c_str() + s.size() - n, suffix) == 0;
}

// The %d conversions in `name` (the flag 0 and a width of up to two digits allowed);
// `stray` tells of any other % that is not %% or %n.
int frameConversions(const std::string& name, bool& stray) {
    // Reads the pattern from left to right and steps over each pair it knows, so the second % of
    // %% never opens a conversion: "100%%d.png" holds none.
    int conversions = 0;
    stray = false;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '%') continue;
        if (i + 1 < name.size() && name[i + 1] == '%') {
            ++i;
            continue;
        }
        if (i + 1 < name.size() && name[i + 1] == 'n') {
            ++i;  // the song's name
            continue;
        }
        size_t j = i + 1;
        // At most two characters after the % are taken as digits: "%04d" is a conversion, while
        // "%123d" stops at the 3, which is no d, and is stray.
        while (j < name.size() && j - i <= 2 && std::isdigit(static_cast<unsigned char>(name[j])))
            ++j;
        if (j < name.size() && name[j] == 'd') {
            ++conversions;
            i = j;
        } else {
            stray = true;
        }
    }
    return conversions;
}

}  // namespace

// The % signs are looked at before the extension: a conversion makes the name a frame pattern,
// which must then end in .png. The reverse does not hold, so "cover.png" without %d is refused
// like an unknown extension. `kind` is set only when true is returned.
bool outputKindOf(const std::string& name, OutputKind& kind, std::string& error) {
    bool stray = false;
    int conversions = frameConversions(name, stray);
    if (conversions > 0 || stray) {
        if (conversions != 1 || stray) {
            error = "\"" + name +
                    "\": a frame pattern holds one %d (or %04d and the like) and no other % but %n";
            return false;
        }
        if (!endsWithNoCase(name, ".png")) {
            error = "\"" + name + "\": numbered frames are PNG files; end the pattern in .png";
            return false;
        }
        kind = OUTPUT_PNG_FRAMES;
        return true;
    }
    if (endsWithNoCase(name, ".mp4")) kind = OUTPUT_MP4;
    else if (endsWithNoCase(name, ".mkv")) kind = OUTPUT_MKV;
    else if (endsWithNoCase(name, ".webm")) kind = OUTPUT_WEBM;
    else {
        error = "cannot tell what to write from the name \"" + name +
                "\": use .mp4, .mkv, .webm or a NAME%d.png pattern";
        return false;
    }
    return true;
}

// Fills `o` as the words come, so after PARSE_ERROR it may hold part of the options; only
// PARSE_RUN means that it is complete and that its options agree with each other. `error` is set
// with PARSE_ERROR alone.
ParseResult parseRenderOptions(int argc, char** argv, RenderOptions& o, std::string& error) {
    bool haveOutput = false;
    // '+': stop at each word that is no option (the song, wherever it stands); ':': a missing
    // value is told apart from an unknown option.
    optind = 0;  // getopt starts afresh
    // Keeps getopt from printing messages of its own; they are given through `error` instead.
    opterr = 0;
    while (true) {
        // The word this call will look at, kept for the messages. The first call finds optind at 0
        // and starts at word 1. Each short option takes a value, so a word never holds two of them
        // and `at` is the right one at every call.
        const int at = optind == 0 ? 1 : optind;
        // getopt_long sets it only for a long option, so index >= 0 tells later that one was
        // matched.
        int index = -1;
        const int id = getopt_long(argc, argv, "+:o:w:h:r:g:b:", longOptions, &index);
        // -1 comes at the end of the words, at a word that is no option, and after "--"; the three
        // are told apart here.
        if (id == -1) {
            if (optind >= argc) break;
            // getopt moves past "--" but stays on a song, so only the first leaves optind beyond
            // `at`.
            if (optind > at && !std::strcmp(argv[optind - 1], "--")) {
                // Only songs after "--".
                o.songs.insert(o.songs.end(), argv + optind, argv + argc);
                break;
            }
            // optind is moved by hand past the song, and the next call goes on with the options
            // after it.
            o.songs.push_back(argv[optind++]);
            continue;
        }
        const std::string word = wordName(argv[at]);
        // getopt_long takes any unambiguous abbreviation; ours are known by their whole names.
        if (id == '?' || (index >= 0 && word != std::string("--") + longOptions[index].name)) {
            error = "unknown option " + word + " (glowfield-render --help lists them)";
            return PARSE_ERROR;
        }
        if (id == ':') {
            // optopt holds the letter, or for a long option the id from the table, and optionName
            // takes either.
            error = optionName(optopt) + " needs a value";
            return PARSE_ERROR;
        }
        // Returned at once: the words after --help or --version are not looked at, and no song or
        // output is needed.
        if (id == OPT_HELP) return PARSE_HELP;
        if (id == OPT_VERSION) return PARSE_VERSION;
        if (id == OPT_COVER_AS_PICTURE) {
            o.coverAsPicture = true;
            continue;
        }
        if (id == OPT_NO_TEXT) {
            o.noText = true;
            continue;
        }
        // The options that get this far all take a value. One without a value must be handled
        // above, since its optarg would be null and cannot be made a string.
        const std::string name = optionName(id), value = optarg;
        // Returns PARSE_ERROR so that a case can set the message and leave in one statement.
        auto bad = [&](const char* what) {
            error = name + " " + value + ": " + what;
            return PARSE_ERROR;
        };
        switch (id) {
        case 'o':
            o.output = value;
            haveOutput = true;
            break;
        case 'w':
        case 'h':
            // Odd sizes pass here: whether they are allowed hangs on the output's kind, which is
            // checked after the loop.
            if (!parseInt(value.c_str(), 16, 8192, id == 'w' ? o.width : o.height))
                return bad("the size is a whole number of pixels from 16 to 8192");
            break;
        case 'r':
        case 'g':
        case 'b':
            if (!parseInt(value.c_str(), 0, 255, o.clear[id == 'r' ? 0 : id == 'g' ? 1 : 2]))
                return bad("a colour value is 0 to 255");
            break;
        case OPT_ROTATE_SPEED:
            if (!parseInt(value.c_str(), -36000, 36000, o.rotateSpeed))
                return bad("the speed is -36000 to 36000 hundredths of a degree");
            break;
        case OPT_PICTURE:
            // An empty name would mean the default picture further on, as if the option had not
            // been given.
            if (value.empty()) return bad("needs a file name");
            o.picture = value;
            break;
        case OPT_FPS:
            if (!parseFrameRate(value.c_str(), o.fps, o.fpsDivisor))
                return bad("the frame rate is 15 to 120 a second: 25, 30000/1001 or 29.97");
            break;
        case OPT_ANTIALIAS:
            // 3 lies within the range but is no number of samples offered.
            if (!parseInt(value.c_str(), 1, 4, o.antialias) || o.antialias == 3)
                return bad("smooth edges take 1, 2 or 4 samples a pixel");
            break;
        case OPT_START:
            if (!parseTime(value.c_str(), o.start))
                return bad("a time is seconds, m:ss or h:mm:ss");
            break;
        // An empty text counts as given too: the flag, not the text, keeps the song's tag from
        // being used, so --title '' leaves the title empty.
        case OPT_TITLE:
        case OPT_ARTIST:
            (id == OPT_TITLE ? o.title : o.artist) = value;
            (id == OPT_TITLE ? o.titleGiven : o.artistGiven) = true;
            break;
        case OPT_DURATION:
            // 0 is refused because the render takes a duration of 0 as no limit and would draw the
            // song to its end.
            if (!parseTime(value.c_str(), o.duration) || o.duration <= 0)
                return bad("a time above 0 is seconds, m:ss or h:mm:ss");
            break;
        case OPT_CRF:
            // The wider of the two ranges, since -o may still follow and with it the encoder;
            // H.264's own limit is checked after the loop.
            if (!parseInt(value.c_str(), 0, 63, o.quality.crf))
                return bad("the constant quality is 0 to 51 (H.264) or 63 (VP9)");
            break;
        case OPT_BITRATE:
            if (!parseBitRate(value.c_str(), o.quality.bitRate))
                return bad("a bit rate is 100k to 1000M: 8M, 2500k or 800000 bits a second");
            break;
        case OPT_PRESET:
            if (!knownPreset(value))
                return bad("the presets are ultrafast, superfast, veryfast, faster, fast, medium, "
                           "slow, slower, veryslow and placebo");
            o.quality.preset = value;
            break;
        case OPT_FADE_IN:
        case OPT_FADE_OUT:
            if (!parseTime(value.c_str(), id == OPT_FADE_IN ? o.fadeIn : o.fadeOut))
                return bad("a time is seconds, m:ss or h:mm:ss");
            break;
        case OPT_BACKGROUND:
            // As with --picture, an empty name would count as not given, and the song's own cover
            // would be looked for.
            if (value.empty()) return bad("needs a file name");
            o.background = value;
            break;
        case OPT_JOBS:
            if (!parseInt(value.c_str(), 1, 256, o.jobs))
                return bad("the songs at once are 1 to 256");
            break;
        default: {
            // Ids without a case of their own end here as level colours. --blue2 is OPT_COLOUR +
            // 5: level 5 / 3 = 1 (the second), colour 5 % 3 = 2 (blue). A new option needs its
            // case above, or its id would give an index outside the levels.
            const int colour = id - OPT_COLOUR;
            if (!parseInt(value.c_str(), 0, 255, o.levels[colour / 3][colour % 3]))
                return bad("a colour value is 0 to 255");
        }
        }
    }
    if (o.songs.empty()) {
        error = "no song given (glowfield-render SONG -o OUT)";
        return PARSE_ERROR;
    }
    if (!haveOutput || o.output.empty()) {
        error = "no output given (-o OUT.mp4, OUT.mkv, OUT.webm or OUT%d.png)";
        return PARSE_ERROR;
    }
    if (!outputKindOf(o.output, o.kind, error)) return PARSE_ERROR;
    if (o.songs.size() > 1) {
        if (o.output.find("%n") == std::string::npos) {
            error = "several songs need an output named by each: -o 'videos/%n.mp4'";
            return PARSE_ERROR;
        }
        // Each song is compared with those before it under its finished output name. Songs from
        // different folders can clash, as can one song in two formats: a/x.wav and b/x.mp3 both
        // give videos/x.mp4.
        for (size_t i = 0; i < o.songs.size(); ++i)
            for (size_t j = 0; j < i; ++j)
                if (outputFor(o.output, o.kind, o.songs[i]) ==
                    outputFor(o.output, o.kind, o.songs[j])) {
                    error = "\"" + o.songs[j] + "\" and \"" + o.songs[i] +
                            "\" would both be written to \"" +
                            outputFor(o.output, o.kind, o.songs[i]) + "\"";
                    return PARSE_ERROR;
                }
    }
    o.song = o.songs.front();
    // For several songs the pattern is kept as it is: main fills it in once the album has told the
    // process which song is its own.
    if (o.songs.size() == 1) o.output = outputFor(o.output, o.kind, o.song);
    // A constant quality of 0 counts as given, so --crf 0 with a bit rate is refused as well.
    if (o.quality.crf >= 0 && o.quality.bitRate > 0) {
        error = "--crf and --bitrate exclude each other: a constant quality or a bit rate";
        return PARSE_ERROR;
    }
    // Only now is the output's kind certain, wherever -o stood among the words: --crf 60 passes
    // for .webm and is refused for .mp4.
    if (o.quality.crf > highestCrf(o.kind == OUTPUT_WEBM)) {
        error = "--crf " + std::to_string(o.quality.crf) + ": H.264's constant quality is 0 to 51";
        return PARSE_ERROR;
    }
    if (o.noText && (o.titleGiven || o.artistGiven)) {
        error = std::string("--no-text leaves out the ") + (o.titleGiven ? "--title" : "--artist") +
                " given";
        return PARSE_ERROR;
    }
    // PNG frames may have odd sizes; only the videos are held to even ones.
    if (o.kind != OUTPUT_PNG_FRAMES && (o.width % 2 || o.height % 2)) {
        error = "a video's width and height are even numbers (" + std::to_string(o.width) + " x " +
                std::to_string(o.height) + " given)";
        return PARSE_ERROR;
    }
    return PARSE_RUN;
}

// "music/01 Intro.flac" in "videos/%n.mp4" gives "videos/01 Intro.mp4". A %d is copied unchanged,
// so for numbered frames the result is still a pattern, to be filled in for each frame.
std::string outputFor(const std::string& pattern, OutputKind kind, const std::string& song) {
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0: the whole text is the
    // name.
    std::string name = song.substr(song.find_last_of('/') + 1);
    const size_t dot = name.find_last_of('.');
    // Only the last extension goes: "a.b.flac" gives "a.b". A point at the very start is no
    // extension, so ".flac" stays whole.
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char after = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
        if (pattern[i] == '%' && (after == '%' || after == 'n')) {
            if (pattern[++i] == '%') {
                // Left doubled, so that a % meant as a plain sign does not become a conversion in
                // a frame pattern.
                out += "%%";
                continue;
            }
            // In a frame pattern a % of the name must not read as a conversion.
            for (char c : name)
                out += kind == OUTPUT_PNG_FRAMES && c == '%' ? "%%" : std::string(1, c);
        } else {
            out += pattern[i];
        }
    }
    return out;
}

const char* renderUsage() { return usageText; }

std::string renderVersion() { return std::string("glowfield-render ") + GLOWFIELD_VERSION; }
