#include "tests/support/wayland_compositor.h"

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/support/glowfield_run.h"

namespace {

// The user the compositor and its clients run as where the tests run as root.
constexpr const char* kTestUser = "glowtest";

// What sway needs of its configuration for the checks: no borders or title bars, so the only
// window fills the output, and the black of an empty output around it.
constexpr const char* kSwayConfig =
    "xwayland disable\ndefault_border none\ndefault_floating_border none\n";

std::vector<std::string> clientEnvironment(const WaylandCompositor& c,
                                           const std::vector<std::string>& extra) {
    // Sockets not known yet are left out: the compositor names them itself.
    std::vector<std::string> env = {"DISPLAY",
                                    "XAUTHORITY",
                                    "HOME=" + c.runtimeDir,
                                    "XDG_RUNTIME_DIR=" + c.runtimeDir,
                                    c.socket.empty() ? "WAYLAND_DISPLAY"
                                                     : "WAYLAND_DISPLAY=" + c.socket,
                                    c.ipcSocket.empty() ? "SWAYSOCK" : "SWAYSOCK=" + c.ipcSocket};
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

std::vector<std::string> asUserArgv(const WaylandCompositor& c,
                                    const std::vector<std::string>& argv) {
    std::vector<std::string> all = c.asUser;
    all.insert(all.end(), argv.begin(), argv.end());
    return all;
}

// The unprivileged user to run as, made when missing; false with the reason.
bool unprivilegedUser(std::vector<std::string>* asUser, uid_t* uid, gid_t* gid,
                      std::string* whyNot) {
    if (geteuid() != 0) {
        *uid = geteuid();
        *gid = getegid();
        return true;
    }
    if (!getpwnam(kTestUser)) {
        std::string useradd = toolPath("useradd");
        if (useradd.empty()) useradd = "/usr/sbin/useradd";
        ChildProcess add = startChild(
            {useradd, "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", kTestUser});
        if (add.pid < 0 || waitChild(add, 20000) != 0 || !getpwnam(kTestUser)) {
            *whyNot = std::string("sway refuses root, and no user \"") + kTestUser +
                      "\" could be made: " + add.err;
            return false;
        }
    }
    const passwd* pw = getpwnam(kTestUser);
    std::string setpriv = toolPath("setpriv");
    if (setpriv.empty()) {
        *whyNot =
            "sway refuses root, and setpriv (util-linux) is not there to run it as another user";
        return false;
    }
    *uid = pw->pw_uid;
    *gid = pw->pw_gid;
    *asUser = {setpriv, "--reuid=" + std::to_string(*uid), "--regid=" + std::to_string(*gid),
               "--init-groups", "--"};
    return true;
}

// The first entry of the directory whose name starts with `prefix` and that is a socket.
std::string socketIn(const std::string& dir, const std::string& prefix) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.is_socket(ec) && e.path().filename().string().rfind(prefix, 0) == 0)
            return e.path().filename().string();
    return {};
}

}  // namespace

std::string toolPath(const std::string& name) {
    const char* path = getenv("PATH");
    std::string dirs = path && *path ? path : "/usr/bin:/bin";
    dirs += ":/usr/sbin:/sbin";
    size_t from = 0;
    while (from <= dirs.size()) {
        size_t to = dirs.find(':', from);
        if (to == std::string::npos) to = dirs.size();
        std::string candidate = dirs.substr(from, to - from) + "/" + name;
        if (to > from && access(candidate.c_str(), X_OK) == 0) return candidate;
        from = to + 1;
    }
    return {};
}

