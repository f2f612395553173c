// A virtual X display of a test's own (Xvfb), so that parallel tests never see each other's
// windows or type into them, and what the X server holds, read back for checks.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

struct VirtualDisplay {
    pid_t pid = -1;
    std::string name;  // ":N", empty when Xvfb could not start
};

// Starts Xvfb with one screen of `geometry` ("WIDTHxHEIGHTxDEPTH") on a free display number.
// Without `sharedMemory` the server offers no MIT-SHM, as a server across the network cannot.
VirtualDisplay startVirtualDisplay(const char* geometry = "1280x1024x24", bool sharedMemory = true);
// The same on display :number alone; no name when another server holds that number.
VirtualDisplay startVirtualDisplayAt(int number, const char* geometry = "1280x1024x24",
                                     bool sharedMemory = true);
void stopVirtualDisplay(VirtualDisplay& display);

// For the common case: starts a display and points DISPLAY at it for this process, before
// anything starts SDL; stopped at exit. The display's name, or empty (then the test fails).
std::string useOwnVirtualDisplay(const char* geometry = "1280x1024x24", bool sharedMemory = true);
// That display's server process (-1 when none was started), for its CPU time.
pid_t ownVirtualDisplayPid();

// Runs a command (argv[0] looked up on PATH) with DISPLAY as this process has it; its exit code.
int runTool(const std::vector<std::string>& argv);

struct XWindowInfo {
    unsigned long id;
    int x, y;  // on the root window
    int width, height;
};

// The mapped top-level windows, bottom of the stack first.
std::vector<XWindowInfo> viewableTopLevelWindows();
// Waits (up to timeoutMs) until `count` top-level windows are mapped; returns them.
std::vector<XWindowInfo> waitForViewableWindows(size_t count, int timeoutMs = 5000);
// A mapped top-level window whose _NET_WM_NAME (or WM_NAME) is `title`, or 0.
unsigned long findWindowByTitle(const std::string& title);
// A text property of the window (WM_NAME, _NET_WM_NAME...), as xprop shows it; empty if none.
std::string windowText(unsigned long window, const std::string& property);
// The atom names of the window's _NET_WM_STATE property.
std::vector<std::string> netWmState(unsigned long window);
// The root window's pixels in the rectangle, as 0xRRGGBB, row by row.
std::vector<unsigned> rootPixels(int x, int y, int width, int height);
// Shows a white window of another client over the rectangle, waits until the screen shows it,
// and removes it again, so that what lay below is uncovered. False when it never showed.
bool coverBriefly(int x, int y, int width, int height);
// Asks the window to close the way a window manager's close button does (WM_DELETE_WINDOW).
void requestClose(unsigned long window);
