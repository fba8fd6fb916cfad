/*
 * Keeps the registry of parameter types and events, and builds the ParameterList blocks that
 * describe the fields of a task record. A type is one slot of ParameterList_atParameterType,
 * holding a parent id and one handler per event id. An event is a marked slot of
 * ParameterList_atParameterEvent. Callers dispatch a field's print, parse, copy and size work
 * through ParameterList_TriggerParameterEvent, using the entry's type and an event id from a
 * getter. Ranges made by the MinMax adders and labels made for array elements stay on two module
 * lists until ParameterList_Close frees them. ParameterList_Open clears both registries, so it
 * must run before anyone registers types or events.
 */
#include "level/parameterlist.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "foundation/ldebug.h"
#include "foundation/lstring.h"
#include "foundation/memory.h"
#include "foundation/node.h"

// The index is the type id. A slot whose isInUse is 0 is free for ParameterList_NewParameterType
// to take.
ParameterType ParameterList_atParameterType[PARAMETERLIST_MAX_TYPES];
// A nonzero value marks an event id as taken; the value carries nothing else.
int32_t ParameterList_atParameterEvent[PARAMETERLIST_MAX_EVENTS];

namespace {

// Heap records of the ranges and array labels the lists point at, freed at close.
struct RangeNode {
    // The link must stay the first member, because FreeNodes hands the Node address straight to
    // Mem_DeAlloc as the record's block.
    Node tNode;
    ParameterRange tRange;
};
struct NameNode {
    Node tNode;
    // NewArrayLabel allocates past the struct so this array holds the whole label and its NUL.
    char zName[1];  // the label, allocated to its length
};

// The event ids read PARAMETERLIST_EVENT_NULL and the task events read QTASK_EVENT_NULL until
// Open, and again after Close.
struct ParameterListModule {
    int32_t ePrint = PARAMETERLIST_EVENT_NULL;
    int32_t eParse = PARAMETERLIST_EVENT_NULL;
    int32_t eCopy = PARAMETERLIST_EVENT_NULL;
    int32_t ePaste = PARAMETERLIST_EVENT_NULL;
    int32_t eGetSize = PARAMETERLIST_EVENT_NULL;
    int32_t eGetNumberOfArguments = PARAMETERLIST_EVENT_NULL;
    QTaskEvent eGetParameterList = QTASK_EVENT_NULL;
    QTaskEvent eUpdateInternalData = QTASK_EVENT_NULL;
    List tScalarContextList;
    List tNameNodeList;
    // Lets Close do nothing when Open never ran or Close already ran.
    bool isOpen = false;
};
ParameterListModule ParameterList_t;

// These are handed out by address as entry contexts. Unlike NewRange records, they are static and
// are never freed.
ParameterRange ParameterList_tInt32ZeroOrMore = {0.0, 1073741824.0};
ParameterRange ParameterList_tReal32ZeroToOne = {0.0, 1.0};
ParameterRange ParameterList_tReal32ZeroToTwo = {0.0, 2.0};
ParameterRange ParameterList_tReal32ZeroToOneHundred = {0.0, 100.0};

// Every registry access checks ids through these, so -1 or an out-of-range id reads as absent
// instead of indexing outside the arrays.
bool IsTypeId(int32_t type) { return type >= 0 && type < PARAMETERLIST_MAX_TYPES; }
bool IsEventId(int32_t event) { return event >= 0 && event < PARAMETERLIST_MAX_EVENTS; }

// Each record begins with its Node, so the node address is the block Mem_Alloc returned and can be
// freed as it comes off the list.
void FreeNodes(List* list) {
    while (Node* n = List_RemHead(list)) Mem_DeAlloc(n);
}

// The range lives inside its node, so the returned pointer stays valid until ParameterList_Close.
// Every call makes a new record, even for equal bounds.
ParameterRange* NewRange(double minimum, double maximum) {
    auto* node = static_cast<RangeNode*>(Mem_Alloc(sizeof(RangeNode)));
    node->tRange = {minimum, maximum};
    List_AddTail(&ParameterList_t.tScalarContextList, &node->tNode);
    return &node->tRange;
}

const char* NewArrayLabel(const char* label, int32_t index) {
    char text[32];
    const int32_t digits = std::snprintf(text, sizeof text, "%d", index);
    // Example: label "Ammo" with index 12 gives digits 2 and length 6. The block is
    // offsetof(NameNode, zName) + 7 bytes, and the name is "Ammo12".
    const size_t length = std::strlen(label) + static_cast<size_t>(digits);
    auto* node = static_cast<NameNode*>(Mem_Alloc(offsetof(NameNode, zName) + length + 1));
    std::snprintf(node->zName, length + 1, "%s%s", label, text);
    List_AddTail(&ParameterList_t.tNameNodeList, &node->tNode);
    return node->zName;
}

// Sets the handler on type, then on each in-use type whose parent is type, and so on down the
// tree. Any handler a descendant had for that event is replaced. Types registered later get it by
// copying their parent's slot.
void LinkRecursively(int32_t type, int32_t event, ParameterEventFn handler) {
    ParameterList_atParameterType[type].apfHandler[event] = handler;
    for (int32_t child = 0; child < PARAMETERLIST_MAX_TYPES; ++child) {
        const ParameterType& slot = ParameterList_atParameterType[child];
        // The child != type test stops a slot that names itself as parent from recursing into
        // itself.
        if (slot.isInUse && slot.nParent == type && child != type) LinkRecursively(child, event, handler);
    }
}

}  // namespace