bool startWaylandCompositor(WaylandCompositor* c, std::string* whyNot) {
    *c = WaylandCompositor{};
    std::string sway = toolPath("sway");
    if (sway.empty() || toolPath("grim").empty() || toolPath("swaymsg").empty()) {
        *whyNot = "sway, swaymsg and grim are needed (scripts/bootstrap installs them)";
        return false;
    }
    uid_t uid;
    gid_t gid;
    if (!unprivilegedUser(&c->asUser, &uid, &gid, whyNot)) return false;
    char dir[] = "/tmp/glowfield-wayland-XXXXXX";
    if (!mkdtemp(dir) || chown(dir, uid, gid) != 0 || chmod(dir, 0700) != 0) {
        *whyNot = std::string("no runtime directory for the compositor: ") + strerror(errno);
        return false;
    }
    c->runtimeDir = dir;
    std::string config = c->runtimeDir + "/sway.config";
    std::ofstream(config) << kSwayConfig;
    chmod(config.c_str(), 0644);
    // The programs under test must be reachable by the user that runs them.
    if (runWaylandTool(*c, {"test", "-x", glowfieldPath()}) != 0) {
        *whyNot = "the build tree (" + std::string(GLOWFIELD_BUILD_DIR) +
                  ") cannot be reached by the user that runs sway";
        stopWaylandCompositor(c);
        return false;
    }
    c->sway = startChild(asUserArgv(*c, {sway, "-c", config}),
                         clientEnvironment(*c, {"WLR_BACKENDS=headless", "WLR_RENDERER=pixman",
                                                "WLR_LIBINPUT_NO_DEVICES=1"}));
    for (int i = 0; i < 200 && c->sway.pid > 0; ++i) {
        c->socket = socketIn(c->runtimeDir, "wayland-");
        c->ipcSocket = socketIn(c->runtimeDir, "sway-ipc.");
        // Up once it answers on its IPC socket: the output exists by then.
        if (!c->socket.empty() && !c->ipcSocket.empty()) {
            c->ipcSocket = c->runtimeDir + "/" + c->ipcSocket;
            if (runWaylandTool(*c, {"swaymsg", "-t", "get_outputs"}) == 0) return true;
            c->ipcSocket.clear();
        }
        collectOutput(c->sway, 50);
        int status;
        if (waitpid(c->sway.pid, &status, WNOHANG) == c->sway.pid) {
            collectOutput(c->sway, 100);
            c->sway.pid = -1;  // ended by itself: nothing to stop
            break;
        }
    }
    if (c->sway.pid > 0) collectOutput(c->sway, 100);
    std::string said = c->sway.err.size() > 600 ? c->sway.err.substr(c->sway.err.size() - 600)
                                                : c->sway.err;
    *whyNot = "sway's headless backend did not come up (no seat, no session?); it said:\n" + said;
    stopWaylandCompositor(c);
    return false;
}

void stopWaylandCompositor(WaylandCompositor* c) {
    if (c->sway.pid > 0) {
        kill(c->sway.pid, SIGTERM);
        waitChild(c->sway, 5000);
        c->sway.pid = -1;
    }
    if (!c->runtimeDir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(c->runtimeDir, ec);
        c->runtimeDir.clear();
    }
}

ChildProcess startWaylandClient(const WaylandCompositor& c, const std::vector<std::string>& argv,
                                const std::vector<std::string>& env) {
    return startChild(asUserArgv(c, argv), clientEnvironment(c, env));
}

int runWaylandTool(const WaylandCompositor& c, const std::vector<std::string>& argv,
                   std::string* out) {
    std::vector<std::string> full = argv;
    full[0] = toolPath(argv[0]);
    if (full[0].empty()) return -1;
    ChildProcess tool = startWaylandClient(c, full);
    if (tool.pid < 0) return -1;
    int status = waitChild(tool, 20000);
    if (out) *out = tool.out;
    return status;
}

bool takeScreenshot(const WaylandCompositor& c, Screenshot* shot) {
    std::string ppm;
    if (runWaylandTool(c, {"grim", "-t", "ppm", "-"}, &ppm) != 0) return false;
    // "P6" width height 255, each after white space, one more, then the RGB bytes.
    int w = 0, h = 0, max = 0, used = 0;
    if (sscanf(ppm.c_str(), "P6 %d %d %d%n", &w, &h, &max, &used) != 3 || max != 255) return false;
    size_t at = static_cast<size_t>(used) + 1;
    if (w <= 0 || h <= 0 || ppm.size() < at + static_cast<size_t>(w) * h * 3) return false;
    shot->width = w;
    shot->height = h;
    shot->pixels.resize(static_cast<size_t>(w) * h);
    const auto* bytes = reinterpret_cast<const unsigned char*>(ppm.data() + at);
    for (size_t i = 0; i < shot->pixels.size(); ++i)
        shot->pixels[i] = bytes[3 * i] << 16 | bytes[3 * i + 1] << 8 | bytes[3 * i + 2];
    return true;
}

size_t litPixels(const Screenshot& shot) {
    size_t lit = 0;
    for (unsigned p : shot.pixels) lit += p != 0;
    return lit;
}

int windowFullScreenMode(const WaylandCompositor& c, const std::string& appId) {
    std::string tree;
    if (runWaylandTool(c, {"swaymsg", "-t", "get_tree"}, &tree) != 0) return -1;
    size_t at = tree.find("\"app_id\": \"" + appId + "\"");
    if (at == std::string::npos) return -1;
    // sway writes a window's fullscreen_mode before its app_id, after its (empty) child lists.
    const std::string key = "\"fullscreen_mode\": ";
    size_t mode = tree.rfind(key, at);
    if (mode == std::string::npos) return -1;
    return atoi(tree.c_str() + mode + key.size());
}
