// The X11 side of showing pixels: the X window behind an SDL window, and System V segments
// shown by the X server in place (MIT-SHM), so that a frame is copied once, by the server,
// into the window. Images are put through a connection of our own (XCB, which is safe from
// any thread and reports a refused request to the one who sent it), so that a frame goes out
// from the thread that drew it without a word to the UI thread. Platform-only; no intuition
// types here (Xlib's names would clash with them).
#pragma once
#include "platform/host/sysv_segment.h"

struct SDL_Window;

// An SDL window on X11 whose visual takes 32-bit 0x??RRGGBB words unconverted.
struct X11Target;
// UI thread. Null when the window is not on X11 or its pixels are in another format.
X11Target* openX11Target(SDL_Window* window);
void closeX11Target(X11Target* target);  // any thread; null is harmless
// UI thread: gives the window a black background and clears it to that: exposed and
// uncovered parts of the window are black without a word from us. Done on the server when it
// returns.
void clearX11Target(X11Target* target);
// The same clear over our own connection, done on the server when it returns. Any thread;
// false where there is no such connection (or the server refused it).
bool blackenX11Window(const X11Target* target);
// True when the target's X server can read our segments: it is on this machine (a display
// named ":N" or "unix:N", never one reached over the network), offers MIT-SHM, and has not
// refused a segment or an image before. Any thread.
bool x11SharesMemory(const X11Target* target);

// A segment of width x height 32-bit words, rows width * 4 bytes apart, attached to the
// target's X server. Any thread.
struct SharedImage;
// Null when the server refuses it (it then counts as not sharing memory from now on).
SharedImage* attachSharedImage(const X11Target* target, const SysvSegment& segment, int width,
                               int height);
// True when the image can be put into the target's window (the same server, still sharing
// memory, and the same pixel format).
bool sharedImageFits(const SharedImage* image, const X11Target* target);
// Puts the image's rectangle into the window at (dx, dy), clipped by the server to the
// window, and returns without waiting: the server reads the pixels afterwards, so that the
// thread that drew them sleeps no more for it. Draw into the image again only after
// awaitSharedImage. False when the server no longer shares memory with us. Any thread.
bool putSharedImage(const X11Target* target, SharedImage* image, int sx, int sy, int dx, int dy,
                    int width, int height);
// Returns when the server has read what was put from the image: at once when its word has
// come (the usual case, looked at without blocking), otherwise after waiting for it. False when the
// server refused a put (said once on standard error; the server then counts as not sharing memory)
// or is gone. Any thread.
bool awaitSharedImage(const SharedImage* image);
// Returns when the servers have read every image put so far. Any thread.
void awaitSharedImages();
// Ends the server's attachment once it has read the image, and frees the record. The segment
// stays with its owner. Any thread; null is harmless.
void detachSharedImage(SharedImage* image);

// Closes our connections to X servers: from now on pictures go through SDL, if at all. With
// the UI thread's end.
void closePictureServers();

// True for display names of a server on this machine reached through a local socket.
bool isLocalDisplayName(const char* name);
