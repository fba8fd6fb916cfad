// Task types, events and handler tables; the task tree and its traversals.
// Every object is a QTask of a registered type; behaviour is a handler per
// (event, type), with inheritance resolved when handlers are linked so that
// sending an event is one table read and one indirect call.
#pragma once
#include <cstdint>

#include "foundation/mempool.h"
#include "foundation/node.h"

using QTaskType = uint16_t;
using QTaskEvent = int16_t;

constexpr int32_t QTASK_MAX_TYPES = 511;
constexpr int32_t QTASK_MAX_EVENTS = 511;
constexpr QTaskType QTASK_TYPE_UNDEFINED = 512;
constexpr QTaskEvent QTASK_EVENT_NULL = 512;
constexpr QTaskEvent QTASK_FIRST_MODULE_EVENT = 32;
constexpr int32_t QTASK_PROPERTY_BITS = 16;
constexpr uint8_t QTASK_NO_PROPERTY_BIT = 255;
constexpr uint32_t QTASK_GROUP_ALL = 0x20000000;
constexpr int32_t QTASK_PROTECTED_STACK_SIZE = 64;
// Task records come from the heap or a pool with this alignment so that any
// field a type declares is aligned.
constexpr uint32_t QTASK_ALIGNMENT = 16;

// System events at fixed numbers.
enum : QTaskEvent {
    QTASK_EVENT_CREATE = 0,
    QTASK_EVENT_RUN = 1,
    QTASK_EVENT_DELETE = 2,
    QTASK_EVENT_PREPARE_DELETE = 3,
    QTASK_EVENT_PARENT_CHANGED = 4,
    QTASK_EVENT_ENTER = 5,
    QTASK_EVENT_LEAVE = 6,
    QTASK_EVENT_SET_POSITION = 7,
    QTASK_EVENT_GET_CAMERA_TARGET = 8,
    QTASK_EVENT_LINE_OF_SIGHT = 9,
    QTASK_EVENT_TRACE_LINES = 10,
    QTASK_EVENT_GET_NEXT_Z = 11,
    QTASK_EVENT_GET_MATERIAL = 12,
    QTASK_EVENT_COLLISION_EVAL = 13,
    QTASK_EVENT_MODIFY_GROUND_MATERIAL = 14,
    QTASK_EVENT_ENTER_IMMEDIATELY = 15,
    QTASK_EVENT_LEAVE_IMMEDIATELY = 16,
    QTASK_EVENT_ENTER_CAMERA_CUBE = 17,
    QTASK_EVENT_LEAVE_CAMERA_CUBE = 18,
};

// The header that begins every task record.
struct QTask {
    Node tSibling;  // link in the parent's children list
    // Beside the link: a walk over children reads both from one cache line.
    QTaskType nType;
    uint8_t isPooled;
    List tChildren;
    List tReferences;  // weak references to this task
    QTask* ptParent;
};

using QTaskEventFn = void* (*)(QTask* task, void* context);
using QTaskEventNoContextFn = void* (*)(QTask* task);

// One handler table entry; the event's has-context flag says which form it is.
union QTaskHandler {
    QTaskEventFn pfContext;
    QTaskEventNoContextFn pfNoContext;
};

struct QTaskTypeSlot {
    const char* zName;  // owned by the registering module
    uint32_t nSize;  // instance size, header included
    QTaskType nParent;
    MemPool tPool;
    uint8_t isPooled;
    uint8_t isInUse;
    uint16_t nProperties;
    uint32_t bGroup;
};

struct QTaskEventSlot {
    QTaskType nOwner;
    uint8_t isInUse;
    uint8_t hasContext;
    const char* zName;
};

struct QTaskTypeInfo {
    const char* zName;
    uint32_t nSize;
    QTaskType nParent;
    QTaskType nType;
};

struct QTaskEventInfo {
    const char* zName;
    QTaskEvent nEvent;
};

using QTask_EnumerateTypesFn = void (*)(const QTaskTypeInfo* info, void* user);
using QTask_EnumerateEventsFn = void (*)(const QTaskEventInfo* info, void* user);

// Row = event, column = type. Read directly by the senders below.
extern QTaskHandler QTask_aatQTaskFinalEvent[QTASK_MAX_EVENTS][QTASK_MAX_TYPES];
extern QTaskTypeSlot QTask_atQTaskType[QTASK_MAX_TYPES];

void QTask_Open();
void QTask_Close();

// ---- Types ----
QTaskType QTask_NewQTaskType(const char* name, uint32_t size, QTaskType parent, uint32_t nInstances,
                             int32_t unused = 0);
