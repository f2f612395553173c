// The real player in a process of its own, in the test's arena.
#pragma once
#include <string>
#include <vector>

#include "tests/support/child_process.h"

inline std::string playerPath() { return std::string(GLOWFIELD_BUILD_DIR) + "/amp-player"; }
inline std::string linkVisualiserPath() {
    return std::string(GLOWFIELD_BUILD_DIR) + "/tests/link_visualiser";
}

// Starts amp-player with `args` in `arena` and waits (up to 30 s) for its port.
ChildProcess startPlayer(const std::string& arena,
                         const std::vector<std::string>& args = {"--mute"});
// Polls for the player's port; true when it is there.
bool waitForPlayerPort(int timeoutMs);
// Takes what the child has written so far, without waiting (keeps its pipes from filling).
void drainOutput(ChildProcess& child);
// The player's event line for a visualiser process, e.g. eventLine(pid, "accepted").
std::string eventLine(long pid, const std::string& what);
