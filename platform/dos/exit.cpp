// The end of a program: the platform's threads stop, then its ports, tasks and blocks leave
// the arena, then the process exits.
#include <cstdio>
#include <cstdlib>

#include "platform/dos/dos.h"
#include "platform/exec/hosted_exec.h"

void intuitionHostedTeardown() __attribute__((weak));
void audioHostedTeardown() __attribute__((weak));
void timerHostedTeardown();

void Exit(LONG code) {
    fflush(stdout);
    if (intuitionHostedTeardown) intuitionHostedTeardown();
    if (audioHostedTeardown) audioHostedTeardown();
    timerHostedTeardown();
    hostedExecTeardown();
    exit(code);
}
