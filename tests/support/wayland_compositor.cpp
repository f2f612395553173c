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
    // Under LeakSanitizer: what SDL's Wayland driver keeps is suppressed by the functions it
    // was made in, which only a full unwinding finds (SDL keeps no frame pointers).
    if (const char* lsan = getenv("LSAN_OPTIONS"); lsan && *lsan)
        env.push_back(std::string("LSAN_OPTIONS=") + lsan + ":fast_unwind_on_malloc=0");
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

// Each wtype brings a keyboard of its own, and a seat that had none announces one: a client
// then asks for its keyboard, and a key pressed before the compositor has that request reaches
// the client only as "held at enter", which SDL drops with its release. A keyboard kept on the
// seat from before the clients start leaves them nothing to ask for: a later wtype's keys
// arrive as presses and releases, in order. Its key is never typed: the sleep outlasts any test.
// False when it does not reach the seat.
bool holdKeyboard(WaylandCompositor* c) {
    std::string wtype = toolPath("wtype");
    if (wtype.empty()) return true;  // no keys to type either
    c->keyboard = startWaylandClient(*c, {wtype, "-s", "86400000", "-k", "F24"});
    for (int i = 0; i < 100 && c->keyboard.pid > 0; ++i) {
        std::string inputs;
        if (runWaylandTool(*c, {"swaymsg", "-t", "get_inputs"}, &inputs) == 0 &&
            inputs.find("\"type\": \"keyboard\"") != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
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
            if (runWaylandTool(*c, {"swaymsg", "-t", "get_outputs"}) == 0) {
                if (holdKeyboard(c)) return true;
                *whyNot = "wtype's keyboard did not reach sway's seat";
                stopWaylandCompositor(c);
                return false;
            }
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
    if (c->keyboard.pid > 0) {
        kill(c->keyboard.pid, SIGKILL);
        waitChild(c->keyboard, 5000);
        c->keyboard.pid = -1;
    }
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

std::vector<TreeWindow> findWindows(const WaylandCompositor& c, const std::string& appId) {
    std::string tree;
    std::vector<TreeWindow> found;
    if (runWaylandTool(c, {"swaymsg", "-t", "get_tree"}, &tree) != 0) return found;
    const std::string name = "\"app_id\": \"" + appId + "\"";
    for (size_t at = tree.find(name); at != std::string::npos; at = tree.find(name, at + 1)) {
        // sway writes a window's id, focus and fullscreen_mode before its app_id, after its
        // (empty) child lists: the nearest of each before it is the window's own.
        auto before = [&](const std::string& key) -> const char* {
            size_t k = tree.rfind("\"" + key + "\": ", at);
            return k == std::string::npos ? nullptr : tree.c_str() + k + key.size() + 4;
        };
        const char* id = before("id");
        const char* focused = before("focused");
        const char* mode = before("fullscreen_mode");
        if (!id || !focused || !mode) continue;
        TreeWindow w;
        w.id = atol(id);
        w.focused = strncmp(focused, "true", 4) == 0;
        w.fullScreenMode = atoi(mode);
        found.push_back(w);
    }
    return found;
}