// ---- Lists ----

ParameterList* ParameterList_New(int32_t capacity) {
    // A negative capacity yields a list with no room, so the first AddParameter call is fatal.
    if (capacity < 0) capacity = 0;
    // Header and entries share one allocation, so entries never move and ParameterList_Delete
    // frees both with one Mem_DeAlloc.
    const size_t bytes = sizeof(ParameterList) + sizeof(ParameterListItem) * static_cast<size_t>(capacity);
    auto* list = static_cast<ParameterList*>(Mem_Alloc(bytes));
    list->nCount = 0;
    list->nCapacity = capacity;
    list->ptItems = reinterpret_cast<ParameterListItem*>(list + 1);
    return list;
}

void ParameterList_Delete(ParameterList* list) {
    if (list) Mem_DeAlloc(list);
}

ParameterList* ParameterList_AddParameter(ParameterList* list, int32_t offset, int32_t type, const char* label,
                                          uint8_t flags, void* context) {
    // Capacity is fixed at creation; the list never grows.
    if (list->nCount >= list->nCapacity) LDebug_Fatal("Too many parameters");
    // -1 is what ParameterList_GetParameterTypeByName gives for an unknown name, so a misspelt
    // type name stops here.
    if (type == -1) LDebug_Fatal("Undefined parameter type '%s'.", label ? label : "");
    // The label pointer is kept as given, so the caller's string must live as long as the list.
    list->ptItems[list->nCount++] = ParameterListItem{offset, type, context, flags, label};
    return list;
}

ParameterList* ParameterList_AddParameterMinMax(ParameterList* list, int32_t offset, int32_t type,
                                                const char* label, uint8_t flags, double minimum, double maximum) {
    // The range is a new module-owned record, so this entry's context is valid only until
    // ParameterList_Close.
    return ParameterList_AddParameter(list, offset, type, label, flags, NewRange(minimum, maximum));
}

ParameterList* ParameterList_AddParameterArray(ParameterList* list, int32_t offset, int32_t type, const char* label,
                                               uint8_t flags, void* context, int32_t stride, int32_t n) {
    // Example: offset 16, stride 4, n 3 and label "Slot" give entries at 16, 20 and 24, labelled
    // "Slot", "Slot1" and "Slot2". All share one context, and each takes one slot of capacity.
    for (int32_t i = 0; i < n; ++i)
        ParameterList_AddParameter(list, offset + stride * i, type, i == 0 ? label : NewArrayLabel(label, i), flags,
                                   context);
    return list;
}

ParameterList* ParameterList_AddParameterArrayMinMax(ParameterList* list, int32_t offset, int32_t type,
                                                     const char* label, uint8_t flags, double minimum,
                                                     double maximum, int32_t stride, int32_t n) {
    // One range record is made and shared by all n elements.
    return ParameterList_AddParameterArray(list, offset, type, label, flags, NewRange(minimum, maximum), stride, n);
}

// Entries are copied as plain structs, so labels and contexts are shared with the source and not
// duplicated. The new list has room for extra more entries.
ParameterList* ParameterList_Derive(const ParameterList* list, int32_t extra) {
    ParameterList* derived = ParameterList_New(list->nCount + extra);
    std::memcpy(derived->ptItems, list->ptItems, sizeof(ParameterListItem) * static_cast<size_t>(list->nCount));
    derived->nCount = list->nCount;
    return derived;
}

ParameterList* ParameterList_DeriveFromQTaskType(QTaskType type, int32_t extra) {
    ParameterList* parent = nullptr;
    // The type's GetParameterList handler fills parent. A type with no such handler leaves it
    // null, which is fatal.
    QTask_QTaskTypeTriggerQTaskEvent(type, ParameterList_t.eGetParameterList, &parent);
    if (!parent) LDebug_Fatal("Task type '%s' has no parameter list", QTask_GetQTaskTypeName(type));
    return ParameterList_Derive(parent, extra);
}

