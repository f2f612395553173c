#include "player/port_server.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/exec/hosted_exec.h"
#include "player/registration_checks.h"

namespace {

constexpr size_t MAX_REMEMBERED_REJECTIONS = 64;

// One line per host-link event on standard output, flushed so that a reader sees it now.
// Never called between Forbid and Permit: a slow reader must not hold up the arena.
void event(const char* format, ...) __attribute__((format(printf, 1, 2)));
void event(const char* format, ...) {
    va_list args;
    va_start(args, format);
    fputs("amp-player: ", stdout);
    vfprintf(stdout, format, args);
    fputc('\n', stdout);
    fflush(stdout);
    va_end(args);
}

long pidOf(const ProcessIdentity& p) { return static_cast<long>(p.pid); }

void dropVisualiser(PortServer& s, const char* why) {
    event("visualiser pid %ld deregistered: %s", pidOf(s.visualiser.process), why);
    s.visualiser = Visualiser{};
}

void noticeEndedVisualiser(PortServer& s) {
    if (s.visualiser.registered && !hostedProcessAlive(s.visualiser.process))
        dropVisualiser(s, "its process has ended");
}

// Writes the answer of a registration (none to a deregistration) and replies, as one step
// against a sender that may free the message or end meanwhile; false when the message is no
// longer its (then nothing is touched).
bool replyWhileStillTheSenders(Message* m, const LinkRequest& r, bool accepted) {
    Forbid();
    bool still = stillSendersMessage(r);
    if (still) {
        if (isRegistration(r)) writeAnswer(m, accepted);
        ReplyMsg(m);
    }
    Permit();
    return still;
}

// Lets go of a message that cannot be answered: it goes back to nobody (marked free, as a
// message without a reply port is), so that no later bounce of the platform delivers it to
// the port it named. The sender's message only, and only while it is still the sender's.
void letGo(Message* m, const LinkRequest& r) {
    Forbid();
    if (stillSendersMessage(r)) {
        m->mn_ReplyPort = nullptr;
        ReplyMsg(m);
    }
    Permit();
}

// Why the visualiser's memory at [address, address + length) may no longer be written, or
// null. Between Forbid and Permit, with the write that follows.
const char* lostMemory(const Visualiser& v, uint32_t address, uint32_t length, const char* what) {
    if (hostedBlockOf(v.process, pointerAt<void>(address), length, HOSTED_PLAIN_BLOCK))
        return nullptr;
    return hostedProcessAlive(v.process) ? what : "its process has ended";
}

// Between Forbid and Permit: each write is checked where it is made.
const char* writeSample(const Visualiser& v, const int16_t* block) {
    const char* lost = lostMemory(v, v.sample, 4, "its sample pointer is no longer its memory");
    if (!lost) __atomic_store_n(pointerAt<uint32_t>(v.sample), addressOf(block), __ATOMIC_RELEASE);
    return lost;
}

const char* writeTitle(const Visualiser& v, const std::string& title) {
    const char* lost = lostMemory(v, v.area, hostmsg::AREA_BYTES,
                                  "its area is no longer its memory");
    if (!lost) {
        char* area = pointerAt<char>(v.area);
        size_t n = std::min<size_t>(title.size(), hostmsg::AREA_BYTES - 1);
        memcpy(area, title.data(), n);
        area[n] = '\0';
    }
    return lost;
}

void remember(PortServer& s, const LinkRequest& r) {
    if (s.rejected.size() >= MAX_REMEMBERED_REJECTIONS) s.rejected.erase(s.rejected.begin());
    s.rejected.push_back(RejectedVisualiser{r.message, r.sender});
}

void handleRegistration(PortServer& s, Message* m, const LinkRequest& r, const int16_t* block,
                        const std::string& title) {
    noticeEndedVisualiser(s);
    const char* bad = checkRegistration(r);
    if (!bad && s.ending) bad = "the player is ending";
    bool busy = !bad && s.visualiser.registered;
    // The pointer and the title are in place when the answer arrives; all of it, and the
    // reply, under one Forbid against a sender that ends meanwhile.
    Visualiser taken{true, r.sender, r.task, r.message, r.sample, r.area, r.maskA, r.maskB};
    Forbid();
    bool still = stillSendersMessage(r);
    if (still) {
        if (!bad && !busy) {
            bad = writeSample(taken, block);
            if (!bad) bad = writeTitle(taken, title);
        }
        writeAnswer(m, !bad && !busy);
        ReplyMsg(m);
    }
    Permit();
    if (!still) {
        event("visualiser pid %ld gone before its answer", pidOf(r.sender));
    } else if (bad) {
        event("visualiser pid %ld rejected: %s", pidOf(r.sender), bad);
        remember(s, r);
    } else if (busy) {
        event("visualiser pid %ld rejected: visualiser pid %ld is registered", pidOf(r.sender),
              pidOf(s.visualiser.process));
        remember(s, r);
    } else {
        s.visualiser = taken;
        event("visualiser pid %ld accepted", pidOf(r.sender));
    }
}

void handleDeregistration(PortServer& s, Message* m, const LinkRequest& r) {
    // Forgotten before the answer: once it has the reply, the visualiser frees what it lent.
    bool wasRegistered = s.visualiser.registered && s.visualiser.message == r.message &&
                         sameProcess(s.visualiser.process, r.sender);
    if (wasRegistered) s.visualiser = Visualiser{};
    auto it = std::find_if(s.rejected.begin(), s.rejected.end(), [&](const RejectedVisualiser& v) {
        return v.message == r.message && sameProcess(v.process, r.sender);
    });
    bool wasRejected = !wasRegistered && it != s.rejected.end();
    if (wasRejected) s.rejected.erase(it);
    replyWhileStillTheSenders(m, r, false);
    if (wasRegistered) event("visualiser pid %ld deregistered", pidOf(r.sender));
    else if (wasRejected)
        event("visualiser pid %ld deregistered (it had been rejected)", pidOf(r.sender));
    else event("visualiser pid %ld sent a deregistration but is not registered", pidOf(r.sender));
}

// Takes one message off the port and deals with it: answered, or refused in one line.
void serveOne(PortServer& s, Message* m, const int16_t* block, const std::string& title) {
    LinkRequest r = readLinkRequest(m);
    if (!r.readable) {
        // Nothing of it can be trusted, not even where to reply.
        event("message refused without an answer: not 56 aligned bytes of a live process's public "
              "memory");
        return;
    }
    if (const char* why = checkReplyPort(r, s.port)) {
        letGo(m, r);
        event("visualiser pid %ld refused without an answer: %s", pidOf(r.sender), why);
        return;
    }
    if (isRegistration(r)) handleRegistration(s, m, r, block, title);
    else handleDeregistration(s, m, r);
}

}  // namespace

