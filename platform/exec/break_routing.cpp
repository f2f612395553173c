#include "platform/exec/break_routing.h"

#include "platform/exec/hosted_exec.h"
#include "platform/host/break_signals.h"

namespace {

Task* breakTask;

// In the signal handler: an atomic OR and a futex wake, no lock.
void signalBreakTask() {
    hostedInterruptSignal(__atomic_load_n(&breakTask, __ATOMIC_SEQ_CST), SIGBREAKF_CTRL_C);
}

}  // namespace

void routeBreakSignalsTo(Task* task) {
    __atomic_store_n(&breakTask, task, __ATOMIC_SEQ_CST);
    catchBreakSignals(signalBreakTask);
}
