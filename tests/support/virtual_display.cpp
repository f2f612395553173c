#include "tests/support/virtual_display.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

VirtualDisplay startVirtualDisplay(int width, int height) {
    VirtualDisplay d;
    int fds[2];
    if (pipe(fds) != 0) return d;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string fd = std::to_string(fds[1]);
        std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    char buf[32] = {};
    ssize_t n = 0, got = 0;
    while (got < static_cast<ssize_t>(sizeof buf) - 1 && (n = read(fds[0], buf + got, sizeof buf - 1 - got)) > 0) {
        got += n;
        if (buf[got - 1] == '\n') break;
    }
    close(fds[0]);
    if (got <= 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return d;
    }
    d.pid = pid;
    d.name = ":" + std::to_string(atoi(buf));
    return d;
}

void stopVirtualDisplay(VirtualDisplay& d) {
    if (d.pid > 0) {
        kill(d.pid, SIGTERM);
        waitpid(d.pid, nullptr, 0);
    }
    d.pid = -1;
}

std::string runOnDisplay(const VirtualDisplay& d, const std::string& command) {
    std::string full = "DISPLAY=" + d.name + " " + command + " 2>/dev/null";
    FILE* p = popen(full.c_str(), "r");
    if (!p) return "";
    std::string out;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    pclose(p);
    return out;
}

WindowGeometry findWindow(const VirtualDisplay& d, bool allowFullScreen) {
    WindowGeometry g;
    Display* x = XOpenDisplay(d.name.c_str());
    if (!x) return g;
    Window rootWindow = DefaultRootWindow(x), root, parent, *children = nullptr;
    XWindowAttributes ra;
    XGetWindowAttributes(x, rootWindow, &ra);
    unsigned n = 0;
    if (XQueryTree(x, rootWindow, &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n && !g.found; ++i) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(x, children[i], &a) || a.map_state != IsViewable) continue;
            if (a.width <= 1 || a.height <= 1) continue;
            if (!allowFullScreen && a.width == ra.width && a.height == ra.height) continue;
            g = WindowGeometry{true, a.x, a.y, a.width, a.height};
        }
        XFree(children);
    }
    XCloseDisplay(x);
    return g;
}

WindowGeometry waitForWindow(const VirtualDisplay& d, int timeoutMs, bool allowFullScreen) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        WindowGeometry w = findWindow(d, allowFullScreen);
        if (w.found) return w;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
}
