/*
 * Noise tasks publish a smoothed, optionally jittered value as "vValue". Each Run takes the target
 * from the "Value" expression, or from "Initial ideal value" without one, steps the real value
 * toward it by the increment or decrement, then adds the current random offset only while a screen
 * grab is in progress, quantises by "Step value" and clamps to the final range. Redraw holds each
 * offset for a random number of ticks, drawn from one random state set up at Open.
 * UpdateInternalData orders the random range and restarts the real value.
 */
#include "levelobjects/noiseqtask.h"

#include <cstddef>

#include "level/level.h"
#include "levelobjects/editorrigidobj.h"
#include "level/levelobjecttype.h"
#include "levelobjects/smoothqtask.h"
#include "level/parameterlist.h"
#include "script/script.h"
#include "presentation/uilink.h"

// Shared by all noise tasks, so the offsets one task draws depend on how many draws the others
// made before it.
Random NoiseQTask_tRandomState;

namespace {

struct NoiseQTaskModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
};
NoiseQTaskModule NoiseQTask_t;

NoiseQTask* AsNoise(QTask* task) { return reinterpret_cast<NoiseQTask*>(task); }

void* Create(QTask* task, void*) {
    NoiseQTask* n = AsNoise(task);
    n->vPosition = Real64x3{0.0, 0.0, 0.0};
    n->tOrientation = Real32x9{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0};
    n->vIdealValue = n->vOutput = n->vRealValue = n->vRandomOffset = 0.0;
    n->nSwitchCountdown = 0;
    n->vInitialIdealValue = n->vInitialRealValue = n->vIncrementValue = n->vDecrementValue = 0.0;
    n->vMinimumRandomValue = n->vMaximumRandomValue = 0.0;
    n->nMinimumSwitchTime = n->nMaximumSwitchTime = 0;
    n->vMinimumFinalValue = 0.0;
    // The only defaults that are not zero: a final range of 0 to 1 and a step of 1.
    n->vMaximumFinalValue = 1.0;
    n->vStepValue = 1.0;
    Level_InitLevelExpression(&n->tValue);
    n->isSymbolsRegistered = 0;
    return nullptr;
}

void Redraw(NoiseQTask* n) {
    // Counting down keeps the offset: a countdown of 3 holds it for four Runs, the drawing one and
    // three decrements, and the Run that finds 0 draws again.
    if (n->nSwitchCountdown > 0) {
        --n->nSwitchCountdown;
        return;
    }
    // A maximum below the minimum counts as the minimum: no negative limit.
    n->nSwitchCountdown = n->nMinimumSwitchTime;
    if (n->nMaximumSwitchTime > n->nMinimumSwitchTime) {
        // Computed unsigned so a wide range cannot overflow: with minimum 3 and maximum 5 the
        // spread is 2, the limit passed is 3, and the draw is added to the minimum of 3.
        const uint32_t spread = static_cast<uint32_t>(n->nMaximumSwitchTime) - static_cast<uint32_t>(n->nMinimumSwitchTime);
        n->nSwitchCountdown = static_cast<int32_t>(
            static_cast<uint32_t>(n->nMinimumSwitchTime) +
            Random_GetRandomNumberBelowLimit(&NoiseQTask_tRandomState, spread + 1u));
    }
    n->vRandomOffset = n->vMinimumRandomValue;
    // With an empty or reversed range the offset is just the minimum.
    if (n->vMaximumRandomValue > n->vMinimumRandomValue)
        n->vRandomOffset += (n->vMaximumRandomValue - n->vMinimumRandomValue) *
                            static_cast<double>(Random_GetRandomNumberReal32(&NoiseQTask_tRandomState));
}

void* Run(QTask* task) {
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    NoiseQTask* n = AsNoise(task);
    n->vIdealValue = Level_LevelExpressionDefined(&n->tValue) ? Level_RunLevelExpression(&n->tValue, task)
                                                               : n->vInitialIdealValue;
    SmoothQTask_Step(&n->vRealValue, n->vIdealValue, n->vIncrementValue, n->vDecrementValue);
    // Redraw runs on every tick, screen grab or not, so the countdown and the shared random state
    // keep moving while the offset is unused.
    Redraw(n);
    double output = n->vRealValue;
    if (ScreenGrab_InProgress()) output += n->vRandomOffset;
    // The order is smoothing, the optional offset, the step, then the final range.
    n->vOutput = SmoothQTask_Clamp(SmoothQTask_Quantise(output, n->vStepValue), n->vMinimumFinalValue,
                                   n->vMaximumFinalValue);
    return nullptr;
}

void* Delete(QTask* task) {
    // The symbol removal event is sent only for a task that has a level ID.
    if (Level_GetLevelQTaskIDFromQTask(task) >= 0)
        QTask_TriggerQTaskEventNoContext(task, Level_GetRemoveLevelScriptSymbolsEvent());
    Level_DeinitLevelExpression(&AsNoise(task)->tValue);
    return nullptr;
}

