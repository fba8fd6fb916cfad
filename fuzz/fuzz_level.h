// Shared set-up of the fuzz targets that run level code over arbitrary input:
// the script language (errors and warnings going nowhere), tasks, the call
// queue, parameter lists and the level module, without the two task-file
// functions (creating tasks of unknown types from text is the task-file
// reader's business, and fatal there).
#pragma once

#include "foundation/callqueue.h"
#include "foundation/ldebug.h"
#include "foundation/qtask.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "script/script.h"
#include "script/symbol.h"

namespace fuzzsupport {

inline void OpenLevelModulesQuietly() {
    LDebug_SetWarning([](const char*) {});
    Script_Open();
    Script_SetErrorCallback([](const char*, void*) {}, nullptr);
    QTask_Open();
    CallQueue_Open();
    ParameterList_Open();
    Level_Open();
    Script_RemoveSymbol("Task_New");
    Script_RemoveSymbol("Task_DeclareParameters");
}

}  // namespace fuzzsupport
