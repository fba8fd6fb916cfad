/*
 * Keeps a registry of task types and events, a table of event handlers for each type, and a tree
 * of tasks that events are sent through. Types form parent chains. Linking a handler to a type
 * copies it down to derived types that have not linked their own, and each type keeps a property
 * word and an ancestry bitset derived from those tables. Tasks come from their type's pool or the
 * general allocator, sit in a parent's children list, and receive Create, PrepareDelete, Delete
 * and ParentChanged events. Traversals save the next sibling on a shared protected stack that
 * deletion rewrites, and QTask_Open resets every registry, so it must come first.
 */
#include "foundation/qtask.h"

#include <cstring>

#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "foundation/qreference.h"

// Handler table indexed by event and then type. A derived type's cell holds the inherited handler
// until the type links its own, so a dispatch is a single lookup with no walk up the parent chain.
QTaskHandler QTask_aatQTaskFinalEvent[QTASK_MAX_EVENTS][QTASK_MAX_TYPES];
// Type slots. A deleted slot keeps its name, parent and handler column until QTask_NewQTaskType
// reuses the index.
QTaskTypeSlot QTask_atQTaskType[QTASK_MAX_TYPES];
// As the parent chains read; rebuilt whenever a chain can change, that is
// when a type is made.
uint64_t QTask_aabAncestry[QTASK_MAX_TYPES][QTASK_ANCESTRY_WORDS];
// False until the first full build. Until then, UpdateAncestry rebuilds every row rather than
// copying a parent row that may never have been filled.
bool QTask_isAncestryBuilt = false;

