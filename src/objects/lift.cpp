#include "objects/lift.h"

#include "world/worldconvert.h"

namespace {

constexpr uint32_t kLifts = 16;

QTaskType Lift_eQTaskType = QTASK_TYPE_UNDEFINED;
QTaskList* Lift_ptQTaskList = nullptr;

Lift* AsLift(QTask* task) { return reinterpret_cast<Lift*>(task); }

void* CreateHandler(QTask* task, void*) {
    Lift* l = AsLift(task);
    l->nFloor = l->nTargetFloor = 0;
    l->fTravel = 0.0f;
    if (Lift_ptQTaskList) QTaskList_Register(Lift_ptQTaskList, task);
    return nullptr;
}

void* DeleteHandler(QTask* task) {
    if (Lift_ptQTaskList) QTaskList_RemoveSafe(Lift_ptQTaskList, task);
    return nullptr;
}

}  // namespace

QTaskType Lift_GetQTaskType() { return Lift_eQTaskType; }
QTaskList* Lift_GetQTaskList() { return Lift_ptQTaskList; }

uint16_t Lift_GetLiftData(QTask* lift, LiftData* data) {
    const Lift* l = AsLift(lift);
    *data = LiftData{l->nFloor, l->nTargetFloor, World_GetScaledUint16FromReal32(l->fTravel, 1.0f)};
    return data->nTravel;
}

// STAND-IN: the lift's update (positions of its two floors) replaces this copy.
void Lift_SetLiftData(QTask* lift, const LiftData* data) {
    Lift* l = AsLift(lift);
    l->nFloor = data->nFloor;
    l->nTargetFloor = data->nTargetFloor;
    l->fTravel = World_GetReal32FromScaledUint16(data->nTravel, 1.0f);
}

// STAND-IN: the lift and floor types (model, movement, riders, parameters)
// replace this bare type, which only holds the shared state in its list.
void Lift_Open() {
    Lift_eQTaskType = QTask_NewQTaskType("Lift", sizeof(Lift), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(Lift_eQTaskType, QTASK_EVENT_CREATE, CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(Lift_eQTaskType, QTASK_EVENT_DELETE, DeleteHandler);
    Lift_ptQTaskList = QTaskList_New(kLifts);
}

void Lift_Close() {
    if (Lift_ptQTaskList) QTaskList_Delete(Lift_ptQTaskList);
    Lift_ptQTaskList = nullptr;
    if (Lift_eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(Lift_eQTaskType);
    Lift_eQTaskType = QTASK_TYPE_UNDEFINED;
}
