/*
 * Keeps a fixed table of trigger definitions made by the script function DefineAnimTrigger, each
 * binding an id to a task type and an optional parameter block, and fires them by id. Open creates
 * three events on the base task type and registers the script function, so it must run before any
 * trigger script. A definition asks its type for a parameter size through one event, allocates a
 * zeroed block of that size, and lets the type fill it from the remaining script arguments through
 * a second event. AnimTrigger_Trigger passes the object, the block, the id and the position to the
 * type through the third event.
 */
#include "models/animtrigger.h"

#include <cstring>

#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "script/script.h"

AnimTriggerType AnimTrigger_atTrigger[ANIMTRIGGER_MAX_TRIGGERS];
int32_t AnimTrigger_nTrigger = 0;

namespace {

// The three event ids; the null event until AnimTrigger_Open and again after AnimTrigger_Close.
struct AnimTriggerModule {
    QTaskEvent eTrigger = QTASK_EVENT_NULL;
    QTaskEvent eGetParameterSize = QTASK_EVENT_NULL;
    QTaskEvent eParseParameters = QTASK_EVENT_NULL;
};
AnimTriggerModule AnimTrigger_t;

// A type is sent an event only when the event exists, the type is valid and the type has a handler
// linked for that event.
bool HasHandler(QTaskType type, QTaskEvent event) {
    return event != QTASK_EVENT_NULL && QTask_IsQTaskTypeValid(type) &&
           QTask_GetHandler(event, type).pfContext != nullptr;
}

// Script_DirList callback: directory entries are skipped, every other entry is run as a trigger
// script.
void RunEntry(FileDirEntry* entry, void*) {
    if (!entry->isDirectory) AnimTrigger_ParseConfigFile(entry->zName);
}

}  // namespace

void AnimTrigger_Open() {
    AnimTriggerModule& t = AnimTrigger_t;
    const QTaskType base = QTask_GetBaseQTaskType();
    t.eGetParameterSize = QTask_NewQTaskEventFn(base, "GetAnimTriggerParameterSize");
    t.eParseParameters = QTask_NewQTaskEventFn(base, "ParseAnimTriggerParameters");
    t.eTrigger = QTask_NewQTaskEventFn(base, "TriggerAnimTrigger");
    // Open only resets the count and frees nothing; blocks of earlier definitions are released by
    // AnimTrigger_Close.
    AnimTrigger_nTrigger = 0;
    Script_RegisterFunction("DefineAnimTrigger", AnimTrigger_DefineAnimTriggerCB, 0, -1);
}

void AnimTrigger_Close() {
    AnimTriggerModule& t = AnimTrigger_t;
    // Every entry's parameter block is owned by the table and freed here.
    for (int32_t i = 0; i < AnimTrigger_nTrigger; ++i) {
        if (AnimTrigger_atTrigger[i].pParameters) Mem_DeAlloc(AnimTrigger_atTrigger[i].pParameters);
        AnimTrigger_atTrigger[i].pParameters = nullptr;
    }
    AnimTrigger_nTrigger = 0;
    QTask_DeleteQTaskEvent(t.eTrigger);
    QTask_DeleteQTaskEvent(t.eParseParameters);
    QTask_DeleteQTaskEvent(t.eGetParameterSize);
    // Resetting the module puts the getters back to the null event.
    t = AnimTriggerModule{};
}

QTaskEvent AnimTrigger_GetTriggerAnimTriggerQTaskEvent() { return AnimTrigger_t.eTrigger; }
QTaskEvent AnimTrigger_GetGetAnimTriggerParameterSizeQTaskEvent() { return AnimTrigger_t.eGetParameterSize; }
QTaskEvent AnimTrigger_GetParseAnimTriggerParametersQTaskEvent() { return AnimTrigger_t.eParseParameters; }

// DefineAnimTrigger(id, handler task type, type-specific values...)
ScriptValue AnimTrigger_DefineAnimTriggerCB(ScriptContext, ScriptArgs* args) {
    // Nothing else bounds the table: one more definition would write past it.
    if (AnimTrigger_nTrigger >= ANIMTRIGGER_MAX_TRIGGERS)
        LDebug_Fatal("Too many animation triggers (at most %d)", ANIMTRIGGER_MAX_TRIGGERS);
    AnimTriggerType* entry = &AnimTrigger_atTrigger[AnimTrigger_nTrigger];
    entry->nID = Script_EvalArgInt(args, 0);
    // The type id is kept in 16 bits, so a larger script value is truncated before the type check.
    entry->nQTaskType = static_cast<uint16_t>(Script_EvalArgInt(args, 1));
    entry->pParameters = nullptr;
    const auto type = static_cast<QTaskType>(entry->nQTaskType);
    // Without a size handler, or with a size of 0 or less, the entry keeps a null block and the
    // parse event is never sent.
    if (HasHandler(type, AnimTrigger_t.eGetParameterSize)) {
        int32_t size = 0;
        QTask_QTaskTypeTriggerQTaskEvent(type, AnimTrigger_t.eGetParameterSize, &size);
        if (size > 0) {
            entry->pParameters = Mem_Alloc(static_cast<size_t>(size));
            // Zeroed first, so any field the parse handler leaves alone reads as 0.
            std::memset(entry->pParameters, 0, static_cast<size_t>(size));
            if (HasHandler(type, AnimTrigger_t.eParseParameters)) {
                AnimTriggerParseRequest request{entry->pParameters, args, ANIMTRIGGER_FIRST_PARAMETER_ARG};
                QTask_QTaskTypeTriggerQTaskEvent(type, AnimTrigger_t.eParseParameters, &request);
            }
        }
    }
    // Counted only once complete; a repeated id is stored again, but AnimTrigger_Trigger only ever
    // reaches the first entry with that id.
    ++AnimTrigger_nTrigger;
    return ScriptValue{1, 1.0, ""};
}

void AnimTrigger_ParseConfigDirectory(const char* directory) { Script_DirList(directory, RunEntry, nullptr); }

void AnimTrigger_ParseConfigFile(const char* name) {
    Script* script = Script_New(name);
    if (!script) LDebug_Fatal("AnimTrigger_ParseConfigFile(): Couldn't load script: %s", name);
    Script_Execute(script);
    Script_Delete(script);
}

void AnimTrigger_Trigger(int32_t id, QTask* object, const Real64x3* position) {
    for (int32_t i = 0; i < AnimTrigger_nTrigger; ++i) {
        AnimTriggerType& entry = AnimTrigger_atTrigger[i];
        if (entry.nID != id) continue;
        const auto type = static_cast<QTaskType>(entry.nQTaskType);
        // A first match whose type has no trigger handler ends the search; later entries with the
        // same id are not tried.
        if (!HasHandler(type, AnimTrigger_t.eTrigger)) return;
        AnimTriggerRequest request{object, entry.pParameters, id, position};
        QTask_QTaskTypeTriggerQTaskEvent(type, AnimTrigger_t.eTrigger, &request);
        return;
    }
}
