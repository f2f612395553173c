// The player's CPU share while it feeds the demo tune to a registered visualiser, over a
// stretch of steady play after the start-up (the tune is rendered once at start). Two
// readings of the same process: its user plus system time (/proc/<pid>/stat, the figures
// getrusage reports, in clock ticks) and the time its threads spent on a CPU
// (/proc/<pid>/task/*/schedstat, in nanoseconds). Goal: below 1% of one core.
//
//   player_feed_cpu_bench [seconds]     (default 10)
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "bench/support/process_cpu.h"
#include "bench_support.h"
#include "hostlink/host_link.h"

namespace {

// Time on a CPU of all the threads of a process, in seconds, and how many threads there are.
double runSeconds(pid_t pid, int& threads) {
    DIR* dir = opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
    double total = 0;
    threads = 0;
    if (!dir) return 0;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + e->d_name + "/schedstat");
        unsigned long long ns = 0;
        if (in >> ns) {
            total += ns / 1e9;
            ++threads;
        }
    }
    closedir(dir);
    return total;
}

void measure(const char* what, const std::vector<std::string>& args,
             const std::vector<std::string>& env, double seconds) {
    std::string arena = benchArena("cpu");
    ChildProcess player = startBenchPlayer(arena, args, env);
    if (registerWithHost() != REGISTER_ACCEPTED) exit(1);
    std::this_thread::sleep_for(std::chrono::seconds(1));  // past the start-up
    int threads = 0;
    double cpu0 = processCpuSeconds(player.pid), run0 = runSeconds(player.pid, threads),
           wall0 = nowMs();
    // Read the blocks as the visualiser does: 15 times a second.
    unsigned reads = 0;
    while (nowMs() - wall0 < seconds * 1000) {
        if (currentSampleBlock()) ++reads;
        std::this_thread::sleep_for(std::chrono::microseconds(1000000 / 15));
    }
    double cpu1 = processCpuSeconds(player.pid), run1 = runSeconds(player.pid, threads),
           wall1 = nowMs();
    deregisterFromHost();
    stopBenchPlayer(player);
    double wall = (wall1 - wall0) / 1000;
    printf("%-38s on-CPU %.2f%% of one core (%.3f s in %.1f s, %d threads); user+system %.2f%% "
           "(%ld Hz ticks); %u blocks read\n",
           what, (run1 - run0) / wall * 100, run1 - run0, wall, threads, (cpu1 - cpu0) / wall * 100,
           sysconf(_SC_CLK_TCK), reads);
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = argc > 1 ? atof(argv[1]) : 10;
    if (seconds <= 0) seconds = 10;
    struct Mode {
        const char* what;
        std::vector<std::string> args, env;
    } modes[] = {
        {"demo tune, --mute (clock-paced)", {"--mute"}, {}},
        {"demo tune, SDL dummy audio output", {}, {"SDL_AUDIODRIVER=dummy"}},
    };
    for (const Mode& m : modes) {
        pid_t pid = fork();
        if (pid == 0) {
            measure(m.what, m.args, m.env, seconds);
            fflush(stdout);
            exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            fprintf(stderr, "bench: measurement failed (status %d)\n", status);
    }
    return 0;
}
