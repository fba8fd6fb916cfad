/*
 * Defines the saved level object MagicObjConfig, whose Name, Model and TaskType parameters each
 * keep one entry of the shared magic-object type table in step with the level. Each data update
 * renews the entry: an entry of the same name is removed and made again with the configuration's
 * parameter block, which the entry then holds. aptOwner records which configuration made each
 * slot, and Sync checks it first so a configuration never touches an entry or block replaced
 * elsewhere. After a load, the task type's MagicObjUpdateTagItems handler rebuilds the block
 * before renewal.
 */
#include "models/magicobjconfig.h"

#include <cstddef>
#include <cstring>

#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "level/level.h"
#include "level/levelobjecttype.h"
#include "level/parameterenumlist.h"
#include "level/parameterlist.h"

namespace {

struct MagicObjConfigModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    QTaskEvent eUpdateTagItems = QTASK_EVENT_NULL;
    ParameterList* ptParameterList = nullptr;
    // Set once MagicObjConfig_Open has made the enum list; while false,
    // MagicObjConfig_IsListedTaskType answers 0 and MagicObjConfig_Close skips the release.
    bool isEnumListAllocated = false;
    // The configuration that made each entry of the type table, so that a
    // configuration whose entry another one replaced knows its block is gone.
    QTask* aptOwner[MAGICOBJ_MAX_TYPES] = {};
};
MagicObjConfigModule MagicObjConfig_t;

}  // namespace

// Names of the task types a configuration may give; filled by MagicObjConfig_Open and bound to the
// TaskType parameter.
ParameterEnumList MagicObjConfig_tTaskTypeEnumList;

