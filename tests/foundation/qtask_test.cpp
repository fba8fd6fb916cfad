/*
 * Exercises the task system: the type and event registries, how handlers linked to a type reach
 * derived types and the property words, group masks, and the task tree's creation, deletion,
 * traversal, moving and lookup. Most tests use the QTaskTest fixture, which opens the script and
 * task modules and registers Named, whose Create handler copies the context string into the task's
 * name; New makes such a task. HandlerA, HandlerB and HandlerC return 1, 2 and 3, so Answer tells
 * which handler a type resolves to, with 0 for none. Types made in a test are deleted before it
 * ends, derived ones first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/qreference.h"
#include "qtask_fixture.h"

namespace {

void* HandlerA(QTask*, void*) { return reinterpret_cast<void*>(uintptr_t{1}); }
void* HandlerB(QTask*, void*) { return reinterpret_cast<void*>(uintptr_t{2}); }
void* HandlerC(QTask*, void*) { return reinterpret_cast<void*>(uintptr_t{3}); }

uintptr_t Answer(QTaskType type, QTaskEvent event) {
    return reinterpret_cast<uintptr_t>(QTask_QTaskTypeTriggerQTaskEvent(type, event, nullptr));
}

// Lists direct children by name, first to last, through the sibling links.
std::vector<std::string> Children(QTask* task) {
    std::vector<std::string> out;
    for (QTask* c = QTask_GetFirstChild(task); c; c = QTask_GetNextSibling(c)) out.push_back(NameOf(c));
    return out;
}

using Strings = std::vector<std::string>;

// ---- Types, events, inheritance ----

TEST_F(QTaskTest, RegistriesAfterOpen) {
    QTaskType base = QTask_GetBaseQTaskType();
    EXPECT_STREQ(QTask_GetQTaskTypeName(base), "QTask");
    EXPECT_EQ(QTask_GetQTaskType("QTask"), base);
    // Lookup is case-sensitive, and the Safe form returns QTASK_TYPE_UNDEFINED where
    // QTask_GetQTaskType exits, as the death test shows.
    EXPECT_EQ(QTask_GetQTaskTypeSafe("qtask"), QTASK_TYPE_UNDEFINED);
    EXPECT_EQ(QTask_GetQTaskTypeSafe("Nothing"), QTASK_TYPE_UNDEFINED);
    // Event 32 is reserved, so user events begin at 33, as the event reuse test shows.
    EXPECT_EQ(QTask_GetQTaskNotDeallocatedQTaskEvent(), 32);
    EXPECT_STREQ(QTask_GetQTaskEventName(32), "QTaskNotDeallocated");
    const struct {
        QTaskEvent id;
        const char* name;
        int32_t hasContext;
    } system[] = {{0, "Create", 1}, {1, "Run", 0}, {2, "Delete", 0}, {3, "PrepareDelete", 0}, {4, "ParentChanged", 1}};
    for (const auto& e : system) {
        EXPECT_STREQ(QTask_GetQTaskEventName(e.id), e.name);
        EXPECT_EQ(QTask_QTaskEventHasContext(e.id), e.hasContext) << e.name;
    }
    // Six events are registered after opening, in line with the five system events above plus
    // event 32.
    EXPECT_EQ(QTask_EnumerateQTaskEvents(nullptr, nullptr), 6);
    std::vector<std::string> types;
    EXPECT_EQ(QTask_EnumerateQTaskTypes(
                  [](const QTaskTypeInfo* info, void* user) {
                      static_cast<std::vector<std::string>*>(user)->push_back(info->zName);
                  },
                  &types),
              2);
    // Only the base type and the fixture's Named type exist, enumerated in that order.
    EXPECT_EQ(types, (Strings{"QTask", "Named"}));
    EXPECT_EQ(QTask_IsQTaskTypeValid(base), 1);
    // Ids with no registered type, negative ones included, are invalid.
    EXPECT_EQ(QTask_IsQTaskTypeValid(-1), 0);
    EXPECT_EQ(QTask_IsQTaskTypeValid(511), 0);
    EXPECT_EQ(QTask_IsQTaskTypeValid(400), 0);
}

// The cache answers like the search, also after its type is deleted and
// another type takes the slot, and after the name is made again elsewhere.
TEST_F(QTaskTest, ACachedTypeLookupFollowsDeletedAndRemadeTypes) {
    QTaskType cache = QTASK_TYPE_UNDEFINED;
    // The cache starts undefined and the name is not yet registered.
    EXPECT_EQ(QTask_GetQTaskTypeCached("Gone", &cache), QTASK_TYPE_UNDEFINED);
    const QTaskType first = QTask_NewQTaskType("Gone", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
    EXPECT_EQ(QTask_GetQTaskTypeCached("Gone", &cache), first);
    // A hit stores the found id in the cache.
    EXPECT_EQ(cache, first);
    QTask_DeleteQTaskType(first);
    // After the type is deleted, the cached slot no longer answers.
    EXPECT_EQ(QTask_GetQTaskTypeCached("Gone", &cache), QTASK_TYPE_UNDEFINED);
    // Other may reuse the freed slot; the cached lookup checks the name held there.
    const QTaskType other = QTask_NewQTaskType("Other", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
    EXPECT_EQ(QTask_GetQTaskTypeCached("Gone", &cache), QTASK_TYPE_UNDEFINED) << "the slot holds another name";
    const QTaskType again = QTask_NewQTaskType("Gone", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
    EXPECT_EQ(QTask_GetQTaskTypeCached("Gone", &cache), again);
    EXPECT_EQ(QTask_GetQTaskTypeCached(nullptr, &cache), QTASK_TYPE_UNDEFINED);
    QTask_DeleteQTaskType(again);
    QTask_DeleteQTaskType(other);
}

TEST_F(QTaskTest, UndefinedTypeConstantReadsThroughTheSymbolTable) {
    Symbol* s = nullptr;
    ASSERT_NE(Symbol_Find("QTASK_TYPE_UNDEFINED", &s), nullptr);
    // The script constant yields 512, the value the fixture's New takes as its default type.
    EXPECT_EQ(s->pfCallable(s->nContext, nullptr).nInteger, 512);
}

TEST_F(QTaskTest, DerivationFollowsTheParentChain) {
    QTaskType base = QTask_GetBaseQTaskType();
    QTaskType a = QTask_NewQTaskType("A", sizeof(QTask), base, 0);
    QTaskType b = QTask_NewQTaskType("B", sizeof(QTask), a, 0);
    // A type with an undefined parent starts a separate root.
    QTaskType root2 = QTask_NewQTaskType("Root2", sizeof(QTask), QTASK_TYPE_UNDEFINED, 0);
    // Derivation is reflexive and transitive: b reaches itself, a and base, but not the other way
    // round.
    EXPECT_TRUE(QTask_IsQTaskTypeDerived(b, b));
    EXPECT_TRUE(QTask_IsQTaskTypeDerived(b, a));
    EXPECT_TRUE(QTask_IsQTaskTypeDerived(b, base));
    EXPECT_FALSE(QTask_IsQTaskTypeDerived(a, b));
    EXPECT_FALSE(QTask_IsQTaskTypeDerived(root2, base));
    EXPECT_FALSE(QTask_IsQTaskTypeDerived(base, root2));
    for (QTaskType t : {b, a, root2}) QTask_DeleteQTaskType(t);
}

// A deleted type's slot taken by a new type changes the chain of every type
// still naming that slot as parent.
TEST_F(QTaskTest, DerivationFollowsAReusedParentSlot) {
    QTaskType base = QTask_GetBaseQTaskType();
    QTaskType root2 = QTask_NewQTaskType("Root2", sizeof(QTask), QTASK_TYPE_UNDEFINED, 0);
    QTaskType a = QTask_NewQTaskType("A", sizeof(QTask), base, 0);
    QTaskType b = QTask_NewQTaskType("B", sizeof(QTask), a, 0);
    QTask_DeleteQTaskType(a);
    // Deleting a leaves b's recorded chain through a's slot, so b still derives from base.
    EXPECT_TRUE(QTask_IsQTaskTypeDerived(b, base));
    QTaskType c = QTask_NewQTaskType("C", sizeof(QTask), root2, 0);
    // C takes a's freed slot, so b's chain now runs through C to root2.
    ASSERT_EQ(c, a);
    EXPECT_TRUE(QTask_IsQTaskTypeDerived(b, root2));
    EXPECT_FALSE(QTask_IsQTaskTypeDerived(b, base));
    // The undefined id derives from nothing, not even itself.
    EXPECT_FALSE(QTask_IsQTaskTypeDerived(b, QTASK_TYPE_UNDEFINED));
    EXPECT_FALSE(QTask_IsQTaskTypeDerived(QTASK_TYPE_UNDEFINED, QTASK_TYPE_UNDEFINED));
    // The table kept as types are made agrees with a walk of the chains, for
    // slots in use, deleted and never used alike.
    QTaskType d = QTask_NewQTaskType("D", sizeof(QTask), b, 0);
    // The 16 by 16 ids cover every slot used here plus unused ones above them.
    for (QTaskType t = 0; t < 16; ++t)
        for (QTaskType u = 0; u < 16; ++u)
            EXPECT_EQ(QTask_IsQTaskTypeDerived(t, u), QTask_IsQTaskTypeDerivedByWalk(t, u)) << t << " " << u;
    for (QTaskType t : {d, b, c, root2}) QTask_DeleteQTaskType(t);
}

TEST_F(QTaskTest, InheritanceDoesNotDependOnRegistrationOrder) {
    const QTaskEvent e = QTask_NewQTaskEventFn(QTASK_TYPE_UNDEFINED, "Probe");
    QTaskType parent = QTask_NewQTaskType("P", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
    // Early is made before any link and Late after, so both ways of inheriting are checked.
    QTaskType early = QTask_NewQTaskType("Early", sizeof(QTask), parent, 0);
    QTaskType own = QTask_NewQTaskType("Own", sizeof(QTask), parent, 0);
    QTaskType ownChild = QTask_NewQTaskType("OwnChild", sizeof(QTask), own, 0);
    QTask_LinkQTaskEventHandlerFn(own, e, HandlerC);  // before the parent links
    QTask_LinkQTaskEventHandlerFn(parent, e, HandlerA);
    QTaskType late = QTask_NewQTaskType("Late", sizeof(QTask), parent, 0);
    QTaskType lateChild = QTask_NewQTaskType("LateChild", sizeof(QTask), late, 0);
    const struct {
        QTaskType type;
        uintptr_t want;
    } first[] = {{parent, 1}, {early, 1}, {late, 1}, {lateChild, 1}, {own, 3}, {ownChild, 3},
                 {QTask_GetBaseQTaskType(), 0}};
    // Parent's A reaches early, late and lateChild; own keeps its C and passes it to ownChild; the
    // base, above parent, gets nothing.
    for (const auto& k : first) EXPECT_EQ(Answer(k.type, e), k.want) << QTask_GetQTaskTypeName(k.type);

    // A new link on the parent reaches every type that did not link its own.
    QTask_LinkQTaskEventHandlerFn(parent, e, HandlerB);
    const struct {
        QTaskType type;
        uintptr_t want;
    } second[] = {{parent, 2}, {early, 2}, {late, 2}, {lateChild, 2}, {own, 3}, {ownChild, 3}};
    // Relinking parent to B replaces A everywhere A was inherited, while own and ownChild keep C.
    for (const auto& k : second) EXPECT_EQ(Answer(k.type, e), k.want) << QTask_GetQTaskTypeName(k.type);

    // Dispatch to a task and to its base handler.
    QTask* t = QTask_NewFn(nullptr, ownChild, nullptr);
    // A task dispatches through its type's resolved handler, C.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(QTask_TriggerQTaskEvent(t, e, nullptr)), 3u);
    // The base handler of own is the one resolved for own's parent type, now B.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(QTask_TriggerBaseHandler(t, own, e, nullptr)), 2u);
    EXPECT_EQ(QTask_TriggerBaseHandler(t, QTask_GetBaseQTaskType(), e, nullptr), nullptr);  // no parent
    QTask_Delete(t);

    int calls = 0;
    // Static so the capture-less lambda, which must convert to a function pointer, can reach the
    // counter.
    static int* counter;
    counter = &calls;
    QTaskEvent count = QTask_NewQTaskEventNoContextFn(QTASK_TYPE_UNDEFINED, "Count");
    QTask_LinkQTaskEventHandlerNoContextFn(parent, count, [](QTask* task) -> void* {
        EXPECT_EQ(task, nullptr);
        ++*counter;
        return nullptr;
    });
    // Triggered per type with a null task: parent, early, own, ownChild, late and lateChild make
    // six.
    QTask_TriggerQTaskEventDerivedQTaskTypesNoContext(parent, count);
    EXPECT_EQ(calls, 6);  // once per derived type, the base included
    for (QTaskType t2 : {lateChild, late, ownChild, own, early, parent}) QTask_DeleteQTaskType(t2);
}

TEST_F(QTaskTest, LinksToIdsOfModulesNotOpenAreDropped) {
    QTask_LinkQTaskEventHandlerFn(eNamed, QTASK_EVENT_NULL, HandlerA);
    QTask_LinkQTaskEventHandlerFn(QTASK_TYPE_UNDEFINED, QTASK_EVENT_RUN, HandlerA);
    // Links naming QTASK_EVENT_NULL or QTASK_TYPE_UNDEFINED are ignored, so triggering finds no
    // handler.
    EXPECT_EQ(QTask_QTaskTypeTriggerQTaskEvent(eNamed, QTASK_EVENT_NULL, nullptr), nullptr);
    EXPECT_EQ(QTask_GetHandler(QTASK_EVENT_NULL, eNamed).pfContext, nullptr);
}

TEST_F(QTaskTest, FreedEventNumberIsReusedWithItsHandlers) {
    QTaskEvent a = QTask_NewQTaskEventFn(QTASK_TYPE_UNDEFINED, "A");
    QTaskEvent b = QTask_NewQTaskEventFn(QTASK_TYPE_UNDEFINED, "B");
    // User event numbers begin at 33, after the reserved 32.
    EXPECT_EQ(a, 33);
    EXPECT_EQ(b, 34);
    QTask_LinkQTaskEventHandlerFn(eNamed, a, HandlerB);
    QTask_DeleteQTaskEvent(a);
    QTaskEvent c = QTask_NewQTaskEventFn(QTASK_TYPE_UNDEFINED, "C");
    // The freed number 33 is given out again under the new name.
    EXPECT_EQ(c, 33);
    EXPECT_STREQ(QTask_GetQTaskEventName(c), "C");
    // The handler linked for a is still in place, so c answers with HandlerB's 2.
    EXPECT_EQ(Answer(eNamed, c), 2u);
}

TEST_F(QTaskTest, PropertyWordsFollowBoundEvents) {
    QTaskEvent e = QTask_NewQTaskEventFn(QTASK_TYPE_UNDEFINED, "Prop");
    QTaskType other = QTask_NewQTaskType("Other", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
    // 12 is the first property bit free in this setup.
    EXPECT_EQ(QTask_AllocatePropertyBit(e), 12);
    // Every type word here holds 0x8000 before any property bit is set.
    EXPECT_EQ(QTask_GetQTaskTypeProperties(eNamed), 0x8000);
    QTask_LinkQTaskEventHandlerFn(eNamed, e, HandlerA);
    // Linking a handler for a bound event sets that bit in the linked type's word only.
    EXPECT_EQ(QTask_GetQTaskTypeProperties(eNamed), 0x8000 | (1 << 12));
    EXPECT_EQ(QTask_GetQTaskTypeProperties(other), 0x8000);
    QTask_AllocateSystemPropertyBit(QTASK_EVENT_CREATE, 7);  // Named answers Create
    // Binding a system event sets its bit in the word of a type already answering it, as Named
    // answers Create.
    EXPECT_EQ(QTask_GetQTaskTypeProperties(eNamed), 0x8000 | (1 << 12) | (1 << 7));
    QTask_FreePropertyBit(e);
    // Freeing the bit clears it from the words again.
    EXPECT_EQ(QTask_GetQTaskTypeProperties(eNamed), 0x8000 | (1 << 7));
    QTaskEvent f = QTask_NewQTaskEventFn(QTASK_TYPE_UNDEFINED, "Prop2");
    EXPECT_EQ(QTask_AllocatePropertyBit(f), 12);
    // Bits go lowest free first: f takes 12 again, so e moves to 13.
    EXPECT_EQ(QTask_AllocatePropertyBit(e), 13);
    QTask_DeleteQTaskType(other);
}

// Opening the registries again forgets every handler linked before, on events
// low and high, for types old and new.
TEST_F(QTaskTest, ReopeningForgetsTheHandlersLinkedBefore) {
    QTaskEvent events[40];
    // Forty events give numbers from 33 upward, so handlers are linked on both low and high
    // numbers.
    for (QTaskEvent& e : events) e = QTask_NewQTaskEventFn(QTASK_TYPE_UNDEFINED, "E");
    for (QTaskEvent e : std::vector<QTaskEvent>{QTASK_EVENT_RUN, events[0], events[39]})
        QTask_LinkQTaskEventHandlerFn(QTask_GetBaseQTaskType(), e, HandlerA);
    ASSERT_EQ(Answer(eNamed, events[39]), 1u);
    QTask_DeleteQTaskType(eNamed);
    // Named is deleted before closing and made again after opening, as the fixture does.
    QTask_Close();
    QTask_Open();
    eNamed = QTask_NewQTaskType("Named", sizeof(NamedTask), QTask_GetBaseQTaskType(), 0);
    QTaskType fresh = QTask_NewQTaskType("Fresh", sizeof(NamedTask), eNamed, 0);
    for (QTaskType t : {QTask_GetBaseQTaskType(), eNamed, fresh})
        for (QTaskEvent e : std::vector<QTaskEvent>{QTASK_EVENT_CREATE, QTASK_EVENT_RUN, events[0], events[39]})
            EXPECT_EQ(QTask_GetHandler(e, t).pfContext, nullptr) << t << " " << e;
    QTask_DeleteQTaskType(fresh);
    // Relinks the Create handler so Named behaves as SetUp left it.
    QTask_LinkQTaskEventHandlerFn(eNamed, QTASK_EVENT_CREATE, NamedCreate);
}

// A handler linked to a type reaches the property words of the types derived
// from it, made before or after the link, except where they linked their own.
TEST_F(QTaskTest, PropertyWordsFollowInheritedHandlers) {
    QTaskEvent e = QTask_NewQTaskEventFn(QTASK_TYPE_UNDEFINED, "Prop");
    QTaskEvent plain = QTask_NewQTaskEventFn(QTASK_TYPE_UNDEFINED, "Plain");
    ASSERT_EQ(QTask_AllocatePropertyBit(e), 12);
    QTaskType before = QTask_NewQTaskType("Before", sizeof(NamedTask), eNamed, 0);
    QTaskType own = QTask_NewQTaskType("Own", sizeof(NamedTask), eNamed, 0);
    QTaskType grandchild = QTask_NewQTaskType("Grandchild", sizeof(NamedTask), before, 0);
    QTask_LinkQTaskEventHandlerFn(own, e, HandlerB);
    QTask_LinkQTaskEventHandlerFn(eNamed, plain, HandlerC);  // no bit: no word changes
    // Before, Own and Grandchild already exist when this link is made, so the bit must reach types
    // made earlier; After is made later.
    QTask_LinkQTaskEventHandlerFn(eNamed, e, HandlerA);
    QTaskType after = QTask_NewQTaskType("After", sizeof(NamedTask), eNamed, 0);
    const uint16_t with = 0x8000 | (1 << 12);
    for (QTaskType t : {eNamed, before, own, grandchild, after}) EXPECT_EQ(QTask_GetQTaskTypeProperties(t), with) << t;
    EXPECT_EQ(QTask_GetQTaskTypeProperties(QTask_GetBaseQTaskType()), 0x8000);
    // Linking null removes the handler and clears the bit from eNamed and from each type that
    // inherited it.
    QTask_LinkQTaskEventHandlerFn(eNamed, e, nullptr);
    for (QTaskType t : {eNamed, before, grandchild, after}) EXPECT_EQ(QTask_GetQTaskTypeProperties(t), 0x8000) << t;
    EXPECT_EQ(QTask_GetQTaskTypeProperties(own), with);  // linked its own
    for (QTaskType t : {after, grandchild, own, before}) QTask_DeleteQTaskType(t);
}

TEST_F(QTaskTest, GroupMasks) {
    EXPECT_EQ(QTask_GetQTaskTypeGroup(eNamed), QTASK_GROUP_ALL);
    QTask_SetQTaskTypeGroup(eNamed, 0x8000000);
    QTaskType derived = QTask_NewQTaskType("Derived", sizeof(NamedTask), eNamed, 0);
    // A new type starts with its parent's group ORed with QTASK_GROUP_ALL.
    EXPECT_EQ(QTask_GetQTaskTypeGroup(derived), 0x8000000u | QTASK_GROUP_ALL);
    QTask_SetQTaskTypeGroup(eNamed, 0x1);  // later changes are not inherited
    EXPECT_EQ(QTask_GetQTaskTypeGroup(derived), 0x8000000u | QTASK_GROUP_ALL);
    QTask_AllocateSystemGroup(0x1 | 0x2);
    // With bits 1 and 2 reserved, the lowest free group bit is 4.
    EXPECT_EQ(QTask_AllocateGroup(), 0x4u);
    QTask_FreeGroup(0x2);
    // A freed group bit is the lowest free again, so it is handed out next.
    EXPECT_EQ(QTask_AllocateGroup(), 0x2u);
    QTask_DeleteQTaskType(derived);
}

// ---- Tree ----

TEST_F(QTaskTest, CreationLinksBeforeTheCreateHandler) {
    // Static so the capture-less handler can name the type.
    static QTaskType type;
    type = QTask_NewQTaskType("Checked", sizeof(NamedTask), eNamed, 0);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_CREATE, [](QTask* task, void* context) -> void* {
        auto* t = reinterpret_cast<NamedTask*>(task);
        EXPECT_EQ(t->nValue, 0);  // own fields cleared
        EXPECT_NE(task->ptParent, nullptr);
        EXPECT_EQ(QTask_GetLastChild(task->ptParent), task);  // already in place
        // Passing Create on to the parent type's handler lets NamedCreate still set the name.
        QTask_TriggerBaseHandler(task, type, QTASK_EVENT_CREATE, context);
        return nullptr;
    });
    QTask* root = New(nullptr, "root");
    New(root, "a");
    QTask_NewFn(root, type, const_cast<char*>("b"));
    // NewFirstChild puts the task ahead of the existing siblings.
    QTask_NewFirstChildFn(root, eNamed, const_cast<char*>("first"));
    EXPECT_EQ(Children(root), (Strings{"first", "a", "b"}));
    EXPECT_EQ(QTask_GetNumberOfQTasks(), 4);
    EXPECT_EQ(root->ptParent, nullptr);
    EXPECT_EQ(QTask_GetNextSibling(root), nullptr);
    QTask_Delete(root);
    EXPECT_EQ(QTask_GetNumberOfQTasks(), 0);
    // Deleting null does nothing.
    QTask_Delete(nullptr);
    QTask_DeleteQTaskType(type);
}

TEST_F(QTaskTest, PooledTypeFallsBackToTheHeap) {
    // The last argument gives a pool of two blocks.
    QTaskType pooled = QTask_NewQTaskType("Pooled", sizeof(NamedTask), eNamed, 2);
    QTask* a = QTask_NewFn(nullptr, pooled, nullptr);
    QTask* b = QTask_NewFn(nullptr, pooled, nullptr);
    int32_t before = Mem_GetCurrentAllocations();
    QTask* c = QTask_NewFn(nullptr, pooled, nullptr);
    EXPECT_EQ(a->isPooled, 1);
    EXPECT_EQ(b->isPooled, 1);
    EXPECT_EQ(c->isPooled, 0);
    // The third task, past the pool, costs one heap allocation and still meets QTASK_ALIGNMENT.
    EXPECT_EQ(Mem_GetCurrentAllocations(), before + 1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(c) % QTASK_ALIGNMENT, 0u);
    QTask_Delete(a);
    QTask* d = QTask_NewFn(nullptr, pooled, nullptr);
    EXPECT_EQ(d, a);  // the pool's block comes back first
    EXPECT_EQ(d->isPooled, 1);
    for (QTask* t : {b, c, d}) QTask_Delete(t);
    QTask_DeleteQTaskType(pooled);
}

// Records each task's PrepareDelete and Delete events; the Delete entry also shows how many
// children remain and whether the sibling link is still set.
class DeleteTraceTest : public QTaskTest {
protected:
    void SetUp() override {
        QTaskTest::SetUp();
        QTask_LinkQTaskEventHandlerNoContextFn(eNamed, QTASK_EVENT_PREPARE_DELETE, [](QTask* t) -> void* {
            Trace().push_back(std::string("prepare ") + NameOf(t));
            return nullptr;
        });
        QTask_LinkQTaskEventHandlerNoContextFn(eNamed, QTASK_EVENT_DELETE, [](QTask* t) -> void* {
            Trace().push_back(std::string("delete ") + NameOf(t) + " children " +
                              std::to_string(List_Length(&t->tChildren)) + " linked " +
                              (t->tSibling.ptNext ? "1" : "0"));
            return nullptr;
        });
    }
};

TEST_F(DeleteTraceTest, DeletionOrder) {
    QTask* top = New(nullptr, "top");
    QTask* a = New(top, "A");
    QTask* b = New(a, "B");
    New(b, "D");
    New(a, "C");
    QTask_Delete(a);
    // A task is prepared, then its children are handled last to first, each prepared, emptied and
    // deleted in turn, and the task itself is deleted last with no children left but its sibling
    // link still set.
    EXPECT_EQ(Trace(), (Strings{"prepare A", "prepare C", "delete C children 0 linked 1", "prepare B", "prepare D",
                                "delete D children 0 linked 1", "delete B children 0 linked 1",
                                "delete A children 0 linked 1"}));
    EXPECT_TRUE(Children(top).empty());
    Trace().clear();
    New(top, "x");
    New(top, "y");
    QTask_DeleteChildren(top);
    // DeleteChildren follows the same last-to-first order and leaves top itself in place.
    EXPECT_EQ(Trace(), (Strings{"prepare y", "delete y children 0 linked 1", "prepare x",
                                "delete x children 0 linked 1"}));
    QTask_Delete(top);
}

TEST_F(DeleteTraceTest, DeleteHookSeesEveryTaskAfterItsDeleteEvent) {
    QTask_SetDeleteHook([](QTask* t) { Trace().push_back(std::string("hook ") + NameOf(t)); });
    QTask* a = New(nullptr, "A");
    New(a, "B");
    QTask_Delete(a);
    QTask_SetDeleteHook(nullptr);
    // The hook runs right after each task's Delete event; A, having no parent, shows no sibling
    // link.
    EXPECT_EQ(Trace(), (Strings{"prepare A", "prepare B", "delete B children 0 linked 1", "hook B",
                                "delete A children 0 linked 0", "hook A"}));
    Trace().clear();
    QTask_Delete(New(nullptr, "C"));  // removed: not called
    EXPECT_EQ(Trace(), (Strings{"prepare C", "delete C children 0 linked 0"}));
}

// ---- Traversals ----

class TraversalTest : public QTaskTest {
protected:
    // Each test visits root { a { a1 a2 } b { b1 } c } with a no-context Visit event whose handler
    // records the name and then runs pfAction when one is set.
    void SetUp() override {
        QTaskTest::SetUp();
        eRun = QTask_NewQTaskEventNoContextFn(QTASK_TYPE_UNDEFINED, "Visit");
        QTask_LinkQTaskEventHandlerNoContextFn(eNamed, eRun, [](QTask* task) -> void* {
            Trace().push_back(NameOf(task));
            if (pfAction) pfAction(task);
            return nullptr;
        });
        pfAction = nullptr;
        // root { a { a1 a2 } b { b1 } c }
        root = New(nullptr, "root");
        a = New(root, "a");
        New(a, "a1");
        New(a, "a2");
        b = New(root, "b");
        New(b, "b1");
        c = New(root, "c");
    }
    void TearDown() override {
        QTask_Delete(root);
        // Every traversal must have popped all its entries off the protected stack.
        EXPECT_TRUE(QTask_isProtectedQTaskStackEmpty());
        QTaskTest::TearDown();
    }
    // Static so the capture-less handlers and actions can reach them.
    static inline void (*pfAction)(QTask*) = nullptr;
    static inline QTask *root, *a, *b, *c;
    QTaskEvent eRun = QTASK_EVENT_NULL;
};

TEST_F(TraversalTest, PreOrderOverTheSubtree) {
    QTask_TriggerQTaskEventRecursivelyNoContext(root, eRun);
    // Pre-order: each task before its children, and children first to last.
    EXPECT_EQ(Trace(), (Strings{"root", "a", "a1", "a2", "b", "b1", "c"}));
    Trace().clear();
    QTask_TriggerQTaskEventChildrenRecursivelyNoContext(a, eRun);
    // The Children form skips the start task.
    EXPECT_EQ(Trace(), (Strings{"a1", "a2"}));
    Trace().clear();
    // An event with no handler visits nothing.
    QTask_TriggerQTaskEventRecursivelyNoContext(root, QTASK_EVENT_NULL);
    EXPECT_TRUE(Trace().empty());
}

TEST_F(TraversalTest, HandlerDeletesItsOwnTask) {
    pfAction = [](QTask* t) {
        if (t == a) QTask_Delete(t);
    };
    QTask_TriggerQTaskEventRecursivelyNoContext(root, eRun);
    // Deleting the visited task skips its subtree; the walk goes on with the sibling saved before
    // the handler ran.
    EXPECT_EQ(Trace(), (Strings{"root", "a", "b", "b1", "c"}));
    EXPECT_EQ(Children(root), (Strings{"b", "c"}));
}

TEST_F(TraversalTest, HandlerDeletesTheNextSibling) {
    pfAction = [](QTask* t) {
        if (t == a) QTask_Delete(b);
    };
    QTask_TriggerQTaskEventRecursivelyNoContext(root, eRun);
    // b, saved as the next sibling, is deleted, and the walk moves past it to c.
    EXPECT_EQ(Trace(), (Strings{"root", "a", "a1", "a2", "c"}));
}

TEST_F(TraversalTest, HandlerDeletesTheParentOfTheVisitedTask) {
    pfAction = [](QTask* t) {
        if (std::string(NameOf(t)) == "a1") QTask_Delete(a);
    };
    QTask_TriggerQTaskEventRecursivelyNoContext(root, eRun);
    // Deleting a while visiting a1 drops a2 and resumes at a's next sibling, b.
    EXPECT_EQ(Trace(), (Strings{"root", "a", "a1", "b", "b1", "c"}));
}

TEST_F(TraversalTest, ChildrenAddedDuringTheWalk) {
    pfAction = [](QTask* t) {
        std::string n = NameOf(t);
        if (n == "a") QTask_NewFn(root, t->nType, const_cast<char*>("late1"));  // visited: a is not last
        if (n == "late1") QTask_NewFn(root, t->nType, const_cast<char*>("late2"));  // not visited: late1 is last
    };
    QTask_TriggerQTaskEventRecursivelyNoContext(root, eRun);
    // late1 lands after c before the walk reaches c, so it is visited last; late2 is added when
    // late1 is already the last, so the walk ends without it.
    EXPECT_EQ(Trace(), (Strings{"root", "a", "a1", "a2", "b", "b1", "c", "late1"}));
}

TEST_F(TraversalTest, ChildrenWithContextSkipASiblingDeletedOnTheWay) {
    const QTaskEvent visit = QTask_NewQTaskEventFn(QTASK_TYPE_UNDEFINED, "VisitWithContext");
    QTask_LinkQTaskEventHandlerFn(eNamed, visit, [](QTask* task, void* context) -> void* {
        Trace().push_back(std::string(NameOf(task)) + static_cast<const char*>(context));
        if (task == a) QTask_Delete(b);
        return nullptr;
    });
    char mark[] = "!";
    // The non-recursive form with context visits root's children only.
    QTask_TriggerQTaskEventChildren(root, visit, mark);
    EXPECT_EQ(Trace(), (Strings{"a!", "c!"}));  // children only, b deleted by a's handler
    EXPECT_TRUE(QTask_isProtectedQTaskStackEmpty());
    QTask_DeleteQTaskEvent(visit);
}

TEST_F(TraversalTest, SpecificTypeAndParentTraversals) {
    static QTaskType other;
    other = QTask_NewQTaskType("OtherNamed", sizeof(NamedTask), eNamed, 0);
    QTask* special = QTask_NewFn(b, other, const_cast<char*>("special"));
    QTaskEvent ctxEvent = QTask_NewQTaskEventFn(QTASK_TYPE_UNDEFINED, "Ctx");
    QTask_LinkQTaskEventHandlerFn(eNamed, ctxEvent, [](QTask* t, void* context) -> void* {
        Trace().push_back(std::string(NameOf(t)) + "/" + static_cast<const char*>(context));
        return t;
    });
    // Only tasks of exactly OtherNamed answer, so special alone is visited.
    QTask_TriggerQTaskEventRecursivelySpecificQTaskType(root, ctxEvent, other, const_cast<char*>("x"));
    EXPECT_EQ(Trace(), (Strings{"special/x"}));
    Trace().clear();
    QTask_TriggerQTaskEventRecursively(b, ctxEvent, const_cast<char*>("y"));
    // The recursive form starts with b itself, then its subtree in order.
    EXPECT_EQ(Trace(), (Strings{"b/y", "b1/y", "special/y"}));
    Trace().clear();

    // The nearest answering ancestor only.
    QTaskEvent onlyRoot = QTask_NewQTaskEventFn(QTASK_TYPE_UNDEFINED, "OnlyOther");
    QTask_LinkQTaskEventHandlerFn(other, onlyRoot, [](QTask* t, void*) -> void* { return t; });
    QTask* below = QTask_NewFn(special, eNamed, const_cast<char*>("below"));
    QTask* deep = QTask_NewFn(below, eNamed, const_cast<char*>("deep"));
    // Starting above deep, the walk returns the first non-null result: below has no OnlyOther
    // handler, so special answers.
    EXPECT_EQ(QTask_TriggerQTaskEventParent(deep, onlyRoot, nullptr), special);
    // below answers the Ctx event at once, so only its handler runs.
    EXPECT_EQ(QTask_TriggerQTaskEventParent(deep, ctxEvent, const_cast<char*>("z")), below);
    EXPECT_EQ(Trace(), (Strings{"below/z"}));
    // No ancestor of a answers OnlyOther.
    EXPECT_EQ(QTask_TriggerQTaskEventParent(a, onlyRoot, nullptr), nullptr);
    QTask_Delete(special);
    QTask_DeleteQTaskType(other);
}

TEST_F(TraversalTest, DeepestTreeTheProtectedStackHolds) {
    // One entry for the start and two per level below it.
    QTask* t = c;
    // c plus 31 levels needs 1 + 2 * 31 = 63 entries, one under the limit of 64.
    for (int i = 0; i < 31; ++i) t = New(t, "deep");
    Trace().clear();
    QTask_TriggerQTaskEventRecursivelyNoContext(c, eRun);
    // c and the 31 new tasks, one visit each.
    EXPECT_EQ(Trace().size(), 32u);
    EXPECT_TRUE(QTask_isProtectedQTaskStackEmpty());
}

TEST_F(TraversalTest, ProtectedStackMarksVisitedTasks) {
    pfAction = [](QTask* t) {
        if (t == a) {
            EXPECT_TRUE(QTask_isProtectedQTask(a));
            EXPECT_TRUE(QTask_isProtectedQTask(b));  // saved as the next one
            EXPECT_FALSE(QTask_isProtectedQTask(c));
        }
    };
    QTask_TriggerQTaskEventRecursivelyNoContext(root, eRun);
}

// ---- Moving and looking up ----

TEST_F(QTaskTest, ChangeParentAndInsertSendParentChanged) {
    static std::vector<std::pair<std::string, std::string>> moves;
    moves.clear();
    // The ParentChanged context points at the old parent.
    QTask_LinkQTaskEventHandlerFn(eNamed, QTASK_EVENT_PARENT_CHANGED, [](QTask* t, void* context) -> void* {
        moves.emplace_back(NameOf(t), NameOf(*static_cast<QTask**>(context)));
        return nullptr;
    });
    QTask* p1 = New(nullptr, "p1");
    QTask* p2 = New(nullptr, "p2");
    QTask* x = New(p1, "x");
    QTask* y = New(p2, "y");
    QTask_ChangeParent(x, p1);
    // Changing to the current parent sends no event.
    EXPECT_TRUE(moves.empty());
    QTask_ChangeParent(x, p2);
    // A moved task becomes its new parent's last child.
    EXPECT_EQ(Children(p2), (Strings{"y", "x"}));
    EXPECT_TRUE(Children(p1).empty());
    QTask_InsertBeforeQTask(x, y);  // same parent: no event
    EXPECT_EQ(Children(p2), (Strings{"x", "y"}));
    QTask* z = New(p1, "z");
    // Inserting after x moves z from p1 to p2 and sends the event with p1 as the old parent.
    QTask_InsertAfterQTask(z, x);
    EXPECT_EQ(Children(p2), (Strings{"x", "z", "y"}));
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0], (std::pair<std::string, std::string>{"x", "p1"}));
    EXPECT_EQ(moves[1], (std::pair<std::string, std::string>{"z", "p1"}));

    QTask* loose = New(nullptr, "loose");
    QTask_RemoveFromParent(loose);  // no parent: left alone
    EXPECT_EQ(loose->tSibling.ptNext, nullptr);
    // RemoveFromParent takes z out of p2's child list.
    QTask_RemoveFromParent(z);
    EXPECT_EQ(z->ptParent, p2);  // the pointer stays
    EXPECT_EQ(Children(p2), (Strings{"x", "y"}));
    QTask_UnlinkFromParent(z);
    // UnlinkFromParent also clears the parent pointer.
    EXPECT_EQ(z->ptParent, nullptr);
    for (QTask* t : {p1, p2, loose, z}) QTask_Delete(t);
}

TEST_F(QTaskTest, LookupsByType) {
    QTaskType other = QTask_NewQTaskType("Other", sizeof(NamedTask), eNamed, 0);
    QTask* top = QTask_NewFn(nullptr, other, const_cast<char*>("top"));
    QTask* mid = New(top, "mid");
    QTask* k1 = New(mid, "k1");
    QTask* o1 = QTask_NewFn(mid, other, const_cast<char*>("o1"));
    QTask* k2 = New(mid, "k2");
    QTask* o2 = QTask_NewFn(mid, other, const_cast<char*>("o2"));
    EXPECT_EQ(QTask_GetFirstChildOfType(mid, other), o1);
    EXPECT_EQ(QTask_GetLastChildOfType(mid, other), o2);
    EXPECT_EQ(QTask_GetFirstChildOfType(mid, QTask_GetBaseQTaskType()), nullptr);  // exact type only
    EXPECT_EQ(QTask_GetNextSiblingOfType(k1, eNamed), k2);
    EXPECT_EQ(QTask_GetNextSiblingOfType(k2, eNamed), nullptr);
    EXPECT_EQ(QTask_GetPrevSiblingOfType(o2, other), o1);
    EXPECT_EQ(QTask_GetPrevSiblingOfType(o1, other), nullptr);
    // The upward search skips mid, a Named task, and finds top.
    EXPECT_EQ(QTask_GetFirstParentOfType(k1, other), top);
    EXPECT_EQ(QTask_GetFirstParentOfType(k1, eNamed), mid);
    // The derived form takes the nearest ancestor whose type derives from the given one.
    EXPECT_EQ(QTask_GetFirstParentDerivedOfType(k1, QTask_GetBaseQTaskType()), mid);
    // top has no parent, so nothing is found.
    EXPECT_EQ(QTask_GetFirstParentOfType(top, other), nullptr);
    QTask_Delete(top);
    QTask_DeleteQTaskType(other);
}

// ---- Fatal errors ----

TEST(QTaskDeathTest, RegistryLimitsAndMisuse) {
    struct Case {
        const char* name;
        void (*run)();
        const char* message;
    };
    const Case cases[] = {
        {"types full",
         [] {
             // With only the base type registered, 511 more do not fit.
             for (int i = 0; i < 511; ++i) QTask_NewQTaskType("T", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
         },
         "Unable to allocate task type"},
        {"events full",
         [] {
             // 32 is taken by QTaskNotDeallocated: 478 more fit.
             for (int i = 0; i < 478; ++i) QTask_NewQTaskEventFn(QTASK_TYPE_UNDEFINED, "E");
             // The marker shows that the last call, not an earlier one, is the one that exits.
             fprintf(stderr, "all numbers in use\n");
             QTask_NewQTaskEventFn(QTASK_TYPE_UNDEFINED, "E");
         },
         "all numbers in use(.|\n)*Unable to allocate event"},
        {"unknown type name", [] { QTask_GetQTaskType("Nope"); }, "QTask type \"Nope\" not defined"},
        {"task of unregistered type", [] { QTask_NewFn(nullptr, 300, nullptr); }, "task type 300 is not registered"},
        {"move under own subtree",
         [] {
             QTask* p = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
             QTask* c = QTask_NewFn(p, QTask_GetBaseQTaskType(), nullptr);
             // Moving p under its own child would put p inside its own subtree.
             QTask_ChangeParent(p, c);
         },
         "cannot be moved under itself"},
        {"traversal too deep",
         [] {
             QTask* t = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
             QTask* start = t;
             // 32 levels below the start need 1 + 2 * 32 = 65 entries, one more than the stack
             // holds.
             for (int i = 0; i < 32; ++i) t = QTask_NewFn(t, QTask_GetBaseQTaskType(), nullptr);
             QTask_TriggerQTaskEventRecursivelyNoContext(start, QTASK_EVENT_RUN);
         },
         "deeper than the protected task stack allows \\(64 entries\\)"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case runs in a fresh child process that opens the modules itself, since no fixture
        // is used here.
        EXPECT_EXIT(
            {
                Script_Open();
                QTask_Open();
                k.run();
            },
            testing::ExitedWithCode(1), k.message);
    }
}

}  // namespace
