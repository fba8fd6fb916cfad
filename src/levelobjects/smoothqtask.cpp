/*
 * Runs a level task whose real value moves each tick toward an ideal value, by at most the
 * increment upward or the decrement downward. The result is then cut to a multiple of the step
 * value and clamped to the final range. The ideal value comes from the Value expression when it is
 * defined, otherwise from the initial ideal value. UpdateInternalData recompiles that expression
 * and resets the real value to its initial value. The script variables are registered and removed
 * at most once each, guarded by isSymbolsRegistered, and the Step, Quantise and Clamp helpers are
 * exported.
 */
#include "levelobjects/smoothqtask.h"

#include <cmath>
#include <cstddef>

#include "level/level.h"
#include "levelobjects/editorrigidobj.h"
#include "level/levelobjecttype.h"
#include "level/parameterlist.h"
#include "script/script.h"

namespace {

struct SmoothQTaskModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
};
SmoothQTaskModule SmoothQTask_t;

SmoothQTask* AsSmooth(QTask* task) { return reinterpret_cast<SmoothQTask*>(task); }

// Defaults: the output range is 0 to 1 with step 1, and every other value is 0.
void* Create(QTask* task, void*) {
    SmoothQTask* s = AsSmooth(task);
    s->vPosition = Real64x3{0.0, 0.0, 0.0};
    s->tOrientation = Real32x9{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0};
    s->vIdealValue = s->vRealValue = s->vInitialIdealValue = s->vInitialRealValue = 0.0;
    s->vIncrementValue = s->vDecrementValue = s->vMinimumFinalValue = 0.0;
    s->vMaximumFinalValue = 1.0;
    s->vStepValue = 1.0;
    Level_InitLevelExpression(&s->tValue);
    s->isSymbolsRegistered = 0;
    return nullptr;
}

void* Run(QTask* task) {
    // Children run before this task reads its expression.
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    SmoothQTask* s = AsSmooth(task);
    // The ideal value is worked out again every tick.
    s->vIdealValue = Level_LevelExpressionDefined(&s->tValue) ? Level_RunLevelExpression(&s->tValue, task)
                                                               : s->vInitialIdealValue;
    SmoothQTask_Step(&s->vRealValue, s->vIdealValue, s->vIncrementValue, s->vDecrementValue);
    // Example: real 0.2, ideal 1.0 and increment 0.5 step to 0.7. Step 0.25 cuts that to
    // trunc(2.8) * 0.25 = 0.5, which clamps to 0.5 in 0 to 1.
    s->vRealValue = SmoothQTask_Clamp(SmoothQTask_Quantise(s->vRealValue, s->vStepValue), s->vMinimumFinalValue,
                                      s->vMaximumFinalValue);
    return nullptr;
}

void* Delete(QTask* task) {
    // Script symbols are removed only for a task that has a level ID.
    if (Level_GetLevelQTaskIDFromQTask(task) >= 0)
        QTask_TriggerQTaskEventNoContext(task, Level_GetRemoveLevelScriptSymbolsEvent());
    Level_DeinitLevelExpression(&AsSmooth(task)->tValue);
    return nullptr;
}

void* UpdateInternalData(QTask* task, void*) {
    // Children are updated before this task compiles its own expression.
    QTask_TriggerQTaskEventChildren(task, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
    SmoothQTask* s = AsSmooth(task);
    Level_CompileLevelExpression(&s->tValue, task);
    s->vRealValue = s->vInitialRealValue;
    return nullptr;
}

void* RegisterSymbols(QTask* task) {
    SmoothQTask* s = AsSmooth(task);
    // Registering again does nothing until RemoveSymbols has cleared the flag.
    if (s->isSymbolsRegistered) return nullptr;
    s->isSymbolsRegistered = 1;
    // Both names are bound to the real value: writing either changes it.
    Level_RegisterLevelScriptVariable(task, "vRealValue", LEVEL_VARIABLE_REAL, &s->vRealValue);
    Level_RegisterLevelScriptVariable(task, "vIdealValue", LEVEL_VARIABLE_REAL, &s->vRealValue);
    return nullptr;
}

void* RemoveSymbols(QTask* task) {
    SmoothQTask* s = AsSmooth(task);
    if (!s->isSymbolsRegistered) return nullptr;
    s->isSymbolsRegistered = 0;
    Level_RemoveLevelScriptVariable(task, "vRealValue", &s->vRealValue);
    Level_RemoveLevelScriptVariable(task, "vIdealValue", &s->vRealValue);
    return nullptr;
}

// The level-object type this module registers.
const LevelObjectType SmoothQTask_tType = {
    "SmoothQTask", sizeof(SmoothQTask), EditorRigidObj_GetQTaskType, LEVELOBJECT_SAVED,
    Create, Run, Delete, UpdateInternalData, RegisterSymbols, RemoveSymbols,
    &SmoothQTask_t.ptParameterList, nullptr,
};

}  // namespace

