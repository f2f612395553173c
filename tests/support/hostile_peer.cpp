// A peer that breaks the host link's rules on purpose, for the whole-program tests. It is
// written against the platform's interfaces only, as any other program could be.
//
//   hostile_peer send CASE [ADDRESS]
//       sends one registration to the player, spoilt as CASE says (see spoil below), prints
//       "sent", then "answered N" (N the answer at offset 36) when its reply port gets the
//       message back, or at Ctrl-C "no answer, message type T" (T its ln_Type then).
//   hostile_peer hold
//       a valid registration; prints "answered N lent 0xADDRESS" and waits to be killed.
//   hostile_peer squat 0xADDRESS
//       prints "ready"; after Ctrl-C, as soon as the holder of the lent memory at ADDRESS
//       has ended (it is killed next), allocates on a new task as `hold` does until a block
//       lands on ADDRESS, fills it with a pattern and watches it for 300 ms; prints "landed"
//       (or "elsewhere"), then "untouched" or "written at N".
//   hostile_peer vanish-queued | vanish-holding
//       owns the player's port, prints "ready", and dies (SIGKILL) as soon as a message
//       arrives: before it takes the message, or holding it.
#include <signal.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/dos/dos.h"
#include "platform/exec/break_routing.h"
#include "platform/exec/exec.h"
#include "platform/exec/hosted_exec.h"
#include "platform/exec/port_wait.h"

namespace {

constexpr const char* PLAYER_PORT = "AmigaAMP plugin port";
constexpr ULONG LENT_BYTES = 3 * 4 + 260;  // sample pointer, two words, the area
constexpr UBYTE PATTERN = 0xA5;

void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    putchar('\n');
    fflush(stdout);
}

void put32(UBYTE* m, int offset, ULONG v) { memcpy(m + offset, &v, 4); }

struct Registration {
    UBYTE* message;
    MsgPort* replyPort;
    UBYTE* lent;
};

// Allocated in this order by `hold` and `squat` alike, so that a squatter lands on the
// blocks a killed holder had: the task, the message, the lent memory, the reply port.
Registration validRegistration() {
    Registration r;
    Task* task = FindTask(nullptr);
    r.message = static_cast<UBYTE*>(AllocVec(56, MEMF_PUBLIC | MEMF_CLEAR));
    r.lent = static_cast<UBYTE*>(AllocVec(LENT_BYTES, MEMF_PUBLIC | MEMF_CLEAR));
    r.replyPort = CreateMsgPort();
    if (!r.message || !r.lent || !r.replyPort) {
        say("cannot allocate");
        Exit(1);
    }
    auto* m = reinterpret_cast<Message*>(r.message);
    m->mn_Node.ln_Type = NT_MESSAGE;
    m->mn_ReplyPort = r.replyPort;
    m->mn_Length = 56;
    put32(r.message, 20, 1u << 20);
    put32(r.message, 24, addressOf(task));
    put32(r.message, 28, addressOf(r.lent + 4));
    put32(r.message, 32, addressOf(r.lent + 8));
    put32(r.message, 40, 1u << 21);
    put32(r.message, 44, addressOf(r.lent + 12));
    put32(r.message, 52, addressOf(r.lent));
    return r;
}

// Spoils a valid registration as the case says; false for an unknown case.
bool spoil(Registration& r, const std::string& what, ULONG address) {
    Task* task = FindTask(nullptr);
    if (what == "valid") return true;
    if (what == "own-reply-port") {  // the player's own port: its answer would come back to it
        put32(r.message, 14, addressOf(FindPort(PLAYER_PORT)));
    } else if (what == "no-reply-port") {
        put32(r.message, 14, 0);
    } else if (what == "misaligned-reply-port") {
        put32(r.message, 14, addressOf(r.replyPort) + 2);
    } else if (what == "plain-reply-port") {  // public memory, but no port
        put32(r.message, 14, addressOf(r.lent));
    } else if (what == "foreign-reply-port") {  // a port of another process, given as ADDRESS
        put32(r.message, 14, address);
    } else if (what == "misaligned-task") {
        put32(r.message, 24, addressOf(task) + 2);
    } else if (what == "port-as-task") {
        put32(r.message, 24, addressOf(r.replyPort));
    } else if (what == "sample-in-task") {  // the player would write over the task's list link
        put32(r.message, 52, addressOf(task));
    } else if (what == "word-in-port") {
        put32(r.message, 28, addressOf(r.replyPort) + 4);
    } else {
        return false;
    }
    return true;
}

