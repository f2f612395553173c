// Builds the Workbench start message for a run from the desktop's launcher.
#include "platform/startup/workbench.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/host/hosted.h"
#include "platform/startup/startup.h"

namespace {

// The message and what the start-up holds for it: the current-directory lock it set up
// and the one it replaced. The message comes first, so the caller's pointer is the record's.
struct HostedWorkbench {
    WBStartup startup;
    BPTR currentDirLock;
    BPTR previousDir;
};

// A drawer and a name in it, both for one argument.
struct Placement {
    std::string drawer;  // absolute
    std::string name;    // empty for a drawer given as itself
};

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Where `path` lies; false when its drawer does not exist.
bool placementOf(const std::string& given, Placement& out) {
    std::string path = withoutTrailingSlashes(given);
    if (path.empty()) return false;
    char resolved[PATH_MAX];
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        if (!realpath(path.c_str(), resolved)) return false;
        out.drawer = resolved;
        out.name.clear();
        return true;
    }
    size_t slash = path.rfind('/');
    std::string drawer = slash == std::string::npos ? "."
                         : slash == 0               ? "/"
                                                    : path.substr(0, slash);
    out.name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!realpath(drawer.c_str(), resolved)) return false;
    out.drawer = resolved;
    return true;
}

std::string programPath() {
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) hosted::fatal("icon start: cannot find the program's own file");
    return std::string(buffer, static_cast<size_t>(n));
}

bool isFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The user's own settings drawer: $XDG_CONFIG_HOME/<program>, by default ~/.config/<program>.
std::string userIconDrawer() {
    const char* config = getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') return std::string(config) + "/" + hostedProgram.name;
    const char* home = getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.config/" + hostedProgram.name;
    return std::string();
}

// Where the program's own icon is read from: the user's copy when there is one, else the
// one beside the program (PROGDIR:, which an installation keeps in share/<program>/).
std::string programIconDrawer(const Placement& program) {
    std::string user = userIconDrawer();
    if (!user.empty() && isFile(user + "/" + program.name + ".info")) return user;
    char resolved[PATH_MAX];
    if (hostedResolvePath(("PROGDIR:" + program.name + ".info").c_str(), resolved,
                          sizeof resolved) &&
        isFile(resolved)) {
        std::string path = resolved;
        return path.substr(0, path.rfind('/'));
    }
    return program.drawer;
}

}  // namespace

WBStartup* hostedWorkbenchStartup(int argc, char** argv) {
    if (argc < 2 || !argv[1] || strcmp(argv[1], "--workbench") != 0) return nullptr;

    std::vector<Placement> places;
    Placement program;
    if (!placementOf(programPath(), program) || program.name.empty())
        hosted::fatal("icon start: cannot find the program's drawer");
    places.push_back(Placement{programIconDrawer(program), program.name});
    for (int i = 2; i < argc && argv[i]; ++i) {
        Placement p;
        if (placementOf(argv[i], p)) places.push_back(p);
        else
            fprintf(stderr, "%s: %s: no such drawer, argument left out\n", hostedProgram.name,
                    argv[i]);
    }

    auto* wb = new HostedWorkbench{};
    WBStartup& s = wb->startup;
    s.sm_Message.mn_Node.ln_Type = NT_MESSAGE;
    s.sm_Message.mn_Length = sizeof(WBStartup);
    s.sm_ArgList = static_cast<WBArg*>(calloc(places.size(), sizeof(WBArg)));
    if (!s.sm_ArgList) hosted::fatal("icon start: out of memory");
    for (size_t i = 0; i < places.size(); ++i) {
        BPTR lock = Lock(places[i].drawer.c_str(), SHARED_LOCK);
        if (!lock && i == 0)
            hosted::fatal("icon start: cannot lock the program's drawer %s",
                          program.drawer.c_str());
        if (!lock) {
            fprintf(stderr, "%s: %s: cannot lock the drawer, argument left out\n",
                    hostedProgram.name, places[i].drawer.c_str());
            continue;
        }
        WBArg& arg = s.sm_ArgList[s.sm_NumArgs++];
        arg.wa_Lock = lock;
        arg.wa_Name = strdup(places[i].name.c_str());
        if (!arg.wa_Name) hosted::fatal("icon start: out of memory");
    }

    // As for any icon start, the program's drawer becomes the current directory.
    wb->currentDirLock = Lock(program.drawer.c_str(), SHARED_LOCK);
    if (!wb->currentDirLock)
        hosted::fatal("icon start: cannot lock the program's drawer %s", program.drawer.c_str());
    wb->previousDir = CurrentDir(wb->currentDirLock);
    return &wb->startup;
}

void hostedFreeWorkbenchStartup(WBStartup* startup) {
    if (!startup) return;
    auto* wb = reinterpret_cast<HostedWorkbench*>(startup);
    // dos keeps no lock that CurrentDir is given, so both stay this record's to release,
    // beside the one CurrentDir hands back.
    UnLock(CurrentDir(wb->previousDir));
    UnLock(wb->previousDir);
    UnLock(wb->currentDirLock);
    for (LONG i = 0; i < startup->sm_NumArgs; ++i) {
        UnLock(startup->sm_ArgList[i].wa_Lock);
        free(startup->sm_ArgList[i].wa_Name);
    }
    free(startup->sm_ArgList);
    delete wb;
}
