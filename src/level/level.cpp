// Level tasks: the level and its four branches, the level clock, level task
// ids with their reserved ranges, unique task names and task notes.
#include "level/level.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "foundation/hashtable.h"
#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "level/rundelayed.h"

namespace {

constexpr int32_t LEVEL_NOTE_BUCKETS = 251;

// Holds the type and event ids that Level_Open creates and Level_Close deletes and resets to their
// null values; the accessors below return whatever is stored, so they give the null values outside
// an open module.
struct LevelModule {
    QTaskType eLevel = QTASK_TYPE_UNDEFINED, eStatic = QTASK_TYPE_UNDEFINED, eDynamic = QTASK_TYPE_UNDEFINED;
    QTaskType eIdle = QTASK_TYPE_UNDEFINED, eCameraBase = QTASK_TYPE_UNDEFINED;
    QTaskEvent ePrintQTaskInfo = QTASK_EVENT_NULL, eGetUniqueQTaskName = QTASK_EVENT_NULL;
    QTaskEvent eSaveTask = QTASK_EVENT_NULL, eAllowSaveTask = QTASK_EVENT_NULL;
    QTaskEvent eGetLevelQTaskRange = QTASK_EVENT_NULL, eRegisterLevelScriptSymbols = QTASK_EVENT_NULL;
    QTaskEvent eRemoveLevelScriptSymbols = QTASK_EVENT_NULL, eUpdateInternalDataAfterLoad = QTASK_EVENT_NULL;
    // The world's register and remove events, set by the world's objects.
    QTaskEvent eWorldRegister = QTASK_EVENT_NULL, eWorldRemove = QTASK_EVENT_NULL;
    // Level_Close returns at once unless Level_Open has run since the last close.
    bool isOpen = false;
};
LevelModule Level_t;

}  // namespace

QTask* Level_ptQLevelQTask = nullptr;
QTask* Level_ptStaticQTask = nullptr;
QTask* Level_ptDynamicQTask = nullptr;
QTask* Level_ptIdleQTask = nullptr;
QTask* Level_ptCameraBaseQTask = nullptr;
// While set, DynamicRun runs neither the Dynamic children nor the delayed runs.
uint8_t Level_isDynamicQTaskPaused = 0;
// Read only by Level_DynamicQTaskActive; it has no effect on running.
uint8_t Level_isDynamicQTaskActive = 0;
// One task reference per id, null when none; a reference can remain here while answering null once
// its task is deleted.
QReference* Level_atLevelQTaskID[LEVEL_MAX_QTASK_IDS];
// Separate from the reference table: after Level_ClearQTaskID an id keeps its live reference with
// flag 0. Level_AllocQTaskID looks only at these flags, while Level_GetUniqueQTaskID looks only at
// the references.
uint8_t Level_aisLevelQTaskAllocated[LEVEL_MAX_QTASK_IDS];
List Level_tQTaskRangeList;
// Note entries hashed by task pointer into LEVEL_NOTE_BUCKETS lists (see NoteBucket).
List Level_atQTaskNoteHashTable[LEVEL_NOTE_BUCKETS];

