#include "hostlink/host_link.h"

#include "platform/exec/hosted_exec.h"

namespace {
constexpr ULONG BLOCK_BYTES = 1024 * sizeof(WORD);  // the whole sample block is read
}  // namespace

HostLink hostLink = {nullptr, nullptr, nullptr, -1, -1, 0, 0, nullptr, 0, false};
HostLinkShared* hostLinkShared = nullptr;

RegisterOutcome registerWithHost() {
    hostLink.hostPort = nullptr;
    hostLink.hostPort = FindPort(HOST_PORT_NAME);
    if (!hostLink.hostPort) return REGISTER_NO_PORT;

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
    WaitPort(hostLink.replyPort);
    Message* reply = GetMsg(hostLink.replyPort);
    hostLink.accepted = reply ? reinterpret_cast<HostLinkMessage*>(reply)->accepted : 0;
    return hostLink.accepted != 0 ? REGISTER_ACCEPTED : REGISTER_REJECTED;
}

void deregisterFromHost() {
    if (hostLink.sent) {
        HostLinkMessage* m = hostLink.message;
        m->signalMaskA = 0;
        m->task = nullptr;
        m->wordAddressA = 0;
        m->wordAddressB = 0;
        m->signalMaskB = 0;
        m->areaAddress = 0;
        m->sampleAddress = 0;
        PutMsg(hostLink.hostPort, &m->header);
        WaitPort(hostLink.replyPort);
        GetMsg(hostLink.replyPort);
        hostLink.sent = false;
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
    if (hostLink.signalA != -1) {
        FreeSignal(hostLink.signalA);
        hostLink.signalA = -1;
    }
    if (hostLink.signalB != -1) {
        FreeSignal(hostLink.signalB);
        hostLink.signalB = -1;
    }
}

const WORD* currentSampleBlock() {
    if (!hostLinkShared) return nullptr;
    // One aligned word, loaded whole: the player may replace it at any moment.
    ULONG address = __atomic_load_n(&hostLinkShared->samplePointer, __ATOMIC_ACQUIRE);
    if (address == 0 || address % 2 != 0) return nullptr;
    const WORD* block = pointerAt<const WORD>(address);
    return hostedReadablePublic(block, BLOCK_BYTES) ? block : nullptr;
}
