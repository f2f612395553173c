/*
 * Turns the argument words into a PlayerOptions in two stages: a getopt_long loop that takes the
 * words in order, then checks on how the options combine, after which the gain mode and playlist
 * are settled. Values pass through parseNumber or parseDecibels, so one that is malformed or out
 * of range stops the parse with that option's own message. Choices that hang on several options
 * wait in locals until the whole line has been read, so --rate may stand before --raw. The parse
 * uses getopt's global state, so two parses must not run at once.
 */
#include "player/command_line.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <getopt.h>

#include "glowfield_version.h"

namespace {

// Takes a whole decimal number within [low, high], bounds included; `value` is written only on
// success. The guard against empty text matters: strtol would read it as 0, which --delay accepts.
bool parseNumber(const char* text, long low, long high, long& value) {
    if (!text || !*text) return false;
    char* end = nullptr;
    long v = strtol(text, &end, 10);
    // Trailing characters refuse the word, so "12x" fails with `end` on the 'x'. A number too big
    // for long comes back from strtol as LONG_MAX or LONG_MIN and falls to the range test.
    if (*end != '\0' || v < low || v > high) return false;
    value = v;
    return true;
}

// The same contract as parseNumber, for fractions: "-4.5" is taken, and `value` stays as it was on
// failure.
bool parseDecibels(const char* text, double& value) {
    if (!text || !*text) return false;
    char* end = nullptr;
    double v = strtod(text, &end);
    // strtod also reads "nan", for which both range comparisons are false; only the isfinite test
    // refuses it.
    if (*end != '\0' || !std::isfinite(v) || v < MIN_FIXED_GAIN_DB || v > MAX_FIXED_GAIN_DB)
        return false;
    value = v;
    return true;
}

}  // namespace