// Returns the first match, so a label repeated later in the list can't be reached by label.
// Entries with a null label are skipped.
ParameterListItem* ParameterList_GetParameterListItem(ParameterList* list, const char* label) {
    if (!list || !label) return nullptr;
    for (int32_t i = 0; i < list->nCount; ++i)
        if (list->ptItems[i].zLabel && String_Compare(list->ptItems[i].zLabel, label, 1) == 0)
            return &list->ptItems[i];
    return nullptr;
}

// ---- Registry ----

int32_t ParameterList_NewParameterType(const char* name, int32_t parent) {
    for (int32_t id = 0; id < PARAMETERLIST_MAX_TYPES; ++id) {
        ParameterType& slot = ParameterList_atParameterType[id];
        if (slot.isInUse) continue;
        // With a valid parent, the new type starts as a copy of the parent's whole slot, handlers
        // included, so it behaves like the parent until its own handlers are linked. The name,
        // parent and in-use fields are then overwritten.
        if (parent != -1 && IsTypeId(parent)) slot = ParameterList_atParameterType[parent];
        else std::memset(slot.apfHandler, 0, sizeof slot.apfHandler);
        slot.zName = name;
        // A parent id outside the registry, other than -1, is treated as no parent.
        slot.nParent = IsTypeId(parent) ? parent : -1;
        slot.isInUse = 1;
        return id;
    }
    LDebug_Fatal("Unable to allocate parameter type");
}

void ParameterList_DeleteParameterType(int32_t type) {
    // Only marks the slot free. The handlers and name stay until the slot is reused, and types
    // that name it as parent still do.
    if (IsTypeId(type)) ParameterList_atParameterType[type].isInUse = 0;
}

ParameterType* ParameterList_GetParameterType(int32_t type) {
    return IsTypeId(type) ? &ParameterList_atParameterType[type] : nullptr;
}

int32_t ParameterList_GetParentParameterType(int32_t type) {
    return IsTypeId(type) ? ParameterList_atParameterType[type].nParent : -1;
}

int32_t ParameterList_GetParameterTypeByName(const char* name) {
    if (!name) return -1;
    for (int32_t id = 0; id < PARAMETERLIST_MAX_TYPES; ++id) {
        const ParameterType& slot = ParameterList_atParameterType[id];
        if (slot.isInUse && slot.zName && std::strcmp(slot.zName, name) == 0) return id;
    }
    return -1;
}

int32_t ParameterList_IsParameterTypeDerived(int32_t type, int32_t base) {
    // Bounded by the slot count, so a parent chain can never loop.
    for (int32_t n = 0; IsTypeId(type) && n <= PARAMETERLIST_MAX_TYPES; ++n) {
        // A type counts as derived from itself. Example: with B a child of A, Derived(B, A) steps
        // from B to A and returns 1, while Derived(A, B) reaches -1 and returns 0.
        if (type == base) return 1;
        type = ParameterList_atParameterType[type].nParent;
    }
    return 0;
}

// Tries a and then each ancestor of a as the base for b, so the result is 1 when the two types
// share any ancestor. Example: B and C both children of A: a = B fails, then a = A succeeds.
int32_t ParameterList_IsParameterTypeFamily(int32_t a, int32_t b) {
    for (int32_t n = 0; IsTypeId(a) && n <= PARAMETERLIST_MAX_TYPES; ++n) {
        if (ParameterList_IsParameterTypeDerived(b, a)) return 1;
        a = ParameterList_atParameterType[a].nParent;
    }
    return 0;
}

void ParameterList_LinkParameterEventHandler(int32_t type, int32_t event, ParameterEventFn handler) {
    // Out-of-range ids are ignored without error.
    if (!IsTypeId(type) || !IsEventId(event)) return;
    LinkRecursively(type, event, handler);
}

int32_t ParameterList_NewParameterEvent() {
    // Ids are handed out lowest free first, so right after Open's clear the six module events take
    // ids 0 to 5.
    for (int32_t id = 0; id < PARAMETERLIST_MAX_EVENTS; ++id)
        if (!ParameterList_atParameterEvent[id]) {
            ParameterList_atParameterEvent[id] = 1;
            return id;
        }
    LDebug_Fatal("Unable to allocate parameter event");
}

void ParameterList_DeleteParameterEvent(int32_t event) {
    // Handlers stored under this id in the type slots are not cleared, so an event that later
    // reuses the id starts with them.
    if (IsEventId(event)) ParameterList_atParameterEvent[event] = 0;
}

int32_t ParameterList_TriggerParameterEvent(void* value, int32_t type, int32_t event, void* context) {
    if (!IsTypeId(type) || !IsEventId(event)) return 0;
    ParameterEventFn handler = ParameterList_atParameterType[type].apfHandler[event];
    return handler ? handler(value, context) : 0;
}

int32_t ParameterList_ParameterEventHandlerExists(int32_t type, int32_t event) {
    return IsTypeId(type) && IsEventId(event) && ParameterList_atParameterType[type].apfHandler[event] != nullptr;
}

