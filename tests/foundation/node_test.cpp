/*
 * Tests the intrusive doubly linked list in foundation/node. A List header doubles as two sentinel
 * nodes: &ptHead acts as the head node and &ptTail as the tail node. ptTail is kept null, so the
 * tail sentinel has no successor. Walks therefore run from ptHead until a node's ptNext is null.
 * An empty list has ptHead pointing at &ptTail and ptTailPrev pointing at &ptHead.
 */
#include <gtest/gtest.h>

#include <vector>

#include "foundation/node.h"

namespace {
// The Node must stay the first member so that the casts from Node pointers land on the Item.
struct Item {
    Node node;
    int value;
};
}  // namespace

TEST(List, EmptyHeaderIsSound) {
    List l;
    List_Init(&l);
    // A fresh header passes verification, counts zero nodes and gives null when its head is
    // removed.
    EXPECT_EQ(List_Verify(&l), nullptr);
    EXPECT_EQ(List_Length(&l), 0);
    EXPECT_EQ(List_RemHead(&l), nullptr);
}

namespace {

std::vector<int> Values(List* l) {
    std::vector<int> out;
    // The loop stops at the tail sentinel, whose ptNext is the header's null ptTail word, so the
    // sentinel itself is never read as an Item.
    for (Node* n = l->ptHead; n->ptNext; n = n->ptNext) out.push_back(reinterpret_cast<Item*>(n)->value);
    return out;
}

bool IsEmptyState(const List& l) {
    // In the empty state the head sentinel's successor is the tail sentinel, and the tail
    // sentinel's predecessor is the head sentinel.
    return l.ptHead == reinterpret_cast<const Node*>(&l.ptTail) && l.ptTail == nullptr &&
           l.ptTailPrev == reinterpret_cast<const Node*>(&l.ptHead);
}

}  // namespace

