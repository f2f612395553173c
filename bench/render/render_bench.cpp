// Times glowfield-render on the player's demo tune (music with beats, quiet passages and
// loud ones), as a multiple of real time, kept on N cores: one song at 640 x 480, 1920 x 1080
// and 3840 x 2160 with the default quality, an album of songs at 1080p side by side, and
// ffmpeg's own showwaves filter to 1080p15 MP4 on the same song and cores, the ratio to beat.
//
//   bench_render [--cores N] [--seconds S] [--outputs mp4,webm,png] [--album N:S]
//                [--write-song PATH]
//
// --album 10:180 renders ten songs of 180 s; 0 leaves the album out. --write-song writes
// the song of --seconds and ends (for measuring sizes and quality by hand).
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

// `seconds` of the demo tune, looped.
bool writeDemoSong(const std::string& path, int seconds) {
    std::vector<StereoFrame> tune = renderDemoTune();
    SF_INFO info = {};
    info.samplerate = DEMO_RATE;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    bool ok = true;
    for (sf_count_t left = sf_count_t(seconds) * DEMO_RATE; left > 0 && ok;) {
        const sf_count_t n = std::min<sf_count_t>(left, static_cast<sf_count_t>(tune.size()));
        ok = sf_writef_short(f, reinterpret_cast<const short*>(tune.data()), n) == n;
        left -= n;
    }
    sf_close(f);
    return ok;
}

// Runs the program on the first `cores` cores allowed; returns the wall time in seconds,
// or -1 when it failed.
double timeRun(const std::vector<std::string>& args, int cores) {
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
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string program() { return std::string(GLOWFIELD_BUILD_DIR) + "/glowfield-render"; }

void report(const std::string& what, double wall, double seconds) {
    if (wall < 0) std::printf("%-24s  failed\n", what.c_str());
    else
        std::printf("%-24s  %7.2f s for %5.0f s  %6.1fx real time\n", what.c_str(), wall, seconds,
                    seconds / wall);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    int cores = 2, seconds = 60, albumSongs = 10, albumSeconds = 180;
    std::string outputs = "mp4", songOut;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--cores")) cores = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--seconds")) seconds = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--outputs")) outputs = argv[i + 1];
        else if (!std::strcmp(argv[i], "--album"))
            std::sscanf(argv[i + 1], "%d:%d", &albumSongs, &albumSeconds);
        else if (!std::strcmp(argv[i], "--write-song")) songOut = argv[i + 1];
    }
    seconds = std::max(1, std::min(seconds, 3600));
    if (!songOut.empty()) return writeDemoSong(songOut, seconds) ? 0 : 1;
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
    std::printf("song: %d s of the demo tune; cores: %d; HOSTED_GL: %s\n", seconds, cores,
                gl ? gl : "(unset: native)");
    const int sizes[3][2] = {{640, 480}, {1920, 1080}, {3840, 2160}};
    std::stringstream list(outputs);
    for (std::string kind; std::getline(list, kind, ',');) {
        for (const auto& size : sizes) {
            std::string out = dir + (kind == "png" ? "/frame%d.png" : "/out." + kind);
            const std::string w = std::to_string(size[0]), h = std::to_string(size[1]);
            report(kind + " " + w + "x" + h,
                   timeRun({program(), song, "-o", out, "-w", w, "-h", h}, cores), seconds);
            if (kind == "png") timeRun({"sh", "-c", "rm -f " + dir + "/frame*.png"}, 1);
        }
    }
    // The ratio to beat: ffmpeg's own picture of the sound, at 1080p15 with x264's defaults.
    report("ffmpeg showwaves 1080p15",
           timeRun({"ffmpeg", "-loglevel", "error", "-y", "-i", song, "-filter_complex",
                    "[0:a]showwaves=s=1920x1080:rate=15:mode=line[v]", "-map", "[v]", "-map", "0:a",
                    "-c:v", "libx264", "-c:a", "aac", dir + "/showwaves.mp4"},
                   cores),
           seconds);
    if (albumSongs > 0) {
        std::vector<std::string> args = {program()};
        for (int n = 1; n <= albumSongs; ++n) {
            std::string name = dir + "/song" + std::to_string(n) + ".wav";
            if (!writeDemoSong(name, albumSeconds)) {
                std::fprintf(stderr, "bench: cannot write %s\n", name.c_str());
                return 1;
            }
            args.push_back(name);
        }
        args.insert(args.end(), {"-o", dir + "/%n.mp4", "-w", "1920", "-h", "1080"});
        report("album " + std::to_string(albumSongs) + " x " + std::to_string(albumSeconds) +
                   " s 1080p",
               timeRun(args, cores), double(albumSongs) * albumSeconds);
    }
    std::filesystem::remove_all(dir);
    shm_unlink(("/" + arena).c_str());
    return 0;
}