namespace {

// One flag per event and type: 1 when the handler in that cell was linked to the type itself, and
// 0 when it was copied from a parent. Link passes a handler down only into cells that hold 0, so a
// type's own handler survives later links on its ancestors.
uint8_t QTask_aaisHandlerSetDirectly[QTASK_MAX_EVENTS][QTASK_MAX_TYPES];
// Event slots. Ids below QTASK_FIRST_MODULE_EVENT are taken only by NewSystemEvent at fixed
// numbers, while NewEvent hands out the rest first-free.
QTaskEventSlot QTask_atQTaskEventType[QTASK_MAX_EVENTS];
// Maps each property bit to the event it reports. QTASK_EVENT_NULL marks a free bit.
QTaskEvent QTask_aePropertyBitAllocated[QTASK_PROPERTY_BITS];
// The reverse map, from event to its bit, or QTASK_NO_PROPERTY_BIT.
uint8_t QTask_anEventBit[QTASK_MAX_EVENTS];
// Mask of group bits already handed out. QTask_Open sets QTASK_GROUP_ALL in it, so
// QTask_AllocateGroup never returns that bit.
uint32_t QTask_bQTaskGroup = 0;

// Set by QTask_Open. It owns the system events and is the root of parent chains made with
// QTASK_TYPE_UNDEFINED.
QTaskType QTask_eBaseQTaskType = QTASK_TYPE_UNDEFINED;
QTaskEvent QTask_eQTaskNotDeallocatedQTaskEvent = QTASK_EVENT_NULL;
// Recursion depth of the current Link call for handlers with context. A depth of 1 marks the
// direct link; deeper calls are copies passed down.
int32_t QTask_nLinkLevel = 0;
// The same depth for handlers without context, so the two kinds of link never share a count.
int32_t QTask_nLinkLevelNoContext = 0;
// One past the highest type slot made and the highest event linked since the
// registries were opened: the slots and rows above hold nothing, so the
// start-up's thousands of links and hundreds of types look no further.
int32_t QTask_nTypesHigh = 0;
int32_t QTask_nEventsHigh = 0;

// Live task count. It rises on creation and falls on deletion, whichever allocator was used.
int32_t QTask_nQTask = 0;
// Next tasks that running traversals will visit, with the innermost on top. QTask_Delete
// overwrites any entry naming the task it frees.
QTask* QTask_atProtectedQTaskStack[QTASK_PROTECTED_STACK_SIZE];
int32_t QTask_nProtectedQTaskStackOffset = 0;
// Only stored and returned in this file.
QTask* QTask_ptAlwaysRunQTask = nullptr;

// Bumped whenever a task joins or leaves a children list, moves within one,
// or finishes being made: caches of what the tree holds compare it.
uint32_t QTask_nTreeGeneration = 1;

int32_t QTask_isProfiling = 0;
QTask_ProfilingLogFn QTask_pfProfilingLog = nullptr;
QTask_DeleteHookFn QTask_pfDeleteHook = nullptr;

// Casting to 16 bits first means a negative id wraps to a large value and fails the bound.
inline bool IsEventId(QTaskEvent event) { return static_cast<uint16_t>(event) < QTASK_MAX_EVENTS; }
inline bool IsTypeInUse(QTaskType type) { return type < QTASK_MAX_TYPES && QTask_atQTaskType[type].isInUse; }

// Ends the program through LDebug_Fatal, naming the caller given in what, when the id is out of
// range or its slot is free.
void RequireType(QTaskType type, const char* what) {
    if (!IsTypeInUse(type)) LDebug_Fatal("%s: task type %d is not registered.", what, static_cast<int>(type));
}

// A type's property word: a bit for each property event it answers.
void ComputeProperties(int32_t t) {
    // Bit 15 is set in every property word, so a word of 0 is never produced for a registered
    // type; QTask_GetQTaskTypeProperties returns 0 only for an id outside the registry. Example:
    // bits 0 and 12 are given out, and the type has a handler only for bit 12's event, so the word
    // is 0x8000 | 0x1000 = 0x9000.
    uint16_t word = 0x8000;
    for (int32_t bit = 0; bit < QTASK_PROPERTY_BITS; ++bit) {
        QTaskEvent e = QTask_aePropertyBitAllocated[bit];
        // A free bit holds QTASK_EVENT_NULL, which IsEventId rejects, so that bit stays clear.
        // Only pfContext is tested, and it is read for both kinds of handler through the same
        // union cell.
        if (IsEventId(e) && QTask_aatQTaskFinalEvent[e][t].pfContext) word |= static_cast<uint16_t>(1u << bit);
    }
    QTask_atQTaskType[t].nProperties = word;
}

void RecomputeProperties() {
    // Slots at or above QTask_nTypesHigh were never made since the last open, so the loop stops
    // there.
    for (int32_t t = 0; t < QTask_nTypesHigh; ++t)
        if (QTask_atQTaskType[t].isInUse) ComputeProperties(t);
}

// After the handlers of one event changed: only the bits given to that event
// can differ. Start-up links thousands of handlers, nearly all of events
// without a bit, so this skips what a whole recompute would redo each time.
void RecomputePropertiesOf(QTaskEvent event) {
    for (int32_t bit = 0; bit < QTASK_PROPERTY_BITS; ++bit) {
        // An event holds at most one bit through QTask_anEventBit, but this scans all bits, so a
        // bit re-given by QTask_AllocateSystemPropertyBit is also covered.
        if (QTask_aePropertyBitAllocated[bit] != event) continue;
        const uint16_t mask = static_cast<uint16_t>(1u << bit);
        for (int32_t t = 0; t < QTask_nTypesHigh; ++t) {
            QTaskTypeSlot& slot = QTask_atQTaskType[t];
            if (!slot.isInUse) continue;
            if (QTask_aatQTaskFinalEvent[event][t].pfContext)
                slot.nProperties |= mask;
            else
                slot.nProperties &= static_cast<uint16_t>(~mask);
        }
    }
}

// Bounded by the registry size, so a corrupted parent chain cannot loop.
int32_t WalkIsDerived(QTaskType type, QTaskType base) {
    // Returns 1 when base is type itself or any ancestor. An id at or past QTASK_MAX_TYPES ends
    // the walk with 0, and the step cap ends a looped chain with 0 as well.
    for (int32_t steps = 0; type < QTASK_MAX_TYPES && steps < QTASK_MAX_TYPES; ++steps) {
        if (type == base) return 1;
        type = QTask_atQTaskType[type].nParent;
    }
    return 0;
}

void BuildAncestry() {
    // Rows are built for every slot, free ones included, because a free slot can still be named as
    // a parent.
    std::memset(QTask_aabAncestry, 0, sizeof QTask_aabAncestry);
    for (int32_t t = 0; t < QTASK_MAX_TYPES; ++t) {
        uint64_t* bits = QTask_aabAncestry[t];
        QTaskType type = static_cast<QTaskType>(t);
        for (int32_t steps = 0; type < QTASK_MAX_TYPES && steps < QTASK_MAX_TYPES; ++steps) {
            // Row t gets one bit for t and one for each ancestor. Example: type 70 under type 3
            // under type 0 gets bit 6 of word 1 (70 / 64 = 1, 70 % 64 = 6), plus bits 3 and 0 of
            // word 0.
            uint64_t& word = bits[type / 64];
            const uint64_t bit = uint64_t(1) << (type % 64);
            if (word & bit) break;  // a loop: the rest of the walk repeats these
            word |= bit;
            type = QTask_atQTaskType[type].nParent;
        }
    }
    QTask_isAncestryBuilt = true;
}

// After type t was made: only its own row changes, unless a slot still names
// t's slot as its parent (a type made under an earlier type of that slot).
void UpdateAncestry(int32_t t) {
    // A first build cannot copy a parent row, so it goes straight to the full rebuild.
    bool isNamedAsParent = !QTask_isAncestryBuilt;
    for (int32_t u = 0; u < QTask_nTypesHigh && !isNamedAsParent; ++u)
        isNamedAsParent = u != t && QTask_atQTaskType[u].nParent == t;
    if (isNamedAsParent) {
        BuildAncestry();
        return;
    }
    const QTaskType parent = QTask_atQTaskType[t].nParent;
    for (int32_t w = 0; w < QTASK_ANCESTRY_WORDS; ++w)
        QTask_aabAncestry[t][w] = parent < QTASK_MAX_TYPES ? QTask_aabAncestry[parent][w] : 0;
    QTask_aabAncestry[t][t / 64] |= uint64_t(1) << (t % 64);
}

void ResetPropertyBits() {
    for (QTaskEvent& e : QTask_aePropertyBitAllocated) e = QTASK_EVENT_NULL;
    // memset writes single bytes, which fits here because the array is of uint8_t.
    std::memset(QTask_anEventBit, QTASK_NO_PROPERTY_BIT, sizeof QTask_anEventBit);
}

// Stores the handler for the type and passes it down to every derived type
// that has not linked its own.
void Link(QTaskType type, QTaskEvent event, QTaskHandler handler, int32_t& level) {
    // The caller's counter is shared across the recursion, so only the outermost call sees a depth
    // of 1.
    ++level;
    // Raises the row limit that QTask_NewQTaskType and QTask_Open scan, so a type made later
    // inherits this event.
    if (event >= QTask_nEventsHigh) QTask_nEventsHigh = event + 1;
    QTask_aatQTaskFinalEvent[event][type] = handler;
    QTask_aaisHandlerSetDirectly[event][type] = level == 1;
    for (int32_t t = 0; t < QTask_nTypesHigh; ++t) {
        const QTaskTypeSlot& slot = QTask_atQTaskType[t];
        // Recurses only into direct children of type that hold a copied handler. Their own
        // children are reached from inside that call. The t != type test stops a slot listed as
        // its own parent from recursing forever.
        if (slot.isInUse && slot.nParent == type && t != type && !QTask_aaisHandlerSetDirectly[event][t])
            Link(static_cast<QTaskType>(t), event, handler, level);
    }
    // Property words are updated once per outer link, after every copy has been written.
    if (level == 1) RecomputePropertiesOf(event);
    --level;
}

void LinkChecked(QTaskType type, QTaskEvent event, QTaskHandler handler, int32_t& level) {
    // Ids of modules not open yet are dropped, as the start-up order expects.
    if (event == QTASK_EVENT_NULL || type == QTASK_TYPE_UNDEFINED) return;
    if (!IsEventId(event)) LDebug_Fatal("QTask_LinkQTaskEventHandler: event %d is out of range.", event);
    RequireType(type, "QTask_LinkQTaskEventHandler");
    Link(type, event, handler, level);
}

QTaskEvent NewEvent(QTaskType owner, const char* name, uint8_t hasContext) {
    for (int32_t e = QTASK_FIRST_MODULE_EVENT; e < QTASK_MAX_EVENTS; ++e) {
        QTaskEventSlot& slot = QTask_atQTaskEventType[e];
        if (slot.isInUse) continue;
        // The fields go in order: owner, in-use flag, context flag and name. The name pointer is
        // kept as is, so its text must outlive the event.
        slot = QTaskEventSlot{owner, 1, hasContext, name};
        return static_cast<QTaskEvent>(e);
    }
    LDebug_Fatal("Unable to allocate event");
}

QTaskEvent NewSystemEvent(QTaskType owner, QTaskEvent event, const char* name, uint8_t hasContext) {
    if (!IsEventId(event)) LDebug_Fatal("QTask_NewSystemQTaskEvent: event number %d is out of range.", event);
    // Overwrites the fixed slot even if it is in use, so QTask_Open can reopen the system events
    // at their fixed numbers.
    QTask_atQTaskEventType[event] = QTaskEventSlot{owner, 1, hasContext, name};
    return event;
}

void DeleteEvent(QTaskEvent event) {
    // Frees the id for reuse but leaves its handler row and any property bit in place.
    if (IsEventId(event)) QTask_atQTaskEventType[event].isInUse = 0;
}

// ---- Protected stack ----

void Protect(QTask* task) {
    // Each nesting level of Recurse pushes two entries, the task and its next sibling, so the
    // stack size bounds tree depth.
    if (QTask_nProtectedQTaskStackOffset >= QTASK_PROTECTED_STACK_SIZE)
        LDebug_Fatal("QTask: a task traversal went deeper than the protected task stack allows (%d entries).",
                     QTASK_PROTECTED_STACK_SIZE);
    QTask_atProtectedQTaskStack[QTask_nProtectedQTaskStackOffset++] = task;
}

// Pops without a bound check. Each call must pair with an earlier Protect.
inline QTask* Unprotect() { return QTask_atProtectedQTaskStack[--QTask_nProtectedQTaskStackOffset]; }
inline QTask* ProtectedTop() { return QTask_atProtectedQTaskStack[QTask_nProtectedQTaskStackOffset - 1]; }

// A task counts as being in a children list exactly when its sibling node has a next pointer.
// QTask_UnlinkFromParent clears that pointer so a detached task reads as unlinked.
inline bool IsLinked(const QTask* task) { return task->tSibling.ptNext != nullptr; }

// The cast gives the right task only where the sibling node starts the task. A null node stays
// null, which is how list ends reach the walks.
inline QTask* AsTask(Node* n) { return reinterpret_cast<QTask*>(n); }

// The next sibling, with the one after it fetched while the caller's handler
// runs: a walk over many children otherwise waits on each one in turn.
inline QTask* NextSiblingAhead(const QTask* task) {
    QTask* next = QTask_GetNextSibling(task);
    // The prefetch is only a hint to GCC or Clang. It reads nothing and is harmless when the
    // pointer is null.
    if (next) __builtin_prefetch(next->tSibling.ptNext);
    return next;
}

// Pre-order over the task and its subtree. The successor of every child is
// saved on the protected stack before the descent, and deletion keeps saved
// entries current, so handlers may delete the visited task or later siblings.
template <typename Visit>
void Recurse(QTask* task, const Visit& visit) {
    Protect(task);
    visit(task);
    // If the visit deleted the task, QTask_Delete replaced its entry with the next sibling, the
    // top no longer matches, and the freed subtree is skipped.
    if (ProtectedTop() == task) {
        QTask* child = QTask_GetFirstChild(task);
        while (child) {
            Protect(NextSiblingAhead(child));
            Recurse(child, visit);
            // The pop may return a different task than the one pushed. Example: with children A, B
            // and C, a handler on A deletes B, the entry for B becomes C, and the loop goes on
            // with C.
            child = Unprotect();
        }
    }
    Unprotect();
}

template <typename Visit>
void RecurseChildren(QTask* task, const Visit& visit) {
    // The parent itself is neither visited nor protected, so a handler here must not delete the
    // parent.
    QTask* child = QTask_GetFirstChild(task);
    while (child) {
        Protect(NextSiblingAhead(child));
        Recurse(child, visit);
        child = Unprotect();
    }
}

void CheckNotDescendant(const QTask* task, const QTask* parent, const char* what) {
    // A null parent ends the walk at once, so detaching is never refused.
    for (const QTask* p = parent; p; p = p->ptParent)
        if (p == task) LDebug_Fatal("%s: a task cannot be moved under itself or its own subtree.", what);
}

void PlaceNextTo(QTask* task, QTask* sibling, bool isBefore, const char* what) {
    // Placing a task next to itself would unlink its own anchor, so it is a no-op.
    if (task == sibling) return;
    if (!IsLinked(sibling)) LDebug_Fatal("%s: the sibling is in no children list.", what);
    // The new parent is the sibling's parent. If the task were above it, the move would cut its
    // subtree out of the tree.
    CheckNotDescendant(task, sibling->ptParent, what);
    QTask* oldParent = task->ptParent;
    if (IsLinked(task)) Node_Remove(&task->tSibling);
    if (isBefore)
        Node_InsertBefore(&sibling->tSibling, &task->tSibling);
    else
        Node_InsertAfter(&sibling->tSibling, &task->tSibling);
    task->ptParent = sibling->ptParent;
    ++QTask_nTreeGeneration;
    // The event is sent only on a real parent change, not on a reorder within one list. The
    // context is the address of a local holding the old parent, valid only during the handler.
    if (task->ptParent != oldParent) QTask_TriggerQTaskEvent(task, QTASK_EVENT_PARENT_CHANGED, &oldParent);
}

}  // namespace

