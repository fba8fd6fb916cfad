#include "ui/computer/definecomputerobjective.h"

#include <cstddef>
#include <cstdio>

#include "level/level.h"
#include "level/levelobjecttype.h"
#include "level/parameterlist.h"

namespace {

constexpr int32_t kLabelSize = 48;
constexpr int32_t kEntryParameters = 4;

struct DefineComputerObjectiveModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    QTask* ptQTask = nullptr;          // the valid objectives task
    QTask* ptInactiveQTask = nullptr;  // the one that last found itself not valid
    // The lists keep their labels by pointer.
    char azLabel[DEFINECOMPUTEROBJECTIVE_OBJECTIVES][kEntryParameters][kLabelSize] = {};
};
DefineComputerObjectiveModule DefineComputerObjective_t;

DefineComputerObjective* AsObjectives(QTask* task) { return reinterpret_cast<DefineComputerObjective*>(task); }

QTaskType BaseType() { return QTask_GetBaseQTaskType(); }

// The value truncated to 16 bits and read by its low 8 bits: 256 counts as false.
uint8_t Flag(LevelExpression* expression, QTask* owner) {
    return (Level_TruncateToInt16(Level_RunLevelExpression(expression, owner)) & 0xFF) != 0 ? 1 : 0;
}

template <typename Fn>
void ForEachExpression(QTask* task, Fn fn) {
    DefineComputerObjective* d = AsObjectives(task);
    fn(&d->tValidExpression);
    for (ComputerObjective& o : d->atObjective) {
        fn(&o.tCompleteExpression);
        fn(&o.tFailedExpression);
    }
}

void* Create(QTask* task, void*) {
    DefineComputerObjective* d = AsObjectives(task);
    ForEachExpression(task, Level_InitLevelExpression);
    for (ComputerObjective& o : d->atObjective) {
        o.zTextResource[0] = 0;
        o.nLinkID = -1;
        o.isComplete = o.isFailed = 0;
    }
    return nullptr;
}

void* Run(QTask* task) {
    DefineComputerObjective* d = AsObjectives(task);
    if (Level_LevelExpressionDefined(&d->tValidExpression) && !Flag(&d->tValidExpression, task)) {
        DefineComputerObjective_t.ptInactiveQTask = task;
        return nullptr;
    }
    DefineComputerObjective_t.ptQTask = task;
    for (ComputerObjective& o : d->atObjective) {
        o.isComplete = Level_LevelExpressionDefined(&o.tCompleteExpression) ? Flag(&o.tCompleteExpression, task) : 0;
        o.isFailed = Level_LevelExpressionDefined(&o.tFailedExpression) ? Flag(&o.tFailedExpression, task) : 0;
    }
    return nullptr;
}

void* Delete(QTask* task) {
    ForEachExpression(task, Level_DeinitLevelExpression);
    DefineComputerObjective_t.ptQTask = nullptr;
    DefineComputerObjective_t.ptInactiveQTask = nullptr;
    return nullptr;
}

void* UpdateInternalData(QTask* task, void*) {
    DefineComputerObjective* d = AsObjectives(task);
    for (ComputerObjective& o : d->atObjective) o.zTextResource[DEFINECOMPUTEROBJECTIVE_TEXT_SIZE - 1] = 0;
    ForEachExpression(task, [task](LevelExpression* e) { Level_CompileLevelExpression(e, task); });
    return nullptr;
}

const LevelObjectType DefineComputerObjective_tType = {
    "DefineComputerObjective",
    sizeof(DefineComputerObjective),
    BaseType,
    LEVELOBJECT_SAVED,
    Create,
    Run,
    Delete,
    UpdateInternalData,
    nullptr,
    nullptr,
    &DefineComputerObjective_t.ptParameterList,
    nullptr,
};

const ComputerObjective* Entry(QTask* task, int32_t index) {
    if (!task || index < 0 || index >= DEFINECOMPUTEROBJECTIVE_OBJECTIVES) return nullptr;
    return &AsObjectives(task)->atObjective[index];
}

}  // namespace

void DefineComputerObjective_Open() {
    DefineComputerObjectiveModule& t = DefineComputerObjective_t;
    const int32_t text = Level_GetParameterTypeVarString();
    ParameterList* l = ParameterList_New(1 + DEFINECOMPUTEROBJECTIVE_OBJECTIVES * kEntryParameters);
    l = ParameterList_AddParameter(l, static_cast<int32_t>(offsetof(DefineComputerObjective, tValidExpression)), text,
                                   "Objectives Valid", 7, nullptr);
    static const char* const kSuffixes[kEntryParameters] = {"Text Resource", "Link To Position",
                                                            "Complete Expression", "Failed Expression"};
    for (int32_t i = 0; i < DEFINECOMPUTEROBJECTIVE_OBJECTIVES; ++i) {
        const size_t entry = offsetof(DefineComputerObjective, atObjective) + sizeof(ComputerObjective) * size_t(i);
        const struct {
            size_t nOffset;
            int32_t nType;
        } fields[kEntryParameters] = {
            {offsetof(ComputerObjective, zTextResource), Level_GetParameterTypeString32()},
            {offsetof(ComputerObjective, nLinkID), Level_GetParameterTypeint32()},
            {offsetof(ComputerObjective, tCompleteExpression), text},
            {offsetof(ComputerObjective, tFailedExpression), text},
        };
        for (int32_t k = 0; k < kEntryParameters; ++k) {
            std::snprintf(t.azLabel[i][k], kLabelSize, "Objective %d %s", i + 1, kSuffixes[k]);
            l = ParameterList_AddParameter(l, static_cast<int32_t>(entry + fields[k].nOffset), fields[k].nType,
                                           t.azLabel[i][k], 7, nullptr);
        }
    }
    t.ptParameterList = l;
    t.eType = LevelObject_NewType<DefineComputerObjective_tType>();
}

void DefineComputerObjective_Close() {
    LevelObject_DeleteType(&DefineComputerObjective_t.eType, &DefineComputerObjective_t.ptParameterList, nullptr);
    DefineComputerObjective_t = DefineComputerObjectiveModule{};
}

QTaskType DefineComputerObjective_GetQTaskType() { return DefineComputerObjective_t.eType; }

const ComputerObjective* DefineComputerObjective_GetObjective(int32_t index) {
    return Entry(DefineComputerObjective_t.ptQTask, index);
}

const ComputerObjective* DefineComputerObjective_GetInactiveObjective(int32_t index) {
    return Entry(DefineComputerObjective_t.ptInactiveQTask, index);
}