namespace {

bool IsId(int32_t id) { return id >= 0 && id < LEVEL_MAX_QTASK_IDS; }

// Valid only for tasks of the Level type, whose object is a LevelQTask that begins with its QTask.
LevelQTask* AsLevel(QTask* task) { return reinterpret_cast<LevelQTask*>(task); }

// The ids each task was given, so that a task's id is found without a walk
// of every id (the AI asks for it many times a tick). Kept in step with
// every write of the id table: a task's ids in a chain, lowest first. A
// reference never turns to another task, it only lets go when its task is
// deleted, so the lowest id of the chain whose reference still answers the
// task is the one a walk of the table would find.
class IdIndex {
public:
    void Clear() {
        ClearChains();
        std::fill(std::begin(aptOf_), std::end(aptOf_), nullptr);
    }
    void Add(int32_t id, const QTask* task) {
        Remove(id);
        if (!task) return;
        // nKeys_ counts claimed slots and only drops when the chains are cleared, so a long run of
        // new tasks forces a rebuild at 6144 keys. After the rebuild it is at most the number of
        // tasks holding ids (no more than 4096), so the Rebuild inside this Add never triggers
        // another.
        if (nKeys_ >= kMaxKeys) Rebuild();
        const uint32_t slot = TakeSlot(task);
        uint16_t* link = &anFirst_[slot];
        while (*link && *link - 1 < id) link = &anNext_[*link - 1];
        // Inserts in ascending order. Example: a chain holding 3 then 9 gets id 5: the walk passes
        // 3, stops at 9, sets anNext_[5] to 10 and anNext_[3] to 6.
        anNext_[id] = *link;
        *link = uint16_t(id + 1);
        aptOf_[id] = task;
    }
    // The task's slot stays claimed even when its chain becomes empty; only Rebuild or Clear frees
    // it.
    void Remove(int32_t id) {
        const QTask* task = aptOf_[id];
        if (!task) return;
        aptOf_[id] = nullptr;
        // kNone happens during Rebuild, where the chains are already cleared but aptOf_ still
        // names the task.
        const uint32_t slot = FindSlot(task);
        if (slot == kNone) return;
        uint16_t* link = &anFirst_[slot];
        while (*link && *link - 1 != id) link = &anNext_[*link - 1];
        if (*link) *link = anNext_[id];
        anNext_[id] = 0;
    }
    int32_t Find(const QTask* task) const {
        const uint32_t slot = FindSlot(task);
        if (slot == kNone) return -1;
        // Ids are stored one higher so that 0 can end a chain.
        for (uint16_t at = anFirst_[slot]; at; at = anNext_[at - 1])
            if (QReference_GetQTask(Level_atLevelQTaskID[at - 1]) == task) return at - 1;
        return -1;
    }

private:
    // 8192 slots for at most 4096 ids.
    static constexpr uint32_t kSlots = 2 * LEVEL_MAX_QTASK_IDS;  // a power of two
    // One past the last slot, so it can never be mistaken for a real slot.
    static constexpr uint32_t kNone = kSlots;
    // A task whose ids are all gone keeps its slot until the next rebuild.
    static constexpr int32_t kMaxKeys = int32_t(kSlots * 3 / 4);
    // An id plus one must fit in uint16_t, and a power-of-two size lets the probe wrap with a
    // mask.
    static_assert(LEVEL_MAX_QTASK_IDS < 65535 && (kSlots & (kSlots - 1)) == 0);

    static uint32_t Home(const QTask* task) { return QHashTable_PointerSlot(task, kSlots); }
    // Linear probe: stopping at the first empty slot is correct because slots are never emptied
    // one at a time, so no gap can sit inside a probe run.
    uint32_t FindSlot(const QTask* task) const {
        for (uint32_t i = Home(task);; i = (i + 1) & (kSlots - 1)) {
            if (aptKey_[i] == task) return i;
            if (!aptKey_[i]) return kNone;
        }
    }
    // Reuses the task's own slot when it already has one; otherwise it claims the first empty slot
    // on the probe and counts it.
    uint32_t TakeSlot(const QTask* task) {
        uint32_t i = Home(task);
        while (aptKey_[i] && aptKey_[i] != task) i = (i + 1) & (kSlots - 1);
        if (!aptKey_[i]) {
            aptKey_[i] = task;
            ++nKeys_;
        }
        return i;
    }
    void ClearChains() {
        std::fill(std::begin(aptKey_), std::end(aptKey_), nullptr);
        std::fill(std::begin(anFirst_), std::end(anFirst_), uint16_t(0));
        std::fill(std::begin(anNext_), std::end(anNext_), uint16_t(0));
        nKeys_ = 0;
    }
    // Drops the slots of tasks that hold no id; the ids' tasks stay in aptOf_.
    void Rebuild() {
        // Keeps aptOf_, so every id still held is re-added and tasks with no ids lose their slots.
        ClearChains();
        for (int32_t id = 0; id < LEVEL_MAX_QTASK_IDS; ++id)
            if (aptOf_[id]) Add(id, aptOf_[id]);
    }