TEST(List, AddTailKeepsOrderAddHeadReverses) {
    Item items[3] = {{{}, 1}, {{}, 2}, {{}, 3}};
    List tail, head;
    List_Init(&tail);
    List_Init(&head);
    for (Item& it : items) List_AddTail(&tail, &it.node);
    EXPECT_EQ(Values(&tail), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(List_Length(&tail), 3);
    EXPECT_EQ(List_Verify(&tail), nullptr);
    // The boundary links point at the header's sentinels.
    EXPECT_EQ(items[0].node.ptPrev, reinterpret_cast<Node*>(&tail.ptHead));
    EXPECT_EQ(items[2].node.ptNext, reinterpret_cast<Node*>(&tail.ptTail));
    EXPECT_EQ(List_First(&tail), &items[0].node);
    EXPECT_EQ(List_Last(&tail), &items[2].node);
    // Stepping past either end returns null instead of a sentinel.
    EXPECT_EQ(Node_Next(&items[2].node), nullptr);
    EXPECT_EQ(Node_Prev(&items[0].node), nullptr);

    Item more[3] = {{{}, 1}, {{}, 2}, {{}, 3}};
    for (Item& it : more) List_AddHead(&head, &it.node);
    EXPECT_EQ(Values(&head), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(List_Verify(&head), nullptr);
}

TEST(List, RemoveClearsLinksAndLastRemovalRestoresEmptyState) {
    Item a{{}, 1}, b{{}, 2};
    List l;
    List_Init(&l);
    List_AddTail(&l, &a.node);
    List_AddTail(&l, &b.node);
    // Node_Remove returns the node and nulls both its links; those null links are what make a
    // later removal of the same node do nothing.
    EXPECT_EQ(Node_Remove(&a.node), &a.node);
    EXPECT_EQ(a.node.ptNext, nullptr);
    EXPECT_EQ(a.node.ptPrev, nullptr);
    EXPECT_EQ(Values(&l), (std::vector<int>{2}));
    EXPECT_EQ(List_RemHead(&l), &b.node);
    EXPECT_EQ(b.node.ptNext, nullptr);
    EXPECT_TRUE(IsEmptyState(l));
    EXPECT_EQ(List_RemHead(&l), nullptr);
    EXPECT_TRUE(IsEmptyState(l));
    // Removing a node that is in no list changes nothing.
    EXPECT_EQ(Node_Remove(&a.node), &a.node);
    EXPECT_TRUE(IsEmptyState(l));
}

TEST(List, InsertBeforeAfterAndSwapOut) {
    Item a{{}, 1}, b{{}, 2}, c{{}, 3}, d{{}, 4};
    List l;
    List_Init(&l);
    List_AddTail(&l, &b.node);
    Node_InsertBefore(&b.node, &a.node);
    Node_InsertAfter(&b.node, &c.node);
    EXPECT_EQ(Values(&l), (std::vector<int>{1, 2, 3}));
    Node* repl = &d.node;
    // SwapOut links the replacement into b's place and hands back b, now unlinked, through the
    // pointer.
    Node_SwapOut(&b.node, &repl);
    EXPECT_EQ(repl, &b.node);
    EXPECT_EQ(b.node.ptNext, nullptr);
    EXPECT_EQ(b.node.ptPrev, nullptr);
    EXPECT_EQ(Values(&l), (std::vector<int>{1, 4, 3}));
    EXPECT_EQ(List_Verify(&l), nullptr);
    // Walking from a linked node reaches the header, returned as a Node pointer; an unlinked node
    // returns itself.
    EXPECT_EQ(Node_GetList(&c.node), reinterpret_cast<Node*>(&l));
    EXPECT_EQ(Node_GetList(&b.node), &b.node);
}

TEST(List, MovingWholeLists) {
    Item items[4] = {{{}, 1}, {{}, 2}, {{}, 3}, {{}, 4}};
    List dest, src, empty;
    List_Init(&dest);
    List_Init(&src);
    List_Init(&empty);
    List_AddTail(&dest, &items[0].node);
    List_AddTail(&dest, &items[1].node);
    List_AddTail(&src, &items[2].node);
    List_AddTail(&src, &items[3].node);

    // Moving an empty list is a no-op in either direction and leaves the source in its empty
    // state.
    List_AddTailList(&dest, &empty);
    List_AddHeadList(&dest, &empty);
    EXPECT_EQ(Values(&dest), (std::vector<int>{1, 2}));
    EXPECT_TRUE(IsEmptyState(empty));

    // The source's nodes are spliced in whole and the source is reset to empty, so it can be
    // reused at once.
    List_AddTailList(&dest, &src);
    EXPECT_EQ(Values(&dest), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(IsEmptyState(src));
    EXPECT_EQ(List_Verify(&dest), nullptr);

    List_AddHeadList(&src, &dest);
    EXPECT_EQ(Values(&src), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(IsEmptyState(dest));
    EXPECT_EQ(List_Verify(&src), nullptr);

    // Into a non-empty destination's head.
    Item z{{}, 0};
    List_AddTail(&dest, &z.node);
    // The moved nodes go in before z, giving 1, 2, 3, 4, 0.
    List_AddHeadList(&dest, &src);
    EXPECT_EQ(Values(&dest), (std::vector<int>{1, 2, 3, 4, 0}));
    EXPECT_EQ(List_Verify(&dest), nullptr);
}

TEST(List, VerifyReportsEachFault) {
    Item a{{}, 1}, b{{}, 2}, c{{}, 3};
    List other;
    List_Init(&other);
    struct Case {
        const char* name;
        void (*damage)(List*, Item*, Item*, Item*, List*);
        const char* message;
    };
    // Each case breaks one link of a three-node list; the message shows which check in List_Verify
    // caught it.
    const Case cases[] = {
        {"tail word set", [](List* l, Item*, Item*, Item*, List*) { l->ptTail = l->ptHead; },
         "List_Verify: Badly initialized list - NULL/non-NULL in wrong places in the header"},
        {"head null", [](List* l, Item*, Item*, Item*, List*) { l->ptHead = nullptr; },
         "List_Verify: Badly initialized list - NULL/non-NULL in wrong places in the header"},
        {"first prev wrong", [](List*, Item* a, Item*, Item* c, List*) { a->node.ptPrev = &c->node; },
         "List_Verify: List is disconnected from head."},
        {"last next wrong", [](List*, Item* a, Item*, Item* c, List*) { c->node.ptNext = &a->node; },
         "List_Verify: List is disconnected from tail."},
        {"middle prev null", [](List*, Item*, Item* b, Item*, List*) { b->node.ptPrev = nullptr; },
         "List_Verify: Node has a NULL ptPrev somewhere."},
        {"middle prev wrong", [](List*, Item*, Item* b, Item* c, List*) { b->node.ptPrev = &c->node; },
         "List_Verify: List is broken."},
        {"chain into other tail",
         [](List*, Item*, Item* b, Item*, List* o) { b->node.ptNext = reinterpret_cast<Node*>(&o->ptTail); },
         "List_Verify: List has a NULL pointer or is connected to another lists tail."},
    };
    // A null header has its own message.
    EXPECT_STREQ(List_Verify(nullptr), "List_Verify: NULL List");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case gets a new header, and AddTail rewrites the links of a, b and c, so damage
        // from the previous case does not carry over.
        List l;
        List_Init(&l);
        List_AddTail(&l, &a.node);
        List_AddTail(&l, &b.node);
        List_AddTail(&l, &c.node);
        ASSERT_EQ(List_Verify(&l), nullptr);
        k.damage(&l, &a, &b, &c, &other);
        EXPECT_STREQ(List_Verify(&l), k.message);
    }
}
