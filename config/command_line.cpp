// The shell's options: every word is looked at, the program's name included, and a value
// option takes its value from the next word without consuming it. What is ignored or read as
// 0 is said on standard error, one line each; the settings stay as they would be.
#include <cstdint>
#include <cstring>
#include <string>

#include "config/settings.h"
#include "platform/dos/dos.h"

namespace {

// Space, tab, line feed, vertical tab, form feed, carriage return and the no-break space
// (code 160). A terminal in a UTF-8 locale sends the no-break space as the two bytes
// C2 A0, so that pair counts as one white-space character as well as the lone byte A0.
// Returns the number of bytes of white space at `p` (0 when there is none).
int whiteSpaceAt(const unsigned char* p) {
    switch (p[0]) {
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case 0xA0: return 1;
    case 0xC2: return p[1] == 0xA0 ? 2 : 0;
    default: return 0;
    }
}

// The number of a word: leading white space, an optional sign, decimal digits up to the
// first other character. No digits gives 0; beyond the 32-bit range gives the nearest limit.
LONG numberOfWord(const char* word, bool* hasDigits = nullptr) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(word);
    for (int n; (n = whiteSpaceAt(p)) > 0;) p += n;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    const int64_t limit = negative ? 2147483648LL : 2147483647LL;
    int64_t magnitude = 0;
    if (hasDigits) *hasDigits = *p >= '0' && *p <= '9';
    while (*p >= '0' && *p <= '9') {
        magnitude = magnitude * 10 + (*p++ - '0');
        if (magnitude > limit) magnitude = limit;
    }
    return static_cast<LONG>(negative ? -magnitude : magnitude);
}

float colourOfWord(const char* word) { return static_cast<float>(numberOfWord(word)) / 255.0f; }

const char* const valueOptions[] = {"-w", "-h", "-l", "-t", "-r", "-g", "-b", "-fps", "-aa"};
// Options whose value is taken as it stands: a file name.
const char* const nameOptions[] = {"-picture"};

template <size_t N>
bool isOneOf(const char* word, const char* const (&options)[N]) {
    for (const char* option : options)
        if (strcmp(word, option) == 0) return true;
    return false;
}

bool isValueOption(const char* word) { return isOneOf(word, valueOptions); }
bool isNameOption(const char* word) { return isOneOf(word, nameOptions); }

void warn(const std::string& text) { FPuts(ErrorOutput(), ("glowfield: " + text + "\n").c_str()); }

// -fps takes a number within 15 to 240 or "auto"; anything else is said.
void noteFps(const char* value) {
    bool hasDigits = false;
    LONG fps = numberOfWord(value, &hasDigits);
    if (strcmp(value, "auto") == 0) return;
    if (!hasDigits)
        warn(std::string("ignoring -fps \"") + value +
             "\": it takes a number from 15 to 240 or auto");
    else if (fps != limitedFps(fps))
        warn("-fps " + std::to_string(fps) + " is outside 15 to 240: taken as " +
             std::to_string(limitedFps(fps)));
}

// The pictures a second of -fps: "auto", or the number within 15 to 240; `field` is left as
// it is for a word that is neither.
void applyFps(const char* value, LONG& field) {
    bool hasDigits = false;
    LONG fps = numberOfWord(value, &hasDigits);
    if (strcmp(value, "auto") == 0) field = FPS_AUTO;
    else if (hasDigits) field = limitedFps(fps);
}

// GL samples a pixel: 1, 2 or 4; any other value is said and changes nothing.
void applySamples(const char* word, LONG& field) {
    LONG n = numberOfWord(word);
    if (n == 1 || n == 2 || n == 4) field = n;
    else warn(std::string("-aa takes 1, 2 or 4 samples a pixel, not \"") + word + "\"; ignored");
}

// The notes for one word: an option nobody knows (a value word is not one), a value option
// without its value, a value without digits.
void noteWord(LONG i, char** argv, const char* next) {
    const char* word = argv[i];
    bool valueWord = i > 0 && (isValueOption(argv[i - 1]) || isNameOption(argv[i - 1]));
    if (isNameOption(word)) {
        if (!next) warn(std::string("ignoring ") + word + " without a value");
    } else if (isValueOption(word)) {
        bool hasDigits = false;
        if (!next) warn(std::string("ignoring ") + word + " without a value");
        else if (strcmp(word, "-fps") == 0) noteFps(next);
        else if (numberOfWord(next, &hasDigits), !hasDigits)
            warn(std::string(word) + " \"" + next + "\" has no digits, read as 0");
    } else if (i > 0 && !valueWord && strcmp(word, "-fs") != 0 && strcmp(word, "-back") != 0) {
        warn(std::string("ignoring unknown option \"") + word + "\"");
    }
}

}  // namespace

void parseCommandLine(LONG argc, char** argv) {
    PluginSettings& s = pluginSettings;
    for (LONG i = 0; i < argc; ++i) {
        const char* word = argv[i];
        if (!word) break;
        // A value option as the last word has nothing to read and changes nothing.
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        noteWord(i, argv, next);

        if (strcmp(word, "-fs") == 0) s.fullScreen = 1;
        else if (strcmp(word, "-back") == 0) s.backdrop = 1;
        else if (!next) continue;
        else if (strcmp(word, "-w") == 0) s.width = numberOfWord(next);
        else if (strcmp(word, "-h") == 0) s.height = numberOfWord(next);
        else if (strcmp(word, "-l") == 0) s.left = numberOfWord(next);
        else if (strcmp(word, "-t") == 0) s.top = numberOfWord(next);
        else if (strcmp(word, "-r") == 0) s.clearColour.red = colourOfWord(next);
        else if (strcmp(word, "-g") == 0) s.clearColour.green = colourOfWord(next);
        else if (strcmp(word, "-b") == 0) s.clearColour.blue = colourOfWord(next);
        else if (strcmp(word, "-fps") == 0) applyFps(next, s.fps);
        else if (strcmp(word, "-aa") == 0) applySamples(next, s.antialias);
        else if (strcmp(word, "-picture") == 0 && !setPictureFile(&s, next))
            warn(std::string("ignoring -picture: the name is longer than ") +
                 std::to_string(PICTURE_FILE_SIZE - 1) + " bytes");
    }
}