    // The task that owns each slot; null marks a free slot.
    const QTask* aptKey_[kSlots] = {};
    uint16_t anFirst_[kSlots] = {};                 // id + 1 of the chain's first, 0 for none
    uint16_t anNext_[LEVEL_MAX_QTASK_IDS] = {};     // id + 1 of the next id of the same task
    const QTask* aptOf_[LEVEL_MAX_QTASK_IDS] = {};  // the task each id is indexed under
    int32_t nKeys_ = 0;
};
// The single index for the id table; Level_Open clears it, and each write of Level_atLevelQTaskID
// goes with an Add or Remove here.
IdIndex Level_tIdIndex;

// Leaves the allocated flag alone, so each caller sets or clears it itself.
void ReleaseId(int32_t id) {
    if (Level_atLevelQTaskID[id]) QTask_DeleteQTaskRef(Level_atLevelQTaskID[id]);
    Level_atLevelQTaskID[id] = nullptr;
    Level_tIdIndex.Remove(id);
}

// ---- Handlers of the level types ----

void* LevelCreate(QTask* task, void*) {
    LevelQTask* level = AsLevel(task);
    level->nTime = 0;
    level->nTicks = 0;
    // Clock defaults: 30 ticks per second gives 1000 / 30 = 33 ms per tick, so 30 ticks add 990 ms
    // to nTime rather than 1000.
    level->nFrequency = 30;
    level->nMilisecondsPerTick = 1000 / 30;
    // The newest Level task becomes the one that the getters and the clock functions read.
    Level_ptQLevelQTask = task;
    return nullptr;
}
void* LevelRun(QTask* task) {
    // Children run before the clock moves on, so during the first tick they read nTime 0 and
    // nTicks 0.
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    LevelQTask* level = AsLevel(task);
    level->nTime += level->nMilisecondsPerTick;
    level->nTicks += 1;
    return nullptr;
}
void* LevelDelete(QTask* task) {
    if (Level_ptQLevelQTask == task) Level_ptQLevelQTask = nullptr;
    return nullptr;
}

void* StaticCreate(QTask* task, void*) {
    // Only the first Static task is remembered; later ones are not, even while the first is alive.
    if (!Level_ptStaticQTask) Level_ptStaticQTask = task;
    return nullptr;
}
// Deleting any Static task forgets the remembered one, even a second task
// that was never remembered.
void* StaticDelete(QTask*) {
    Level_ptStaticQTask = nullptr;
    return nullptr;
}
// The world's register and remove events reach the static objects through
// their branch.
void PassToChildren(QTask* task, QTaskEvent event, void* context) {
    QTask* child = QTask_GetFirstChild(task);
    while (child) {
        // The next sibling is fetched before the event fires, so the walk does not read the links
        // of a child that the event removed.
        QTask* next = QTask_GetNextSibling(child);
        QTask_TriggerQTaskEvent(child, event, context);
        child = next;
    }
}
void* StaticRegister(QTask* task, void* context) {
    PassToChildren(task, Level_t.eWorldRegister, context);
    return nullptr;
}
void* StaticRemove(QTask* task, void* context) {
    PassToChildren(task, Level_t.eWorldRemove, context);
    return nullptr;
}

void* DynamicCreate(QTask* task, void*) {
    // Unlike Static, the newest Dynamic task replaces the remembered one.
    Level_ptDynamicQTask = task;
    return nullptr;
}
void* DynamicRun(QTask* task) {
    if (Level_isDynamicQTaskPaused) return nullptr;
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    // Delayed runs come after the Dynamic children of the same tick.
    RunDelayed_Run();
    return nullptr;
}
void* DynamicDelete(QTask* task) {
    if (Level_ptDynamicQTask == task) Level_ptDynamicQTask = nullptr;
    return nullptr;
}

void* IdleCreate(QTask* task, void*) {
    Level_ptIdleQTask = task;
    return nullptr;
}
void* IdleDelete(QTask* task) {
    if (Level_ptIdleQTask == task) Level_ptIdleQTask = nullptr;
    return nullptr;
}

void* CameraBaseCreate(QTask* task, void*) {
    Level_ptCameraBaseQTask = task;
    return nullptr;
}
void* CameraBaseRun(QTask* task) {
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    return nullptr;
}
void* CameraBaseDelete(QTask* task) {
    if (Level_ptCameraBaseQTask == task) Level_ptCameraBaseQTask = nullptr;
    return nullptr;
}

void LinkLifecycle(QTaskType type, QTaskEventFn create, QTaskEventNoContextFn run, QTaskEventNoContextFn del) {
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_CREATE, create);
    // A null run handler leaves run unlinked, which is why Level_Open links Static's run handler
    // on its own.
    if (run) QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_RUN, run);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_DELETE, del);
}

// The ranges returned for the task and each of its ancestors in turn, until
// one answers with at least one; false when none does.
template <typename Fn>
bool WalkRanges(QTask* task, Fn&& visit) {
    // The walk goes on through every ancestor until visit accepts a range. The result is true when
    // visit accepted or when any range was seen at all, which lets callers tell "all ranges full"
    // from "no ranges".
    bool any = false;
    for (QTask* t = task; t; t = t->ptParent) {
        // Zeroed so that nCount stays 0 for a task whose type has no range handler linked.
        LevelQTaskRangeArray ranges{};
        QTask_TriggerQTaskEvent(t, Level_t.eGetLevelQTaskRange, &ranges);
        // nCount is capped at the array size even if a handler reports more.
        for (int32_t i = 0; i < ranges.nCount && i < LEVEL_MAX_RANGES; ++i) {
            any = true;
            if (visit(*ranges.aptRange[i])) return true;
        }
    }
    return any;
}

