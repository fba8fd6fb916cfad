// Sequence commands: steps of a chain of level commands placed side by side
// under one parent. The first of them drives the chain: each tick it runs the
// current step's expressions, which move the chain on with
// "SequenceCommand_SetCommand".
#pragma once
#include <cstdint>

#include "foundation/qreference.h"
#include "level/levelexpression.h"
#include "script/symbol.h"

constexpr int32_t SEQUENCECOMMAND_NEXT = -2;
constexpr int32_t SEQUENCECOMMAND_STOP = -1;

struct SequenceCommand {
    QTask tQTask;
    LevelExpression tIsRun;
    LevelExpression tRun;
    LevelExpression tIsNext;
    LevelExpression tNext;
    QReference* ptCurrent;  // the step that runs now (the driver's only)
    int32_t isStopped;  // read as a byte
};

QTaskType SequenceCommand_GetQTaskType();
QTaskEvent SequenceCommand_GetRunSequenceCommandQTaskEvent();
// "SequenceCommand_SetCommand": moves the published driver's chain on.
ScriptValue SequenceCommand_SetCommand(ScriptContext context, ScriptArgs* args);

void SequenceCommand_Open();
void SequenceCommand_Close();