// Moves by one increment or decrement and stops at the ideal value: real 3, ideal 4 and increment
// 2 reach 5, which is capped to 4. An equal value, or a NaN on either side, is left as it is.
void SmoothQTask_Step(double* realValue, double idealValue, double increment, double decrement) {
    if (idealValue > *realValue) {
        *realValue += increment;
        if (*realValue > idealValue) *realValue = idealValue;
    } else if (*realValue > idealValue) {
        *realValue -= decrement;
        if (*realValue < idealValue) *realValue = idealValue;
    }
}

double SmoothQTask_Quantise(double value, double step) {
    // A step of 0 leaves the value unchanged instead of dividing by zero.
    if (step == 0.0) return value;
    // A NaN quotient also fails the bound test below, so the value is returned unchanged.
    const double quotient = value / step;
    // From 2^53 on every quotient is whole already (and an overflow reads as
    // the largest double under the arithmetic's rounding): the value stays.
    if (!(std::fabs(quotient) < 9007199254740992.0)) return value;
    // Truncation goes toward zero: -0.7 with step 0.5 gives trunc(-1.4) = -1, so -0.5.
    return std::trunc(quotient) * step;
}

// The minimum is tested first, and a NaN value fails both tests and is returned as it is.
double SmoothQTask_Clamp(double value, double minimum, double maximum) {
    if (value < minimum) return minimum;
    if (value > maximum) return maximum;
    return value;
}

QTaskType SmoothQTask_GetQTaskType() { return SmoothQTask_t.eQTaskType; }

void SmoothQTask_Open() {
    SmoothQTaskModule& m = SmoothQTask_t;
    const QTaskType type = m.eQTaskType = LevelObject_NewType<SmoothQTask_tType>();

    const int32_t real = Level_GetParameterTypeReal64();
    // Ten parameters: position, orientation, the Value expression and seven reals.
    ParameterList* l = ParameterList_New(10);
    l = ParameterList_AddParameter(l, offsetof(SmoothQTask, vPosition), Level_GetParameterTypeObjectPos(), "Position",
                                   7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(SmoothQTask, tOrientation), Level_GetParameterTypeReal32x9(),
                                   "Orientation", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(SmoothQTask, tValue), Level_GetParameterTypeVarString(), "Value", 7,
                                   nullptr);
    l = ParameterList_AddParameter(l, offsetof(SmoothQTask, vInitialIdealValue), real, "Initial ideal value", 7,
                                   nullptr);
    l = ParameterList_AddParameter(l, offsetof(SmoothQTask, vInitialRealValue), real, "Initial real value", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(SmoothQTask, vIncrementValue), real, "Increment value", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(SmoothQTask, vDecrementValue), real, "Decrement value", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(SmoothQTask, vMinimumFinalValue), real, "Minimum final value", 7,
                                   nullptr);
    l = ParameterList_AddParameter(l, offsetof(SmoothQTask, vMaximumFinalValue), real, "Maximum final value", 7,
                                   nullptr);
    m.ptParameterList =
        ParameterList_AddParameter(l, offsetof(SmoothQTask, vStepValue), real, "Step value", 7, nullptr);
    // The type number is exposed to scripts as a constant.
    Script_RegisterConst("TASKTYPE_SMOOTHQTASK", type);
}

void SmoothQTask_Close() {
    SmoothQTaskModule& m = SmoothQTask_t;
    Symbol* symbol = nullptr;
    // The constant is removed only if it is still found, and the list and type are freed and reset
    // after it.
    if (Symbol_Find("TASKTYPE_SMOOTHQTASK", &symbol)) Script_RemoveSymbol("TASKTYPE_SMOOTHQTASK");
    ParameterList_Delete(m.ptParameterList);
    m.ptParameterList = nullptr;
    QTask_DeleteQTaskType(m.eQTaskType);
    m.eQTaskType = QTASK_TYPE_UNDEFINED;
}
