/*
 * Places an elevator-floor indicator in a level: a rigid model that shows its "On model" while the
 * On expression holds and its "Off model" otherwise, and that starts its sound while the
 * SoundOnExpression holds. The editor fills the fields through the parameter list built in
 * ElevatorFloorIndicator_Open. The update-internal-data handler then moves the object, sets its
 * orientation and compiles both expressions. Each run handler call evaluates both expressions
 * again, so the model follows them every tick. Open must run before any indicator is made, and
 * Close releases the type and the list.
 */
#include "objects/elevatorfloorindicator.h"

#include <cstddef>
#include <cstring>

#include "world/gamefunctions.h"
#include "level/level.h"
#include "level/levelobjecttype.h"
#include "level/parameterlist.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "objects/bullethole.h"
#include "objects/placedmodel.h"
#include "presentation/soundsys.h"
#include "world/world.h"

namespace {

// Module state shared by every indicator: the registered task type and the editor parameter list.
// Both stay unset until Open runs.
struct ElevatorFloorIndicatorModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
};
ElevatorFloorIndicatorModule ElevatorFloorIndicator_t;

// The task's memory starts with the ElevatorFloorIndicator record, so the cast reads its fields
// directly.
ElevatorFloorIndicator* AsIndicator(QTask* task) { return reinterpret_cast<ElevatorFloorIndicator*>(task); }

int32_t Evaluate(LevelExpression* e, QTask* owner) { return PlacedModel_Evaluate(e, owner, 0); }

// Starts the object at the origin with the identity orientation, empty model and sound names, and
// blank expressions, until the parameters are applied.
void* ElevatorFloorIndicator_CreateHandler(QTask* task, void*) {
    ElevatorFloorIndicator* i = AsIndicator(task);
    i->vPosition = Real64x3{0, 0, 0};
    PlacedModel_Init(task, &i->vPosition);
    i->mOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    i->zOnModel[0] = i->zOffModel[0] = i->zSound[0] = 0;
    Level_InitLevelExpression(&i->tOn);
    Level_InitLevelExpression(&i->tSoundOn);
    return nullptr;
}

// Children run first. The object then picks its model from the On result on every run, so the
// model switches on the same tick the expression changes.
void* ElevatorFloorIndicator_RunHandler(QTask* task) {
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    ElevatorFloorIndicator* i = AsIndicator(task);
    const int32_t on = Evaluate(&i->tOn, task);
    const int32_t soundOn = Evaluate(&i->tSoundOn, task);
    RigidDynCubeObj_SetLODVirModel(task, MTP_GetLODVirModelExists(on ? i->zOnModel : i->zOffModel));
    // A new sound is started on every run while SoundOn holds, placed at the object's world
    // position. When the name resolves to no sound, nothing is played.
    if (soundOn)
        if (QTask* sound = SoundSys_NewSoundFn(Level_GetDynamicQTask(), i->zSound))
            SoundSys_SetSoundPosition(sound, &i->tRigid.tModelObj.tDynCubeObj.tQObj.vPosition);
    return nullptr;
}

// Frees both expressions before the object leaves its world, and drops the model last.
void* ElevatorFloorIndicator_DeleteHandler(QTask* task) {
    ElevatorFloorIndicator* i = AsIndicator(task);
    Level_DeinitLevelExpression(&i->tOn);
    Level_DeinitLevelExpression(&i->tSoundOn);
    if (World* world = i->tRigid.tModelObj.ptWorld) World_RemoveDynCubeObj(world, task);
    RigidDynCubeObj_SetLODVirModel(task, nullptr);
    return nullptr;
}

// Applies edited parameters. The Off model is shown until the next run evaluates On. The
// expressions are compiled against this task so that Evaluate can read them.
void* ElevatorFloorIndicator_UpdateInternalDataHandler(QTask* task, void*) {
    ElevatorFloorIndicator* i = AsIndicator(task);
    RigidDynCubeObj_SetLODVirModel(task, MTP_GetLODVirModelExists(i->zOffModel));
    PlacedModel_MoveTo(task, &i->vPosition);
    i->tRigid.tModelObj.mOrientation = i->mOrientation;
    Level_CompileLevelExpression(&i->tOn, task);
    Level_CompileLevelExpression(&i->tSoundOn, task);
    return nullptr;
}

// The type's descriptor: its name, its record size, its rigid-object base, saved with the level,
// and its handlers and parameter list.
const LevelObjectType ElevatorFloorIndicator_tType = {
    "ElevatorFloorIndicator", sizeof(ElevatorFloorIndicator), RigidDynCubeObj_GetQTaskType, LEVELOBJECT_SAVED,
    ElevatorFloorIndicator_CreateHandler, ElevatorFloorIndicator_RunHandler, ElevatorFloorIndicator_DeleteHandler,
    ElevatorFloorIndicator_UpdateInternalDataHandler, nullptr, nullptr, &ElevatorFloorIndicator_t.ptParameterList,
    nullptr,
};

}  // namespace

QTaskType ElevatorFloorIndicator_GetQTaskType() { return ElevatorFloorIndicator_t.eType; }

void ElevatorFloorIndicator_Open() {
    ElevatorFloorIndicatorModule& m = ElevatorFloorIndicator_t;
    const int32_t s16 = Level_GetParameterTypeString16(), var = Level_GetParameterTypeVarString();
    // Seven slots are reserved, one for each parameter added below.
    ParameterList* p = ParameterList_New(7);
    p = ParameterList_AddParameter(p, offsetof(ElevatorFloorIndicator, vPosition), Level_GetParameterTypeObjectPos(),
                                   "Position", 7, nullptr);
    p = ParameterList_AddParameter(p, offsetof(ElevatorFloorIndicator, mOrientation), Level_GetParameterTypeReal32x9(),
                                   "Orientation", 7, nullptr);
    p = ParameterList_AddParameter(p, offsetof(ElevatorFloorIndicator, zOnModel), s16, "On model", 7, nullptr);
    p = ParameterList_AddParameter(p, offsetof(ElevatorFloorIndicator, zOffModel), s16, "Off model", 7, nullptr);
    p = ParameterList_AddParameter(p, offsetof(ElevatorFloorIndicator, zSound), s16, "Sound", 7, nullptr);
    p = ParameterList_AddParameter(p, offsetof(ElevatorFloorIndicator, tOn), var, "On", 7, nullptr);
    m.ptParameterList =
        ParameterList_AddParameter(p, offsetof(ElevatorFloorIndicator, tSoundOn), var, "SoundOnExpression", 7, nullptr);
    // Creating the type wires in the descriptor's handlers.
    const QTaskType t = m.eType = LevelObject_NewType<ElevatorFloorIndicator_tType>();
    // Weapon hits reach a handler that does nothing, so shooting an indicator has no effect on it.
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetWeaponHitQTaskEvent(), QTask_NullHandler);
    // A null link switches off the bullet holes a rigid object would take.
    if (BulletHole_GetCreateBulletHoleTaskEvent() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerFn(t, BulletHole_GetCreateBulletHoleTaskEvent(), nullptr);
}

void ElevatorFloorIndicator_Close() {
    ElevatorFloorIndicatorModule& m = ElevatorFloorIndicator_t;
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    if (m.ptParameterList) ParameterList_Delete(m.ptParameterList);
    // Resets the module so that Open can run again.
    m = ElevatorFloorIndicatorModule{};
}
