// Runs a program as a child process with extra environment, capturing its output.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

struct ChildProcess {
    pid_t pid = -1;
    int stdoutFd = -1;  // read end
    int stderrFd = -1;
    int stdinFd = -1;  // write end
    std::string out;   // collected so far
    std::string err;
    int exitStatus = -1;  // after wait: exit code, or 128 + signal
};

// How many times longer the waits below last: a cross build's programs run in an emulator,
// several times slower than natively.
#ifdef GLOWFIELD_EMULATOR
constexpr int kChildWaitScale = 5;
#else
constexpr int kChildWaitScale = 1;
#endif

// argv[0] is the program path. env entries are "NAME=value", added to (or replacing in) ours,
// or a bare "NAME", which leaves NAME out.
ChildProcess startChild(const std::vector<std::string>& argv,
                        const std::vector<std::string>& env = {});
// Reads output until `text` appears on stdout (true) or the timeout passes or it ends (false).
bool waitForOutput(ChildProcess& child, const std::string& text, int timeoutMs);
// The same for standard error.
bool waitForErrorOutput(ChildProcess& child, const std::string& text, int timeoutMs);
// Writes a line (a newline is added) to the child's standard input; false when it cannot.
bool tellChild(ChildProcess& child, const std::string& line);
// Waits for the end, at most timeoutMs (then kills it with SIGKILL); collects all output.
int waitChild(ChildProcess& child, int timeoutMs);
void closeChildStdin(ChildProcess& child);
// Reads what the child has written so far (waits at most timeoutMs for more).
void collectOutput(ChildProcess& child, int timeoutMs = 50);
// Lines of `text` that start with `prefix`.
std::vector<std::string> linesStartingWith(const std::string& text, const std::string& prefix);
