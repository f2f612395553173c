// A visualiser reduced to its link, for the cross-process tests: it registers with the
// player, reports what happened on standard output, and deregisters.
//   link_visualiser once   register, then deregister at once
//   link_visualiser stay   register, read the sample blocks until Ctrl-C, then deregister
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "hostlink/host_link.h"
#include "platform/dos/dos.h"
#include "platform/exec/break_routing.h"
#include "platform/exec/hosted_exec.h"

namespace {

const char* outcomeName(RegisterOutcome o) {
    switch (o) {
    case REGISTER_NO_PORT: return "no-port";
    case REGISTER_NO_SIGNAL: return "no-signal";
    case REGISTER_REJECTED: return "rejected";
    case REGISTER_ACCEPTED: return "accepted";
    case REGISTER_NO_MESSAGE: return "no-message";
    case REGISTER_HOST_GONE: return "host-gone";
    case REGISTER_BROKEN: return "broken";
    }
    return "?";
}

}  // namespace

int main(int argc, char** argv) {
    hostedExecStartup();
    routeBreakSignalsTo(FindTask(nullptr));
    bool stay = argc > 1 && strcmp(argv[1], "stay") == 0;
    Task* me = FindTask(nullptr);
    ULONG before = me->tc_SigAlloc;
    ULONG blocksBefore = hostedArenaStats().usedBlocks;
    RegisterOutcome o = registerWithHost();
    printf("outcome %s signalA %d signalB %d\n", outcomeName(o), hostLink.signalA,
           hostLink.signalB);
    fflush(stdout);
    if (stay && o == REGISTER_ACCEPTED) {
        unsigned changes = 0;
        const WORD* last = nullptr;
        while (!(SetSignal(0, 0) & SIGBREAKF_CTRL_C)) {
            const WORD* block = currentSampleBlock();
            if (block && block != last) ++changes;
            last = block;
            usleep(2000);
        }
        SetSignal(0, SIGBREAKF_CTRL_C);
        printf("blocks changed %u times\n", changes);
    }
    if (hostLink.hostPort) deregisterFromHost();
    printf("released sigalloc before %lx after %lx blocks before %lu after %lu\n",
           static_cast<unsigned long>(before), static_cast<unsigned long>(me->tc_SigAlloc),
           static_cast<unsigned long>(blocksBefore),
           static_cast<unsigned long>(hostedArenaStats().usedBlocks));
    fflush(stdout);
    Exit(0);
}