// The ranges and defaults in this text are typed out by hand, so a change to a limit, to the
// numerics table or to the automatic gain's constants has to be made here too.
const char* usageText() {
    return "Usage: amp-player [--mute] [--loop] [--delay MS] [--buffer N] [FILE...]\n"
           "       amp-player --raw [--rate HZ] [--mute] [--delay MS] [--buffer N]\n"
           "       amp-player --capture [SOURCE] [--delay MS]\n"
           "       amp-player ... --visualise [-- VISUALISER OPTION...]\n"
           "       amp-player --list-sources | --probe | --help | --version\n"
           "\n"
           "The music player that Glowfield attaches to. It owns the public port\n"
           "\"AmigaAMP plugin port\", accepts one visualiser at a time and keeps the\n"
           "visualiser's sample pointer on the block of 512 stereo frames being heard,\n"
           "renewed every 512 frames at the source's own rate.\n"
           "\n"
           "Sources:\n"
           "  (none)        the built-in demo tune: one minute, looped, with beats,\n"
           "                quiet passages and loud peaks\n"
           "  FILE...       audio files (WAV, FLAC, Ogg Vorbis, MP3 and what else\n"
           "                libsndfile reads), one after the other; mono plays on both\n"
           "                channels. A file that cannot be played is reported and\n"
           "                skipped; when none is left to go on with, the exit code is 1.\n"
           "                A named pipe (or - for a pipe on standard input) is read as\n"
           "                its writer sends; until one does, it says it is waiting.\n"
           "  --raw         16-bit signed little-endian stereo PCM on standard input,\n"
           "                for example:  ffmpeg -i song.mp3 -f s16le -ac 2 -ar 44100 - |\n"
           "                              amp-player --raw\n"
           "  --rate HZ     the rate of the --raw input (default 44100)\n"
           "  --capture [SOURCE]\n"
           "                what the desktop plays, recorded from the sound server\n"
           "                (PulseAudio, or PipeWire's pulse server) and never played\n"
           "                back: the default output's monitor, following it when the\n"
           "                default output changes, or the SOURCE named, never another:\n"
           "                when it goes it says so and lends silence until it is back.\n"
           "                When the server goes away it says so, lends silence and\n"
           "                reconnects; with no server at all it says so and exits 1.\n"
           "  --list-sources  the sound server's sources, the one --capture takes marked\n"
           "\n"
           "Sensitivity (what the visualiser is lent, never what is played):\n"
           "  --gain DB     a fixed gain, -30 to 30 dB, clipped to 16 bits\n"
           "  --auto-gain   bring a recording back to its file's level: the loudest\n"
           "                peaks of the last 20 s are brought to full scale by a gain\n"
           "                of 0 to 30 dB that falls at once for louder music and rises\n"
           "                1 dB a second, after the 20 s hold, for quieter; below\n"
           "                -50 dBFS is silence, where the gain stays. On for\n"
           "                --capture, off for the other sources\n"
           "  --no-auto-gain  switch it off for --capture\n"
           "\n"
           "One click:\n"
           "  --visualise   start Glowfield (the glowfield program beside this one) once\n"
           "                the port is ready, with the words after -- as its options;\n"
           "                end when it ends, with its exit code\n"
           "\n"
           "Options:\n"
           "  --mute        do not play to the sound card; pace by the clock alone\n"
           "                (without a sound card the player does so by itself)\n"
           "  --loop        play the files again from the start when they end\n"
           "  --delay MS    output latency to allow for beyond the device's own buffer\n"
           "                (for example a Bluetooth speaker), so the picture keeps time;\n"
           "                with --capture, beyond what the sound server reports\n"
           "  --buffer N    frames per sound-card buffer (default: about 10 ms); more\n"
           "                is safer against drop-outs, fewer keeps the latency down\n"
           "  --probe       exit 0 when a player is running in this arena, else 1\n"
           "  --help        this text\n"
           "  --version     the player's name and version number\n"
           "\n"
           "It prints one line on standard output per host-link event (a visualiser\n"
           "accepted, rejected or deregistered, with its process id); other notes go\n"
           "to standard error. Ctrl-C or SIGTERM asks a registered visualiser to quit\n"
           "(Ctrl-C signal), waits up to 2 s for it to deregister and ends with code 0;\n"
           "while it waits for a pipe's writer, it ends at once with 130 (SIGTERM: 143).\n"
           "When the playlist has played, it ends the same way. The arena is chosen by\n"
           "the HOSTED_ARENA environment variable, as for Glowfield. Usage errors exit 2.\n";
}

// The version is joined by literal concatenation, so GLOWFIELD_VERSION must be a string literal.
const char* versionText() { return "amp-player " GLOWFIELD_VERSION "\n"; }

namespace {

// The ids start above every character code, so none can be mistaken for 'h' or for the '?' and ':'
// that getopt_long returns on errors.
enum OptionId {
    OPT_VERSION = 256,
    OPT_PROBE,
    OPT_MUTE,
    OPT_LOOP,
    OPT_RAW,
    OPT_CAPTURE,
    OPT_LIST_SOURCES,
    OPT_GAIN,
    OPT_AUTO_GAIN,
    OPT_NO_AUTO_GAIN,
    OPT_VISUALISE,
    OPT_RATE,
    OPT_DELAY,
    OPT_BUFFER
};

// getopt_long reports a match as an index into this table, which wholeName uses to look up the
// full name. The two spellings of visualise share one id, and the row of zeros ends the table.
const option longOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, OPT_VERSION},
    {"probe", no_argument, nullptr, OPT_PROBE},
    {"mute", no_argument, nullptr, OPT_MUTE},
    {"loop", no_argument, nullptr, OPT_LOOP},
    {"raw", no_argument, nullptr, OPT_RAW},
    {"capture", optional_argument, nullptr, OPT_CAPTURE},
    {"list-sources", no_argument, nullptr, OPT_LIST_SOURCES},
    {"gain", required_argument, nullptr, OPT_GAIN},
    {"auto-gain", no_argument, nullptr, OPT_AUTO_GAIN},
    {"no-auto-gain", no_argument, nullptr, OPT_NO_AUTO_GAIN},
    {"visualise", no_argument, nullptr, OPT_VISUALISE},
    {"visualize", no_argument, nullptr, OPT_VISUALISE},
    {"rate", required_argument, nullptr, OPT_RATE},
    {"delay", required_argument, nullptr, OPT_DELAY},
    {"buffer", required_argument, nullptr, OPT_BUFFER},
    {nullptr, 0, nullptr, 0},
};