void ClearAllocatedFlags() { std::memset(Level_aisLevelQTaskAllocated, 0, sizeof Level_aisLevelQTaskAllocated); }

// Without a Level task the call does nothing. A frequency of 0 or less falls back to 30; 60 gives
// 1000 / 60 = 16 ms per tick.
void ResetClock(int32_t frequency) {
    if (!Level_ptQLevelQTask) return;
    LevelQTask* level = AsLevel(Level_ptQLevelQTask);
    if (frequency <= 0) frequency = 30;
    level->nTime = 0;
    level->nTicks = 0;
    level->nFrequency = frequency;
    level->nMilisecondsPerTick = 1000 / frequency;
}

// The task's address taken modulo 251 picks the bucket.
List* NoteBucket(const QTask* task) {
    return &Level_atQTaskNoteHashTable[reinterpret_cast<uintptr_t>(task) % LEVEL_NOTE_BUCKETS];
}

// Unlinks the node before freeing it, so the bucket never holds freed memory.
void FreeNoteNode(LevelQTaskNoteNode* node) {
    Node_Remove(&node->tNode);
    if (node->ptTask) QTask_DeleteQTaskRef(node->ptTask);
    Mem_DeAlloc(node);
}

}  // namespace

// ---- Level tasks ----

QTask* Level_New(QTask* parent) { return QTask_NewFn(parent, Level_t.eLevel, nullptr); }
QTask* Level_GetLevelQTask() { return Level_ptQLevelQTask; }
QTask* Level_GetStaticQTask() { return Level_ptStaticQTask; }
QTask* Level_GetDynamicQTask() { return Level_ptDynamicQTask; }
QTask* Level_GetIdleQTask() { return Level_ptIdleQTask; }
QTask* Level_GetCameraBaseQTask() { return Level_ptCameraBaseQTask; }
QTaskType Level_GetLevelQTaskType() { return Level_t.eLevel; }
QTaskType Level_GetStaticQTaskType() { return Level_t.eStatic; }
QTaskType Level_GetDynamicQTaskType() { return Level_t.eDynamic; }
QTaskType Level_GetIdleQTaskType() { return Level_t.eIdle; }
QTaskType Level_GetCameraBaseQTaskType() { return Level_t.eCameraBase; }

void Level_LoadObjects(const char* directory, int32_t frequency) {
    char path[FILE_MAX_PATH];
    // A path that would be cut off becomes empty instead, and a null directory gives
    // "/objects.qsc". For example, "data/l1" gives "data/l1/objects.qsc".
    if (std::snprintf(path, sizeof path, "%s/objects.qsc", directory ? directory : "") >= FILE_MAX_PATH) path[0] = 0;
    Level_LoadObjectFile(path, frequency);
}

void Level_LoadObjectFile(const char* path, int32_t frequency) {
    // All allocated flags are cleared first so the file can define any id; the clock restarts only
    // after loading.
    ClearAllocatedFlags();
    Level_LoadQTask(Level_ptQLevelQTask, path, 0);
    ResetClock(frequency);
}

void Level_LoadDynamicObjectFile(const char* path, int32_t frequency) {
    // Unlike the object file, this does not clear the allocated flags, and a failed load is fatal.
    if (!Level_LoadQTask(Level_ptDynamicQTask, path, 0))
        LDebug_Fatal("Level_Load(): Couldn't load script: %s", path ? path : "");
    ResetClock(frequency);
}

void Level_FreeObjects() {
    // References are left in place; those of deleted tasks then answer null.
    if (Level_ptQLevelQTask) QTask_DeleteChildren(Level_ptQLevelQTask);
    ClearAllocatedFlags();
}

void Level_FreeDynamicObjects() {
    if (Level_ptDynamicQTask) QTask_DeleteChildren(Level_ptDynamicQTask);
    // Only ids whose task is gone are freed, so ids of tasks outside the Dynamic branch stay
    // allocated.
    for (int32_t id = 0; id < LEVEL_MAX_QTASK_IDS; ++id)
        if (!QReference_GetQTask(Level_atLevelQTaskID[id])) Level_aisLevelQTaskAllocated[id] = 0;
}

