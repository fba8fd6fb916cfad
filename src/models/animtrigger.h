// Animation triggers: script-defined bindings of trigger ids (carried by
// animation events) to the task types that handle them.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "script/symbol.h"

struct Real64x3;

constexpr int32_t ANIMTRIGGER_MAX_TRIGGERS = 256;
// Index of the first DefineAnimTrigger argument that belongs to the handler type.
constexpr int32_t ANIMTRIGGER_FIRST_PARAMETER_ARG = 2;

// One table entry; the parameter block is owned by the table.
struct AnimTriggerType {
    int32_t nID;
    uint16_t nQTaskType;
    void* pParameters;  // null when the type declares no parameter size
};

// Context of "ParseAnimTriggerParameters".
struct AnimTriggerParseRequest {
    void* pParameters;
    ScriptArgs* ptArgs;
    int32_t nFirstArg;
};

// Context of "TriggerAnimTrigger".
struct AnimTriggerRequest {
    QTask* ptObject;
    void* pParameters;
    int32_t nID;
    const Real64x3* ptPosition;
};

extern AnimTriggerType AnimTrigger_atTrigger[ANIMTRIGGER_MAX_TRIGGERS];
extern int32_t AnimTrigger_nTrigger;

void AnimTrigger_Open();
void AnimTrigger_Close();

QTaskEvent AnimTrigger_GetTriggerAnimTriggerQTaskEvent();
QTaskEvent AnimTrigger_GetGetAnimTriggerParameterSizeQTaskEvent();
QTaskEvent AnimTrigger_GetParseAnimTriggerParametersQTaskEvent();

ScriptValue AnimTrigger_DefineAnimTriggerCB(ScriptContext context, ScriptArgs* args);
// Runs every script of the directory (sub-directories are skipped).
void AnimTrigger_ParseConfigDirectory(const char* directory);
// Runs one trigger script; a script that cannot be opened is fatal.
void AnimTrigger_ParseConfigFile(const char* name);
// Fires the first definition of id on object at position; unknown ids do nothing.
void AnimTrigger_Trigger(int32_t id, QTask* object, const Real64x3* position);