// The numeric options: their range and what the number is.
struct Numeric {
    // The OptionId that parseCommandLine searches for.
    int id;
    // Both bounds are accepted values.
    long low, high;
    // Given for a missing value as well as a bad one. It spells out the range, so it changes
    // together with the bounds.
    const char* error;
};
// Each option that reaches the default case of parseCommandLine's switch needs a row here, as the
// search there has no end test.
const Numeric numerics[] = {
    {OPT_RATE, MIN_RATE, MAX_RATE, "--rate wants a rate in Hz from 1000 to 384000"},
    {OPT_DELAY, 0, 10000, "--delay wants milliseconds from 0 to 10000"},
    {OPT_BUFFER, 64, 16384, "--buffer wants frames from 64 to 16384"},
};

// getopt_long takes any unambiguous abbreviation; the player knows its options by their
// whole names only.
bool wholeName(const char* word, int index) {
    // A negative index means that no long option was matched, as with -h, so there is no name to
    // compare.
    if (index < 0 || std::strncmp(word, "--", 2) != 0) return true;
    size_t length = std::strcspn(word + 2, "=");
    // getopt_long has already matched the letters, so comparing lengths is enough: "--delay=50"
    // has 5 letters before the '=' and passes, while "--del" has 3 against 5 and is refused.
    return std::strlen(longOptions[index].name) == length;
}

}  // namespace