int32_t Level_GetTime() { return Level_ptQLevelQTask ? AsLevel(Level_ptQLevelQTask)->nTime : 0; }
int32_t Level_GetTicks() { return Level_ptQLevelQTask ? AsLevel(Level_ptQLevelQTask)->nTicks : 0; }
int32_t Level_GetMilisecondsPerTick() {
    return Level_ptQLevelQTask ? AsLevel(Level_ptQLevelQTask)->nMilisecondsPerTick : 0;
}
void Level_SetDynamicQTaskPauseMode(int32_t isPaused) { Level_isDynamicQTaskPaused = isPaused ? 1 : 0; }
int32_t Level_GetDynamicQTaskPauseMode() { return Level_isDynamicQTaskPaused; }
void Level_SetDynamicQTaskActivityMode(int32_t isActive) { Level_isDynamicQTaskActive = isActive ? 1 : 0; }
int32_t Level_DynamicQTaskActive() { return Level_isDynamicQTaskActive || !Level_isDynamicQTaskPaused; }

QTask* Level_GetChildQTaskOfType(QTask* task, QTask* after, QTaskType type, int32_t isRecursive) {
    // Returns the first task of the type found after `after` in walk order, or the first match at
    // all when after is null; if after is never met, the result is null.
    if (!task) return nullptr;
    bool isCounting = after == nullptr;
    // Pre-order walk without recursion: a child, its subtree, then its next sibling.
    QTask* t = QTask_GetFirstChild(task);
    while (t) {
        if (isCounting && t->nType == type) return t;
        if (t == after) isCounting = true;
        // Without isRecursive only direct children are visited, because the climb below always
        // starts from a child of task.
        QTask* next = isRecursive ? QTask_GetFirstChild(t) : nullptr;
        if (!next) {
            // The climb stops at task, so the walk never leaves its subtree.
            for (QTask* up = t; up && up != task; up = up->ptParent) {
                if ((next = QTask_GetNextSibling(up))) break;
            }
        }
        t = next;
    }
    return nullptr;
}

// ---- Ids ----

void Level_DefineQTaskID(int32_t id, QTask* task) {
    // A bad id or a null task is ignored without a message.
    if (!IsId(id) || !task) return;
    const int32_t old = Level_GetLevelQTaskIDFromQTask(task);
    if (old >= 0) {
        // A task that already holds an allocated id keeps it, and the new id is not defined. A
        // task whose id was only cleared is moved: its old reference is released first.
        if (Level_aisLevelQTaskAllocated[old]) return;
        ReleaseId(old);
    }
    // Fatal only when the id is allocated and still answers a live task; a cleared id is taken
    // over, and its previous task loses it.
    if (Level_aisLevelQTaskAllocated[id] && QReference_GetQTask(Level_atLevelQTaskID[id]))
        LDebug_Fatal("LevelQTaskID %d already defined", id);
    ReleaseId(id);
    Level_atLevelQTaskID[id] = QTask_NewQTaskRef(task);
    Level_tIdIndex.Add(id, task);
    Level_aisLevelQTaskAllocated[id] = 1;
}

void Level_ClearQTaskID(int32_t id) {
    // Only the flag is cleared: the id still maps to its task and the task to the id until the id
    // is redefined.
    if (IsId(id)) Level_aisLevelQTaskAllocated[id] = 0;
}

void Level_ClearQTaskIDRecursive(QTask* task) {
    if (!task) return;
    Level_ClearQTaskID(Level_GetLevelQTaskIDFromQTask(task));
    for (QTask* c = QTask_GetFirstChild(task); c; c = QTask_GetNextSibling(c)) Level_ClearQTaskIDRecursive(c);
}

QTask* Level_GetQTaskFromLevelQTaskID(int32_t id) {
    return IsId(id) ? QReference_GetQTask(Level_atLevelQTaskID[id]) : nullptr;
}

int32_t Level_GetLevelQTaskIDFromQTask(const QTask* task) { return task ? Level_tIdIndex.Find(task) : -1; }

int32_t Level_GetLevelQTaskIDFromQTaskAllocated(const QTask* task) {
    const int32_t id = Level_GetLevelQTaskIDFromQTask(task);
    return id >= 0 && Level_aisLevelQTaskAllocated[id] ? id : -1;
}

int32_t Level_IsLevelQTaskIDAllocated(int32_t id) { return IsId(id) ? Level_aisLevelQTaskAllocated[id] : 0; }

// The lowest id with no live task; allocated flags and reserved ranges play no part.
int32_t Level_GetUniqueQTaskID() {
    for (int32_t id = 0; id < LEVEL_MAX_QTASK_IDS; ++id)
        if (!QReference_GetQTask(Level_atLevelQTaskID[id])) return id;
    return -1;
}

int32_t Level_IsQTaskIDFree(int32_t id) {
    for (Node* n = List_First(&Level_tQTaskRangeList); n; n = Node_Next(n)) {
        const auto* r = reinterpret_cast<const LevelQTaskRange*>(n);
        if (id >= r->nFirst && id < r->nEnd) return 0;
    }
    return 1;
}

