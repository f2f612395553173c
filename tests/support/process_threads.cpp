/*
 * Counts the threads by scanning the kernel's status text line by line; atoi skips the whitespace
 * after the label.
 */
#include "tests/support/process_threads.h"

#include <cstdlib>
#include <fstream>
#include <string>

int threadsOfProcess() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0) return std::atoi(line.c_str() + 8);
    return -1;
}