namespace {

// The handlers receive the level object's task, whose memory is laid out as MagicObjConfig, the
// size registered for the type.
MagicObjConfig* AsConfig(QTask* task) { return reinterpret_cast<MagicObjConfig*>(task); }

// Meaningful only for pointers into MagicObj_atMagicObjType; the result is the slot index aptOwner
// uses.
int32_t IndexOf(const MagicObjType* entry) { return static_cast<int32_t>(entry - MagicObj_atMagicObjType); }

// Copies at most 16 characters; a 16-character text fills the field unterminated.
void CopyName(char* out, const char* text) {
    // For example "ab" gives 'a', 'b' and 14 zero bytes; a null text leaves the field all zero.
    std::memset(out, 0, MAGICOBJ_NAME_SIZE);
    if (text) std::memcpy(out, text, strnlen(text, MAGICOBJ_NAME_SIZE));
}

// Forgets an entry that is no longer this configuration's: whoever removed it
// released the block it held.
void Sync(QTask* task) {
    MagicObjConfig* c = AsConfig(task);
    // The entry is kept only while its slot is within the table, still records this task as its
    // maker and still has a name; otherwise entry and block pointers are dropped without releasing
    // anything.
    if (!c->ptEntry) return;
    const int32_t i = IndexOf(c->ptEntry);
    if (i >= 0 && i < MagicObj_nMagicObjType && MagicObjConfig_t.aptOwner[i] == task && c->ptEntry->zName[0]) return;
    c->ptEntry = nullptr;
    c->pParameters = nullptr;
}

// Lets go of the entry, which keeps its block; the configuration goes on
// with a copy of it when the task type tells its size.
void Disown(QTask* task) {
    MagicObjConfig* c = AsConfig(task);
    // Needs a non-null ptEntry; the only caller checks it.
    MagicObjConfig_t.aptOwner[IndexOf(c->ptEntry)] = nullptr;
    c->ptEntry = nullptr;
    void* block = c->pParameters;
    c->pParameters = nullptr;
    const QTaskEvent sizeEvent = MagicObj_GetGetMagicObjParameterSizeEvent();
    const auto type = static_cast<QTaskType>(c->nTaskType);
    // Without a block, a valid task type or a size handler, or with a size of 0 or less, the
    // configuration is left with no block at all.
    if (!block || !QTask_IsQTaskTypeValid(c->nTaskType) || !QTask_GetHandler(sizeEvent, type).pfContext) return;
    int32_t size = 0;
    QTask_QTaskTypeTriggerQTaskEvent(type, sizeEvent, &size);
    if (size <= 0) return;
    c->pParameters = Mem_Alloc(static_cast<size_t>(size));
    std::memcpy(c->pParameters, block, static_cast<size_t>(size));
}

// Makes the configuration's entry anew from its current values.
void Renew(QTask* task) {
    // Sync first, so a slot removed or taken over since the last update is not removed again.
    Sync(task);
    MagicObjConfig* c = AsConfig(task);
    if (c->ptEntry) {
        if (std::strncmp(c->ptEntry->zName, c->zName, MAGICOBJ_NAME_SIZE) == 0) {
            // The block goes on to the new entry.
            c->ptEntry->pParameters = nullptr;
            MagicObj_RemoveMagicObjType(c->ptEntry);
            MagicObjConfig_t.aptOwner[IndexOf(c->ptEntry)] = nullptr;
            c->ptEntry = nullptr;
        } else {
            // Renamed: the entry under the old name stays until something removes it.
            Disown(task);
        }
    }
    // A configuration without a name makes no entry but keeps whatever block it has.
    if (!c->zName[0]) return;
    if (!MagicObjConfig_IsListedTaskType(c->nTaskType)) {
        // zName may fill all 16 bytes unterminated, so the warning prints a 17-byte terminated
        // copy.
        char name[MAGICOBJ_NAME_SIZE + 1] = {};
        std::memcpy(name, c->zName, MAGICOBJ_NAME_SIZE);
        LDebug_Warning("MagicObjConfig \"%s\": task type %d is no magic-object part type", name, c->nTaskType);
        return;
    }
    // The new entry holds the same block as c->pParameters, so from here on removing the entry
    // releases it.
    MagicObjType* entry = MagicObjConfig_AllocMagicObj(c->zName, c->zModel, c->nTaskType, c->pParameters);
    if (!entry) return;
    c->ptEntry = entry;
    // MagicObjConfig_AllocMagicObj leaves the slot without a maker; this records the
    // configuration.
    MagicObjConfig_t.aptOwner[IndexOf(entry)] = task;
}

struct ListedSearch {
    int32_t nType;
    bool isFound;
};

// Called for each candidate of the enum list: a task type counts as listed when some int32
// candidate holds that value and its name is also an item of the list. Once found, later
// candidates are ignored.
void FindListed(const ParameterEnumCandidate* candidate, void* data) {
    auto* s = static_cast<ListedSearch*>(data);
    if (s->isFound || !candidate->zName || !candidate->pValue) return;
    if (candidate->nType != Level_GetParameterTypeint32()) return;
    if (*static_cast<const int32_t*>(candidate->pValue) != s->nType) return;
    s->isFound = ParameterEnumList_GetItem(&MagicObjConfig_tTaskTypeEnumList, candidate->zName) != nullptr;
}

}  // namespace

// ---- Handlers ----

