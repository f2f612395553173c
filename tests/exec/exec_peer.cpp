// A second process for the exec tests: serves a public port, holds the arena's lock, or
// tries one platform operation, as its first argument says.
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "platform/dos/dos.h"
#include "platform/exec/exec.h"
#include "platform/exec/hosted_exec.h"
#include "platform/timer/timer.h"

namespace {

struct CountMessage {
    Message msg;
    ULONG value;
    ULONG quit;
};

MsgPort* publicPort(const char* name) {
    MsgPort* port = CreateMsgPort();
    auto* copy = static_cast<char*>(AllocVec(static_cast<ULONG>(strlen(name) + 1), MEMF_PUBLIC));
    strcpy(copy, name);
    port->mp_Node.ln_Name = copy;
    AddPort(port);
    return port;
}

// Replies to every message with its value plus one, until one asks to quit.
int serve(const char* name) {
    MsgPort* port = publicPort(name);
    printf("ready\n");
    fflush(stdout);
    for (;;) {
        WaitPort(port);
        while (auto* m = reinterpret_cast<CountMessage*>(GetMsg(port))) {
            bool quit = m->quit != 0;
            m->value += 1;
            ReplyMsg(&m->msg);
            if (quit) {
                RemPort(port);
                DeleteMsgPort(port);
                return 0;
            }
        }
    }
}

// Owns a public port and takes the arena's lock, then waits to be killed.
int holdLock(const char* name) {
    publicPort(name);
    Forbid();
    printf("locked\n");
    fflush(stdout);
    for (;;) pause();
}

// Owns a public port, takes the next message and never replies, then waits to be killed.
int swallow(const char* name) {
    MsgPort* port = publicPort(name);
    printf("ready\n");
    fflush(stdout);
    WaitPort(port);
    GetMsg(port);
    printf("taken\n");
    fflush(stdout);
    for (;;) pause();
}

// Each operation once; prints what it returned.
int tryOperations() {
    Library* lib = OpenLibrary("intuition.library", 50);
    printf("OpenLibrary %s\n", lib ? "ok" : "null");
    CloseLibrary(lib);
    MsgPort* port = CreateMsgPort();
    printf("CreateMsgPort %s\n", port ? "ok" : "null");
    MsgPort* own = port ? port : CreateMsgPort();
    APTR io = own ? CreateIORequest(own, sizeof(timerequest)) : nullptr;
    printf("CreateIORequest %s\n", io ? "ok" : "null");
    if (io) {
        BYTE err = OpenDevice("timer.device", UNIT_ECLOCK, static_cast<IORequest*>(io), 0);
        printf("OpenDevice %d %d\n", err, static_cast<IORequest*>(io)->io_Error);
        if (err == 0) CloseDevice(static_cast<IORequest*>(io));
        DeleteIORequest(io);
    }
    BYTE sig = AllocSignal(-1);
    printf("AllocSignal %s\n", sig >= 16 ? "ok" : sig == -1 ? "-1" : "wrong");
    APTR mem = AllocVec(64, MEMF_PUBLIC | MEMF_CLEAR);
    printf("AllocVec %s\n", mem ? "ok" : "null");
    FreeVec(mem);
    DeleteMsgPort(own);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    hostedExecStartup();
    std::string mode = argc > 1 ? argv[1] : "";
    int rc = 2;
    if (mode == "serve" && argc > 2) rc = serve(argv[2]);
    else if (mode == "hold-lock" && argc > 2) rc = holdLock(argv[2]);
    else if (mode == "swallow" && argc > 2) rc = swallow(argv[2]);
    else if (mode == "try") rc = tryOperations();
    Exit(rc);
}
