/*
 * Counts SIGINT and SIGTERM, keeps the last one's number and calls the registered routine, if any;
 * the shared state is atomic or sig_atomic_t because the handler can interrupt any code.
 */
#include "platform/host/break_signals.h"

#include <pthread.h>

#include <csignal>
#include <initializer_list>

namespace {

void (*breakRoutine)();
uint32_t breaksReceived;
volatile sig_atomic_t lastBreak;

void breakHandler(int signo) {
    // Number and count change before the routine runs, so a waiter it wakes finds the new count.
    lastBreak = signo;
    __atomic_fetch_add(&breaksReceived, 1, __ATOMIC_SEQ_CST);
    if (void (*routine)() = __atomic_load_n(&breakRoutine, __ATOMIC_SEQ_CST)) routine();
}

}  // namespace

void catchBreakSignals(void (*onBreak)()) {
    __atomic_store_n(&breakRoutine, onBreak, __ATOMIC_SEQ_CST);
    struct sigaction sa = {};
    sa.sa_handler = breakHandler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

void blockSignalsButFaults() {
    sigset_t set;
    sigfillset(&set);
    for (int fault : {SIGBUS, SIGSEGV, SIGFPE, SIGILL}) sigdelset(&set, fault);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

uint32_t breakSignalsReceived() { return __atomic_load_n(&breaksReceived, __ATOMIC_SEQ_CST); }

int lastBreakSignal() { return lastBreak; }
