/*
 * Builds the environment a tested program runs with and picks the lines to check out of its
 * standard error. The result of runEnvironment fits the env of startChild; traceLines and
 * requesterLines then filter the text collected from the child. indexOf finds a line's place among
 * them, and its from lets a test check that one line follows another.
 */
#include "tests/support/glowfield_run.h"

#include <sstream>

std::vector<std::string> runEnvironment(const std::string& arena, const std::string& display,
                                        const std::vector<std::string>& extra) {
    // No icon of the user's own: a test names its own settings drawer when it wants one.
    std::vector<std::string> env = {
        "HOSTED_ARENA=" + arena, "HOSTED_REQUESTER=stderr",
        "HOSTED_TRACE=1",        "DISPLAY=" + display,
        "HOSTED_FAIL=",          "XDG_CONFIG_HOME=/nonexistent/glowfield-test-config"};
    for (const auto& e : extra) {
        // The '=' stays in the name, so that an entry replaces only the variable of exactly that
        // name.
        std::string name = e.substr(0, e.find('=') + 1);
        bool replaced = false;
        for (auto& x : env)
            if (x.compare(0, name.size(), name) == 0) {
                x = e;
                replaced = true;
            }
        if (!replaced) env.push_back(e);
    }
    return env;
}

std::vector<std::string> traceLines(const std::string& text,
                                    const std::vector<std::string>& operations) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("trace: ", 0) != 0) continue;
        std::string rest = line.substr(7);
        // The operation is the first word, or the whole line when it has no space.
        std::string op = rest.substr(0, rest.find(' '));
        for (const auto& o : operations)
            if (op == o) {
                out.push_back(rest);
                break;
            }
    }
    return out;
}

std::vector<std::string> requesterLines(const std::string& text) {
    return linesStartingWith(text, "Requester: ");
}

int indexOf(const std::vector<std::string>& lines, const std::string& line, int from) {
    // "open a" matches "open a 3" but not "open ab". A negative from starts at 0.
    for (size_t i = static_cast<size_t>(from < 0 ? 0 : from); i < lines.size(); ++i)
        if (lines[i] == line || lines[i].rfind(line + " ", 0) == 0) return static_cast<int>(i);
    return -1;
}