int32_t Level_AllocQTaskID(QTask* task, int32_t isInRange, int32_t first, int32_t end) {
    // Search bounds: [first, end) when isInRange, else the whole table. Both are clamped to the
    // table, so first 100 and end 110 try 109 down to 100.
    int32_t top = isInRange ? end - 1 : LEVEL_MAX_QTASK_IDS - 1;
    int32_t bottom = isInRange ? first : 0;
    if (top >= LEVEL_MAX_QTASK_IDS) top = LEVEL_MAX_QTASK_IDS - 1;
    if (bottom < 0) bottom = 0;
    // The search goes downward, so the highest free id is taken.
    for (int32_t id = top; id >= bottom; --id) {
        // Only the flag is checked: a cleared id whose task is alive can be handed out, and
        // Level_DefineQTaskID then takes it from that task.
        if (Level_aisLevelQTaskAllocated[id]) continue;
        if (!isInRange && !Level_IsQTaskIDFree(id)) continue;
        Level_DefineQTaskID(id, task);
        return id;
    }
    return -1;
}

int32_t Level_AutoAllocateQTaskID(QTask* task) {
    int32_t found = -1;
    // Each range seen is tried in turn; the first range with a free id wins.
    const bool any = WalkRanges(task, [&](const LevelQTaskRange& r) {
        found = Level_AllocQTaskID(task, 1, r.nFirst, r.nEnd);
        return found >= 0;
    });
    if (found >= 0) return found;
    // When ranges exist but all are full, the result is -1 with no fallback to unreserved ids.
    if (any) return -1;
    // Only a task with no ranges on itself or its ancestors takes an id outside every reserved
    // range.
    return Level_AllocQTaskID(task, 0, 0, LEVEL_MAX_QTASK_IDS);
}

void* Level_GetQTaskRangeHandler(QTask* task, void* context) {
    auto* ranges = static_cast<LevelQTaskRangeArray*>(context);
    ranges->nCount = 0;
    if (!task) return nullptr;
    for (Node* n = List_First(&Level_tQTaskRangeList); n; n = Node_Next(n)) {
        auto* r = reinterpret_cast<LevelQTaskRange*>(n);
        // Every range whose type the task's type derives from is collected, in list order, up to
        // LEVEL_MAX_RANGES.
        if (ranges->nCount < LEVEL_MAX_RANGES && QTask_IsQTaskTypeDerived(task->nType, r->nType))
            ranges->aptRange[ranges->nCount++] = r;
    }
    return nullptr;
}

void Level_AllocQTaskRangeForQTaskType(QTaskType type, int32_t first, int32_t end) {
    auto* r = static_cast<LevelQTaskRange*>(Mem_Alloc(sizeof(LevelQTaskRange)));
    r->nType = type;
    r->nFirst = first;
    r->nEnd = end;
    List_AddTail(&Level_tQTaskRangeList, &r->tNode);
    // The handler is linked only when the type has none yet, so several ranges for one type share
    // one link.
    if (!QTask_GetHandler(Level_t.eGetLevelQTaskRange, type).pfContext)
        QTask_LinkQTaskEventHandlerFn(type, Level_t.eGetLevelQTaskRange, Level_GetQTaskRangeHandler);
}

int32_t Level_IsLevelQTaskIDValidForQTask(int32_t id, QTask* task) {
    bool inside = false;
    const bool any = WalkRanges(task, [&](const LevelQTaskRange& r) {
        // inside holds the result for the last range visited, which is the accepted one whenever
        // the walk stopped early.
        inside = id >= r.nFirst && id < r.nEnd;
        return inside;
    });
    if (inside) return 1;
    if (any) return 0;
    return Level_IsQTaskIDFree(id);
}

// ---- Unique names and notes ----

char* Level_GetUniqueQTaskNameFromTask(char* buffer, QTask* task) {
    // Cleared first, so a null task yields the empty text.
    buffer[0] = 0;
    if (!task) return buffer;
    // A type with its own name handler writes the name itself; the last byte is then forced to end
    // the text.
    if (QTask_GetHandler(Level_t.eGetUniqueQTaskName, task->nType).pfContext) {
        QTask_TriggerQTaskEvent(task, Level_t.eGetUniqueQTaskName, buffer);
        buffer[LEVEL_UNIQUE_NAME_SIZE - 1] = 0;
        return buffer;
    }
    const char* name = QTask_GetQTaskTypeName(task->nType);
    // The default name is the type name, an underscore and the task's id, such as "Static_12"; a
    // task without an id gets "Static_-1".
    std::snprintf(buffer, LEVEL_UNIQUE_NAME_SIZE, "%s_%d", name ? name : "", Level_GetLevelQTaskIDFromQTask(task));
    return buffer;
}

