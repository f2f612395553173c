// Libraries: each opens when its Linux backing is usable, with a version of ours that is at
// least what the system asks for. Libraries whose backing may be missing (the GL component)
// register a check of it here; exec knows nothing more of them, and a program that does not
// link one cannot open it.
#include <cstdlib>
#include <cstring>

#include "platform/exec/exec.h"
#include "platform/exec/hosted_exec.h"
#include "platform/host/hosted.h"

namespace {

constexpr UWORD LIBRARY_VERSION = 51;

// A library is offered only while usable() returns true; the check runs again at each matching
// open, so the answer may change between calls.
struct KnownLibrary {
    const char* name;
    bool (*usable)();
};

bool always() { return true; }

const KnownLibrary alwaysThere[] = {
    {"exec.library", always},     {"dos.library", always},       {"intuition.library", always},
    {"graphics.library", always}, {"datatypes.library", always}, {"cybergraphics.library", always},
    {"icon.library", always},     {"utility.library", always},
};

// Filled by static initialisers before main, read only afterwards: plain zeroed storage, so
// the order in which initialisers run does not matter.
constexpr int kMaxRegistered = 4;
KnownLibrary registered[kMaxRegistered];
int registeredCount;

const KnownLibrary* findLibrary(CONST_STRPTR name) {
    for (const KnownLibrary& k : alwaysThere)
        if (strcmp(k.name, name) == 0) return &k;
    for (int i = 0; i < registeredCount; ++i)
        if (strcmp(registered[i].name, name) == 0) return &registered[i];
    return nullptr;
}

// lib must stay the first member: OpenLibrary hands out its address and CloseLibrary casts that
// back to the whole block to read the name and free it.
struct OpenedLibrary {
    Library lib;
    char name[40];
};

}  // namespace

bool hostedRegisterLibrary(const char* name, bool (*usable)()) {
    if (!name || !usable) return false;
    for (int i = 0; i < registeredCount; ++i)
        if (strcmp(registered[i].name, name) == 0) return registered[i].usable == usable;
    if (registeredCount == kMaxRegistered || findLibrary(name))
        hosted::fatal("exec: the library %s cannot be registered", name);
    registered[registeredCount++] = KnownLibrary{name, usable};
    return true;
}

Library* OpenLibrary(CONST_STRPTR libName, ULONG version) {
    hosted::trace("OpenLibrary", libName);
    if (!libName || hosted::shouldFail("OpenLibrary", libName)) return nullptr;
    const KnownLibrary* k = findLibrary(libName);
    if (!k || version > LIBRARY_VERSION || !k->usable()) return nullptr;
    auto* o = static_cast<OpenedLibrary*>(calloc(1, sizeof(OpenedLibrary)));
    if (!o) return nullptr;
    strncpy(o->name, libName, sizeof o->name - 1);
    o->lib.lib_Node.ln_Type = NT_LIBRARY;
    o->lib.lib_Version = LIBRARY_VERSION;
    o->lib.lib_OpenCnt = 1;
    return &o->lib;
}

void CloseLibrary(Library* library) {
    if (!library) return;
    auto* o = reinterpret_cast<OpenedLibrary*>(library);
    hosted::trace("CloseLibrary", o->name);
    free(o);
}