namespace {

// A new configuration starts with empty name and model, no entry, no block and the task type named
// "MagicObj".
void* MagicObjConfig_CreateHandler(QTask* task, void*) {
    MagicObjConfig* c = AsConfig(task);
    std::memset(c->zName, 0, sizeof c->zName);
    std::memset(c->zModel, 0, sizeof c->zModel);
    c->ptEntry = nullptr;
    c->pParameters = nullptr;
    const QTaskType magicObj = QTask_GetQTaskTypeSafe("MagicObj");
    c->nTaskType = magicObj;
    return nullptr;
}

void* MagicObjConfig_DeleteHandler(QTask* task) {
    // After Sync, a remaining entry is still this configuration's and holds its block, so removing
    // it releases the block; otherwise any block is private, such as the copy Disown made, and is
    // released here.
    Sync(task);
    MagicObjConfig* c = AsConfig(task);
    if (c->ptEntry) {
        MagicObjConfig_t.aptOwner[IndexOf(c->ptEntry)] = nullptr;
        MagicObj_RemoveMagicObjType(c->ptEntry);  // releases the block it holds
    } else if (c->pParameters) {
        Mem_DeAlloc(c->pParameters);
    }
    c->ptEntry = nullptr;
    c->pParameters = nullptr;
    return nullptr;
}

void* MagicObjConfig_UpdateInternalDataHandler(QTask* task, void*) {
    MagicObjConfig* c = AsConfig(task);
    char note[MAGICOBJ_NAME_SIZE + 1] = {};
    // The note gets a terminated copy of the name, which may fill all 16 bytes.
    std::memcpy(note, c->zName, MAGICOBJ_NAME_SIZE);
    Level_SetQTaskNote(task, note);
    Renew(task);
    return nullptr;
}

// Linked in MagicObjConfig_Open to the level's after-load event rather than held in the type
// descriptor.
void* MagicObjConfig_UpdateInternalDataAfterLoadHandler(QTask* task) {
    Sync(task);
    MagicObjConfig* c = AsConfig(task);
    const QTaskEvent event = MagicObjConfig_t.eUpdateTagItems;
    // When the task type is invalid or has no MagicObjUpdateTagItems handler, nothing is rebuilt
    // and the entry is not renewed.
    if (!QTask_IsQTaskTypeValid(c->nTaskType)) return nullptr;
    const QTaskHandler handler = QTask_GetHandler(event, static_cast<QTaskType>(c->nTaskType));
    if (!handler.pfContext) return nullptr;
    // The handler releases the old block itself: the entry must not keep it.
    if (c->ptEntry) c->ptEntry->pParameters = nullptr;
    // Renew afterwards passes c->pParameters on to the entry of the same name.
    MagicObjUpdateTagItemsRequest request{task, c};
    handler.pfContext(task, &request);
    // The entry gets the block just built.
    Renew(task);
    return nullptr;
}

// Filled by MagicObjConfig_Open; the type descriptor refers to it by address, so its later value
// is what the level code sees.
ParameterList* MagicObjConfig_ptParameterList = nullptr;

// A saved level object of MagicObjConfig's size on the base task type, with create, delete and
// update-internal-data handlers.
const LevelObjectType MagicObjConfig_tType = {
    "MagicObjConfig", sizeof(MagicObjConfig), QTask_GetBaseQTaskType, LEVELOBJECT_SAVED,
    MagicObjConfig_CreateHandler, nullptr, MagicObjConfig_DeleteHandler, MagicObjConfig_UpdateInternalDataHandler,
    nullptr, nullptr, &MagicObjConfig_ptParameterList, nullptr,
};

}  // namespace

// Room exists when the table is not full, when a free slot exists, or when a same-named entry is
// removed. For example, with all 1024 slots counted and named and none named `name`, the warning
// is given and null returned.
MagicObjType* MagicObjConfig_AllocMagicObj(const char* name, const char* model, int32_t taskType, void* parameters) {
    if (!name || !name[0]) return nullptr;
    bool hasRoom = MagicObj_nMagicObjType < MAGICOBJ_MAX_TYPES;
    for (int32_t i = 0; i < MagicObj_nMagicObjType; ++i) {
        MagicObjType& e = MagicObj_atMagicObjType[i];
        if (!e.zName[0]) {
            hasRoom = true;
            continue;
        }
        if (std::strncmp(e.zName, name, MAGICOBJ_NAME_SIZE) != 0) continue;
        // The block being handed on is not released with the entry that held it.
        if (e.pParameters == parameters) e.pParameters = nullptr;
        // Only the first entry of that name is removed; clearing its owner lets the configuration
        // that made it see the loss at its next Sync.
        MagicObj_RemoveMagicObjType(&e);
        MagicObjConfig_t.aptOwner[i] = nullptr;
        hasRoom = true;
        break;
    }
    if (!hasRoom) {
        LDebug_Warning("MagicObjConfig: no room for a magic-object type (at most %d)", MAGICOBJ_MAX_TYPES);
        return nullptr;
    }
    // The first free slot is taken, which may lie before the one just emptied.
    MagicObjType* entry = MagicObj_AllocMagicObjType();
    CopyName(entry->zName, name);
    CopyName(entry->zModel, model);
    entry->nQTaskType = static_cast<uint16_t>(taskType);
    entry->pParameters = parameters;
    MagicObjConfig_t.aptOwner[IndexOf(entry)] = nullptr;
    return entry;
}

