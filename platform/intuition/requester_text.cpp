/*
 * Builds a requester's strings, keeping nothing between calls. EasyRequestArgs formats the text
 * first, then the gadget string from the arguments that follow the `used` ones, and splits that
 * into labels. requesterLine joins the parts for standard error.
 */
#include "platform/intuition/requester_text.h"

#include <cstdio>

std::string formatRequesterText(const char* format, const uintptr_t* args, size_t* used) {
    std::string out;
    size_t n = 0;
    for (const char* p = format; *p; ++p) {
        // Without arguments even %% stays as two characters.
        if (*p != '%' || !args) {
            out += *p;
            continue;
        }
        const char* start = p++;
        if (*p == '%') {
            out += '%';
            continue;
        }
        if (*p == 'l') ++p;
        char buf[32];
        switch (*p) {
        case 's': {
            const char* s = reinterpret_cast<const char*>(args[n++]);
            // A null string still uses up its argument, so later conversions keep theirs.
            if (s) out += s;
            break;
        }
        case 'd':
            snprintf(buf, sizeof buf, "%d", static_cast<int32_t>(args[n++]));
            out += buf;
            break;
        case 'u':
            snprintf(buf, sizeof buf, "%u", static_cast<uint32_t>(args[n++]));
            out += buf;
            break;
        case 'x':
            snprintf(buf, sizeof buf, "%x", static_cast<uint32_t>(args[n++]));
            out += buf;
            break;
        case 'c': out += static_cast<char>(args[n++]); break;
        default:
            // Not a conversion we know: keep it as it stands.
            out.append(start, p + (*p ? 1 : 0));
            // The format ended inside a conversion, as in "100%": step back so that the loop's ++p
            // lands on the terminator and not past it.
            if (!*p) --p;
            break;
        }
    }
    if (used) *used = n;
    return out;
}

std::vector<std::string> splitGadgets(const std::string& gadgets) {
    std::vector<std::string> labels;
    size_t pos = 0;
    while (true) {
        size_t bar = gadgets.find('|', pos);
        // Empty labels keep their place, since a gadget's answer comes from its position. At least
        // one label is pushed, which the caller needs: it takes a remainder by their count.
        labels.push_back(
            gadgets.substr(pos, bar == std::string::npos ? std::string::npos : bar - pos));
        if (bar == std::string::npos) break;
        pos = bar + 1;
    }
    return labels;
}

std::string requesterLine(const std::string& title, const std::string& text,
                          const std::string& gadgets) {
    std::string line = "Requester: " + title + ": ";
    for (char c : text) {
        // Keeps a text of several lines on one; title and gadgets are copied unchanged.
        if (c == '\n') line += "\\n";
        else line += c;
    }
    line += " [" + gadgets + "]\n";
    return line;
}