void* UpdateInternalData(QTask* task, void*) {
    NoiseQTask* n = AsNoise(task);
    // Raising the maximum to the minimum keeps Redraw's random range from being reversed: 0.5 and
    // 0.2 become 0.5 and 0.5.
    if (n->vMaximumRandomValue < n->vMinimumRandomValue) n->vMaximumRandomValue = n->vMinimumRandomValue;
    QTask_TriggerQTaskEventChildren(task, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
    Level_CompileLevelExpression(&n->tValue, task);
    // Every update restarts the smoothing at "Initial real value", so a value reached during play
    // is dropped.
    n->vRealValue = n->vInitialRealValue;
    return nullptr;
}

void* RegisterSymbols(QTask* task) {
    NoiseQTask* n = AsNoise(task);
    if (n->isSymbolsRegistered) return nullptr;
    // Scripts read the final output, not the smoothed real value.
    n->isSymbolsRegistered = Level_RegisterLevelScriptVariable(task, "vValue", LEVEL_VARIABLE_REAL, &n->vOutput);
    return nullptr;
}

void* RemoveSymbols(QTask* task) {
    NoiseQTask* n = AsNoise(task);
    if (!n->isSymbolsRegistered) return nullptr;
    n->isSymbolsRegistered = 0;
    Level_RemoveLevelScriptVariable(task, "vValue", &n->vOutput);
    return nullptr;
}

// The level-object type this module registers.
const LevelObjectType NoiseQTask_tType = {
    "NoiseQTask", sizeof(NoiseQTask), EditorRigidObj_GetQTaskType, LEVELOBJECT_SAVED,
    Create, Run, Delete, UpdateInternalData, RegisterSymbols, RemoveSymbols,
    &NoiseQTask_t.ptParameterList, nullptr,
};

}  // namespace

QTaskType NoiseQTask_GetQTaskType() { return NoiseQTask_t.eQTaskType; }

void NoiseQTask_Open() {
    NoiseQTaskModule& m = NoiseQTask_t;
    // The shared random state is set up before the type is registered, so no noise task exists
    // before it.
    Random_InitState(&NoiseQTask_tRandomState);
    const QTaskType type = m.eQTaskType = LevelObject_NewType<NoiseQTask_tType>();

    const int32_t real = Level_GetParameterTypeReal64();
    const int32_t whole = Level_GetParameterTypeint32();
    struct Entry {
        int32_t nOffset;
        int32_t nType;
        const char* zLabel;
    };
    // Fourteen parameters, each an offset, a type and a label; the list is sized from this table.
    const Entry entries[] = {
        {offsetof(NoiseQTask, vPosition), Level_GetParameterTypeObjectPos(), "Position"},
        {offsetof(NoiseQTask, tOrientation), Level_GetParameterTypeReal32x9(), "Orientation"},
        {offsetof(NoiseQTask, tValue), Level_GetParameterTypeVarString(), "Value"},
        {offsetof(NoiseQTask, vInitialIdealValue), real, "Initial ideal value"},
        {offsetof(NoiseQTask, vInitialRealValue), real, "Initial real value"},
        {offsetof(NoiseQTask, vIncrementValue), real, "Increment value"},
        {offsetof(NoiseQTask, vDecrementValue), real, "Decrement value"},
        {offsetof(NoiseQTask, vMinimumRandomValue), real, "Minimum random value"},
        {offsetof(NoiseQTask, vMaximumRandomValue), real, "Maximum random value"},
        {offsetof(NoiseQTask, nMinimumSwitchTime), whole, "Minimum time between random switches"},
        {offsetof(NoiseQTask, nMaximumSwitchTime), whole, "Maximum time between random switches"},
        {offsetof(NoiseQTask, vMinimumFinalValue), real, "Minimum final value"},
        {offsetof(NoiseQTask, vMaximumFinalValue), real, "Maximum final value"},
        {offsetof(NoiseQTask, vStepValue), real, "Step value"},
    };
    ParameterList* list = ParameterList_New(static_cast<int32_t>(sizeof entries / sizeof entries[0]));
    for (const Entry& e : entries) list = ParameterList_AddParameter(list, e.nOffset, e.nType, e.zLabel, 7, nullptr);
    m.ptParameterList = list;
    Script_RegisterConst("TASKTYPE_NOISEQTASK", type);
}

void NoiseQTask_Close() {
    NoiseQTaskModule& m = NoiseQTask_t;
    Symbol* symbol = nullptr;
    // The constant is removed only when its symbol is still found.
    if (Symbol_Find("TASKTYPE_NOISEQTASK", &symbol)) Script_RemoveSymbol("TASKTYPE_NOISEQTASK");
    ParameterList_Delete(m.ptParameterList);
    m.ptParameterList = nullptr;
    QTask_DeleteQTaskType(m.eQTaskType);
    m.eQTaskType = QTASK_TYPE_UNDEFINED;
}