int32_t ParameterList_ValidateParameters(ParameterParseContext* context, int32_t n) {
    // With no argument list, have is 0, so any request for one or more arguments is fatal.
    const int32_t have = context->ptArgs ? Script_GetNumArguments(context->ptArgs) : 0;
    // Compares against have - n instead of adding n to nArgument, which keeps a large n from
    // overflowing. Example: with 5 arguments and nArgument 3, n = 2 passes (3 > 3 is false), and n
    // = 3 is fatal.
    if (context->nArgument < 0 || n < 0 || context->nArgument > have - n)
        LDebug_Fatal("Too few parameters in line %d of file '%s'", context->nLine,
                     context->zFile ? context->zFile : "");
    return 1;
}

int32_t ParameterList_GetPrintParameterEvent() { return ParameterList_t.ePrint; }
int32_t ParameterList_GetParseParameterEvent() { return ParameterList_t.eParse; }
int32_t ParameterList_GetCopyParameterEvent() { return ParameterList_t.eCopy; }
int32_t ParameterList_GetPasteParameterEvent() { return ParameterList_t.ePaste; }
int32_t ParameterList_GetGetSizeParameterEvent() { return ParameterList_t.eGetSize; }
int32_t ParameterList_GetNumberOfArgumentsParameterEvent() { return ParameterList_t.eGetNumberOfArguments; }
QTaskEvent ParameterList_GetGetParameterListQTaskEvent() { return ParameterList_t.eGetParameterList; }
QTaskEvent ParameterList_GetUpdateInternalDataQTaskEvent() { return ParameterList_t.eUpdateInternalData; }

ParameterRange* ParameterList_Int32ZeroOrMoreContext() { return &ParameterList_tInt32ZeroOrMore; }
ParameterRange* ParameterList_Real32ZeroToOneContext() { return &ParameterList_tReal32ZeroToOne; }
ParameterRange* ParameterList_Real32ZeroToTwoContext() { return &ParameterList_tReal32ZeroToTwo; }
ParameterRange* ParameterList_Real32ZeroToOneHundredContext() { return &ParameterList_tReal32ZeroToOneHundred; }

// ---- Module ----

void ParameterList_Open() {
    // Wipes every type and event, including any registered before this call.
    std::memset(ParameterList_atParameterEvent, 0, sizeof ParameterList_atParameterEvent);
    std::memset(ParameterList_atParameterType, 0, sizeof ParameterList_atParameterType);
    List_Init(&ParameterList_t.tScalarContextList);
    List_Init(&ParameterList_t.tNameNodeList);
    // Both task events are created on the base task type; ParameterList_DeriveFromQTaskType
    // queries GetParameterList.
    ParameterList_t.eGetParameterList = QTask_NewQTaskEventFn(QTask_GetBaseQTaskType(), "GetParameterList");
    ParameterList_t.eUpdateInternalData = QTask_NewQTaskEventFn(QTask_GetBaseQTaskType(), "UpdateInternalData");
    ParameterList_t.ePrint = ParameterList_NewParameterEvent();
    ParameterList_t.eParse = ParameterList_NewParameterEvent();
    ParameterList_t.eCopy = ParameterList_NewParameterEvent();
    ParameterList_t.ePaste = ParameterList_NewParameterEvent();
    ParameterList_t.eGetSize = ParameterList_NewParameterEvent();
    ParameterList_t.eGetNumberOfArguments = ParameterList_NewParameterEvent();
    ParameterList_t.isOpen = true;
}

void ParameterList_Close() {
    if (!ParameterList_t.isOpen) return;
    // Frees every range made by the MinMax adders and every array label. Entries of lists built
    // with them then point at freed memory, so those lists must not be used after this call.
    FreeNodes(&ParameterList_t.tScalarContextList);
    FreeNodes(&ParameterList_t.tNameNodeList);
    for (int32_t* e : {&ParameterList_t.ePrint, &ParameterList_t.eParse, &ParameterList_t.eCopy,
                       &ParameterList_t.ePaste, &ParameterList_t.eGetSize, &ParameterList_t.eGetNumberOfArguments}) {
        // Only the six module events are released. Parameter types and any other events stay until
        // the next Open clears the registries.
        ParameterList_DeleteParameterEvent(*e);
        *e = PARAMETERLIST_EVENT_NULL;
    }
    QTask_DeleteQTaskEvent(ParameterList_t.eGetParameterList);
    QTask_DeleteQTaskEvent(ParameterList_t.eUpdateInternalData);
    ParameterList_t.eGetParameterList = QTASK_EVENT_NULL;
    ParameterList_t.eUpdateInternalData = QTASK_EVENT_NULL;
    ParameterList_t.isOpen = false;
}
