// --help and --version: the program's own texts.
#include "platform/startup/usage.h"

#include <cstdio>
#include <cstring>

#include "platform/startup/startup.h"

namespace {

void print(const char* text) {
    fputs(text, stdout);
    fflush(stdout);
}

}  // namespace

bool hostedAnswerHelpOrVersion(int argc, char** argv) {
    if (argc < 2 || !argv[1]) return false;
    if (strcmp(argv[1], "--help") == 0) {
        print(hostedProgram.usage);
        return true;
    }
    if (strcmp(argv[1], "--version") == 0) {
        print(hostedProgram.version);
        return true;
    }
    return false;
}
