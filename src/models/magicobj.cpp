/*
 * Keeps the table of magic-object types that the script function DefineMagicObj fills and other
 * code looks up by name. Entries are appended through NewEntry or reused by
 * MagicObj_AllocMagicObjType. A removed entry is only marked free by clearing its name, so
 * MagicObj_nMagicObjType counts slots in use or free and shrinks only at MagicObj_Close. The four
 * task events are made on the base task type at open. For each type, a size handler tells how many
 * bytes its parameter block needs and a parse handler fills that block from the script arguments.
 */
#include "models/magicobj.h"

#include <cstring>

#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "script/qvm.h"
#include "script/symbol.h"

MagicObjType MagicObj_atMagicObjType[MAGICOBJ_MAX_TYPES];
int32_t MagicObj_nMagicObjType = 0;

namespace {

// Event ids made by MagicObj_Open and deleted by MagicObj_Close; they are QTASK_EVENT_NULL while
// closed, which HasHandler treats as no handler.
struct MagicObjModule {
    QTaskEvent eParseParameters = QTASK_EVENT_NULL;
    QTaskEvent eGetParameterSize = QTASK_EVENT_NULL;
    QTaskEvent eEnter = QTASK_EVENT_NULL;
    QTaskEvent eSetParameters = QTASK_EVENT_NULL;
};
MagicObjModule MagicObj_t;

// The table never grows past its size: a definition beyond it is fatal.
MagicObjType* NewEntry() {
    if (MagicObj_nMagicObjType >= MAGICOBJ_MAX_TYPES)
        LDebug_Fatal("Too many magic object types (at most %d)", MAGICOBJ_MAX_TYPES);
    // The slot is zeroed but not counted: the caller increments MagicObj_nMagicObjType once the
    // entry is filled.
    MagicObjType* entry = &MagicObj_atMagicObjType[MagicObj_nMagicObjType];
    std::memset(entry, 0, sizeof *entry);
    return entry;
}

bool HasHandler(QTaskType type, QTaskEvent event) {
    return event != QTASK_EVENT_NULL && QTask_GetHandler(event, type).pfContext != nullptr;
}

// DefineMagicObj(name, model, task type, type-specific values...)
ScriptValue MagicObj_DefineMagicObjCB(ScriptContext, ScriptArgs* args) {
    const ScriptValue done{1, 1.0, ""};
    char name[MAGICOBJ_NAME_SIZE];
    char model[MAGICOBJ_NAME_SIZE];
    Script_EvalArgString(args, 0, name, sizeof name);
    Script_EvalArgString(args, 1, model, sizeof model);
    const int32_t type = Script_EvalArgInt(args, 2);
    // A type id that names no registered type would create nothing later.
    if (!QTask_IsQTaskTypeValid(type)) {
        Script_Warning("DefineMagicObj: \"%s\" names no task type (%d)", name, type);
        return done;
    }
    MagicObjType* entry = NewEntry();
    std::memcpy(entry->zName, name, sizeof name);
    std::memcpy(entry->zModel, model, sizeof model);
    entry->nQTaskType = static_cast<uint16_t>(type);
    const auto qtype = static_cast<QTaskType>(type);
    // Without a size handler, or with a size of 0 or less, the entry keeps a null parameter block
    // and the parse event is not sent.
    if (HasHandler(qtype, MagicObj_t.eGetParameterSize)) {
        int32_t size = 0;
        QTask_QTaskTypeTriggerQTaskEvent(qtype, MagicObj_t.eGetParameterSize, &size);
        if (size > 0) {
            entry->pParameters = Mem_Alloc(static_cast<size_t>(size));
            std::memset(entry->pParameters, 0, static_cast<size_t>(size));
            // Type-specific values begin at script argument 3, after name, model and task type.
            MagicObjParseRequest request{entry->pParameters, args, MAGICOBJ_FIRST_PARAMETER_ARG};
            QTask_QTaskTypeTriggerQTaskEvent(qtype, MagicObj_t.eParseParameters, &request);
        }
    }
    ++MagicObj_nMagicObjType;
    return done;
}

}  // namespace

void MagicObj_Open() {
    MagicObjModule& t = MagicObj_t;
    const QTaskType base = QTask_GetBaseQTaskType();
    t.eParseParameters = QTask_NewQTaskEventFn(base, "GetParseMagicObjParameters");
    t.eGetParameterSize = QTask_NewQTaskEventFn(base, "GetMagicObjParameterSize");
    t.eEnter = QTask_NewQTaskEventFn(base, "MagicObjEnter");
    t.eSetParameters = QTask_NewQTaskEventFn(base, "SetMagicObjParameters");
    MagicObj_nMagicObjType = 0;
    Script_RegisterFunction("DefineMagicObj", MagicObj_DefineMagicObjCB, 0, -1);
}

void MagicObj_Close() {
    MagicObjModule& t = MagicObj_t;
    // Only named entries can hold a block; free ones were emptied when they were removed.
    for (int32_t i = 0; i < MagicObj_nMagicObjType; ++i)
        if (MagicObj_atMagicObjType[i].zName[0]) MagicObj_RemoveMagicObjType(&MagicObj_atMagicObjType[i]);
    MagicObj_nMagicObjType = 0;
    // Events are deleted in the reverse of their creation order, then every id is reset to
    // QTASK_EVENT_NULL.
    QTask_DeleteQTaskEvent(t.eSetParameters);
    QTask_DeleteQTaskEvent(t.eEnter);
    QTask_DeleteQTaskEvent(t.eGetParameterSize);
    QTask_DeleteQTaskEvent(t.eParseParameters);
    t = MagicObjModule{};
}

MagicObjType* MagicObj_GetMagicObjType(const char* name) {
    if (!name || !name[0]) return nullptr;
    for (int32_t i = 0; i < MagicObj_nMagicObjType; ++i) {
        MagicObjType* entry = &MagicObj_atMagicObjType[i];
        // A name of 16 or more characters never matches, though strncmp alone would accept one
        // whose first 16 agree; free slots never match because an empty name returned above.
        if (std::strncmp(entry->zName, name, MAGICOBJ_NAME_SIZE) == 0 && std::strlen(name) < MAGICOBJ_NAME_SIZE)
            return entry;
    }
    return nullptr;
}

MagicObjType* MagicObj_AllocMagicObjType() {
    // The first free slot is returned as it is, not zeroed; only an appended slot goes through
    // NewEntry, which is fatal once all 1024 are counted.
    for (int32_t i = 0; i < MagicObj_nMagicObjType; ++i)
        if (!MagicObj_atMagicObjType[i].zName[0]) return &MagicObj_atMagicObjType[i];
    MagicObjType* entry = NewEntry();
    ++MagicObj_nMagicObjType;
    return entry;
}

void MagicObj_RemoveMagicObjType(MagicObjType* entry) {
    if (!entry) return;
    if (entry->pParameters) Mem_DeAlloc(entry->pParameters);
    entry->pParameters = nullptr;
    // Clearing the first name character is what marks the slot free; the count stays, so
    // MagicObj_AllocMagicObjType finds the slot again.
    entry->zName[0] = '\0';
}

QTaskEvent MagicObj_GetParseMagicObjParametersEvent() { return MagicObj_t.eParseParameters; }
QTaskEvent MagicObj_GetGetMagicObjParameterSizeEvent() { return MagicObj_t.eGetParameterSize; }
QTaskEvent MagicObj_GetMagicObjEnterEvent() { return MagicObj_t.eEnter; }
QTaskEvent MagicObj_GetSetMagicObjParametersEvent() { return MagicObj_t.eSetParameters; }
