// Times glowfield-render on the player's demo tune (music with beats, quiet passages and
// loud ones), as a multiple of real time, at 640 x 480 and 1920 x 1080, kept on N cores.
//
//   bench_render [--cores N] [--seconds S] [--outputs mp4,webm,png]
#include <sched.h>
#include <sndfile.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "audio/demo_tune.h"

namespace {

bool writeDemoSong(const std::string& path, int seconds) {
    std::vector<StereoFrame> tune = renderDemoTune();
    SF_INFO info = {};
    info.samplerate = DEMO_RATE;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    sf_count_t frames = std::min<sf_count_t>(static_cast<sf_count_t>(tune.size()), sf_count_t(seconds) * DEMO_RATE);
    bool ok = sf_writef_short(f, reinterpret_cast<const short*>(tune.data()), frames) == frames;
    sf_close(f);
    return ok;
}

// Runs the program on `cores` cores; returns the wall time in seconds, or -1.
double timeRender(const std::vector<std::string>& args, int cores) {
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        cpu_set_t allowed, chosen;
        CPU_ZERO(&allowed);
        CPU_ZERO(&chosen);
        sched_getaffinity(0, sizeof allowed, &allowed);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu)
            if (CPU_ISSET(cpu, &allowed)) {
                CPU_SET(cpu, &chosen);
                ++taken;
            }
        sched_setaffinity(0, sizeof chosen, &chosen);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    int cores = 2, seconds = 30;
    std::string outputs = "mp4,webm,png";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--cores")) cores = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--seconds")) seconds = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--outputs")) outputs = argv[i + 1];
    }
    seconds = std::max(1, std::min(seconds, 60));
    std::string dir = "/tmp/glowfield-bench-render-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    std::string song = dir + "/demo.wav";
    if (!writeDemoSong(song, seconds)) {
        std::fprintf(stderr, "bench: cannot write %s\n", song.c_str());
        return 1;
    }
    const std::string arena = "glowfield-bench-render-" + std::to_string(getpid());
    setenv("HOSTED_ARENA", arena.c_str(), 1);
    const char* gl = std::getenv("HOSTED_GL");
    std::printf("song: %d s of the demo tune; cores: %d; HOSTED_GL: %s\n", seconds, cores, gl ? gl : "(unset: native)");
    const int sizes[2][2] = {{640, 480}, {1920, 1080}};
    std::stringstream list(outputs);
    for (std::string kind; std::getline(list, kind, ',');) {
        for (const auto& size : sizes) {
            std::string out = dir + (kind == "png" ? "/frame%d.png" : "/out." + kind);
            double wall = timeRender({std::string(GLOWFIELD_BUILD_DIR) + "/glowfield-render", song, "-o", out, "-w",
                                      std::to_string(size[0]), "-h", std::to_string(size[1])},
                                     cores);
            if (wall < 0) {
                std::printf("%-5s %4dx%-4d  the render failed\n", kind.c_str(), size[0], size[1]);
                continue;
            }
            std::printf("%-5s %4dx%-4d  %6.2f s for %d s  %5.1fx real time\n", kind.c_str(), size[0], size[1], wall,
                        seconds, seconds / wall);
            std::fflush(stdout);
        }
    }
    std::filesystem::remove_all(dir);
    shm_unlink(("/" + arena).c_str());
    return 0;
}
