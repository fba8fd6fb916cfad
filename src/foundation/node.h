// Intrusive doubly linked list. A listed record begins with a Node; the list
// header doubles as the head and tail sentinels, so it never allocates.
#pragma once
#include <cstdint>

struct Node {
    Node* ptNext;
    Node* ptPrev;
};

struct List {
    Node* ptHead;
    Node* ptTail;  // always null
    Node* ptTailPrev;
};

// The header's first two words act as the head sentinel, its last two as the
// tail sentinel.
inline Node* List_HeadSentinel(List* list) { return reinterpret_cast<Node*>(&list->ptHead); }
inline Node* List_TailSentinel(List* list) { return reinterpret_cast<Node*>(&list->ptTail); }

// Writes the three words of the empty state.
inline void List_Init(List* list) {
    list->ptHead = List_TailSentinel(list);
    list->ptTail = nullptr;
    list->ptTailPrev = List_HeadSentinel(list);
}

inline bool List_IsEmpty(const List* list) { return list->ptHead->ptNext == nullptr; }
// First real node, or null for an empty list.
inline Node* List_First(const List* list) { return list->ptHead->ptNext ? list->ptHead : nullptr; }
// Last real node, or null for an empty list.
inline Node* List_Last(const List* list) { return list->ptTailPrev->ptPrev ? list->ptTailPrev : nullptr; }
// Node after n, or null when n is the last real node.
inline Node* Node_Next(const Node* n) { return n->ptNext->ptNext ? n->ptNext : nullptr; }
// Node before n, or null when n is the first real node.
inline Node* Node_Prev(const Node* n) { return n->ptPrev->ptPrev ? n->ptPrev : nullptr; }

Node* List_AddTail(List* list, Node* node);
Node* List_AddHead(List* list, Node* node);
Node* List_RemHead(List* list);
void List_AddTailList(List* dest, List* src);
void List_AddHeadList(List* dest, List* src);
Node* Node_Remove(Node* node);
void Node_InsertBefore(Node* anchor, Node* node);
void Node_InsertAfter(Node* anchor, Node* node);
void Node_SwapOut(Node* listed, Node** replacement);
Node* Node_GetList(Node* node);
int32_t List_Length(const List* list);
const char* List_Verify(const List* list);