int32_t MagicObjConfig_IsListedTaskType(int32_t taskType) {
    // Until MagicObjConfig_Open has built the enum list, no type is listed.
    if (!QTask_IsQTaskTypeValid(taskType) || !MagicObjConfig_t.isEnumListAllocated) return 0;
    ListedSearch search{taskType, false};
    ParameterEnumList_EnumerateItems(&MagicObjConfig_tTaskTypeEnumList, FindListed, &search);
    return search.isFound ? 1 : 0;
}

QTaskType MagicObjConfig_GetQTaskType() { return MagicObjConfig_t.eQTaskType; }
ParameterEnumList* MagicObjConfig_GetTaskTypeEnumList() { return &MagicObjConfig_tTaskTypeEnumList; }
QTaskEvent MagicObjConfig_GetUpdateTagItemsQTaskEvent() { return MagicObjConfig_t.eUpdateTagItems; }

// The type is registered before its after-load handler is linked; each AddParameter result is the
// list the next call extends, and the final one is stored where the descriptor looks.
void MagicObjConfig_Open() {
    MagicObjConfigModule& m = MagicObjConfig_t;
    for (QTask*& owner : m.aptOwner) owner = nullptr;
    const QTaskType type = m.eQTaskType = LevelObject_NewType<MagicObjConfig_tType>();
    m.eUpdateTagItems = QTask_NewQTaskEventFn(QTask_GetBaseQTaskType(), "MagicObjUpdateTagItems");
    QTask_LinkQTaskEventHandlerNoContextFn(type, Level_GetUpdateInternalDataAfterLoadEvent(),
                                           MagicObjConfig_UpdateInternalDataAfterLoadHandler);
    ParameterEnumList_Alloc(&MagicObjConfig_tTaskTypeEnumList);
    m.isEnumListAllocated = true;
    // These four names are the items TaskType offers and MagicObjConfig_IsListedTaskType checks
    // against.
    for (const char* name : {"TASKTYPE_MAGICOBJ", "TASKTYPE_BONEMAGICOBJ", "TASKTYPE_SHADOWVOLUME",
                             "TASKTYPE_HUMANSHADOW"})
        ParameterEnumList_AddItem(&MagicObjConfig_tTaskTypeEnumList, name);
    ParameterList* list = ParameterList_New(3);
    list = ParameterList_AddParameter(list, offsetof(MagicObjConfig, zName), Level_GetParameterTypeString16(), "Name",
                                      7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(MagicObjConfig, zModel), Level_GetParameterTypeString16(),
                                      "Model", 7, nullptr);
    MagicObjConfig_ptParameterList =
        ParameterList_AddParameter(list, offsetof(MagicObjConfig, nTaskType),
                                   ParameterEnumList_GetParameterTypeEnumListInt32(), "TaskType", 7,
                                   &MagicObjConfig_tTaskTypeEnumList);
}

// The enum list, event and type are released only when they were made; owners are cleared without
// touching the table entries, which stay until something removes them.
void MagicObjConfig_Close() {
    MagicObjConfigModule& m = MagicObjConfig_t;
    if (m.isEnumListAllocated) ParameterEnumList_DeAlloc(&MagicObjConfig_tTaskTypeEnumList);
    m.isEnumListAllocated = false;
    ParameterList_Delete(MagicObjConfig_ptParameterList);
    MagicObjConfig_ptParameterList = nullptr;
    if (m.eUpdateTagItems != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(m.eUpdateTagItems);
    if (m.eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eQTaskType);
    m.eQTaskType = QTASK_TYPE_UNDEFINED;
    m.eUpdateTagItems = QTASK_EVENT_NULL;
    for (QTask*& owner : m.aptOwner) owner = nullptr;
}
