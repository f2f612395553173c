// Message ports and messages. A message to a port whose process has ended comes straight back
// to its reply port, so no sender waits forever on a dead peer.
#include <cstring>

#include "platform/exec/arena.h"
#include "platform/host/hosted.h"

namespace {

const char* portName(const MsgPort* port) {
    const char* name = port->mp_Node.ln_Name;
    if (!name) return nullptr;
    // A name is read only when it lies wholly inside a live public block.
    BlockHeader* b = blockContaining(name);
    if (!b) return nullptr;
    const char* end = static_cast<char*>(blockData(b)) + b->requested;
    return memchr(name, '\0', static_cast<size_t>(end - name)) ? name : nullptr;
}

void tracePort(const char* op, const MsgPort* port) {
    if (!hosted::tracing()) return;
    ArenaGuard g;
    const char* name = port && blockAt(port, BLOCK_PORT) ? portName(port) : nullptr;
    hosted::trace(op, name);
}

}  // namespace

bool portUsable(const MsgPort* port) {
    BlockHeader* b = blockAt(port, BLOCK_PORT);
    return b && blockOwnerAlive(b);
}

void returnMessage(Message* message) {
    MsgPort* reply = message->mn_ReplyPort;
    // Stored whole: CheckIO and WaitIO read the type without the arena's lock.
    if (reply && portUsable(reply)) {
        __atomic_store_n(&message->mn_Node.ln_Type, UBYTE(NT_REPLYMSG), __ATOMIC_SEQ_CST);
        queueMessage(reply, message);
    } else {
        __atomic_store_n(&message->mn_Node.ln_Type, UBYTE(NT_FREEMSG), __ATOMIC_SEQ_CST);
    }
}

MsgPort* createMsgPortInternal() {
    BYTE sig = allocSignalInternal(-1);
    if (sig < 0) return nullptr;
    ArenaGuard g;
    auto* port = static_cast<MsgPort*>(arenaAlloc(sizeof(MsgPort), BLOCK_PORT));
    if (!port) {
        freeSignalInternal(sig);
        return nullptr;
    }
    port->mp_Node.ln_Type = NT_MSGPORT;
    port->mp_Flags = PA_SIGNAL;
    port->mp_SigBit = static_cast<UBYTE>(sig);
    port->mp_SigTask = FindTask(nullptr);
    NewList(&port->mp_MsgList);
    port->mp_MsgList.lh_Type = NT_MESSAGE;
    return port;
}

void deleteMsgPortInternal(MsgPort* port) {
    ArenaGuard g;
    BlockHeader* b = blockAt(port, BLOCK_PORT);
    if (!b)
        hosted::fatal("platform: DeleteMsgPort of %p, which is no port", static_cast<void*>(port));
    if (b->isPublicPort) {
        Remove(&port->mp_Node);
        b->isPublicPort = 0;
    }
    // Nothing may stay linked to a port that goes: other processes' messages go back.
    bounceQueue(port, b->ownerSlot);
    if (port->mp_SigTask == FindTask(nullptr)) freeSignalInternal(port->mp_SigBit);
    arenaFree(port);
}

MsgPort* CreateMsgPort() {
    if (hosted::shouldFail("CreateMsgPort")) {
        hosted::trace("CreateMsgPort", "failed");
        return nullptr;
    }
    MsgPort* port = createMsgPortInternal();
    hosted::trace("CreateMsgPort", port ? nullptr : "failed");
    return port;
}

void DeleteMsgPort(MsgPort* port) {
    if (!port) return;
    tracePort("DeleteMsgPort", port);
    deleteMsgPortInternal(port);
}

void AddPort(MsgPort* port) {
    ArenaGuard g;
    BlockHeader* b = blockAt(port, BLOCK_PORT);
    if (!b) hosted::fatal("platform: AddPort of %p, which is no port", static_cast<void*>(port));
    hosted::trace("AddPort", portName(port));
    port->mp_Node.ln_Type = NT_MSGPORT;
    NewList(&port->mp_MsgList);
    AddTail(&arena()->publicPorts, &port->mp_Node);
    b->isPublicPort = 1;
}

void RemPort(MsgPort* port) {
    ArenaGuard g;
    BlockHeader* b = blockAt(port, BLOCK_PORT);
    if (!b || !b->isPublicPort) return;
    hosted::trace("RemPort", portName(port));
    Remove(&port->mp_Node);
    b->isPublicPort = 0;
}

MsgPort* FindPort(CONST_STRPTR name) {
    if (!name) return nullptr;
    ArenaGuard g;
    reapDeadProcesses();
    for (Node* n = arena()->publicPorts.lh_Head; n->ln_Succ; n = n->ln_Succ) {
        auto* port = reinterpret_cast<MsgPort*>(n);
        const char* pn = portName(port);
        if (pn && strcmp(pn, name) == 0 && portUsable(port)) return port;
    }
    return nullptr;
}

void PutMsg(MsgPort* port, Message* message) {
    tracePort("PutMsg", port);
    ArenaGuard g;
    if (port && portUsable(port)) {
        message->mn_Node.ln_Type = NT_MESSAGE;
        queueMessage(port, message);
    } else {
        returnMessage(message);
    }
}

Message* GetMsg(MsgPort* port) {
    ArenaGuard g;
    Message* m = dequeueFirst(port);
    if (m) {
        BlockHeader* b = blockContaining(m);
        // Remember who holds another process's message, to send it back if we die with it.
        if (b && b->ownerSlot != ownSlot()) b->heldBySlot = ownSlot() + 1;
    }
    return m;
}

void ReplyMsg(Message* message) {
    if (!message) return;
    if (hosted::tracing()) tracePort("ReplyMsg", message->mn_ReplyPort);
    ArenaGuard g;
    if (isPublicAddress(message)) {
        BlockHeader* b = blockContaining(message);
        // Freed by its sender while we held it (and perhaps another's block since): nobody
        // waits for it, and what lies there now is not ours to send.
        if (!b || (b->ownerSlot != ownSlot() && b->heldBySlot != ownSlot() + 1)) return;
        b->heldBySlot = 0;
    }
    returnMessage(message);
}

Message* WaitPort(MsgPort* port) {
    Task* t = FindTask(nullptr);
    ULONG mask = 1u << port->mp_SigBit;
    for (;;) {
        {
            ArenaGuard g;
            if (Message* m = firstQueued(port)) return m;
        }
        // Wake now and then to notice a peer that died holding our message.
        if (waitForSignals(t, mask, 250000000) == 0) {
            ArenaGuard g;
            reapDeadProcesses();
        }
    }
}
