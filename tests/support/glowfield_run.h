// Runs the built programs for whole-program tests: each run in an arena of its own test.
#pragma once
#include <string>
#include <vector>

#include "tests/support/child_process.h"

inline std::string glowfieldPath() { return std::string(GLOWFIELD_BUILD_DIR) + "/glowfield"; }
inline std::string playerPath() { return std::string(GLOWFIELD_BUILD_DIR) + "/amp-player"; }

// The environment for a run: the arena, requesters on standard error, the platform's trace,
// DISPLAY (empty: no display at all), and a settings drawer that does not exist.
std::vector<std::string> runEnvironment(const std::string& arena, const std::string& display,
                                        const std::vector<std::string>& extra = {});

// The platform's trace lines (without "trace: "), in order, of the given operations only.
std::vector<std::string> traceLines(const std::string& stderrText,
                                    const std::vector<std::string>& operations);
// The requester lines, `Requester: <title>: <text> [<button>]`.
std::vector<std::string> requesterLines(const std::string& stderrText);
// Index of the first trace line equal to `line` (or starting with it and a space), or -1.
int indexOf(const std::vector<std::string>& lines, const std::string& line, int from = 0);