int send(const std::string& what, ULONG address) {
    MsgPort* player = FindPort(PLAYER_PORT);
    if (!player) {
        say("no player");
        return 1;
    }
    Registration r = validRegistration();
    if (!spoil(r, what, address)) {
        say("unknown case %s", what.c_str());
        return 2;
    }
    put32(r.message, 36, 0xFFFF);  // any answer writes over this
    PutMsg(player, reinterpret_cast<Message*>(r.message));
    say("sent");
    for (;;) {
        ULONG broke = hostedWaitPortOr(r.replyPort, SIGBREAKF_CTRL_C);
        if (Message* m = GetMsg(r.replyPort)) {
            UWORD answer;
            memcpy(&answer, reinterpret_cast<UBYTE*>(m) + 36, 2);
            say("answered %u", answer);
            return 0;
        }
        if (broke) {
            // The message may still be the player's: it goes with this process, not by FreeVec.
            say("no answer, message type %u",
                reinterpret_cast<Message*>(r.message)->mn_Node.ln_Type);
            return 0;
        }
    }
}

int hold() {
    MsgPort* player = FindPort(PLAYER_PORT);
    if (!player) {
        say("no player");
        return 1;
    }
    Registration r = validRegistration();
    PutMsg(player, reinterpret_cast<Message*>(r.message));
    WaitPort(r.replyPort);
    GetMsg(r.replyPort);
    UWORD answer;
    memcpy(&answer, r.message + 36, 2);
    say("answered %u lent 0x%lx", answer, static_cast<unsigned long>(addressOf(r.lent)));
    for (;;) pause();
}

// At Ctrl-C it watches the holder's lent memory, and the moment the holder has ended takes
// its place: its blocks are reclaimed, and a new task, message and lent memory fill them.
int squat(ULONG target) {
    say("ready");
    Wait(SIGBREAKF_CTRL_C);
    for (int i = 0; hostedReadablePublic(pointerAt<void>(target), 4); ++i) {
        if (i == 200000) {
            say("the holder lives on");
            return 1;
        }
        usleep(20);
    }
    FindPort(PLAYER_PORT);  // a look-up reclaims what ended processes left
    std::thread newcomer([&] {
        FindTask(nullptr);
        AllocVec(56, MEMF_PUBLIC | MEMF_CLEAR);
        UBYTE* landed = nullptr;
        for (int i = 0; i < 4096 && !landed; ++i) {
            auto* p = static_cast<UBYTE*>(AllocVec(LENT_BYTES, MEMF_PUBLIC | MEMF_CLEAR));
            if (!p) break;
            if (addressOf(p) == target) landed = p;
        }
        if (!landed) {
            say("elsewhere");
            return;
        }
        memset(landed, PATTERN, LENT_BYTES);
        say("landed");
        usleep(300000);
        for (ULONG i = 0; i < LENT_BYTES; ++i)
            if (landed[i] != PATTERN) {
                say("written at %lu", static_cast<unsigned long>(i));
                return;
            }
        say("untouched");
    });
    newcomer.join();
    return 0;
}

int vanish(bool holding) {
    MsgPort* port = CreateMsgPort();
    auto* name = static_cast<char*>(AllocVec(strlen(PLAYER_PORT) + 1, MEMF_PUBLIC));
    if (!port || !name) {
        say("cannot allocate");
        return 1;
    }
    strcpy(name, PLAYER_PORT);
    port->mp_Node.ln_Name = name;
    AddPort(port);
    say("ready");
    WaitPort(port);
    if (holding) GetMsg(port);
    raise(SIGKILL);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    hostedExecStartup();
    routeBreakSignalsTo(FindTask(nullptr));
    std::string mode = argc > 1 ? argv[1] : "";
    ULONG address = argc > 2 ? static_cast<ULONG>(strtoul(argv[argc - 1], nullptr, 0)) : 0;
    int code = 2;
    if (mode == "send" && argc > 2) code = send(argv[2], address);
    else if (mode == "hold") code = hold();
    else if (mode == "squat" && argc > 2) code = squat(address);
    else if (mode == "vanish-queued" || mode == "vanish-holding")
        code = vanish(mode == "vanish-holding");
    else
        say("usage: hostile_peer send CASE [ADDRESS] | hold | squat ADDRESS | vanish-queued | "
            "vanish-holding");
    Exit(code);
}
