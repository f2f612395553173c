#include "hostlink/host_link.h"

#include "platform/exec/hosted_exec.h"
#include "platform/exec/owners.h"
#include "platform/exec/port_wait.h"

namespace {

constexpr ULONG BLOCK_BYTES = 1024 * sizeof(WORD);  // the whole sample block is read

// Waits for the message to come back to the reply port; null when a break came first (the
// message is then still out). Anything else put to the reply port is no answer and is left.
Message* awaitReply() {
    for (;;) {
        ULONG broke = hostedWaitPortOr(hostLink.replyPort, SIGBREAKF_CTRL_C);
        while (Message* m = GetMsg(hostLink.replyPort)) {
            if (m != &hostLink.message->header) continue;
            hostLink.outstanding = false;
            // The break came with the answer: it stays set for whoever waits next.
            if (broke) SetSignal(SIGBREAKF_CTRL_C, SIGBREAKF_CTRL_C);
            return m;
        }
        if (broke) return nullptr;
    }
}

void freeLinkSignals() {
    if (hostLink.signalA != -1) {
        FreeSignal(hostLink.signalA);
        hostLink.signalA = -1;
    }
    if (hostLink.signalB != -1) {
        FreeSignal(hostLink.signalB);
        hostLink.signalB = -1;
    }
}

}  // namespace

HostLink hostLink = {nullptr, nullptr, nullptr, -1, -1, 0, 0, nullptr, 0, false, false, {0, 0}};
HostLinkShared* hostLinkShared = nullptr;

RegisterOutcome registerWithHost() {
    hostLink.hostPort = nullptr;
    hostLink.hostPort = FindPort(HOST_PORT_NAME);
    if (!hostLink.hostPort) return REGISTER_NO_PORT;
    hostLink.hostProcess = hostedOwnerOf(hostLink.hostPort, sizeof(MsgPort));

    // Both are asked for, even when the first cannot be had.
    hostLink.signalA = AllocSignal(-1);
    hostLink.signalB = AllocSignal(-1);
    hostLink.task = FindTask(nullptr);
    if (hostLink.signalA == -1 || hostLink.signalB == -1) return REGISTER_NO_SIGNAL;
    hostLink.maskA = 1u << hostLink.signalA;
    hostLink.maskB = 1u << hostLink.signalB;

    hostLink.message = static_cast<HostLinkMessage*>(
        AllocVec(sizeof(HostLinkMessage), MEMF_PUBLIC | MEMF_CLEAR));
    if (!hostLink.message) return REGISTER_NO_MESSAGE;
    // The lent variables: public, so the player can write them; ours, so the player may.
    hostLinkShared = static_cast<HostLinkShared*>(
        AllocVec(sizeof(HostLinkShared), MEMF_PUBLIC | MEMF_CLEAR));
    if (!hostLinkShared) return REGISTER_NO_MESSAGE;
    hostLink.replyPort = CreateMsgPort();
    if (!hostLink.replyPort) return REGISTER_NO_MESSAGE;

    HostLinkMessage* m = hostLink.message;
    m->header.mn_Node.ln_Type = NT_MESSAGE;
    m->header.mn_Node.ln_Pri = 0;
    m->header.mn_Node.ln_Name = nullptr;
    m->header.mn_ReplyPort = hostLink.replyPort;
    m->header.mn_Length = sizeof(HostLinkMessage);
    m->signalMaskA = hostLink.maskA;
    m->task = hostLink.task;
    m->wordAddressA = addressOf(&hostLinkShared->hostWordA);
    m->wordAddressB = addressOf(&hostLinkShared->hostWordB);
    m->accepted = 0;
    m->reserved1 = 0;
    m->signalMaskB = hostLink.maskB;
    m->areaAddress = addressOf(hostLinkShared->hostArea);
    m->reserved2 = 0;
    m->sampleAddress = addressOf(&hostLinkShared->samplePointer);

    PutMsg(hostLink.hostPort, &m->header);
    hostLink.sent = true;
    hostLink.outstanding = true;
    Message* reply = awaitReply();
    if (!reply) return REGISTER_BROKEN;
    hostLink.accepted = reinterpret_cast<HostLinkMessage*>(reply)->accepted;
    if (hostLink.accepted != 0) return REGISTER_ACCEPTED;
    // A message to a port whose process has ended comes back unchanged, with the 0 at offset
    // 36 that it was sent with: just what a rejection looks like. The port tells them apart:
    // a player that answered still holds it when its answer arrives; one that ended does not
    // (its port is gone, or is now another process's). A player that rejects and then ends
    // at once may be judged gone, which by then is true.
    if (!hostedBlockOf(hostLink.hostProcess, hostLink.hostPort, sizeof(MsgPort), HOSTED_PORT_BLOCK))
        return REGISTER_HOST_GONE;
    return REGISTER_REJECTED;
}

void deregisterFromHost() {
    if (hostLink.sent && !hostLink.outstanding) {
        HostLinkMessage* m = hostLink.message;
        m->signalMaskA = 0;
        m->task = nullptr;
        m->wordAddressA = 0;
        m->wordAddressB = 0;
        m->signalMaskB = 0;
        m->areaAddress = 0;
        m->sampleAddress = 0;
        PutMsg(hostLink.hostPort, &m->header);
        hostLink.outstanding = true;
        awaitReply();
        hostLink.sent = false;
    }
    // A message still at the player may yet be read, written and replied by it: it stays,
    // with what it points to, until the platform reclaims this process's blocks at its end.
    if (hostLink.outstanding) {
        freeLinkSignals();
        return;
    }
    if (hostLink.message) {
        FreeVec(hostLink.message);
        hostLink.message = nullptr;
    }
    // After the reply the player writes here no more.
    if (hostLinkShared) {
        FreeVec(hostLinkShared);
        hostLinkShared = nullptr;
    }
    if (hostLink.replyPort) {
        DeleteMsgPort(hostLink.replyPort);
        hostLink.replyPort = nullptr;
    }
    freeLinkSignals();
}

bool hostAlive() { return hostLink.hostPort && hostedProcessAlive(hostLink.hostProcess); }

void forgetHost() {
    if (hostLinkShared) __atomic_store_n(&hostLinkShared->samplePointer, 0u, __ATOMIC_RELEASE);
    hostLink.sent = false;
    deregisterFromHost();
    hostLink.hostPort = nullptr;
    hostLink.hostProcess = ProcessIdentity{0, 0};
    hostLink.accepted = 0;
    hostLink.maskA = 0;
    hostLink.maskB = 0;
}

const WORD* currentSampleBlock() {
    if (!hostLinkShared) return nullptr;
    // One aligned word, loaded whole: the player may replace it at any moment.
    ULONG address = __atomic_load_n(&hostLinkShared->samplePointer, __ATOMIC_ACQUIRE);
    if (address == 0 || address % 2 != 0) return nullptr;
    const WORD* block = pointerAt<const WORD>(address);
    return hostedReadablePublic(block, BLOCK_BYTES) ? block : nullptr;
}