// On failure `o` may be partly filled, so it is to be used only when the result is true.
bool parseCommandLine(int argc, char** argv, PlayerOptions& o, std::string& error) {
    o = PlayerOptions{};
    bool raw = false, rateGiven = false, capture = false, gainGiven = false;
    // Three states, because a capture turns the automatic gain on only when neither switch was
    // given. If both were, the later one wins.
    enum { AUTO_UNSET, AUTO_ON, AUTO_OFF } autoGain = AUTO_UNSET;
    std::string captureSource;
    long rate = 44100;
    std::vector<std::string> files;
    // '+': stop at each word that is no option, so that files may stand anywhere and "--"
    // keeps its place (after --visualise, what follows it is the visualiser's).
    optind = 0;  // getopt starts afresh
    // getopt prints nothing itself; the message goes back through `error`.
    opterr = 0;
    while (true) {
        // The word about to be read, kept because getopt_long moves optind on. At the fresh start
        // optind is 0 while the first argument is word 1.
        const int at = optind == 0 ? 1 : optind;
        int index = -1;
        int id = getopt_long(argc, argv, "+:h", longOptions, &index);
        // -1 stands for three things here: a "--", a word that is no option, or the end of the
        // line. Only "--" moves optind on, which is how it is told from a plain word.
        if (id == -1) {
            if (optind > at && !std::strcmp(argv[optind - 1], "--")) {
                // --visualise counts only if it came before the "--". In "--visualise -- --mute"
                // the last word goes to the visualiser; without --visualise it would be a file
                // named "--mute".
                std::vector<std::string>& rest = o.visualise ? o.visualiserArgs : files;
                for (; optind < argc; ++optind) rest.push_back(argv[optind]);
                break;
            }
            if (optind >= argc) break;
            // getopt_long stays on a plain word, so it is stepped over by hand; otherwise the loop
            // would meet it again for ever.
            files.push_back(argv[optind++]);
            continue;
        }
        if (id == '?' || !wholeName(argv[at], index)) {
            error = std::string("unknown option ") + argv[at];
            return false;
        }
        // With "--rate" as the last word, optopt is OPT_RATE and optarg is null, so parseNumber
        // refuses it and the --rate message is given.
        if (id == ':') id = optopt;  // a value missing: the option's own message follows
        long v = 0;
        switch (id) {
        case 'h': o.help = true; break;
        case OPT_VERSION: o.version = true; break;
        case OPT_PROBE: o.probe = true; break;
        case OPT_MUTE: o.mute = true; break;
        case OPT_LOOP: o.loop = true; break;
        case OPT_RAW: raw = true; break;
        case OPT_CAPTURE:
            capture = true;
            // An optional argument reaches optarg only in the form --capture=NAME. For "--capture
            // NAME" the next word is taken by hand unless it starts with '-', so a file name
            // placed there is read as a source.
            if (optarg) captureSource = optarg;
            else if (optind < argc && argv[optind][0] != '-') captureSource = argv[optind++];
            break;
        case OPT_LIST_SOURCES: o.listSources = true; break;
        case OPT_GAIN:
            if (!parseDecibels(optarg, o.gainDb)) {
                error = "--gain wants decibels from -30 to 30";
                return false;
            }
            gainGiven = true;
            break;
        case OPT_AUTO_GAIN: autoGain = AUTO_ON; break;
        case OPT_NO_AUTO_GAIN: autoGain = AUTO_OFF; break;
        case OPT_VISUALISE: o.visualise = true; break;
        default: {
            const Numeric* n = numerics;
            while (n->id != id) ++n;
            if (!parseNumber(optarg, n->low, n->high, v)) {
                error = n->error;
                return false;
            }
            if (id == OPT_RATE) {
                rate = v;
                rateGiven = true;
            } else if (id == OPT_DELAY) {
                o.delayMs = static_cast<int>(v);
            } else {
                o.bufferFrames = static_cast<int>(v);
            }
        }
        }
    }
    // These requests skip the combination checks and leave the playlist empty. A bad option or
    // value anywhere before a "--" has already failed in the loop.
    if (o.help || o.version || o.probe || o.listSources) return true;
    if (raw && !files.empty()) {
        error = "--raw reads standard input and takes no files";
        return false;
    }
    if (capture && (raw || !files.empty())) {
        error = "--capture records the desktop and takes no files nor --raw";
        return false;
    }
    // --gain together with --no-auto-gain is allowed, as both rule out the automatic gain.
    if (gainGiven && autoGain == AUTO_ON) {
        error = "--gain is a fixed gain and --auto-gain an automatic one: give one of them";
        return false;
    }
    // A fixed gain outranks a capture's default, so "--capture --gain 6" is fixed, "--capture"
    // alone automatic, and "--capture --no-auto-gain" stays at GAIN_NONE.
    if (gainGiven) o.gain = GAIN_FIXED;
    else if (autoGain == AUTO_ON || (capture && autoGain == AUTO_UNSET)) o.gain = GAIN_AUTO;
    if (rateGiven && !raw) {
        error = "--rate applies to --raw input only (files carry their own rate)";
        return false;
    }
    // One entry at most is added here; the demo tune stands in only when no source was named.
    if (capture) o.playlist.push_back(SourceSpec{SOURCE_CAPTURE, captureSource, 0});
    else if (raw) o.playlist.push_back(SourceSpec{SOURCE_RAW, {}, static_cast<int>(rate)});
    else if (files.empty()) o.playlist.push_back(SourceSpec{SOURCE_DEMO, {}, 0});
    // Files cannot join a capture or raw input, since those mixtures were refused above. The
    // playlist keeps the order of the command line.
    for (const std::string& f : files) o.playlist.push_back(SourceSpec{SOURCE_FILE, f, 0});
    return true;
}