QTask* Level_GetQTaskFromUniqueQTaskName(const char* name) {
    if (!name) return nullptr;
    // Only the digits after the last underscore count, so "a_b_7" means id 7.
    const char* underscore = std::strrchr(name, '_');
    if (!underscore) return nullptr;
    int32_t id = 0;
    // An empty digit run parses as id 0, so "Static_" names the task of id 0; a sign or any other
    // character gives null.
    for (const char* p = underscore + 1; *p; ++p) {
        if (*p < '0' || *p > '9') return nullptr;
        // Checked before each multiply, so id stays below about ten times LEVEL_MAX_QTASK_IDS and
        // cannot overflow; ids at or above the table size are then refused by
        // Level_GetQTaskFromLevelQTaskID.
        if (id > LEVEL_MAX_QTASK_IDS) return nullptr;  // out of range: no task
        id = id * 10 + (*p - '0');
    }
    return Level_GetQTaskFromLevelQTaskID(id);
}

const char* Level_GetQTaskNote(QTask* task) {
    // A null task, or one with no note entry, gives the empty text.
    const LevelQTaskNoteNode* node = task ? Level_GetQTaskNoteNode(task) : nullptr;
    return node ? node->zText : "";
}
void Level_SetQTaskNote(QTask*, const char*) {}
void Level_DeleteQTaskNote(QTask*) {}

LevelQTaskNoteNode* Level_NewQTaskNoteNode(QTask* task, const char* text) {
    auto* node = static_cast<LevelQTaskNoteNode*>(Mem_Alloc(sizeof(LevelQTaskNoteNode)));
    node->ptTask = QTask_NewQTaskRef(task);
    // The text is cut to LEVEL_NOTE_TEXT_SIZE - 1 characters. Nothing stops a second entry for the
    // same task; lookups return the earliest one in the bucket.
    std::snprintf(node->zText, sizeof node->zText, "%s", text ? text : "");
    List_AddTail(NoteBucket(task), &node->tNode);
    return node;
}

LevelQTaskNoteNode* Level_GetQTaskNoteNode(QTask* task) {
    // Entries whose task was deleted are freed as the walk passes them, so a lookup can release
    // memory; next is read before any free.
    Node* n = List_First(NoteBucket(task));
    while (n) {
        Node* next = Node_Next(n);
        auto* note = reinterpret_cast<LevelQTaskNoteNode*>(n);
        QTask* holder = QReference_GetQTask(note->ptTask);
        if (!holder) FreeNoteNode(note);
        else if (holder == task) return note;
        n = next;
    }
    return nullptr;
}

void Level_DeleteQTaskNoteNode(LevelQTaskNoteNode* node) {
    if (node) FreeNoteNode(node);
}

void Level_SetStaticBranchEvents(QTaskEvent registerEvent, QTaskEvent removeEvent) {
    // Level_Open links the Static branch only to the events set before it runs.
    Level_t.eWorldRegister = registerEvent;
    Level_t.eWorldRemove = removeEvent;
}

// ---- Events ----

QTaskEvent Level_GetPrintQTaskInfoQTaskEvent() { return Level_t.ePrintQTaskInfo; }
QTaskEvent Level_GetUniqueQTaskNameEvent() { return Level_t.eGetUniqueQTaskName; }
QTaskEvent Level_GetSaveQTaskEvent() { return Level_t.eSaveTask; }
QTaskEvent Level_GetAllowSaveQTaskEvent() { return Level_t.eAllowSaveTask; }
QTaskEvent Level_GetLevelQTaskRangeEvent() { return Level_t.eGetLevelQTaskRange; }
QTaskEvent Level_GetRegisterLevelScriptSymbolsEvent() { return Level_t.eRegisterLevelScriptSymbols; }
QTaskEvent Level_GetRemoveLevelScriptSymbolsEvent() { return Level_t.eRemoveLevelScriptSymbols; }
QTaskEvent Level_GetUpdateInternalDataAfterLoadEvent() { return Level_t.eUpdateInternalDataAfterLoad; }

// ---- Module ----