OpenPortResult openPlayerPort(PortServer& s) {
    if (FindPort(PLAYER_PORT_NAME)) return PORT_TAKEN;
    size_t length = strlen(PLAYER_PORT_NAME) + 1;
    s.publicName = static_cast<char*>(AllocVec(static_cast<ULONG>(length), MEMF_PUBLIC));
    s.port = CreateMsgPort();
    if (!s.publicName || !s.port) {
        if (s.port) DeleteMsgPort(s.port);
        FreeVec(s.publicName);
        s.port = nullptr;
        s.publicName = nullptr;
        return PORT_FAILED;
    }
    memcpy(s.publicName, PLAYER_PORT_NAME, length);
    s.port->mp_Node.ln_Name = s.publicName;
    s.port->mp_Node.ln_Pri = 0;
    AddPort(s.port);
    // Two players started at once may both have passed the look-up: the later one yields.
    if (FindPort(PLAYER_PORT_NAME) != s.port) {
        closePlayerPort(s);
        return PORT_TAKEN;
    }
    return PORT_OPEN;
}

void closePlayerPort(PortServer& s) {
    if (!s.port) return;
    RemPort(s.port);
    while (Message* m = GetMsg(s.port)) {
        LinkRequest r = readLinkRequest(m);
        // Nobody new is taken now.
        if (!r.readable) continue;
        if (checkReplyPort(r, s.port)) letGo(m, r);
        else replyWhileStillTheSenders(m, r, false);
    }
    DeleteMsgPort(s.port);
    s.port = nullptr;
    FreeVec(s.publicName);
    s.publicName = nullptr;
}

ULONG portSignalMask(const PortServer& s) { return s.port ? 1u << s.port->mp_SigBit : 0; }

void serveMessages(PortServer& s, const int16_t* block, const std::string& title) {
    if (!s.port) return;
    while (Message* m = GetMsg(s.port)) {
        ++s.messagesServed;
        serveOne(s, m, block, title);
    }
}

void publishBlock(PortServer& s, const int16_t* block) {
    if (!s.visualiser.registered) return;
    // Checked on every write, under the same Forbid: the visualiser's memory may have gone
    // with its process, and its address may already be another process's.
    Forbid();
    const char* lost = writeSample(s.visualiser, block);
    Permit();
    if (lost) dropVisualiser(s, lost);
}

void publishTitle(PortServer& s, const std::string& title) {
    if (!s.visualiser.registered) return;
    Forbid();
    const char* lost = writeTitle(s.visualiser, title);
    Permit();
    if (lost) dropVisualiser(s, lost);
}

void checkVisualiser(PortServer& s) {
    noticeEndedVisualiser(s);
    s.rejected.erase(std::remove_if(s.rejected.begin(), s.rejected.end(),
                                    [](const RejectedVisualiser& v) {
                                        return !hostedProcessAlive(v.process);
                                    }),
                     s.rejected.end());
}

bool askVisualiserToQuit(PortServer& s) {
    Visualiser& v = s.visualiser;
    if (!v.registered) return false;
    Forbid();
    bool alive = hostedBlockOf(v.process, pointerAt<void>(v.task), sizeof(Task), HOSTED_TASK_BLOCK);
    if (alive) Signal(pointerAt<Task>(v.task), SIGBREAKF_CTRL_C);
    Permit();
    return alive;
}
