// The render's progress on standard error: a bar redrawn in place on a terminal, and one
// closing line.
#pragma once
#include <cstdint>
#include <string>

struct Progress {
    bool terminal = false;
    int64_t total = -1;  // frames expected; -1 when the song's length is unknown
    double fps = 15;     // frames a second
    int64_t startNs = 0;
    int64_t drawnNs = 0;
    bool drawn = false;
    int reportFd = -1;  // an album's song: "done total" lines to the album instead of a bar
};

void startProgress(Progress& progress, int64_t totalFrames, double fps);
// After each frame: redraws the bar on a terminal (or reports to the album), at most ten
// times a second.
void showProgress(Progress& progress, int64_t done);
// Clears the bar and prints `verdict` with the frames done, their length, the time taken
// and the speed.
void endProgress(Progress& progress, int64_t done, const std::string& verdict);
// "1:05.3": a time in minutes and seconds.
std::string clockText(double seconds);
