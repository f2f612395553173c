// Libraries: each opens when its Linux backing is usable, with a version of ours that is at
// least what the system asks for.
#include <cstdlib>
#include <cstring>

#include "platform/exec/exec.h"
#include "platform/host/hosted.h"
#include "platform/tinygl/tinygl.h"

namespace {

constexpr UWORD LIBRARY_VERSION = 51;

// A library is offered only while usable() returns true; the check runs again at each matching
// open, so the answer may change between calls.
struct KnownLibrary {
    const char* name;
    bool (*usable)();
};

bool always() { return true; }

const KnownLibrary knownLibraries[] = {
    {"exec.library", always},          {"dos.library", always},
    {"intuition.library", always},     {"graphics.library", always},
    {"tinygl.library", tinyglBackingUsable}, {"datatypes.library", always},
    {"cybergraphics.library", always}, {"icon.library", always},
    {"utility.library", always},
};

// lib must stay the first member: OpenLibrary hands out its address and CloseLibrary casts that
// back to the whole block to read the name and free it.
struct OpenedLibrary {
    Library lib;
    char name[40];
};

}  // namespace

Library* OpenLibrary(CONST_STRPTR libName, ULONG version) {
    hosted::trace("OpenLibrary", libName);
    if (!libName || hosted::shouldFail("OpenLibrary", libName)) return nullptr;
    for (const KnownLibrary& k : knownLibraries) {
        if (strcmp(k.name, libName) != 0) continue;
        // A request for 51 or less passes, 0 included; 52 gets null.
        if (version > LIBRARY_VERSION || !k.usable()) return nullptr;
        // Each open makes its own block, so two opens of one name need two closes.
        auto* o = static_cast<OpenedLibrary*>(calloc(1, sizeof(OpenedLibrary)));
        if (!o) return nullptr;
        // Copies at most 39 characters; calloc's zeroes leave the terminator.
        strncpy(o->name, libName, sizeof o->name - 1);
        o->lib.lib_Node.ln_Type = NT_LIBRARY;
        o->lib.lib_Version = LIBRARY_VERSION;
        o->lib.lib_OpenCnt = 1;
        return &o->lib;
    }
    return nullptr;
}

void CloseLibrary(Library* library) {
    if (!library) return;
    auto* o = reinterpret_cast<OpenedLibrary*>(library);
    hosted::trace("CloseLibrary", o->name);
    free(o);
}
