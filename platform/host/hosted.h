// Failure injection and call tracing, shared by every platform library.
//
// HOSTED_FAIL is a comma-separated list of `Operation`, `Operation:Name` or `Operation:N`:
// the operation fails every time, when called with that name, or on its N-th call.
// HOSTED_TRACE=1 prints `trace: <Operation> <name>` on standard error for every call that
// opens, closes, sends or releases something; HOSTED_TRACE=gl also every GL call.
#pragma once
#include <atomic>

namespace hosted {

namespace detail {
// HOSTED_TRACE as read once per process: 0 until read, then 1 off, 2 on, 3 gl. Every GL
// call asks, so the answer is a load, not a call.
extern std::atomic<int> traceLevelRead;
int readTraceLevel();
inline int traceLevel() {
    int level = detail::traceLevelRead.load(std::memory_order_relaxed);
    return level ? level : readTraceLevel();
}
}  // namespace detail

// Counts one call of `operation` and says whether it must fail. Only calls made by the
// program count; the platform's own internal use does not call this.
bool shouldFail(const char* operation, const char* name = nullptr);

// One trace line, `trace: <operation> <name>` (name omitted when null), when tracing is on.
void trace(const char* operation, const char* name = nullptr);
void tracef(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline bool tracing() { return detail::traceLevel() >= 2; }
inline bool tracingGL() { return detail::traceLevel() == 3; }

// Ends the process with a clear message on standard error: for faults the platform cannot
// continue from (the arena address taken, a corrupt arena).
[[noreturn]] void fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace hosted
