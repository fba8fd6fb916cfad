// Compiles arbitrary text as a level object's expression, as level files hand
// them over: the rewriting of "this.", ".isExists", comments and blanks, the
// dependency tracking over a few live level tasks (one of them deleted and
// made again between runs), and the evaluation of what compiled.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/callqueue.h"
#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "foundation/qtask.h"
#include "fuzz_level.h"
#include "level/level.h"
#include "level/levelexpression.h"
#include "level/parameterlist.h"
#include "script/expression.h"
#include "script/script.h"

namespace {

QTaskType g_type = QTASK_TYPE_UNDEFINED;
QTask* g_owner = nullptr;
int32_t g_values[4] = {};

QTask* MakeTask(int32_t id) {
    QTask* task = QTask_NewFn(nullptr, g_type, nullptr);
    Level_DefineQTaskID(id, task);
    return task;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Expressions here only read and assign.
    fuzzsupport::OpenLevelModulesQuietly();
    g_type = QTask_NewQTaskType("Probe", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
    g_owner = MakeTask(7);
    for (int32_t i = 0; i < 3; ++i) {
        QTask* task = MakeTask(10 + i);
        Level_RegisterLevelScriptVariable(task, "nValue", LEVEL_VARIABLE_INT32, &g_values[i]);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 14) return 0;
    LevelExpression e;
    Level_InitLevelExpression(&e);
    e.zSource = static_cast<char*>(Mem_Alloc(size + 1));
    std::memcpy(e.zSource, data, size);
    e.zSource[size] = 0;
    Expression_SetStepBudget(20000);
    Level_CompileLevelExpression(&e, g_owner);
    Level_RunLevelExpression(&e, g_owner);
    // The task behind id 12 goes and comes back: the next run compiles again.
    QTask* dependency = Level_GetQTaskFromLevelQTaskID(12);
    Level_RemoveLevelScriptVariable(dependency, "nValue", &g_values[2]);
    QTask_Delete(dependency);
    Expression_SetStepBudget(20000);
    Level_RunLevelExpression(&e, g_owner);
    Level_RegisterLevelScriptVariable(MakeTask(12), "nValue", LEVEL_VARIABLE_INT32, &g_values[2]);
    Expression_SetStepBudget(20000);
    Level_RunLevelExpression(&e, g_owner);
    Expression_SetStepBudget(0);
    Level_DeinitLevelExpression(&e);
    Script_isError = 0;
    return 0;
}
