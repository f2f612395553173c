/*
 * Lets a test look at a display it names itself rather than the one in DISPLAY. Each function
 * opens its own connection and closes it before returning, so no state is shared between calls; a
 * display that cannot be opened gives an empty result or false. Window ids belong to the server,
 * so those from visibleWindows can be passed to the later calls.
 */
#include "tests/support/x11_probe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

ScreenShot grabScreen(const std::string& name) {
    ScreenShot s;
    Display* d = XOpenDisplay(name.c_str());
    if (!d) return s;
    Window root = DefaultRootWindow(d);
    XWindowAttributes a;
    XGetWindowAttributes(d, root, &a);
    XImage* img = XGetImage(d, root, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    // When the image cannot be had, the shot keeps its size of 0 by 0, and at() must not be called
    // on it.
    if (img) {
        s.width = a.width;
        s.height = a.height;
        s.pixels.resize(static_cast<size_t>(a.width) * a.height);
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) s.pixels[static_cast<size_t>(y) * a.width + x] = XGetPixel(img, x, y) & 0xFFFFFF;
        XDestroyImage(img);
    }
    XCloseDisplay(d);
    return s;
}

std::vector<unsigned long> visibleWindows(const std::string& name) {
    std::vector<unsigned long> out;
    Display* d = XOpenDisplay(name.c_str());
    if (!d) return out;
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n; ++i) {
            XWindowAttributes a;
            // Both sides must exceed one pixel: a mapped window of 1 by 200 is left out.
            if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && a.width > 1 && a.height > 1)
                out.push_back(children[i]);
        }
        XFree(children);
    }
    XCloseDisplay(d);
    return out;
}

std::vector<std::string> windowStates(const std::string& name, unsigned long window) {
    std::vector<std::string> out;
    Display* d = XOpenDisplay(name.c_str());
    if (!d) return out;
    Atom state = XInternAtom(d, "_NET_WM_STATE", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, window, state, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data) == Success &&
        data) {
        // Property items of format 32 arrive as longs, so they can be read as Atom directly.
        Atom* atoms = reinterpret_cast<Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            char* n = XGetAtomName(d, atoms[i]);
            if (n) {
                out.push_back(n);
                XFree(n);
            }
        }
        XFree(data);
    }
    XCloseDisplay(d);
    return out;
}

// True says only that the event was sent; the window may close later or not at all.
bool sendCloseRequest(const std::string& name, unsigned long window) {
    Display* d = XOpenDisplay(name.c_str());
    if (!d) return false;
    XEvent e = {};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    Status ok = XSendEvent(d, window, False, NoEventMask, &e);
    XFlush(d);
    XCloseDisplay(d);
    return ok != 0;
}
