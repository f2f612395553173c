// A second process for the exec tests: serves a public port, holds or waits for the arena's
// lock, churns its heap, or tries one platform operation, as its first argument says. Lines on
// standard input tell it when to go on; the end of standard input, when to leave.
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "platform/dos/dos.h"
#include "platform/exec/break_routing.h"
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

void say(const char* line) {
    printf("%s\n", line);
    fflush(stdout);
}

// Reads one line of standard input; false at its end.
bool awaitLine() {
    char line[64];
    return fgets(line, sizeof line, stdin) != nullptr;
}

// Replies to every message with its value plus one, until one asks to quit; then says how
// many it served.
int servePort(MsgPort* port) {
    for (int served = 0;;) {
        WaitPort(port);
        while (auto* m = reinterpret_cast<CountMessage*>(GetMsg(port))) {
            ++served;
            bool quit = m->quit != 0;
            m->value += 1;
            ReplyMsg(&m->msg);
            if (quit) {
                printf("served %d\n", served);
                RemPort(port);
                DeleteMsgPort(port);
                return 0;
            }
        }
    }
}

int serve(const char* name) {
    MsgPort* port = publicPort(name);
    say("ready");
    return servePort(port);
}

// Serves only after a line on standard input: messages queue meanwhile.
int serveLater(const char* name) {
    MsgPort* port = publicPort(name);
    say("ready");
    awaitLine();
    return servePort(port);
}

// Takes the next message, replies to it after a line on standard input, then serves on.
int replyLater(const char* name) {
    MsgPort* port = publicPort(name);
    say("ready");
    WaitPort(port);
    Message* m = GetMsg(port);
    say("taken");
    awaitLine();
    ReplyMsg(m);
    say("replied");
    return servePort(port);
}

// Sends to a public port and waits for the answer, again and again, until it ends.
int ping(const char* name) {
    MsgPort* port = FindPort(name);
    if (!port) return 3;
    MsgPort* replyPort = CreateMsgPort();
    auto* m = static_cast<CountMessage*>(AllocVec(sizeof(CountMessage), MEMF_PUBLIC | MEMF_CLEAR));
    m->msg.mn_ReplyPort = replyPort;
    m->msg.mn_Length = sizeof(CountMessage);
    for (long round = 0;; ++round) {
        PutMsg(port, &m->msg);
        WaitPort(replyPort);
        GetMsg(replyPort);
        if (round == 0) say("pinging");
    }
}

// Owns a public port and stays until standard input ends, then leaves as a program does.
int stay(const char* name) {
    publicPort(name);
    say("ready");
    while (awaitLine()) {
    }
    return 0;
}

// Says whether a public port of that name is there.
int find(const char* name) {
    say(FindPort(name) ? "found" : "missing");
    return 0;
}

// As a program with break signals routed to its task would: asks for the arena's lock after
// a line on standard input.
int waitForLock() {
    routeBreakSignalsTo(FindTask(nullptr));
    say("ready");
    awaitLine();
    Forbid();
    say("locked");
    Permit();
    return 0;
}

// Allocates and frees public blocks of many sizes, mostly inside the arena's lock, for ever:
// a kill lands in the middle of the heap's work.
int churn() {
    void* kept[64] = {};
    unsigned seed = static_cast<unsigned>(getpid());
    say("churning");
    for (;;) {
        Forbid();
        for (int i = 0; i < 64; ++i) {
            seed = seed * 1103515245u + 12345u;
            int slot = static_cast<int>((seed >> 8) % 64);
            if (kept[slot]) {
                FreeVec(kept[slot]);
                kept[slot] = nullptr;
            } else {
                kept[slot] = AllocVec(16 + (seed >> 12) % 65536, MEMF_PUBLIC | MEMF_CLEAR);
            }
        }
        Permit();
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

// Leaves the arena to the timer's thread: asks for a tick a third of a second ahead, then
// sleeps without touching the arena, so the tick's reply is the first thing to touch it.
int timerLater() {
    MsgPort* port = CreateMsgPort();
    auto* io = static_cast<timerequest*>(CreateIORequest(port, sizeof(timerequest)));
    if (!io || OpenDevice("timer.device", UNIT_MICROHZ, &io->tr_node, 0) != 0) return 3;
    io->tr_node.io_Command = TR_ADDREQUEST;
    io->tr_time.tv_secs = 0;
    io->tr_time.tv_micro = 300000;
    SendIO(&io->tr_node);
    say("sent");
    for (int i = 0; i < 100; ++i) usleep(100000);
    return 0;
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
    else if (mode == "serve-later" && argc > 2) rc = serveLater(argv[2]);
    else if (mode == "reply-later" && argc > 2) rc = replyLater(argv[2]);
    else if (mode == "ping" && argc > 2) rc = ping(argv[2]);
    else if (mode == "stay" && argc > 2) rc = stay(argv[2]);
    else if (mode == "find" && argc > 2) rc = find(argv[2]);
    else if (mode == "wait-lock") rc = waitForLock();
    else if (mode == "churn") rc = churn();
    else if (mode == "timer-later") rc = timerLater();
    else if (mode == "hold-lock" && argc > 2) rc = holdLock(argv[2]);
    else if (mode == "swallow" && argc > 2) rc = swallow(argv[2]);
    else if (mode == "try") rc = tryOperations();
    Exit(rc);
}
