// Printf with the platform's formats, written straight to standard output so that lines keep
// their order with other processes' output.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "platform/dos/dos.h"
#include "platform/host/write_all.h"

namespace {

LONG writeOut(const std::string& s) {
    fflush(stdout);  // anything printed through stdio before comes first
    return writeAll(1, s) ? static_cast<LONG>(s.size()) : -1;
}

}  // namespace

// Builds the whole text before writing it, so one call's output goes out through a single writeOut
// and the result counts all its bytes.
LONG Printf(CONST_STRPTR format, ...) {
    if (!format) return -1;
    std::string out;
    va_list ap;
    va_start(ap, format);
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        // Remembers the percent sign, so that a conversion not known here can be copied out
        // unchanged.
        const char* start = p++;
        // Flags and width, passed on to the C formatter as they stand.
        std::string conversion = "%";
        while (*p && strchr("-+ 0#", *p)) conversion += *p++;
        while (*p >= '0' && *p <= '9') conversion += *p++;
        if (*p == '.') {
            conversion += *p++;
            while (*p >= '0' && *p <= '9') conversion += *p++;
        }
        // The l is dropped from the conversion as well: "%5ld" reaches snprintf as "%5d", matching
        // the int passed to it.
        if (*p == 'l') ++p;  // %ld and %d are both 32-bit here
        char buf[64];
        switch (*p) {
        case 's': {
            const char* s = va_arg(ap, const char*);
            std::string f = conversion + "s";
            // The first call only measures, so a string of any length fits. The extra byte takes
            // snprintf's terminator, and the resize drops it again.
            int n = snprintf(nullptr, 0, f.c_str(), s ? s : "(null)");
            std::string tmp(static_cast<size_t>(n) + 1, '\0');
            snprintf(tmp.data(), tmp.size(), f.c_str(), s ? s : "(null)");
            tmp.resize(static_cast<size_t>(n));
            out += tmp;
            break;
        }
        case 'd':
            snprintf(buf, sizeof buf, (conversion + "d").c_str(),
                     static_cast<int>(va_arg(ap, LONG)));
            out += buf;
            break;
        case 'u':
            snprintf(buf, sizeof buf, (conversion + "u").c_str(),
                     static_cast<unsigned>(va_arg(ap, ULONG)));
            out += buf;
            break;
        case 'x':
        case 'X':
            snprintf(buf, sizeof buf, (conversion + *p).c_str(),
                     static_cast<unsigned>(va_arg(ap, ULONG)));
            out += buf;
            break;
        case 'c': out += static_cast<char>(va_arg(ap, int)); break;
        case '%': out += '%'; break;
        case '\0':
            // The format ended inside a conversion: "50%" prints as it stands. Stepping back lets
            // the loop's ++p land on the terminator; otherwise it would read past the end.
            out.append(start);
            --p;
            break;
        // Copied from the percent sign through the unknown letter, taking no argument.
        default: out.append(start, static_cast<size_t>(p - start + 1));
        }
    }
    va_end(ap);
    return writeOut(out);
}

// Success is 0 here, not the byte count that Printf returns.
LONG PutStr(CONST_STRPTR str) { return str ? (writeOut(str) < 0 ? -1 : 0) : -1; }
