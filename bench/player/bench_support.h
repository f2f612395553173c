// What the player benchmarks share: an arena of their own, the real player as a child
// process, and a few statistics.
#pragma once
#include <string>
#include <vector>

#include "tests/support/child_process.h"

// Sets HOSTED_ARENA to a name of this process's own, maps the arena and removes it at exit.
std::string benchArena(const char* tag);
// Starts build/amp-player with `args` and extra `env` in the arena; waits for its port.
ChildProcess startBenchPlayer(const std::string& arena, const std::vector<std::string>& args,
                              const std::vector<std::string>& env);
void stopBenchPlayer(ChildProcess& player);
double nowMs();
double percentile(std::vector<double> values, double p);  // p in [0, 100]
