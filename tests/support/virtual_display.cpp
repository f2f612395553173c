/*
 * Runs Xvfb servers for tests, and inspects and disturbs the windows on a display.
 * startVirtualDisplay tries display numbers until a server reports that it is ready;
 * useOwnVirtualDisplay keeps one such server for the whole process, names it in DISPLAY and has it
 * stopped at exit. The window functions each open a connection of their own to the display that
 * DISPLAY names, so it must be set first. When they cannot connect, they give an empty, zero or
 * false result, or do nothing.
 */
#include "tests/support/virtual_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

extern char** environ;

namespace {

VirtualDisplay ownDisplay;

// atexit takes a function without arguments, so the display to stop has to be a global.
void stopOwnDisplay() { stopVirtualDisplay(ownDisplay); }

// Tries the folders in order and returns the first executable match, or an empty string. The last
// folder has no colon after it: colon becomes the size, pos goes one past it and the loop ends.
std::string onPath(const char* name) {
    const char* path = getenv("PATH");
    std::string all = path ? path : "/usr/bin:/bin";
    size_t pos = 0;
    while (pos <= all.size()) {
        size_t colon = all.find(':', pos);
        if (colon == std::string::npos) colon = all.size();
        std::string candidate = all.substr(pos, colon - pos) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        pos = colon + 1;
    }
    return {};
}

Display* openX() {
    Display* d = XOpenDisplay(nullptr);
    return d;
}

}  // namespace

namespace {

// One try at display :number; Xvfb ends at once when another server holds that number.
VirtualDisplay tryVirtualDisplay(const char* geometry, int number, bool sharedMemory);

}  // namespace

VirtualDisplay startVirtualDisplay(const char* geometry, bool sharedMemory) {
    // Numbers of our own choosing, spread by process: with many servers starting at once,
    // letting each pick the lowest free number makes them race for the same one.
    for (int attempt = 0; attempt < 40; ++attempt) {
        // Gives 100 to 5099. Process 1000 tries 100 + 7000 % 5000 = 2100 first, then 100 + 7131 %
        // 5000 = 2231.
        int number = 100 + static_cast<int>(
                               (static_cast<unsigned>(getpid()) * 7u + attempt * 131u) % 5000u);
        VirtualDisplay v = tryVirtualDisplay(geometry, number, sharedMemory);
        if (!v.name.empty()) return v;
    }
    return VirtualDisplay{};
}

// Makes a single try, so a number already taken gives an empty name, not a server at another
// number.
VirtualDisplay startVirtualDisplayAt(int number, const char* geometry, bool sharedMemory) {
    return tryVirtualDisplay(geometry, number, sharedMemory);
}

namespace {

VirtualDisplay tryVirtualDisplay(const char* geometry, int number, bool sharedMemory) {
    VirtualDisplay v;
    std::string program = onPath("Xvfb");
    int fds[2];
    if (program.empty() || pipe2(fds, O_CLOEXEC) != 0) return v;
    std::string fd = std::to_string(fds[1]);
    std::string display = ":" + std::to_string(number);
    // Built before the fork: in a process with threads, the child must not allocate memory before
    // execv, as another thread may have held the allocator's lock.
    std::vector<const char*> argv = {"Xvfb", display.c_str(), "-displayfd", fd.c_str(), "-screen",
                                     "0", geometry, "-nolisten", "tcp", "-br",
                                     // No reset when the last client leaves: a reset refuses
                                     // connections a moment.
                                     "-noreset"};
    if (!sharedMemory) argv.insert(argv.end(), {"-extension", "MIT-SHM"});
    argv.push_back(nullptr);
    // Noted before the fork, for the child to compare with.
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        // The server ends with the test, however the test ends, and keeps none of its output
        // streams open (a test runner waits for those to close).
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, no signal will come; a changed parent
        // process shows that.
        if (getppid() != parent) _exit(127);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        // The server writes to this descriptor by its number, so it must survive execv, unlike the
        // reading end.
        fcntl(fds[1], F_SETFD, 0);
        execv(program.c_str(), const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    // With our copy closed, a server that ends early makes the read return 0 at once, instead of
    // leaving us to wait out the 20 seconds.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return v;
    }
    std::string written;
    pollfd p{fds[0], POLLIN, 0};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        // Short polls let the loop look at the deadline again.
        if (poll(&p, 1, 200) <= 0) continue;
        char c;
        ssize_t n = read(fds[0], &c, 1);
        // The server writes its number and a newline when it is ready for clients; an end or error
        // before that stops the wait too.
        if (n <= 0 || c == '\n') break;
        written += c;
    }
    close(fds[0]);
    v.pid = pid;
    // The server ended or stayed silent: it is stopped and reaped here, and the empty name tells
    // the caller.
    if (written.empty()) {
        stopVirtualDisplay(v);
        return v;
    }
    v.name = ":" + written;
    return v;
}

}  // namespace

// Waits for the server to end, so no zombie is left, and clears pid so that a second call does
// nothing.
void stopVirtualDisplay(VirtualDisplay& v) {
    if (v.pid <= 0) return;
    kill(v.pid, SIGTERM);
    int status;
    waitpid(v.pid, &status, 0);
    v.pid = -1;
}

pid_t ownVirtualDisplayPid() { return ownDisplay.pid; }

