/*
 * Opens a short-lived connection to the X server, picks out the clients that belong to this
 * process and adds up their resources by type name. The other function compares two such counts,
 * one taken before and one after the work being measured.
 */
#include "tests/intuition/x_resource_count.h"

#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>
#include <unistd.h>

XResourceCounts xResourcesOfThisProcess() {
    XResourceCounts counts;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return counts;
    int event, error;
    XResClientIdSpec all{0, XRES_CLIENT_ID_PID_MASK};
    long idCount = 0;
    XResClientIdValue* ids = nullptr;
    if (XResQueryExtension(d, &event, &error) &&
        XResQueryClientIds(d, 1, &all, &idCount, &ids) == Success) {
        // This connection is ours too, and holds nothing that the count would miss.
        for (long i = 0; i < idCount; ++i) {
            // The query covers the clients of every process on the display, so the others are
            // dropped here.
            if (XResGetClientPid(&ids[i]) != getpid()) continue;
            int typeCount = 0;
            XResType* types = nullptr;
            if (!XResQueryClientResources(d, ids[i].spec.client, &typeCount, &types)) continue;
            for (int t = 0; t < typeCount; ++t) {
                char* name = XGetAtomName(d, types[t].resource_type);
                // Counts add up over connections: 3 windows on one and 2 on another give 5.
                counts[name ? name : "?"] += types[t].count;
                XFree(name);
            }
            XFree(types);
        }
        XResClientIdsDestroy(idCount, ids);
    }
    XCloseDisplay(d);
    return counts;
}

std::string xResourcesGrown(const XResourceCounts& before, const XResourceCounts& after) {
    std::string what;
    for (const auto& [type, n] : after) {
        auto it = before.find(type);
        // A type missing from the earlier count starts at 0; types that shrank or vanished are not
        // reported.
        long was = it == before.end() ? 0 : it->second;
        if (n > was) what += type + " " + std::to_string(was) + " -> " + std::to_string(n) + "; ";
    }
    return what;
}
