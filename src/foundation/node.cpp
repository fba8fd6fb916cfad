/*
 * Keeps the rule that a real node has both links set, while each sentinel inside the List header
 * has one null link: the head sentinel's ptPrev and the tail sentinel's ptNext are both the
 * always-null ptTail. Walks stop when they meet a null link. Every operation here is constant-time
 * except List_Length, Node_GetList and List_Verify, which walk the chain.
 */
#include "foundation/node.h"

// The anchor may be the tail sentinel, whose ptPrev is the header's ptTailPrev, so adding at the
// tail updates that word too.
void Node_InsertBefore(Node* anchor, Node* node) {
    Node* prev = anchor->ptPrev;
    node->ptNext = anchor;
    node->ptPrev = prev;
    prev->ptNext = node;
    anchor->ptPrev = node;
}

void Node_InsertAfter(Node* anchor, Node* node) {
    Node* next = anchor->ptNext;
    node->ptPrev = anchor;
    node->ptNext = next;
    next->ptPrev = node;
    anchor->ptNext = node;
}

Node* List_AddTail(List* list, Node* node) {
    Node_InsertBefore(List_TailSentinel(list), node);
    return node;
}

Node* List_AddHead(List* list, Node* node) {
    Node_InsertAfter(List_HeadSentinel(list), node);
    return node;
}

Node* Node_Remove(Node* node) {
    // Clearing the links below makes a second remove of the same node do nothing.
    if (!node->ptNext || !node->ptPrev) return node;  // in no list (or a sentinel)
    node->ptPrev->ptNext = node->ptNext;
    node->ptNext->ptPrev = node->ptPrev;
    node->ptNext = nullptr;
    node->ptPrev = nullptr;
    return node;
}

Node* List_RemHead(List* list) {
    if (List_IsEmpty(list)) return nullptr;
    return Node_Remove(list->ptHead);
}

// When dest is empty, oldLast is its head sentinel, so the write to oldLast->ptNext sets
// dest->ptHead. src is reset last because its sentinels are no longer linked to the moved nodes.
void List_AddTailList(List* dest, List* src) {
    if (List_IsEmpty(src)) return;
    Node* first = src->ptHead;
    Node* last = src->ptTailPrev;
    Node* oldLast = dest->ptTailPrev;
    oldLast->ptNext = first;
    first->ptPrev = oldLast;
    last->ptNext = List_TailSentinel(dest);
    dest->ptTailPrev = last;
    List_Init(src);
}

void List_AddHeadList(List* dest, List* src) {
    if (List_IsEmpty(src)) return;
    Node* first = src->ptHead;
    Node* last = src->ptTailPrev;
    // When dest is empty, oldFirst is its tail sentinel, whose ptPrev is dest->ptTailPrev.
    Node* oldFirst = dest->ptHead;
    last->ptNext = oldFirst;
    oldFirst->ptPrev = last;
    first->ptPrev = List_HeadSentinel(dest);
    dest->ptHead = first;
    List_Init(src);
}

// The replacement takes the listed node's place, and the unlinked node comes back through
// replacement, so the caller swaps in one node and receives the old one in a single call.
void Node_SwapOut(Node* listed, Node** replacement) {
    Node* repl = *replacement;
    repl->ptNext = listed->ptNext;
    repl->ptPrev = listed->ptPrev;
    listed->ptPrev->ptNext = repl;
    listed->ptNext->ptPrev = repl;
    listed->ptNext = nullptr;
    listed->ptPrev = nullptr;
    *replacement = listed;
}

// Walks back to the head sentinel, whose address is that of the List header; a node in no list is
// returned as it is.
Node* Node_GetList(Node* node) {
    while (node->ptPrev) node = node->ptPrev;
    return node;
}

int32_t List_Length(const List* list) {
    int32_t n = 0;
    for (const Node* p = list->ptHead; p->ptNext; p = p->ptNext) ++n;
    return n;
}

// Returns null for a sound list, otherwise a message naming the first broken link found while
// walking forward from the head.
const char* List_Verify(const List* list) {
    if (!list) return "List_Verify: NULL List";
    if (!list->ptHead || list->ptTail || !list->ptTailPrev)
        return "List_Verify: Badly initialized list - NULL/non-NULL in wrong places in the header";
    const Node* header = reinterpret_cast<const Node*>(&list->ptHead);
    const Node* tail = reinterpret_cast<const Node*>(&list->ptTail);
    if (list->ptHead->ptPrev != header) return "List_Verify: List is disconnected from head.";
    if (list->ptTailPrev->ptNext != tail) return "List_Verify: List is disconnected from tail.";
    if (list->ptHead == tail) return nullptr;  // empty
    const Node* node = list->ptHead;
    const Node* succ = node->ptNext;
    while (succ && succ->ptNext) {
        if (!succ->ptPrev) return "List_Verify: Node has a NULL ptPrev somewhere.";
        if (succ->ptPrev != node) return "List_Verify: List is broken.";
        node = succ;
        succ = node->ptNext;
    }
    if (succ == tail) return nullptr;
    return "List_Verify: List has a NULL pointer or is connected to another lists tail.";
}