// While the server runs, later calls return the same display and ignore their arguments. If none
// can be started, the result is empty and DISPLAY stays as it was.
std::string useOwnVirtualDisplay(const char* geometry, bool sharedMemory) {
    if (ownDisplay.pid <= 0) {
        ownDisplay = startVirtualDisplay(geometry, sharedMemory);
        if (ownDisplay.name.empty()) return {};
        setenv("DISPLAY", ownDisplay.name.c_str(), 1);
        atexit(stopOwnDisplay);
    }
    return ownDisplay.name;
}

// Returns the exit code, or -1 when the tool cannot be started or a signal ends it. Only standard
// output is discarded; errors still show.
int runTool(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// XQueryTree lists the root's children from bottom to top, and the result keeps that order.
// Windows that are not mapped are left out.
std::vector<XWindowInfo> viewableTopLevelWindows() {
    std::vector<XWindowInfo> out;
    Display* d = openX();
    if (!d) return out;
    ::Window root = DefaultRootWindow(d), parent, *children = nullptr;
    unsigned n = 0;
    if (XQueryTree(d, root, &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n; ++i) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
            out.push_back({children[i], a.x, a.y, a.width, a.height});
        }
        if (children) XFree(children);
    }
    XCloseDisplay(d);
    return out;
}

// Waits for exactly count windows, which may be 0. At the timeout it returns the last list
// whatever its size, so the caller has to check it.
std::vector<XWindowInfo> waitForViewableWindows(size_t count, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<XWindowInfo> w = viewableTopLevelWindows();
    while (w.size() != count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        w = viewableTopLevelWindows();
    }
    return w;
}

namespace {

// Reads at most 1024 units of 32 bits, which is 4096 bytes, and accepts any type, as titles come
// as STRING or UTF8_STRING. A missing property gives an empty string.
std::string textProperty(Display* d, ::Window w, Atom property) {
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(d, w, property, 0, 1024, False, AnyPropertyType, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        // Only format 8 holds characters; count is then in bytes.
        if (format == 8) text.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
    }
    return text;
}

}  // namespace

// Takes a window when either title property is equal to the whole title. The loop does not stop at
// a match, so of several windows the topmost is returned.
unsigned long findWindowByTitle(const std::string& title) {
    unsigned long found = 0;
    Display* d = openX();
    if (!d) return 0;
    Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
    for (const XWindowInfo& w : viewableTopLevelWindows())
        if (textProperty(d, w.id, netName) == title || textProperty(d, w.id, XA_WM_NAME) == title)
            found = w.id;
    XCloseDisplay(d);
    return found;
}

std::string windowText(unsigned long window, const std::string& property) {
    Display* d = openX();
    if (!d) return std::string();
    std::string text = textProperty(d, window, XInternAtom(d, property.c_str(), False));
    XCloseDisplay(d);
    return text;
}

std::vector<std::string> netWmState(unsigned long window) {
    std::vector<std::string> names;
    Display* d = openX();
    if (!d) return names;
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, window, XInternAtom(d, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM,
                           &type, &format, &count, &after, &data) == Success &&
        data) {
        // Xlib hands out format 32 data as an array of longs, whatever their size, so it can be
        // read as Atom values directly.
        const Atom* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            char* name = XGetAtomName(d, atoms[i]);
            if (name) {
                names.emplace_back(name);
                XFree(name);
            }
        }
        XFree(data);
    }
    XCloseDisplay(d);
    return names;
}

// The pixels come row by row, (i, j) at j * width + i, without the top byte. Windows above the
// root are in the image too. The rectangle must lie inside the screen, or the server answers with
// an error.
std::vector<unsigned> rootPixels(int x, int y, int width, int height) {
    std::vector<unsigned> px;
    Display* d = openX();
    if (!d) return px;
    XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (img) {
        for (int j = 0; j < height; ++j)
            for (int i = 0; i < width; ++i)
                px.push_back(static_cast<unsigned>(XGetPixel(img, i, j)) & 0xFFFFFFu);
        XDestroyImage(img);
    }
    XCloseDisplay(d);
    return px;
}

// Sends the message a window manager sends when the user closes a window. The program decides what
// to do, so the window may still be there on return.
void requestClose(unsigned long window) {
    Display* d = openX();
    if (!d) return;
    XEvent e = {};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With no event mask the event goes to the client that created the window.
    XSendEvent(d, window, False, NoEventMask, &e);
    XFlush(d);
    XCloseDisplay(d);
}

// Puts a white window over the area, waits up to 5 seconds until it shows, and removes it. The
// result says whether white was seen at the centre.
bool coverBriefly(int x, int y, int width, int height) {
    Display* d = openX();
    if (!d) return false;
    XSetWindowAttributes a;
    // Keeps a window manager from moving or framing the window, so it covers exactly the given
    // area.
    a.override_redirect = True;
    a.background_pixel = WhitePixel(d, DefaultScreen(d));
    ::Window w = XCreateWindow(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(width),
                               static_cast<unsigned>(height), 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(d, w);
    // rootPixels looks through another connection, so the server must have handled the mapping
    // first.
    XSync(d, False);
    bool seen = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!seen && std::chrono::steady_clock::now() < deadline) {
        // One pixel at the centre stands for the area: for 100 x 50 at (10, 20) it is (60, 45).
        std::vector<unsigned> p = rootPixels(x + width / 2, y + height / 2, 1, 1);
        seen = p.size() == 1 && p[0] == 0xFFFFFFu;
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    XDestroyWindow(d, w);
    // On return the server has removed the window, so the area is uncovered again.
    XSync(d, False);
    XCloseDisplay(d);
    return seen;
}
