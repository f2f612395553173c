// The usage text. data/glowfield.1 carries the same content as a manual page.
#include "platform/startup/usage.h"

#include <cstdio>
#include <cstring>

#include "glowfield_version.h"

namespace {

// The compiler joins these adjacent literals into one string with a single terminating null, so
// each printed line needs its own "\n"; leaving one out runs two lines together. No comma may
// stand between them. The text goes out through fputs, not as a printf format, so a percent sign
// added here needs no doubling.
const char usageText[] =
    "Usage: glowfield [option...]\n"
    "       glowfield --workbench [file...]\n"
    "       glowfield --help | --version\n"
    "\n"
    "Glowfield draws the music that amp-player plays as a glowing landscape of its waveform,\n"
    "fifteen times a second. Start amp-player first.\n"
    "\n"
    "Shell options (exact and case-sensitive; every word is examined, a value word too):\n"
    "  -w N      window width in pixels (default 640)\n"
    "  -h N      window height in pixels (default 480)\n"
    "  -l N      window left edge in pixels (default 0)\n"
    "  -t N      window top edge in pixels (default 0)\n"
    "  -fs       full screen\n"
    "  -back     backdrop window, behind the other windows\n"
    "  -r N      red of the clear colour, 0 to 255 (default 0)\n"
    "  -g N      green of the clear colour, 0 to 255 (default 0)\n"
    "  -b N      blue of the clear colour, 0 to 255 (default 0)\n"
    "  -picture FILE  the turning picture (default GlowfieldData/TEXAL.png beside the\n"
    "            program); one that cannot be read is reported and left out\n"
    "  N is a decimal number; a word without digits counts as 0. Sizes and positions are\n"
    "  not limited. A value option given as the last word changes nothing. When an option\n"
    "  is given twice, the last one wins. A word that is ignored or read as 0 is named\n"
    "  on standard error.\n"
    "\n"
    "Icon start:\n"
    "  --workbench [file...]  start as from the icon (the desktop's launcher does this):\n"
    "  the tool types come from your own ~/.config/glowfield/glowfield.info (in\n"
    "  $XDG_CONFIG_HOME/glowfield when that is set) or, when you have none, from the\n"
    "  program's glowfield.info, then from <file>.info of each file given, later ones\n"
    "  overriding earlier ones. No shell option applies.\n"
    "\n"
    "Tool types (a text file, one per line, NAME=value; an entry in parentheses is off):\n"
    "  X=N, Y=N               window position (default 0)\n"
    "  WIDTH=N, HEIGHT=N      window size (default 640 and 480)\n"
    "                         for these four, 9 or less becomes 10, then above 3000 becomes 640\n"
    "  BACKDROP               backdrop window, whatever the value\n"
    "  FULLSCREEN             full screen, whatever the value\n"
    "  RED, GREEN, BLUE       clear colour, 0 to 255 each (default 0 0 0)\n"
    "  RED1, GREEN1, BLUE1    colour of quiet places (default 0 0 255)\n"
    "  RED2, GREEN2, BLUE2    colour of middle places (default 0 255 0)\n"
    "  RED3, GREEN3, BLUE3    colour of loud places (default 255 0 0)\n"
    "  ROTATE_SPEED=N         fixed spin in hundredths of a degree per frame, negative the\n"
    "                         other way; 0 follows the music (default 0)\n"
    "  PICTURE=FILE           the turning picture, as -picture\n"
    "\n"
    "Keys and mouse in the window:\n"
    "  Esc         quit (so do Ctrl-C and closing the window)\n"
    "  Tab         switch between window and full screen\n"
    "  b           backdrop window on or off (in a window only)\n"
    "  l           picture behind the landscape on or off\n"
    "  r           automatic rotation on or off\n"
    "  c, v        tilt the landscape towards you or away\n"
    "  z, x        tilt the landscape to one side or the other\n"
    "  d, f        make the landscape smaller or larger\n"
    "  +, -        more or less sensitive, by 2 dB a press (the keypad's too), shown in\n"
    "              the title for a moment; the level the landscape is drawn from, -30 to\n"
    "              +30 dB (default 0)\n"
    "  0           zoom and tilts back to their start\n"
    "  wheel       up makes the landscape smaller, down larger\n"
    "  left drag   tilt both ways, one degree per pixel of travel\n"
    "  Only the lower-case letters count.\n"
    "\n"
    "The player, amp-player:\n"
    "  amp-player                      plays a built-in demo tune\n"
    "  amp-player FILE                 plays an audio file through libsndfile\n"
    "                                  (WAV, FLAC, Ogg, MP3)\n"
    "  amp-player --raw --rate HZ      plays raw signed 16-bit stereo PCM from standard input\n"
    "\n"
    "Exit status: 0 when you quit, 1 when a library, the display or the timer failed, 2 when\n"
    "the link to the player failed (see the manual page).\n";

// Joined at compile time, so GLOWFIELD_VERSION has to expand to a string literal; a number or a
// char pointer would not compile here.
const char versionText[] = "glowfield " GLOWFIELD_VERSION "\n";

// Writes the text exactly as it stands: unlike puts, fputs adds no newline, so both texts above
// end with their own.
void print(const char* text) {
    fputs(text, stdout);
    // Into a pipe or a file, stdout is normally fully buffered; the flush hands the text over now
    // instead of leaving it to the end of the process.
    fflush(stdout);
}

}  // namespace

// main calls this before hostedExecStartup, so it must keep to the C library: neither the arena
// nor the main task exists yet. Only argv[1] is examined: "glowfield --help -w 300" prints the
// usage, while "glowfield -w 300 --help" returns false and the program starts.
bool hostedAnswerHelpOrVersion(int argc, char** argv) {
    // The count is tested first, so argv[1] is read only when it is in range; the null test then
    // protects strcmp, which needs a real string.
    if (argc < 2 || !argv[1]) return false;
    // The whole word must match, case included: "--HELP" and "--help=x" fall through, and so does
    // "-h", which is the window height option.
    if (strcmp(argv[1], "--help") == 0) {
        print(usageText);
        return true;
    }
    // Reached only when the first word is not "--help", so "--help --version" prints the usage
    // alone.
    if (strcmp(argv[1], "--version") == 0) {
        print(versionText);
        return true;
    }
    // A first word of "--workbench" ends up here too; argv is left untouched, and
    // hostedWorkbenchStartup later tests the same word.
    return false;
}
