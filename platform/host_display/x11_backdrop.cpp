/*
 * Both entry points take SDL's own Xlib connection and window id from one helper, and do nothing
 * when it fails. Before mapping, the window's state list is read, merged and written back;
 * afterwards the same state is requested by a message to the root window, as EWMH has clients do
 * once mapped. Each ends with a flush, so that the requests don't linger in Xlib's buffer.
 */
#include "platform/host_display/x11_backdrop.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <vector>

namespace {

bool x11Of(SDL_Window* window, Display** display, ::Window* xwindow) {
    SDL_SysWMinfo info;
    // SDL checks this version to know which struct layout the caller has, so it is set before the
    // query.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    *display = info.info.x11.display;
    *xwindow = info.info.x11.window;
    return true;
}

}  // namespace

void markBackdropBeforeMap(SDL_Window* window) {
    Display* display;
    ::Window xwindow;
    if (!x11Of(window, &display, &xwindow)) return;
    Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    Atom below = XInternAtom(display, "_NET_WM_STATE_BELOW", False);
    // Keep what SDL already asked for and add ours.
    std::vector<Atom> atoms;
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, xwindow, state, 0, 64, False, XA_ATOM, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        if (type == XA_ATOM && format == 32) {
            // Xlib hands over format 32 items as C longs, eight bytes each on 64-bit Linux, so
            // they are stepped through as Atom.
            const Atom* old = reinterpret_cast<const Atom*>(data);
            for (unsigned long i = 0; i < count; ++i)
                if (old[i] != below) atoms.push_back(old[i]);
        }
        XFree(data);
    }
    // Left out of the copy above, so it is listed once even if already set.
    atoms.push_back(below);
    XChangeProperty(display, xwindow, state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(atoms.data()),
                    static_cast<int>(atoms.size()));
    XFlush(display);
}

void keepBackdropBelow(SDL_Window* window) {
    Display* display;
    ::Window xwindow;
    if (!x11Of(window, &display, &xwindow)) return;
    XEvent e = {};
    e.xclient.type = ClientMessage;
    e.xclient.window = xwindow;
    e.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 1;  // _NET_WM_STATE_ADD
    e.xclient.data.l[1] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_BELOW", False));
    e.xclient.data.l[2] = 0;
    e.xclient.data.l[3] = 1;  // a normal application
    // The window manager selects these events on the root window, which is how it gets the
    // message.
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XLowerWindow(display, xwindow);
    XFlush(display);
}