// ---- Open and close ----

void QTask_Open() {
    // Read before the reset, since it is the only record of how many handler rows hold data from
    // the previous open.
    const int32_t eventsLinked = QTask_nEventsHigh;  // rows above were never written
    ++QTask_nTreeGeneration;  // tasks of pools freed below vanish from every cache
    QTask_nProtectedQTaskStackOffset = 0;
    for (QTaskEventSlot& e : QTask_atQTaskEventType) e = QTaskEventSlot{QTASK_TYPE_UNDEFINED, 0, 0, nullptr};
    for (QTaskTypeSlot& t : QTask_atQTaskType) {
        // Pools of types still registered are freed, so every pooled task from the previous open
        // is gone, and the generation bump above voids any cache that held one.
        if (t.isInUse && t.isPooled) MemPool_FreeAllAndDeInit(&t.tPool);
        t = QTaskTypeSlot{};
        t.nParent = QTASK_TYPE_UNDEFINED;
    }
    QTask_nTypesHigh = 0;
    QTask_nEventsHigh = 0;
    BuildAncestry();
    ResetPropertyBits();
    QTask_bQTaskGroup = QTASK_GROUP_ALL;  // the bit every type carries is never handed out
    // The base type is made first so the system events below have a registered owner. With the
    // event limit already at 0, it copies no handler rows.
    QTask_eBaseQTaskType = QTask_NewQTaskType("QTask", sizeof(QTask), QTASK_TYPE_UNDEFINED, 0);
    QTask_NewSystemQTaskEventFn(QTask_eBaseQTaskType, QTASK_EVENT_CREATE, "Create");
    QTask_NewSystemQTaskEventNoContextFn(QTask_eBaseQTaskType, QTASK_EVENT_RUN, "Run");
    QTask_NewSystemQTaskEventNoContextFn(QTask_eBaseQTaskType, QTASK_EVENT_DELETE, "Delete");
    QTask_NewSystemQTaskEventNoContextFn(QTask_eBaseQTaskType, QTASK_EVENT_PREPARE_DELETE, "PrepareDelete");
    QTask_NewSystemQTaskEventFn(QTask_eBaseQTaskType, QTASK_EVENT_PARENT_CHANGED, "ParentChanged");
    // Clears handlers and direct flags left from before. It runs after the base type is made,
    // which wrote no row, so nothing of this open is lost.
    std::memset(QTask_aatQTaskFinalEvent, 0, sizeof QTask_aatQTaskFinalEvent[0] * size_t(eventsLinked));
    std::memset(QTask_aaisHandlerSetDirectly, 0, sizeof QTask_aaisHandlerSetDirectly[0] * size_t(eventsLinked));
    // The reference module is opened only once the base type and system events exist.
    QTask_OpenQTaskRefs();
    // Made last, so it takes the first id at or above QTASK_FIRST_MODULE_EVENT that the system
    // events did not claim.
    QTask_eQTaskNotDeallocatedQTaskEvent = QTask_NewQTaskEventNoContextFn(QTask_eBaseQTaskType, "QTaskNotDeallocated");
}

