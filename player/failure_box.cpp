#include "player/failure_box.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "platform/intuition/intuition.h"

void reportFailure(const std::string& message) {
    fprintf(stderr, "amp-player: %s\n", message.c_str());
    showFailureBox(message);
}

void showFailureBox(const std::string& message) {
    if (isatty(STDERR_FILENO)) return;  // the terminal has said it
    fflush(stderr);
    // The message is an argument, not the format: a file name may hold a '%'.
    const uintptr_t args[] = {reinterpret_cast<uintptr_t>(message.c_str())};
    EasyStruct es = {sizeof(EasyStruct), 0, "amp-player", "%s", "OK"};
    EasyRequestArgs(nullptr, &es, nullptr, const_cast<uintptr_t*>(args));
}
