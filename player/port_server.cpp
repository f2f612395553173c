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

bool stillOwned(const Visualiser& v, uint32_t address, uint32_t length) {
    return hostedOwnedByTaskProcess(pointerAt<void>(address), length, v.task);
}

void dropVisualiser(PortServer& s, const char* why) {
    if (why)
        event("visualiser pid %ld deregistered: %s", static_cast<long>(s.visualiser.pid), why);
    s.visualiser = Visualiser{};
}

// The process that sent a message: that of the task it names, or else that of its reply
// port's task (0 when neither is known).
LONG senderPid(const Message* message, Task* task) {
    if (hostedTaskAlive(task)) return hostedTaskProcessId(task);
    MsgPort* reply = message->mn_ReplyPort;
    if (!hostedReadablePublic(reply, sizeof(MsgPort))) return 0;
    Task* owner = reply->mp_SigTask;
    return hostedTaskAlive(owner) ? hostedTaskProcessId(owner) : 0;
}

void handleRegistration(PortServer& s, Message* message, const LinkRequest& r, const int16_t* block,
                        const std::string& title) {
    Task* task = pointerAt<Task>(r.task);
    LONG pid = senderPid(message, task);
    if (s.visualiser.registered && !hostedTaskAlive(s.visualiser.task))
        dropVisualiser(s, "its process has ended");
    const char* bad = checkRegistration(r);
    if (!bad && s.ending) bad = "the player is ending";
    bool busy = s.visualiser.registered;
    if (r.readable) writeAnswer(message, !bad && !busy);
    if (bad || busy) {
        if (bad)
            event("visualiser pid %ld rejected: %s", static_cast<long>(pid), bad);
        else
            event("visualiser pid %ld rejected: visualiser pid %ld is registered", static_cast<long>(pid),
                  static_cast<long>(s.visualiser.pid));
        if (pid) {
            if (s.rejected.size() >= MAX_REMEMBERED_REJECTIONS) s.rejected.erase(s.rejected.begin());
            s.rejected.push_back(RejectedVisualiser{r.message, hostedTaskAlive(task) ? task : nullptr, pid});
        }
        return;
    }
    s.visualiser = Visualiser{true, task, pid, r.message, r.sample, r.area, r.maskA, r.maskB};
    event("visualiser pid %ld accepted", static_cast<long>(pid));
    publishBlock(s, block);
    publishTitle(s, title);
}

void handleDeregistration(PortServer& s, const LinkRequest& r) {
    if (s.visualiser.registered && s.visualiser.message == r.message) {
        event("visualiser pid %ld deregistered", static_cast<long>(s.visualiser.pid));
        s.visualiser = Visualiser{};
        return;
    }
    auto it = std::find_if(s.rejected.begin(), s.rejected.end(),
                           [&](const RejectedVisualiser& v) { return v.message == r.message; });
    if (it != s.rejected.end()) {
        event("visualiser pid %ld deregistered (it had been rejected)", static_cast<long>(it->pid));
        s.rejected.erase(it);
        return;
    }
    event("unknown visualiser deregistered");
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
        if (r.readable && isRegistration(r)) writeAnswer(m, false);
        ReplyMsg(m);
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
        LinkRequest r = readLinkRequest(m);
        if (!r.readable) {
            event("malformed message rejected: not 56 bytes of public memory");
        } else if (isRegistration(r)) {
            handleRegistration(s, m, r, block, title);
        } else {
            handleDeregistration(s, r);
        }
        ReplyMsg(m);
    }
}

void publishBlock(PortServer& s, const int16_t* block) {
    Visualiser& v = s.visualiser;
    if (!v.registered) return;
    // Checked on every write: the visualiser's memory may have gone with its process.
    if (!stillOwned(v, v.sample, 4)) {
        dropVisualiser(s, hostedTaskAlive(v.task) ? "its sample pointer is no longer its memory"
                                                  : "its process has ended");
        return;
    }
    __atomic_store_n(pointerAt<uint32_t>(v.sample), addressOf(block), __ATOMIC_RELEASE);
}

void publishTitle(PortServer& s, const std::string& title) {
    Visualiser& v = s.visualiser;
    if (!v.registered) return;
    if (!stillOwned(v, v.area, hostmsg::AREA_BYTES)) {
        dropVisualiser(s, hostedTaskAlive(v.task) ? "its area is no longer its memory" : "its process has ended");
        return;
    }
    char* area = pointerAt<char>(v.area);
    size_t n = std::min<size_t>(title.size(), hostmsg::AREA_BYTES - 1);
    memcpy(area, title.data(), n);
    area[n] = '\0';
}

void checkVisualiser(PortServer& s) {
    if (s.visualiser.registered && !hostedTaskAlive(s.visualiser.task))
        dropVisualiser(s, "its process has ended");
    s.rejected.erase(std::remove_if(s.rejected.begin(), s.rejected.end(),
                                    [](const RejectedVisualiser& v) { return v.task && !hostedTaskAlive(v.task); }),
                     s.rejected.end());
}

bool askVisualiserToQuit(PortServer& s) {
    if (!s.visualiser.registered || !hostedTaskAlive(s.visualiser.task)) return false;
    Signal(s.visualiser.task, SIGBREAKF_CTRL_C);
    return true;
}
