// Doubly linked lists with a combined head and tail node, as exec keeps them.
#include <cstring>

#include "platform/exec/exec.h"

void NewList(List* l) {
    // The three pointers act as two overlapping end nodes: lh_Head and lh_Tail are the front one's
    // links, lh_Tail and lh_TailPred the back one's, and the shared lh_Tail stays null.
    l->lh_Head = reinterpret_cast<Node*>(&l->lh_Tail);
    l->lh_Tail = nullptr;
    l->lh_TailPred = reinterpret_cast<Node*>(&l->lh_Head);
}

bool IsListEmpty(const List* l) {
    return l->lh_TailPred.raw == Addr32<Node>::addr32Of(&l->lh_Head);
}

void AddHead(List* l, Node* n) {
    Node* first = l->lh_Head;
    n->ln_Succ = first;
    n->ln_Pred = reinterpret_cast<Node*>(&l->lh_Head);
    // On an empty list first is the back end node, so this sets lh_TailPred.
    first->ln_Pred = n;
    l->lh_Head = n;
}

void AddTail(List* l, Node* n) {
    Node* tailNode = reinterpret_cast<Node*>(&l->lh_Tail);
    Node* last = l->lh_TailPred;
    n->ln_Succ = tailNode;
    n->ln_Pred = last;
    last->ln_Succ = n;
    l->lh_TailPred = n;
}

void Remove(Node* n) {
    Node* succ = n->ln_Succ;
    Node* pred = n->ln_Pred;
    if (!succ || !pred) return;  // not on a list
    pred->ln_Succ = succ;
    succ->ln_Pred = pred;
    // Null links make a second Remove of the same node do nothing.
    n->ln_Succ = nullptr;
    n->ln_Pred = nullptr;
}

Node* RemHead(List* l) {
    Node* first = l->lh_Head;
    // An empty list's head is the back end node, whose successor is null.
    if (!first->ln_Succ) return nullptr;
    Remove(first);
    return first;
}

Node* FindName(List* l, CONST_STRPTR name) {
    for (Node* n = l->lh_Head; n->ln_Succ; n = n->ln_Succ)
        if (n->ln_Name && strcmp(n->ln_Name, name) == 0) return n;
    return nullptr;
}
