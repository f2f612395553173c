// The player's command line.
#pragma once
#include <string>
#include <vector>

#include "player/level_gain.h"
#include "player/sources.h"

struct PlayerOptions {
    bool help = false;
    bool version = false;
    bool probe = false;
    bool listSources = false;
    bool mute = false;
    bool loop = false;
    int delayMs = 0;
    int bufferFrames = 0;                     // 0: about 10 ms
    std::vector<SourceSpec> playlist;         // the demo tune when nothing else is given
    GainMode gain = GAIN_NONE;                // automatic by default for a capture
    double gainDb = 0.0;                      // GAIN_FIXED
    bool visualise = false;                   // start the visualiser once the port is ready
    std::vector<std::string> visualiserArgs;  // the words after -- with --visualise
};

// False with a message in `error` for a command line that makes no sense.
bool parseCommandLine(int argc, char** argv, PlayerOptions& options, std::string& error);
// The --help text; the --version line.
const char* usageText();
const char* versionText();
