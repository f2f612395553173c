#include "platform/host/mapping_fault.h"

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace {

uintptr_t watchedBase;
size_t watchedSize;
int faultExitCode;
char faultLine[512];
size_t faultLineLength;

void busHandler(int signo, siginfo_t* info, void*) {
    auto address = reinterpret_cast<uintptr_t>(info->si_addr);
    if (address >= watchedBase && address - watchedBase < watchedSize) {
        // Only write and _exit: the fault may have come inside any lock, malloc's included.
        ssize_t ignored = write(2, faultLine, faultLineLength);
        (void)ignored;
        _exit(faultExitCode);
    }
    // Someone else's fault: returning with the default action in place repeats it, as if we
    // had never been here.
    struct sigaction sa = {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    sigaction(signo, &sa, nullptr);
}

}  // namespace

void endOnFaultInside(uintptr_t base, size_t size, const char* line, int exitCode) {
    size_t n = strlen(line);
    if (n > sizeof faultLine - 2) n = sizeof faultLine - 2;
    memcpy(faultLine, line, n);
    faultLine[n] = '\n';
    faultLineLength = n + 1;
    watchedBase = base;
    watchedSize = size;
    faultExitCode = exitCode;
    struct sigaction sa = {};
    sa.sa_sigaction = busHandler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_SIGINFO;
    sigaction(SIGBUS, &sa, nullptr);
}
