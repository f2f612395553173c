// The sound server's sources, for amp-player --list-sources: one look at the server, on a
// main loop of its own, through its client library.
#pragma once
#include <string>
#include <vector>

struct CaptureSourceInfo {
    std::string name;
    std::string description;
    bool monitor;         // the monitor of an output
    bool defaultMonitor;  // that of the default output: what --capture records
};

// Fills `sources`; false with a message when no server answers within 5 s.
bool listCaptureSources(std::vector<CaptureSourceInfo>& sources, std::string& error);