void Level_Open() {
    LevelModule& t = Level_t;
    const QTaskType base = QTask_GetBaseQTaskType();
    t.eLevel = QTask_NewQTaskType("Level", sizeof(LevelQTask), base, 0);
    t.eStatic = QTask_NewQTaskType("Static", sizeof(QTask), base, 0);
    t.eDynamic = QTask_NewQTaskType("Dynamic", sizeof(QTask), base, 0);
    t.eIdle = QTask_NewQTaskType("Idle", sizeof(QTask), base, 0);
    t.eCameraBase = QTask_NewQTaskType("CameraBase", sizeof(QTask), base, 0);
    LinkLifecycle(t.eLevel, LevelCreate, LevelRun, LevelDelete);
    LinkLifecycle(t.eStatic, StaticCreate, nullptr, StaticDelete);
    // Static gets its run handler directly because LinkLifecycle was given null for it.
    QTask_LinkQTaskEventHandlerNoContextFn(t.eStatic, QTASK_EVENT_RUN, QTask_NullHandlerNoContext);
    // An event still null at this point is not linked.
    if (t.eWorldRegister != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerFn(t.eStatic, t.eWorldRegister, StaticRegister);
    if (t.eWorldRemove != QTASK_EVENT_NULL) QTask_LinkQTaskEventHandlerFn(t.eStatic, t.eWorldRemove, StaticRemove);
    LinkLifecycle(t.eDynamic, DynamicCreate, DynamicRun, DynamicDelete);
    LinkLifecycle(t.eIdle, IdleCreate, QTask_NullHandlerNoContext, IdleDelete);
    LinkLifecycle(t.eCameraBase, CameraBaseCreate, CameraBaseRun, CameraBaseDelete);

    t.ePrintQTaskInfo = QTask_NewQTaskEventFn(base, "PrintQTaskInfo");
    t.eGetUniqueQTaskName = QTask_NewQTaskEventFn(base, "GetUniqueQTaskName");
    t.eSaveTask = QTask_NewQTaskEventFn(base, "SaveTask");
    t.eAllowSaveTask = QTask_NewQTaskEventFn(base, "AllowSaveTask");
    t.eGetLevelQTaskRange = QTask_NewQTaskEventFn(base, "GetLevelQTaskRange");
    t.eRegisterLevelScriptSymbols = QTask_NewQTaskEventNoContextFn(base, "RegisterLevelScriptSymbols");
    t.eRemoveLevelScriptSymbols = QTask_NewQTaskEventNoContextFn(base, "RemoveLevelScriptSymbols");
    t.eUpdateInternalDataAfterLoad = QTask_NewQTaskEventNoContextFn(base, "UpdateInternalDataAfterLoad");

    // Parameter types and task files are opened before the id and note state is reset.
    Level_OpenParameterTypes();
    Level_OpenTaskFiles();
    Level_isDynamicQTaskPaused = 0;
    Level_isDynamicQTaskActive = 0;
    for (List& bucket : Level_atQTaskNoteHashTable) List_Init(&bucket);
    List_Init(&Level_tQTaskRangeList);
    std::memset(Level_atLevelQTaskID, 0, sizeof Level_atLevelQTaskID);
    Level_tIdIndex.Clear();
    ClearAllocatedFlags();
    t.isOpen = true;
}

void Level_Close() {
    LevelModule& t = Level_t;
    if (!t.isOpen) return;
    while (Node* n = List_RemHead(&Level_tQTaskRangeList)) Mem_DeAlloc(n);
    // FreeNoteNode unlinks each node, so the bucket head moves on until the bucket is empty.
    for (List& bucket : Level_atQTaskNoteHashTable)
        while (Node* n = List_First(&bucket)) FreeNoteNode(reinterpret_cast<LevelQTaskNoteNode*>(n));
    Level_CloseTaskFiles();
    Level_CloseParameterTypes();
    // Context and no-context events are deleted through the call that matches how each was
    // created.
    for (QTaskEvent* e : {&t.ePrintQTaskInfo, &t.eGetUniqueQTaskName, &t.eSaveTask, &t.eAllowSaveTask,
                          &t.eGetLevelQTaskRange}) {
        QTask_DeleteQTaskEvent(*e);
        *e = QTASK_EVENT_NULL;
    }
    for (QTaskEvent* e :
         {&t.eRegisterLevelScriptSymbols, &t.eRemoveLevelScriptSymbols, &t.eUpdateInternalDataAfterLoad}) {
        QTask_DeleteQTaskEventNoContext(*e);
        *e = QTASK_EVENT_NULL;
    }
    for (QTaskType* type : {&t.eLevel, &t.eStatic, &t.eDynamic, &t.eIdle, &t.eCameraBase}) {
        QTask_DeleteQTaskType(*type);
        *type = QTASK_TYPE_UNDEFINED;
    }
    // Every id's reference is released and its entry removed from the index, leaving the table
    // empty for the next Level_Open.
    for (int32_t id = 0; id < LEVEL_MAX_QTASK_IDS; ++id) ReleaseId(id);
    ClearAllocatedFlags();
    t.isOpen = false;
}