void QTask_DeleteQTaskType(QTaskType type);
QTaskType QTask_GetQTaskType(const char* name);
QTaskType QTask_GetQTaskTypeSafe(const char* name);
// The same through the caller's cache: one comparison while the cached slot
// still holds a type of that name, a search otherwise (per-tick callers).
QTaskType QTask_GetQTaskTypeCached(const char* name, QTaskType* cache);
const char* QTask_GetQTaskTypeName(QTaskType type);
QTaskType QTask_GetBaseQTaskType();
int32_t QTask_IsQTaskTypeValid(int32_t type);
// Each type's ancestors, itself included, one bit a type; read by the
// derivation test below, which the hottest paths ask thousands of times a tick.
constexpr int32_t QTASK_ANCESTRY_WORDS = (QTASK_MAX_TYPES + 63) / 64;
extern uint64_t QTask_aabAncestry[QTASK_MAX_TYPES][QTASK_ANCESTRY_WORDS];
extern bool QTask_isAncestryBuilt;
int32_t QTask_IsQTaskTypeDerivedByWalk(QTaskType type, QTaskType base);
inline int32_t QTask_IsQTaskTypeDerived(QTaskType type, QTaskType base) {
    if (type >= QTASK_MAX_TYPES || base >= QTASK_MAX_TYPES) return 0;
    if (!QTask_isAncestryBuilt) return QTask_IsQTaskTypeDerivedByWalk(type, base);
    return int32_t((QTask_aabAncestry[type][base / 64] >> (base % 64)) & 1u);
}
int32_t QTask_EnumerateQTaskTypes(QTask_EnumerateTypesFn fn, void* user);
int32_t QTask_EnumerateQTaskEvents(QTask_EnumerateEventsFn fn, void* user);
uint16_t QTask_GetQTaskTypeProperties(QTaskType type);
uint32_t QTask_GetQTaskTypeGroup(QTaskType type);

// ---- Events ----
QTaskEvent QTask_NewQTaskEventFn(QTaskType owner, const char* name);
QTaskEvent QTask_NewQTaskEventNoContextFn(QTaskType owner, const char* name);
QTaskEvent QTask_NewSystemQTaskEventFn(QTaskType owner, QTaskEvent event, const char* name);
QTaskEvent QTask_NewSystemQTaskEventNoContextFn(QTaskType owner, QTaskEvent event, const char* name);
void QTask_DeleteQTaskEvent(QTaskEvent event);
void QTask_DeleteQTaskEventNoContext(QTaskEvent event);
const char* QTask_GetQTaskEventName(QTaskEvent event);
const char* QTask_GetQTaskEventNameNoContext(QTaskEvent event);
int32_t QTask_QTaskEventHasContext(QTaskEvent event);
QTaskEvent QTask_GetQTaskNotDeallocatedQTaskEvent();

// ---- Handlers ----
void QTask_LinkQTaskEventHandlerFn(QTaskType type, QTaskEvent event, QTaskEventFn handler);
void QTask_LinkQTaskEventHandlerNoContextFn(QTaskType type, QTaskEvent event, QTaskEventNoContextFn handler);
// The shared do-nothing handlers: linked where a type answers an event by
// doing nothing (often to keep its base type's handler from running).
void* QTask_NullHandler(QTask* task, void* context);
void* QTask_NullHandlerNoContext(QTask* task);
void* QTask_QTaskTypeTriggerQTaskEvent(QTaskType type, QTaskEvent event, void* context);
void* QTask_QTaskTypeTriggerQTaskEventNoContext(QTaskType type, QTaskEvent event);
void QTask_TriggerQTaskEventDerivedQTaskTypes(QTaskType base, QTaskEvent event, void* context);
void QTask_TriggerQTaskEventDerivedQTaskTypesNoContext(QTaskType base, QTaskEvent event);
void* QTask_TriggerBaseHandler(QTask* task, QTaskType type, QTaskEvent event, void* context);
void* QTask_TriggerBaseHandlerNoContext(QTask* task, QTaskType type, QTaskEvent event);

// The handler of (event, type), or null; the null event and ids out of range have none.
inline QTaskHandler QTask_GetHandler(QTaskEvent event, QTaskType type) {
    if (static_cast<uint16_t>(event) >= QTASK_MAX_EVENTS || type >= QTASK_MAX_TYPES) return QTaskHandler{nullptr};
    return QTask_aatQTaskFinalEvent[event][type];
}

// Sends an event to one task.
inline void* QTask_TriggerQTaskEvent(QTask* task, QTaskEvent event, void* context) {
    QTaskHandler h = QTask_GetHandler(event, task->nType);
    return h.pfContext ? h.pfContext(task, context) : nullptr;
}
inline void* QTask_TriggerQTaskEventNoContext(QTask* task, QTaskEvent event) {
    QTaskHandler h = QTask_GetHandler(event, task->nType);
    return h.pfNoContext ? h.pfNoContext(task) : nullptr;
}

