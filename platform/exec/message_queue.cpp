// A port's queue of messages. Queued messages are other processes' memory, which they may
// free or scribble on while queued: each link is checked before it is followed, and a queue
// whose links stop making sense is cut short after its last sound message.
#include "platform/exec/arena.h"

namespace {

Node* headNode(List* l) { return reinterpret_cast<Node*>(&l->lh_Head); }
Node* tailNode(List* l) { return reinterpret_cast<Node*>(&l->lh_Tail); }

// No queue can hold more messages than the heap has room for blocks.
constexpr uint32_t MAX_QUEUED = ARENA_SIZE / sizeof(BlockHeader);

// A message that may stand in a queue: wholly inside one live public block.
bool messageSound(const Node* n) {
    if (reinterpret_cast<uintptr_t>(n) % alignof(Message) != 0) return false;
    BlockHeader* b = blockContaining(n);
    if (!b) return false;
    const char* end = static_cast<char*>(blockData(b)) + b->requested;
    return reinterpret_cast<const char*>(n) + sizeof(Message) <= end;
}

// Whether `n` stands in the queue with sound links both ways.
bool linkedIn(List* l, Node* n) {
    if (!messageSound(n)) return false;
    Node* pred = n->ln_Pred;
    Node* succ = n->ln_Succ;
    bool predOk = pred == headNode(l) ? l->lh_Head.get() == n
                                      : messageSound(pred) && pred->ln_Succ.get() == n;
    bool succOk = succ == tailNode(l) ? l->lh_TailPred.get() == n
                                      : messageSound(succ) && succ->ln_Pred.get() == n;
    return predOk && succOk;
}

// Walks from the head and cuts the queue after its last sound message.
void repairQueue(List* l) {
    Node* prev = headNode(l);
    Node* n = l->lh_Head;
    for (uint32_t i = 0; n != tailNode(l); ++i) {
        if (i >= MAX_QUEUED || !messageSound(n) || n->ln_Pred.get() != prev) {
            prev->ln_Succ = tailNode(l);
            break;
        }
        prev = n;
        n = n->ln_Succ;
    }
    l->lh_Tail = nullptr;
    l->lh_TailPred = prev;
}

void tag(Node* n, MsgPort* port) {
    if (BlockHeader* b = blockContaining(n)) {
        b->queuedPort = addressOf(port);
        b->queuedNode = addressOf(n);
    }
}

void untag(Node* n) {
    BlockHeader* b = blockContaining(n);
    if (b && b->queuedNode == addressOf(n)) {
        b->queuedPort = 0;
        b->queuedNode = 0;
    }
}

// Takes a sound message off the queue.
void takeOff(Node* n) {
    Remove(n);
    untag(n);
}

}  // namespace

void queueMessage(MsgPort* port, Message* message) {
    List* l = &port->mp_MsgList;
    Node* last = l->lh_TailPred;
    bool endSound = last == headNode(l) ? l->lh_Head.get() == tailNode(l)
                                        : linkedIn(l, last) && last->ln_Succ.get() == tailNode(l);
    if (!endSound) repairQueue(l);
    AddTail(l, &message->mn_Node);
    tag(&message->mn_Node, port);
    if (port->mp_Flags == PA_SIGNAL && port->mp_SigTask)
        signalTaskAfterUnlock(port->mp_SigTask, 1u << port->mp_SigBit);
}

Message* firstQueued(MsgPort* port) {
    List* l = &port->mp_MsgList;
    Node* n = l->lh_Head;
    if (n == tailNode(l) && l->lh_TailPred.get() == headNode(l)) return nullptr;
    if (n == tailNode(l) || !linkedIn(l, n)) {
        repairQueue(l);
        n = l->lh_Head;
        if (n == tailNode(l)) return nullptr;
    }
    return reinterpret_cast<Message*>(n);
}

Message* dequeueFirst(MsgPort* port) {
    Message* m = firstQueued(port);
    if (m) takeOff(&m->mn_Node);
    return m;
}

void unqueueMessage(Message* message) {
    BlockHeader* b = blockContaining(message);
    if (!b || b->queuedNode != addressOf(message)) return;
    Node* n = &message->mn_Node;
    auto* port = pointerAt<MsgPort>(b->queuedPort);
    if (blockAt(port, BLOCK_PORT)) {
        List* l = &port->mp_MsgList;
        if (!linkedIn(l, n)) repairQueue(l);
        if (linkedIn(l, n)) {
            takeOff(n);
            return;
        }
    }
    untag(n);
}

void unqueueBlock(BlockHeader* b) {
    if (b->queuedNode) unqueueMessage(pointerAt<Message>(b->queuedNode));
}

void bounceQueue(MsgPort* port, uint32_t ownerSlot) {
    while (Message* m = dequeueFirst(port)) {
        BlockHeader* mb = blockContaining(m);
        if (!mb || mb->ownerSlot == ownerSlot) continue;
        if (m->mn_ReplyPort.get() == port)
            m->mn_Node.ln_Type = NT_FREEMSG;  // its answer would come straight back here
        else returnMessage(m);
    }
}
