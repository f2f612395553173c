/*
 * Opens the platform libraries from one table and closes them again. Opening stops at the first
 * failure and leaves the earlier ones open, with the failed base and those after it null. Closing
 * skips null bases and clears each one it closes, so it suits a partial opening as well as a
 * repeated call.
 */
#include "control/lifecycle.h"
#include "platform/dos/dos.h"
#include "platform/exec/exec.h"

Library* IntuitionBase;
Library* GfxBase;
Library* TinyGLBase;
Library* DataTypesBase;
Library* CyberGfxBase;
Library* IconBase;

namespace {

struct LibraryToOpen {
    Library** base;
    const char* name;
    // The lowest version accepted; 0 takes whichever is installed.
    ULONG version;
    const char* failure;
};

const LibraryToOpen librariesToOpen[] = {
    {&IntuitionBase, "intuition.library", 50, "Cannot open intuition.library!\n"},
    {&GfxBase, "graphics.library", 50, "Cannot open graphics.library!\n"},
    {&TinyGLBase, "tinygl.library", 0, "Cannot open tinygl.library!\n"},
    {&DataTypesBase, "datatypes.library", 50, "Cannot open datatypes.library!\n"},
    {&CyberGfxBase, "cybergraphics.library", 50, "Cannot open cybergraphics.library!\n"},
    {&IconBase, "icon.library", 10, "Cannot open icon.library!\n"},
};

}  // namespace

LONG openLibraries() {
    for (const LibraryToOpen& l : librariesToOpen) {
        *l.base = OpenLibrary(l.name, l.version);
        if (!*l.base) {
            Printf("%s", l.failure);
            return -1;
        }
    }
    return 0;
}

void closeLibraries() {
    // Not the reverse of the opening order.
    Library** order[] = {&DataTypesBase, &TinyGLBase, &IntuitionBase,
                         &CyberGfxBase,  &GfxBase,    &IconBase};
    for (Library** base : order)
        if (*base) {
            CloseLibrary(*base);
            *base = nullptr;
        }
}
