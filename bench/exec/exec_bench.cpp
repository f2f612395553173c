// Message round trip between two processes (with more and more blocks in the heap ahead of the
// message), and timer.device lateness at 15 ticks a second.
// Prints median and 99th percentile; run it on a quiet machine.
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/exec/exec.h"
#include "platform/exec/hosted_exec.h"
#include "platform/host/monotonic_clock.h"
#include "platform/timer/timer.h"

// Times a message sent to another process and back, then how late timer requests finish. The
// program starts itself again with the argument "serve", and that child answers at a named port
// while the parent sends one message over and over. Both processes must share an arena, so its
// name is in the environment before startup and before the spawn. Each block count gets a fresh
// child.
extern char** environ;

namespace {

// msg has to stay first: GetMsg returns a Message pointer, which serve casts back to this struct.
struct PingMessage {
    Message msg;
    ULONG value;
};

const char* const portName = "bench.pingpong";

int serve() {
    MsgPort* port = CreateMsgPort();
    // The name is copied to public memory because the other process has to read it in FindPort,
    // and a literal lives in this process's own image.
    auto* name = static_cast<char*>(AllocVec(strlen(portName) + 1, MEMF_PUBLIC));
    strcpy(name, portName);
    port->mp_Node.ln_Name = name;
    AddPort(port);
    for (;;) {
        WaitPort(port);
        while (auto* m = reinterpret_cast<PingMessage*>(GetMsg(port))) {
            // Read before the increment, which wraps 0xFFFFFFFF to 0, and before the reply, which
            // hands the message back to its sender.
            bool quit = m->value == 0xFFFFFFFFu;
            m->value++;
            ReplyMsg(&m->msg);
            if (quit) Exit(0);
        }
    }
}

// Sorts its own copy and needs at least one value. With n = 300 it prints elements 150 and 297.
void report(const char* what, std::vector<double> v, const char* unit) {
    std::sort(v.begin(), v.end());
    printf("%-40s median %8.2f %s   p99 %8.2f %s   (n=%zu)\n", what, v[v.size() / 2], unit,
           v[std::min(v.size() - 1, v.size() * 99 / 100)], unit, v.size());
}

// With `blocksBefore` public blocks ahead of the message in the heap: every check of an address
// that came from another process walks the heap up to it.
void roundTrip(int blocksBefore) {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    self[n] = '\0';
    char* args[] = {self, const_cast<char*>("serve"), nullptr};
    pid_t child;
    posix_spawn(&child, self, nullptr, nullptr, args, environ);
    MsgPort* peer = nullptr;
    // Polls for about 5 s at most (500 tries, 10 ms apart), since the child adds its port some
    // time after the spawn.
    for (int i = 0; i < 500 && !peer; ++i) {
        peer = FindPort(portName);
        if (!peer) usleep(10000);
    }
    if (!peer) {
        fprintf(stderr, "exec_bench: the peer did not start\n");
        exit(1);
    }
    std::vector<void*> before;
    for (int i = 0; i < blocksBefore; ++i) before.push_back(AllocVec(64, MEMF_PUBLIC));
    MsgPort* reply = CreateMsgPort();
    auto* m = static_cast<PingMessage*>(AllocVec(sizeof(PingMessage), MEMF_PUBLIC | MEMF_CLEAR));
    m->msg.mn_ReplyPort = reply;
    m->msg.mn_Length = sizeof(PingMessage);
    std::vector<double> us;
    for (int i = 0; i < 20000; ++i) {
        uint64_t t0 = monotonicNs();
        PutMsg(peer, &m->msg);
        WaitPort(reply);
        GetMsg(reply);
        // The first 1000 trips are warm-up, which leaves 19000 samples.
        if (i >= 1000) us.push_back((monotonicNs() - t0) / 1000.0);
    }
    // value has only counted up to 20000 so far, so no ordinary ping carries this number. The
    // reply is awaited because the message may be freed only once the peer has given it back.
    m->value = 0xFFFFFFFFu;
    PutMsg(peer, &m->msg);
    WaitPort(reply);
    GetMsg(reply);
    waitpid(child, nullptr, 0);
    char what[64];
    snprintf(what, sizeof what, "message round trip, %d blocks before", blocksBefore);
    report(what, us, "us");
    FreeVec(m);
    DeleteMsgPort(reply);
    for (void* b : before) FreeVec(b);
}

void timerLateness() {
    MsgPort* port = CreateMsgPort();
    auto* req = static_cast<timerequest*>(CreateIORequest(port, sizeof(timerequest)));
    OpenDevice("timer.device", UNIT_ECLOCK, &req->tr_node, 0);
    ULONG freq = ReadEClock(req->tr_node.io_Device, nullptr);
    uint64_t tickNs = 1000000000ull / 15;
    std::vector<double> lateMs;
    rusage before;
    getrusage(RUSAGE_SELF, &before);
    uint64_t start = monotonicNs();
    for (int i = 0; i < 300; ++i) {
        req->tr_node.io_Command = TR_ADDREQUEST;
        req->tr_time.ev_hi = 0;
        req->tr_time.ev_lo = freq / 15;
        uint64_t sent = monotonicNs();
        SendIO(&req->tr_node);
        WaitIO(&req->tr_node);
        // Signed, since a tick may come early: a wait of 67.0 ms counts as about +0.33 ms. Each
        // tick is measured from its own send, so lateness does not pile up here, but it does lower
        // the tick rate printed below.
        lateMs.push_back((static_cast<double>(monotonicNs() - sent) - static_cast<double>(tickNs)) /
                         1e6);
    }
    double seconds = (monotonicNs() - start) / 1e9;
    rusage after;
    getrusage(RUSAGE_SELF, &after);
    auto cpu = [](const rusage& u) {
        return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
               static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    };
    report("timer lateness, 300 ticks of 1/15 s", lateMs, "ms");
    printf("%-40s %.3f ticks/s\n", "tick rate", 300 / seconds);
    // What waiting costs: the timer thread and the waiting task together, nothing else runs.
    printf("%-40s %.3f %% of one core\n", "CPU while ticking",
           100 * (cpu(after) - cpu(before)) / seconds);
    CloseDevice(&req->tr_node);
    DeleteIORequest(req);
    DeleteMsgPort(port);
}

}  // namespace

int main(int argc, char** argv) {
    // A name already set is kept, which is how the serving child lands in its parent's arena.
    if (!getenv("HOSTED_ARENA"))
        setenv("HOSTED_ARENA", ("glowfield-bench-" + std::to_string(getpid())).c_str(), 1);
    hostedExecStartup();
    if (argc > 1 && strcmp(argv[1], "serve") == 0) serve();
    for (int blocks : {0, 100, 1000}) roundTrip(blocks);
    timerLateness();
    Exit(0);
}
