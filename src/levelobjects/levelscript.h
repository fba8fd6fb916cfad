// Level scripts: sequencers of child steps that answer "RunScript" and report
// when they are done.
#pragma once
#include <cstdint>

#include "foundation/qreference.h"
#include "foundation/qtask.h"

struct LevelScript {
    QTask tQTask;
    int32_t nID;
    QReference* ptCurrent;  // the step that runs now, or none
};

// Context of "RunScript".
struct RunScriptState {
    int32_t nID;  // the level script's ID
    uint8_t isDone;  // out; 0 on entry
};

QTaskType LevelScript_GetQTaskType();
QTaskEvent LevelScript_GetRunScriptEvent();

void LevelScript_Open();
void LevelScript_Close();