void QTask_Close() {
    QTask_CloseQTaskRefs();
    // The loop frees every id from Create through ParentChanged, which relies on those system ids
    // being consecutive.
    for (QTaskEvent e = QTASK_EVENT_CREATE; e <= QTASK_EVENT_PARENT_CHANGED; ++e) DeleteEvent(e);
    DeleteEvent(QTask_eQTaskNotDeallocatedQTaskEvent);
    QTask_eQTaskNotDeallocatedQTaskEvent = QTASK_EVENT_NULL;
    // Frees the base type's pool, if any. Types made by other modules are left to them.
    if (QTask_eBaseQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(QTask_eBaseQTaskType);
    QTask_eBaseQTaskType = QTASK_TYPE_UNDEFINED;
}

// ---- Types ----

QTaskType QTask_NewQTaskType(const char* name, uint32_t size, QTaskType parent, uint32_t nInstances, int32_t) {
    // Example of the checks that follow: a parent id of a freed slot is fatal, and so is a size
    // below sizeof(QTask), because tasks keep their header at the start of the block.
    if (parent != QTASK_TYPE_UNDEFINED) RequireType(parent, "QTask_NewQTaskType");
    if (size < sizeof(QTask))
        LDebug_Fatal("QTask_NewQTaskType: type \"%s\" of %u bytes is smaller than a task header.", name ? name : "",
                     size);
    int32_t t = 0;
    while (t < QTASK_MAX_TYPES && QTask_atQTaskType[t].isInUse) ++t;
    if (t == QTASK_MAX_TYPES) LDebug_Fatal("Unable to allocate task type");
    QTaskTypeSlot& slot = QTask_atQTaskType[t];
    // Keeps the caller's pointer, so the name must outlive the type. Name lookups compare against
    // this text.
    slot.zName = name;
    slot.nSize = size;
    slot.nParent = parent;
    slot.isInUse = 1;
    slot.isPooled = 0;
    // A new type starts in its parent's groups, and a root type only in QTASK_GROUP_ALL.
    slot.bGroup = parent == QTASK_TYPE_UNDEFINED ? QTASK_GROUP_ALL : QTask_atQTaskType[parent].bGroup;
    if (nInstances) {
        // With a nonzero count, nInstances blocks of the type's size are reserved. Tasks beyond
        // that fall back to the general allocator.
        MemPool_Init(&slot.tPool, size, nInstances, 0, QTASK_ALIGNMENT);
        slot.isPooled = 1;
    }
    if (t >= QTask_nTypesHigh) QTask_nTypesHigh = t + 1;
    // Rows of events never linked hold no handler for any type.
    for (int32_t e = 0; e < QTask_nEventsHigh; ++e) {
        // Copies the parent's current handler for every linked event, and marks each as copied so
        // later links on the parent still pass down.
        QTask_aatQTaskFinalEvent[e][t] =
            parent == QTASK_TYPE_UNDEFINED ? QTaskHandler{nullptr} : QTask_aatQTaskFinalEvent[e][parent];
        QTask_aaisHandlerSetDirectly[e][t] = 0;
    }
    ComputeProperties(t);  // the other types' handlers are unchanged
    // Must follow the write of nParent, since the row is built from it.
    UpdateAncestry(t);
    return static_cast<QTaskType>(t);
}

void QTask_DeleteQTaskType(QTaskType type) {
    if (!IsTypeInUse(type)) return;
    QTaskTypeSlot& slot = QTask_atQTaskType[type];
    // Frees every pooled block of the type at once, so no pooled task of this type may still be in
    // use.
    if (slot.isPooled) MemPool_FreeAllAndDeInit(&slot.tPool);
    slot.isPooled = 0;
    // Handlers, ancestry and the type limit are kept, so a slot reused later still behaves
    // correctly once QTask_NewQTaskType rebuilds it.
    slot.isInUse = 0;
}

QTaskType QTask_GetQTaskTypeSafe(const char* name) {
    // Scans every slot with strcmp and returns the first in-use match. Two types of the same name
    // resolve to the lower index.
    if (!name) return QTASK_TYPE_UNDEFINED;
    for (int32_t t = 0; t < QTASK_MAX_TYPES; ++t) {
        const QTaskTypeSlot& slot = QTask_atQTaskType[t];
        if (slot.isInUse && slot.zName && std::strcmp(slot.zName, name) == 0) return static_cast<QTaskType>(t);
    }
    return QTASK_TYPE_UNDEFINED;
}

QTaskType QTask_GetQTaskTypeCached(const char* name, QTaskType* cache) {
    const QTaskType t = *cache;
    // The cached id is trusted only if its slot still holds a type of that name, since the index
    // may have been reused. Otherwise the cache is refreshed, even to QTASK_TYPE_UNDEFINED.
    if (name && t < QTASK_MAX_TYPES) {
        const QTaskTypeSlot& slot = QTask_atQTaskType[t];
        if (slot.isInUse && slot.zName && std::strcmp(slot.zName, name) == 0) return t;
    }
    return *cache = QTask_GetQTaskTypeSafe(name);
}

QTaskType QTask_GetQTaskType(const char* name) {
    QTaskType t = QTask_GetQTaskTypeSafe(name);
    // Unlike the safe lookup, a missing name is fatal.
    if (t == QTASK_TYPE_UNDEFINED) LDebug_Fatal("QTask type \"%s\" not defined", name ? name : "");
    return t;
}

const char* QTask_GetQTaskTypeName(QTaskType type) {
    return type < QTASK_MAX_TYPES ? QTask_atQTaskType[type].zName : nullptr;
}

QTaskType QTask_GetBaseQTaskType() { return QTask_eBaseQTaskType; }

int32_t QTask_IsQTaskTypeValid(int32_t type) {
    // Takes a signed id so that negative values return 0 instead of indexing out of range.
    return type >= 0 && type < QTASK_MAX_TYPES ? QTask_atQTaskType[type].isInUse : 0;
}

int32_t QTask_IsQTaskTypeDerivedByWalk(QTaskType type, QTaskType base) { return WalkIsDerived(type, base); }

// Returns the count of registered types. A null callback only counts. Each info record lives on
// the stack for the single call.
int32_t QTask_EnumerateQTaskTypes(QTask_EnumerateTypesFn fn, void* user) {
    int32_t n = 0;
    for (int32_t t = 0; t < QTASK_MAX_TYPES; ++t) {
        const QTaskTypeSlot& slot = QTask_atQTaskType[t];
        if (!slot.isInUse) continue;
        ++n;
        if (fn) {
            QTaskTypeInfo info{slot.zName, slot.nSize, slot.nParent, static_cast<QTaskType>(t)};
            fn(&info, user);
        }
    }
    return n;
}

// Works like the type enumeration, over events in use.
int32_t QTask_EnumerateQTaskEvents(QTask_EnumerateEventsFn fn, void* user) {
    int32_t n = 0;
    for (int32_t e = 0; e < QTASK_MAX_EVENTS; ++e) {
        const QTaskEventSlot& slot = QTask_atQTaskEventType[e];
        if (!slot.isInUse) continue;
        ++n;
        if (fn) {
            QTaskEventInfo info{slot.zName, static_cast<QTaskEvent>(e)};
            fn(&info, user);
        }
    }
    return n;
}

uint16_t QTask_GetQTaskTypeProperties(QTaskType type) {
    return type < QTASK_MAX_TYPES ? QTask_atQTaskType[type].nProperties : 0;
}

uint32_t QTask_GetQTaskTypeGroup(QTaskType type) { return type < QTASK_MAX_TYPES ? QTask_atQTaskType[type].bGroup : 0; }

// ---- Events ----

QTaskEvent QTask_NewQTaskEventFn(QTaskType owner, const char* name) { return NewEvent(owner, name, 1); }
QTaskEvent QTask_NewQTaskEventNoContextFn(QTaskType owner, const char* name) { return NewEvent(owner, name, 0); }
QTaskEvent QTask_NewSystemQTaskEventFn(QTaskType owner, QTaskEvent event, const char* name) {
    return NewSystemEvent(owner, event, name, 1);
}
QTaskEvent QTask_NewSystemQTaskEventNoContextFn(QTaskType owner, QTaskEvent event, const char* name) {
    return NewSystemEvent(owner, event, name, 0);
}
void QTask_DeleteQTaskEvent(QTaskEvent event) { DeleteEvent(event); }
void QTask_DeleteQTaskEventNoContext(QTaskEvent event) { DeleteEvent(event); }
const char* QTask_GetQTaskEventName(QTaskEvent event) {
    return IsEventId(event) ? QTask_atQTaskEventType[event].zName : nullptr;
}
const char* QTask_GetQTaskEventNameNoContext(QTaskEvent event) { return QTask_GetQTaskEventName(event); }
int32_t QTask_QTaskEventHasContext(QTaskEvent event) {
    return IsEventId(event) ? QTask_atQTaskEventType[event].hasContext : 0;
}
QTaskEvent QTask_GetQTaskNotDeallocatedQTaskEvent() { return QTask_eQTaskNotDeallocatedQTaskEvent; }

// ---- Handlers ----

void* QTask_NullHandler(QTask*, void*) { return nullptr; }
void* QTask_NullHandlerNoContext(QTask*) { return nullptr; }

void QTask_LinkQTaskEventHandlerFn(QTaskType type, QTaskEvent event, QTaskEventFn handler) {
    QTaskHandler h;
    h.pfContext = handler;
    LinkChecked(type, event, h, QTask_nLinkLevel);
}

void QTask_LinkQTaskEventHandlerNoContextFn(QTaskType type, QTaskEvent event, QTaskEventNoContextFn handler) {
    QTaskHandler h;
    h.pfNoContext = handler;
    LinkChecked(type, event, h, QTask_nLinkLevelNoContext);
}

void* QTask_QTaskTypeTriggerQTaskEvent(QTaskType type, QTaskEvent event, void* context) {
    QTaskHandler h = QTask_GetHandler(event, type);
    // The handler gets a null task, since no instance is involved. A missing handler yields null.
    return h.pfContext ? h.pfContext(nullptr, context) : nullptr;
}

void* QTask_QTaskTypeTriggerQTaskEventNoContext(QTaskType type, QTaskEvent event) {
    QTaskHandler h = QTask_GetHandler(event, type);
    return h.pfNoContext ? h.pfNoContext(nullptr) : nullptr;
}

// Visits every registered type for which QTask_IsQTaskTypeDerived holds against base, in index
// order, and drops each result.
void QTask_TriggerQTaskEventDerivedQTaskTypes(QTaskType base, QTaskEvent event, void* context) {
    for (int32_t t = 0; t < QTASK_MAX_TYPES; ++t) {
        auto type = static_cast<QTaskType>(t);
        if (IsTypeInUse(type) && QTask_IsQTaskTypeDerived(type, base))
            QTask_QTaskTypeTriggerQTaskEvent(type, event, context);
    }
}

void QTask_TriggerQTaskEventDerivedQTaskTypesNoContext(QTaskType base, QTaskEvent event) {
    for (int32_t t = 0; t < QTASK_MAX_TYPES; ++t) {
        auto type = static_cast<QTaskType>(t);
        if (IsTypeInUse(type) && QTask_IsQTaskTypeDerived(type, base))
            QTask_QTaskTypeTriggerQTaskEventNoContext(type, event);
    }
}

// A parent without a handler for the event answers null rather than crashing.
void* QTask_TriggerBaseHandler(QTask* task, QTaskType type, QTaskEvent event, void* context) {
    // Looks up the handler through the parent type's cell, so a type's handler can chain to the
    // one it overrode. That cell may itself hold a grandparent's handler copied down.
    if (type >= QTASK_MAX_TYPES) return nullptr;
    QTaskHandler h = QTask_GetHandler(event, QTask_atQTaskType[type].nParent);
    return h.pfContext ? h.pfContext(task, context) : nullptr;
}

void* QTask_TriggerBaseHandlerNoContext(QTask* task, QTaskType type, QTaskEvent event) {
    if (type >= QTASK_MAX_TYPES) return nullptr;
    QTaskHandler h = QTask_GetHandler(event, QTask_atQTaskType[type].nParent);
    return h.pfNoContext ? h.pfNoContext(task) : nullptr;
}

// ---- Property bits and groups ----

void QTask_AllocateSystemPropertyBit(QTaskEvent event, int32_t bit) {
    if (!IsEventId(event) || bit < 0 || bit >= QTASK_PROPERTY_BITS)
        LDebug_Fatal("QTask_AllocateSystemPropertyBit: event %d or bit %d is out of range.", event, bit);
    // Overwrites whatever event held the bit before, then recomputes every type's word.
    QTask_aePropertyBitAllocated[bit] = event;
    QTask_anEventBit[event] = static_cast<uint8_t>(bit);
    RecomputeProperties();
}

int32_t QTask_AllocatePropertyBit(QTaskEvent event) {
    // Bits below 12 are left to QTask_AllocateSystemPropertyBit. This hands out the lowest free
    // bit from 12 upward.
    for (int32_t bit = 12; bit < QTASK_PROPERTY_BITS; ++bit) {
        if (QTask_aePropertyBitAllocated[bit] != QTASK_EVENT_NULL) continue;
        QTask_AllocateSystemPropertyBit(event, bit);
        return bit;
    }
    LDebug_Fatal("QTask_AllocatePropertyBit: no free property bit for event %d.", event);
}

void QTask_FreePropertyBit(QTaskEvent event) {
    // An event without a bit, or an id out of range, is a no-op.
    if (!IsEventId(event) || QTask_anEventBit[event] == QTASK_NO_PROPERTY_BIT) return;
    QTask_aePropertyBitAllocated[QTask_anEventBit[event]] = QTASK_EVENT_NULL;
    QTask_anEventBit[event] = QTASK_NO_PROPERTY_BIT;
    RecomputeProperties();
}

uint32_t QTask_AllocateGroup() {
    // Hands out the lowest free bit of the 32 and marks it taken.
    for (int32_t i = 0; i < 32; ++i) {
        uint32_t bit = 1u << i;
        if (QTask_bQTaskGroup & bit) continue;
        QTask_bQTaskGroup |= bit;
        return bit;
    }
    LDebug_Fatal("QTask_AllocateGroup: every group bit is allocated.");
}

void QTask_AllocateSystemGroup(uint32_t bits) { QTask_bQTaskGroup |= bits; }
// QTASK_GROUP_ALL is masked out, so it stays reserved whatever bits are passed.
void QTask_FreeGroup(uint32_t bits) { QTask_bQTaskGroup &= ~(bits & ~QTASK_GROUP_ALL); }

// Counts calls to QTask_SetQTaskTypeGroup, letting readers tell whether any type's groups changed.
uint32_t QTask_nGroupChanges = 0;

void QTask_SetQTaskTypeGroup(QTaskType type, uint32_t bits) {
    if (type >= QTASK_MAX_TYPES) return;
    // QTASK_GROUP_ALL is always kept in the set. Tasks already made are not touched, as the group
    // lives on the type.
    QTask_atQTaskType[type].bGroup = bits | QTASK_GROUP_ALL;
    ++QTask_nGroupChanges;
}

void QTask_RegisterQTaskEventCallback(QTask_EventCallbackFn) {}
void QTask_RemoveQTaskEventCallback(QTask_EventCallbackFn) {}
void QTask_SetProfilingStatus(int32_t isOn) { QTask_isProfiling = isOn; }
void QTask_SetProfilingLogCallback(QTask_ProfilingLogFn fn) { QTask_pfProfilingLog = fn; }
void QTask_GetProfileData(QTaskType, QTaskEvent, uint32_t* calls, uint32_t* time) {
    if (calls) *calls = 0;
    if (time) *time = 0;
}
uint32_t QTask_ReadTimeFn(uint32_t time) { return time; }
void QTask_WriteTimeFn(uint32_t) {}

// ---- Task tree ----

QTask* QTask_CreateNewTask(QTask* parent, QTaskType type) {
    RequireType(type, "QTask_CreateNewTask");
    QTaskTypeSlot& slot = QTask_atQTaskType[type];
    // Counted here, before allocation, and counted down in QTask_Delete.
    ++QTask_nQTask;
    QTask* task;
    uint8_t isPooled = 0;
    // The pool is used only while it has free blocks. isPooled records which allocator served the
    // task, so QTask_Delete frees it to the same place.
    if (slot.isPooled && MemPool_GetFreeBlocks(&slot.tPool)) {
        task = static_cast<QTask*>(MemPool_Alloc(&slot.tPool));
        isPooled = 1;
    } else {
        task = static_cast<QTask*>(Mem_AllocFn(slot.nSize, QTASK_ALIGNMENT));
    }
    task->tSibling = Node{nullptr, nullptr};
    // Only the parent pointer is set. Linking into the children list is left to the caller, as
    // QTask_NewFn and QTask_NewFirstChildFn show.
    task->ptParent = parent;
    task->nType = type;
    ++QTask_nTreeGeneration;
    task->isPooled = isPooled;
    List_Init(&task->tChildren);
    List_Init(&task->tReferences);
    // Zeroes only the bytes after the header, since the header fields are set above. Example: a
    // type of sizeof(QTask) + 32 bytes gets its last 32 bytes zeroed.
    std::memset(reinterpret_cast<unsigned char*>(task) + sizeof(QTask), 0, slot.nSize - sizeof(QTask));
    return task;
}

QTask* QTask_NewFn(QTask* parent, QTaskType type, void* context) {
    QTask* task = QTask_CreateNewTask(parent, type);
    // The task is linked before Create, so its Create handler already finds it among its parent's
    // children.
    if (parent) List_AddTail(&parent->tChildren, &task->tSibling);
    QTask_TriggerQTaskEvent(task, QTASK_EVENT_CREATE, context);
    // Bumped again once Create has run, so a cache filled during creation is not taken as current.
    ++QTask_nTreeGeneration;
    return task;
}

QTask* QTask_NewFirstChildFn(QTask* parent, QTaskType type, void* context) {
    QTask* task = QTask_CreateNewTask(parent, type);
    if (parent) List_AddHead(&parent->tChildren, &task->tSibling);
    QTask_TriggerQTaskEvent(task, QTASK_EVENT_CREATE, context);
    ++QTask_nTreeGeneration;
    return task;
}

void QTask_Delete(QTask* task) {
    if (!task) return;
    --QTask_nQTask;
    // The next sibling is read before any handler runs. Each protected-stack entry naming this
    // task is redirected to it, so running walks move past the task instead of reaching freed
    // memory.
    QTask* next = QTask_GetNextSibling(task);
    for (int32_t i = 0; i < QTask_nProtectedQTaskStackOffset; ++i)
        if (QTask_atProtectedQTaskStack[i] == task) QTask_atProtectedQTaskStack[i] = next;
    // PrepareDelete runs while the children still exist, and Delete runs after they are gone.
    QTask_TriggerQTaskEventNoContext(task, QTASK_EVENT_PREPARE_DELETE);
    QTask_DeleteChildren(task);
    QTask_TriggerQTaskEventNoContext(task, QTASK_EVENT_DELETE);
    if (QTask_pfDeleteHook) QTask_pfDeleteHook(task);
    // References to the task are invalidated and moved to the shared invalidated list before the
    // memory is released.
    QReference_InvalidateListAndMove(&task->tReferences, QTask_GetInvalidatedQTaskRefList());
    if (IsLinked(task)) Node_Remove(&task->tSibling);
    ++QTask_nTreeGeneration;
    if (task->isPooled)
        MemPool_Free(&QTask_atQTaskType[task->nType].tPool, task);
    else
        Mem_DeAllocFn(task);
}

void QTask_DeleteChildren(QTask* task) {
    while (QTask* child = QTask_GetLastChild(task)) QTask_Delete(child);
}

int32_t QTask_GetNumberOfQTasks() { return QTask_nQTask; }

void QTask_ChangeParent(QTask* task, QTask* parent) {
    if (task->ptParent == parent) return;
    // Fatal when parent is the task or lies below it. A null parent detaches the task and still
    // sends ParentChanged.
    CheckNotDescendant(task, parent, "QTask_ChangeParent");
    QTask* oldParent = task->ptParent;
    if (IsLinked(task)) Node_Remove(&task->tSibling);
    task->ptParent = parent;
    if (parent) List_AddTail(&parent->tChildren, &task->tSibling);
    ++QTask_nTreeGeneration;
    // The context is the address of a local that holds the old parent, valid only while the
    // handler runs.
    QTask_TriggerQTaskEvent(task, QTASK_EVENT_PARENT_CHANGED, &oldParent);
}

void QTask_InsertBeforeQTask(QTask* task, QTask* sibling) {
    PlaceNextTo(task, sibling, true, "QTask_InsertBeforeQTask");
}

void QTask_InsertAfterQTask(QTask* task, QTask* sibling) {
    PlaceNextTo(task, sibling, false, "QTask_InsertAfterQTask");
}

void QTask_RemoveFromParent(QTask* task) {
    // Leaves ptParent set, so the task still names its old parent while sitting in no list.
    if (task->ptParent && IsLinked(task)) Node_Remove(&task->tSibling);
    ++QTask_nTreeGeneration;
}

void QTask_UnlinkFromParent(QTask* task) {
    QTask_RemoveFromParent(task);
    task->ptParent = nullptr;
    // Clearing the sibling node makes IsLinked false, so later sibling lookups return null.
    task->tSibling = Node{nullptr, nullptr};
    ++QTask_nTreeGeneration;
}

uint32_t QTask_GetTreeGeneration() { return QTask_nTreeGeneration; }

// ---- Lookups ----

QTask* QTask_GetFirstChild(const QTask* task) { return AsTask(List_First(&task->tChildren)); }
QTask* QTask_GetLastChild(const QTask* task) { return AsTask(List_Last(&task->tChildren)); }
QTask* QTask_GetNextSibling(const QTask* task) {
    // An unlinked task has no siblings, so these return null instead of following a stale node.
    return IsLinked(task) ? AsTask(Node_Next(&task->tSibling)) : nullptr;
}
QTask* QTask_GetPrevSibling(const QTask* task) {
    return IsLinked(task) ? AsTask(Node_Prev(&task->tSibling)) : nullptr;
}

// Matches the exact type only. Derived types are not counted, unlike
// QTask_GetFirstParentDerivedOfType.
QTask* QTask_GetFirstChildOfType(const QTask* task, QTaskType type) {
    for (QTask* c = QTask_GetFirstChild(task); c; c = QTask_GetNextSibling(c))
        if (c->nType == type) return c;
    return nullptr;
}

QTask* QTask_GetLastChildOfType(const QTask* task, QTaskType type) {
    for (QTask* c = QTask_GetLastChild(task); c; c = QTask_GetPrevSibling(c))
        if (c->nType == type) return c;
    return nullptr;
}

QTask* QTask_GetNextSiblingOfType(const QTask* task, QTaskType type) {
    for (QTask* s = QTask_GetNextSibling(task); s; s = QTask_GetNextSibling(s))
        if (s->nType == type) return s;
    return nullptr;
}

QTask* QTask_GetPrevSiblingOfType(const QTask* task, QTaskType type) {
    for (QTask* s = QTask_GetPrevSibling(task); s; s = QTask_GetPrevSibling(s))
        if (s->nType == type) return s;
    return nullptr;
}

QTask* QTask_GetFirstParentOfType(const QTask* task, QTaskType type) {
    for (QTask* p = task->ptParent; p; p = p->ptParent)
        if (p->nType == type) return p;
    return nullptr;
}

QTask* QTask_GetFirstParentDerivedOfType(const QTask* task, QTaskType type) {
    for (QTask* p = task->ptParent; p; p = p->ptParent)
        if (QTask_IsQTaskTypeDerived(p->nType, type)) return p;
    return nullptr;
}

// ---- Traversals ----

void QTask_TriggerQTaskEventRecursively(QTask* task, QTaskEvent event, void* context) {
    if (!task || !IsEventId(event)) return;
    // The row for the event is fetched once. Each visited task then needs only an index by its
    // type.
    const QTaskHandler* row = QTask_aatQTaskFinalEvent[event];
    Recurse(task, [row, context](QTask* t) {
        if (QTaskEventFn h = row[t->nType].pfContext) h(t, context);
    });
}

void QTask_TriggerQTaskEventRecursivelyNoContext(QTask* task, QTaskEvent event) {
    if (!task || !IsEventId(event)) return;
    const QTaskHandler* row = QTask_aatQTaskFinalEvent[event];
    Recurse(task, [row](QTask* t) {
        if (QTaskEventNoContextFn h = row[t->nType].pfNoContext) h(t);
    });
}

void QTask_TriggerQTaskEventChildrenRecursively(QTask* task, QTaskEvent event, void* context) {
    if (!task || !IsEventId(event)) return;
    const QTaskHandler* row = QTask_aatQTaskFinalEvent[event];
    RecurseChildren(task, [row, context](QTask* t) {
        if (QTaskEventFn h = row[t->nType].pfContext) h(t, context);
    });
}

void QTask_TriggerQTaskEventChildrenRecursivelyNoContext(QTask* task, QTaskEvent event) {
    if (!task || !IsEventId(event)) return;
    const QTaskHandler* row = QTask_aatQTaskFinalEvent[event];
    RecurseChildren(task, [row](QTask* t) {
        if (QTaskEventNoContextFn h = row[t->nType].pfNoContext) h(t);
    });
}

// Still walks the whole subtree but calls only tasks of exactly the given type, not derived ones.
void QTask_TriggerQTaskEventRecursivelySpecificQTaskType(QTask* task, QTaskEvent event, QTaskType type,
                                                         void* context) {
    if (!task || !IsEventId(event)) return;
    const QTaskHandler* row = QTask_aatQTaskFinalEvent[event];
    Recurse(task, [row, type, context](QTask* t) {
        if (t->nType != type) return;
        if (QTaskEventFn h = row[t->nType].pfContext) h(t, context);
    });
}

// Covers one level only. The next child is protected in the same way as in Recurse, so a handler
// may delete the current or a later sibling.
void QTask_TriggerQTaskEventChildren(QTask* task, QTaskEvent event, void* context) {
    if (!task || !IsEventId(event)) return;
    const QTaskHandler* row = QTask_aatQTaskFinalEvent[event];
    QTask* child = QTask_GetFirstChild(task);
    while (child) {
        Protect(NextSiblingAhead(child));
        if (QTaskEventFn h = row[child->nType].pfContext) h(child, context);
        child = Unprotect();
    }
}

void QTask_TriggerQTaskEventChildrenNoContext(QTask* task, QTaskEvent event) {
    if (!task || !IsEventId(event)) return;
    const QTaskHandler* row = QTask_aatQTaskFinalEvent[event];
    QTask* child = QTask_GetFirstChild(task);
    while (child) {
        Protect(NextSiblingAhead(child));
        if (QTaskEventNoContextFn h = row[child->nType].pfNoContext) h(child);
        child = Unprotect();
    }
}

void* QTask_TriggerQTaskEventParent(QTask* task, QTaskEvent event, void* context) {
    // Stops at the nearest ancestor whose type has a handler, and returns that handler's result.
    // Ancestors above it are not called.
    for (QTask* p = task->ptParent; p; p = p->ptParent)
        if (QTaskEventFn h = QTask_GetHandler(event, p->nType).pfContext) return h(p, context);
    return nullptr;
}

void* QTask_TriggerQTaskEventParentNoContext(QTask* task, QTaskEvent event) {
    for (QTask* p = task->ptParent; p; p = p->ptParent)
        if (QTaskEventNoContextFn h = QTask_GetHandler(event, p->nType).pfNoContext) return h(p);
    return nullptr;
}

void QTask_SetDeleteHook(QTask_DeleteHookFn fn) { QTask_pfDeleteHook = fn; }

int32_t QTask_isProtectedQTask(const QTask* task) {
    // A linear scan of the whole stack. It is true while the task is the saved next step of any
    // running walk.
    for (int32_t i = 0; i < QTask_nProtectedQTaskStackOffset; ++i)
        if (QTask_atProtectedQTaskStack[i] == task) return 1;
    return 0;
}

int32_t QTask_isProtectedQTaskStackEmpty() { return QTask_nProtectedQTaskStackOffset == 0; }

int32_t QTask_GetProtectedQTaskStackDepth() { return QTask_nProtectedQTaskStackOffset; }

void QTask_CutProtectedQTaskStack(int32_t depth) {
    // Only lowers the depth. A depth at or above the current one, or a negative depth, is ignored.
    if (depth >= 0 && depth < QTask_nProtectedQTaskStackOffset) QTask_nProtectedQTaskStackOffset = depth;
}

void QTask_SetAlwaysRunQTask(QTask* task) { QTask_ptAlwaysRunQTask = task; }
QTask* QTask_GetAlwaysRunQTask() { return QTask_ptAlwaysRunQTask; }
