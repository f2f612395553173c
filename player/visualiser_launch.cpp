/*
 * Starts a child process and follows it to its end from a watcher thread. startVisualiser spawns
 * the child and hands its pid to watch, which sleeps until the child exits, stores the exit code
 * under the lock and signals the task. finishVisualiser must run before the VisualiserLaunch is
 * destroyed, since it joins the thread that holds a reference to it.
 */
#include "player/visualiser_launch.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

extern char** environ;

namespace {

void watch(VisualiserLaunch& launch, Task* notify, ULONG mask) {
    // Wait without reaping first, so that a pid still ours is never signalled after reuse.
    siginfo_t info = {};
    while (waitid(P_PID, static_cast<id_t>(launch.pid), &info, WEXITED | WNOWAIT) < 0 &&
           errno == EINTR) {
    }
    int status = 0;
    {
        // Reaping frees the pid, so it shares the lock with setting `ended`: finishVisualiser
        // checks `ended` and calls kill under the same lock. The long wait above stays outside it,
        // or visualiserEnded would block for the child's whole life.
        std::lock_guard<std::mutex> g(launch.lock);
        while (waitpid(launch.pid, &status, 0) < 0 && errno == EINTR) {
        }
        launch.exitCode = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
        launch.ended = true;
    }
    Signal(notify, mask);
}

}  // namespace

std::string visualiserProgram() {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "glowfield";
    std::string path(self, static_cast<size_t>(n));
    // "/opt/amp/player" gives "/opt/amp/glowfield"; without a slash, rfind's npos plus 1 wraps to
    // 0 and the bare name is left.
    return path.substr(0, path.rfind('/') + 1) + "glowfield";
}

bool startVisualiser(VisualiserLaunch& launch, const std::string& program,
                     const std::vector<std::string>& args, Task* notify, ULONG mask,
                     std::string& error) {
    // The pointers borrow from `program` and `args`, which outlive the spawn call; the closing
    // null ends the list.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The child starts with the usual signals: nothing of ours carries over.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    int failed = posix_spawn(&launch.pid, program.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (failed) {
        // posix_spawn returns the error number instead of setting errno, and may leave the pid
        // unspecified, so -1 is restored for finishVisualiser to recognise that nothing runs.
        launch.pid = -1;
        error = "cannot start the visualiser " + program + ": " + strerror(failed);
        return false;
    }
    launch.watcher = std::thread(watch, std::ref(launch), notify, mask);
    return true;
}

bool visualiserEnded(VisualiserLaunch& launch) {
    std::lock_guard<std::mutex> g(launch.lock);
    return launch.ended;
}

int finishVisualiser(VisualiserLaunch& launch, int graceMs) {
    if (launch.pid < 0) return -1;
    auto waitFor = [&](int ms) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!visualiserEnded(launch) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return visualiserEnded(launch);
    };
    // Signal 0 stands for the first round, which just waits out the grace time. The later rounds
    // send their signal and wait up to a second each, and the loop stops as soon as the child has
    // ended.
    for (int sig : {0, SIGTERM, SIGKILL}) {
        if (sig) {
            std::lock_guard<std::mutex> g(launch.lock);
            if (!launch.ended) kill(launch.pid, sig);
        }
        if (waitFor(sig == 0 ? graceMs : 1000)) break;
    }
    if (launch.watcher.joinable()) launch.watcher.join();
    launch.pid = -1;
    return launch.exitCode;
}
