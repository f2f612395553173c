// What one render is asked to do: the song, the output, the picture's size, colours and edges,
// the video's frame rate and the part of the song.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "render/encoder_quality.h"

enum OutputKind { OUTPUT_MP4, OUTPUT_MKV, OUTPUT_WEBM, OUTPUT_PNG_FRAMES };

struct RenderOptions {
    std::string song;
    std::string output;
    OutputKind kind = OUTPUT_MP4;
    int width = 640;
    int height = 480;
    int clear[3] = {0, 0, 0};                                    // -r -g -b, 0 to 255
    int levels[3][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}};  // quiet, middle, loud
    int rotateSpeed = 0;          // hundredths of a degree per frame; 0 follows the music
    std::string picture;          // empty: the visualiser's own
    int fps = 15;                 // frames a second: fps / fpsDivisor, in lowest terms
    int fpsDivisor = 1;           // 1001 for 30000/1001 (29.97)
    int antialias = 4;            // GL samples a pixel: 1 (hard edges, as live by default), 2 or 4
    double start = 0.0;           // seconds into the song
    double duration = -1.0;       // seconds; negative: to the end
    EncoderQuality quality;       // --crf, --bitrate, --preset
    double fadeIn = 0.0;          // seconds from black and silence at the start
    double fadeOut = 0.0;         // seconds to black and silence at the end
    std::string background;       // the picture behind the landscape; empty: the song's cover
    bool coverAsPicture = false;  // the cover (or background) as the turning picture instead
    std::vector<std::string> songs;  // every song given; `song` and `output` are one's
    int jobs = 0;               // songs rendered at once; 0: one for each core the process may use
    std::string title, artist;  // --title, --artist: in place of the song's tags
    bool titleGiven = false, artistGiven = false;
    bool noText = false;  // --no-text: neither on the picture
};

enum ParseResult { PARSE_RUN, PARSE_HELP, PARSE_VERSION, PARSE_ERROR };

// Reads the command line into `options`. On PARSE_ERROR `error` says what was wrong.
ParseResult parseRenderOptions(int argc, char** argv, RenderOptions& options, std::string& error);

// The output kind from the name: a %d pattern gives PNG frames, else the extension picks the
// container. False (with a message) for anything else.
bool outputKindOf(const std::string& name, OutputKind& kind, std::string& error);

// The output of `song` from the pattern given with -o: %n becomes the song's file name without
// its folder and extension.
std::string outputFor(const std::string& pattern, OutputKind kind, const std::string& song);

// The --help text and the --version line.
const char* renderUsage();
std::string renderVersion();
