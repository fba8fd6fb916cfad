#include "ui/computer/definecomputerlimit.h"

#include <cstddef>

#include "level/level.h"
#include "level/levelobjecttype.h"
#include "level/parameterlist.h"

namespace {

struct DefineComputerLimitModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    QTask* ptQTask = nullptr;  // the limit in force
};
DefineComputerLimitModule DefineComputerLimit_t;

DefineComputerLimit* AsLimit(QTask* task) { return reinterpret_cast<DefineComputerLimit*>(task); }

QTaskType BaseType() { return QTask_GetBaseQTaskType(); }

void* Create(QTask* task, void*) {
    AsLimit(task)->tArea = DefineComputerLimitArea{{0.0, 0.0, 0.0}, 0.0f};
    DefineComputerLimit_t.ptQTask = task;
    return nullptr;
}

// Deleting any limit, not only the one in force, leaves none in force.
void* Delete(QTask*) {
    DefineComputerLimit_t.ptQTask = nullptr;
    return nullptr;
}

void* UpdateInternalData(QTask*, void*) { return nullptr; }

const LevelObjectType DefineComputerLimit_tType = {
    "DefineComputerLimit",
    sizeof(DefineComputerLimit),
    BaseType,
    LEVELOBJECT_SAVED,
    Create,
    nullptr,
    Delete,
    UpdateInternalData,
    nullptr,
    nullptr,
    &DefineComputerLimit_t.ptParameterList,
    nullptr,
};

}  // namespace

void DefineComputerLimit_Open() {
    DefineComputerLimitModule& t = DefineComputerLimit_t;
    ParameterList* l = ParameterList_New(2);
    l = ParameterList_AddParameter(l, static_cast<int32_t>(offsetof(DefineComputerLimit, tArea.tPos)),
                                   Level_GetParameterTypeObjectPos(), "Position", 7, nullptr);
    t.ptParameterList =
        ParameterList_AddParameter(l, static_cast<int32_t>(offsetof(DefineComputerLimit, tArea.vQuadrantSize)),
                                   Level_GetParameterTypeReal32(), "Quadrant Size (m)", 7, nullptr);
    t.eType = LevelObject_NewType<DefineComputerLimit_tType>();
}

void DefineComputerLimit_Close() {
    LevelObject_DeleteType(&DefineComputerLimit_t.eType, &DefineComputerLimit_t.ptParameterList, nullptr);
    DefineComputerLimit_t = DefineComputerLimitModule{};
}

QTaskType DefineComputerLimit_GetQTaskType() { return DefineComputerLimit_t.eType; }

const DefineComputerLimitArea* DefineComputerLimit_GetLimit() {
    QTask* task = DefineComputerLimit_t.ptQTask;
    return task ? &AsLimit(task)->tArea : nullptr;
}
