/*
 * Injects failures and writes trace lines, both steered by environment variables that are read on
 * first use and then kept. shouldFail counts a call under its operation and checks that count and
 * the call's name against the rules parsed from HOSTED_FAIL. The trace functions build a whole
 * line before handing it to writeLine, and fatal uses the same path before ending the process.
 */
#include "platform/host/hosted.h"

#include "platform/host/write_all.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace hosted {
namespace {

struct FailRule {
    std::string operation;
    std::string name;  // empty: every call (or the N-th when nth > 0)
    // Compared with the count of all calls of the operation, whatever their names; 0 means the
    // rule has no number.
    long nth = 0;
};

struct FailState {
    std::once_flag once;
    std::vector<FailRule> rules;
    std::mutex lock;
    std::vector<std::pair<std::string, long>> counts;
};

FailState& failState() {
    static FailState s;
    std::call_once(s.once, [] {
        const char* env = getenv("HOSTED_FAIL");
        if (!env) return;
        std::string all(env);
        size_t pos = 0;
        // For "Open,Close:2" (12 characters) pos goes 0, 5, 13, and 13 ends the loop. Empty items,
        // as after a trailing comma, are skipped.
        while (pos <= all.size()) {
            size_t comma = all.find(',', pos);
            if (comma == std::string::npos) comma = all.size();
            std::string item = all.substr(pos, comma - pos);
            pos = comma + 1;
            if (item.empty()) continue;
            FailRule r;
            size_t colon = item.find(':');
            r.operation = item.substr(0, colon);
            if (colon != std::string::npos) {
                std::string arg = item.substr(colon + 1);
                char* end = nullptr;
                long n = strtol(arg.c_str(), &end, 10);
                // Only a whole positive number becomes nth: "Open:3" means the third call, while
                // "Open:0" and "Open:3x" match calls with the names "0" and "3x".
                if (!arg.empty() && *end == '\0' && n > 0) r.nth = n;
                else r.name = arg;
            }
            s.rules.push_back(r);
        }
    });
    return s;
}

void writeLine(const std::string& line) { writeAll(2, line); }

}  // namespace

bool shouldFail(const char* operation, const char* name) {
    FailState& s = failState();
    // The rules stay unchanged once failState has filled them, so only the counts need the lock.
    // Without rules nothing is counted.
    if (s.rules.empty()) return false;
    std::lock_guard<std::mutex> g(s.lock);
    long count = 0;
    bool found = false;
    for (auto& c : s.counts)
        if (c.first == operation) {
            count = ++c.second;
            found = true;
        }
    if (!found) {
        s.counts.emplace_back(operation, 1);
        count = 1;
    }
    for (const FailRule& r : s.rules) {
        if (r.operation != operation) continue;
        if (r.nth > 0) {
            if (r.nth == count) return true;
        } else if (r.name.empty()) {
            return true;
        } else if (name && r.name == name) {
            return true;
        }
    }
    return false;
}

namespace detail {

std::atomic<int> traceLevelRead{0};

// Threads may race to the first read: each finds the same environment and stores the same.
int readTraceLevel() {
    const char* env = getenv("HOSTED_TRACE");
    // Unset, empty and "0" give 1, not 0, since 0 marks the variable as unread and would cause
    // another look-up on each call.
    int level = !env || !*env || strcmp(env, "0") == 0 ? 1 : strcmp(env, "gl") == 0 ? 3 : 2;
    traceLevelRead.store(level, std::memory_order_relaxed);
    return level;
}

}  // namespace detail

void trace(const char* operation, const char* name) {
    if (!tracing()) return;
    std::string line = "trace: ";
    line += operation;
    if (name) {
        line += ' ';
        line += name;
    }
    line += '\n';
    writeLine(line);
}

void tracef(const char* format, ...) {
    if (!tracing()) return;
    char buf[512];
    va_list ap;
    va_start(ap, format);
    vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    writeLine(std::string("trace: ") + buf + "\n");
}

void fatal(const char* format, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, format);
    vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    writeLine(std::string(buf) + "\n");
    // _exit runs no atexit handlers or static destructors, which might use the state that has just
    // failed.
    _exit(70);
}

}  // namespace hosted