// ---- Property bits and groups ----
void QTask_AllocateSystemPropertyBit(QTaskEvent event, int32_t bit);
int32_t QTask_AllocatePropertyBit(QTaskEvent event);
void QTask_FreePropertyBit(QTaskEvent event);
uint32_t QTask_AllocateGroup();
void QTask_AllocateSystemGroup(uint32_t bits);
void QTask_FreeGroup(uint32_t bits);
void QTask_SetQTaskTypeGroup(QTaskType type, uint32_t bits);
// Counts the changes of a type's group: what is kept per group elsewhere is
// known to hold while it stands still.
extern uint32_t QTask_nGroupChanges;

// Accepted without effect.
using QTask_EventCallbackFn = void (*)(QTask* task, QTaskEvent event, void* context);
using QTask_ProfilingLogFn = void (*)(const char* text);
void QTask_RegisterQTaskEventCallback(QTask_EventCallbackFn fn);
void QTask_RemoveQTaskEventCallback(QTask_EventCallbackFn fn);
void QTask_SetProfilingStatus(int32_t isOn);
void QTask_SetProfilingLogCallback(QTask_ProfilingLogFn fn);
void QTask_GetProfileData(QTaskType type, QTaskEvent event, uint32_t* calls, uint32_t* time);
uint32_t QTask_ReadTimeFn(uint32_t time);
void QTask_WriteTimeFn(uint32_t time);

// ---- Task tree ----
QTask* QTask_CreateNewTask(QTask* parent, QTaskType type);
QTask* QTask_NewFn(QTask* parent, QTaskType type, void* context);
QTask* QTask_NewFirstChildFn(QTask* parent, QTaskType type, void* context);
void QTask_Delete(QTask* task);
void QTask_DeleteChildren(QTask* task);
int32_t QTask_GetNumberOfQTasks();

void QTask_ChangeParent(QTask* task, QTask* parent);
void QTask_InsertBeforeQTask(QTask* task, QTask* sibling);
void QTask_InsertAfterQTask(QTask* task, QTask* sibling);
void QTask_RemoveFromParent(QTask* task);
void QTask_UnlinkFromParent(QTask* task);

QTask* QTask_GetFirstChild(const QTask* task);
QTask* QTask_GetLastChild(const QTask* task);
QTask* QTask_GetNextSibling(const QTask* task);
QTask* QTask_GetPrevSibling(const QTask* task);
QTask* QTask_GetFirstChildOfType(const QTask* task, QTaskType type);
// Changes whenever any task is made, deleted or moved in the tree; a cache of
// what some children list holds stays true while it reads the same.
uint32_t QTask_GetTreeGeneration();
QTask* QTask_GetLastChildOfType(const QTask* task, QTaskType type);
QTask* QTask_GetNextSiblingOfType(const QTask* task, QTaskType type);
QTask* QTask_GetPrevSiblingOfType(const QTask* task, QTaskType type);
QTask* QTask_GetFirstParentOfType(const QTask* task, QTaskType type);
QTask* QTask_GetFirstParentDerivedOfType(const QTask* task, QTaskType type);

void QTask_TriggerQTaskEventRecursively(QTask* task, QTaskEvent event, void* context);
void QTask_TriggerQTaskEventRecursivelyNoContext(QTask* task, QTaskEvent event);
void QTask_TriggerQTaskEventChildrenRecursively(QTask* task, QTaskEvent event, void* context);
void QTask_TriggerQTaskEventChildrenRecursivelyNoContext(QTask* task, QTaskEvent event);
void QTask_TriggerQTaskEventRecursivelySpecificQTaskType(QTask* task, QTaskEvent event, QTaskType type,
                                                         void* context);
// Each direct child of the task in turn, head to tail, not their subtrees; the
// next child is kept on the protected stack, so a handler may delete its own
// task or later siblings.
void QTask_TriggerQTaskEventChildren(QTask* task, QTaskEvent event, void* context);
void QTask_TriggerQTaskEventChildrenNoContext(QTask* task, QTaskEvent event);
void* QTask_TriggerQTaskEventParent(QTask* task, QTaskEvent event, void* context);
void* QTask_TriggerQTaskEventParentNoContext(QTask* task, QTaskEvent event);

int32_t QTask_isProtectedQTask(const QTask* task);
int32_t QTask_isProtectedQTaskStackEmpty();
// Entries on the protected task stack, and dropping those above a depth (the
// run cycle does so when a quit leaves traversals without their normal pops).
int32_t QTask_GetProtectedQTaskStackDepth();
void QTask_CutProtectedQTaskStack(int32_t depth);
void QTask_SetAlwaysRunQTask(QTask* task);

// Called for every deleted task after its delete event, before it is freed
// (the world uses it to unlink objects their owners forgot to remove). Null
// removes it.
using QTask_DeleteHookFn = void (*)(QTask* task);
void QTask_SetDeleteHook(QTask_DeleteHookFn fn);
QTask* QTask_GetAlwaysRunQTask();
