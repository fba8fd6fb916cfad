/*
 * Turns a placed model about its three axes, each with its own configured speed and acceleration.
 * The object stops when its "On expression" reads zero or after a destructable object is hit. Each
 * tick, Run moves each axis's speed toward its target, advances three angles and sets the model's
 * orientation to the stored "Orientation" times a spin matrix built from those angles. The same
 * spin feeds a one-channel sound level. After an edit, UpdateInternalData applies the parameters,
 * restarts the spin at full speed and makes a new rotate sound. When the object hangs on a parent,
 * UpdateAttachment takes the parent-driven orientation as the new base and puts the spin back on
 * top. The type is created from a LevelObjectType table and is not saved with the level.
 */
#include "objects/rotatingobject.h"

#include <cstddef>
#include <cstring>

#include "world/gamefunctions.h"
#include "level/level.h"
#include "level/levelobjecttype.h"
#include "level/parameterlist.h"
#include "models/attach.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "objects/placedmodel.h"
#include "presentation/soundsys.h"
#include "world/world.h"

namespace {

constexpr float kTicksPerSecond = 30.0f;

// Module state: the type id and the parameter list, both set by Open and cleared by Close.
struct RotatingObjectModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
};
RotatingObjectModule RotatingObject_t;

RotatingObject* AsRotating(QTask* task) { return reinterpret_cast<RotatingObject*>(task); }
ModelObj* ModelOf(RotatingObject* r) { return &r->tRigid.tModelObj; }

// Moves current toward target by at most step and never past it. For example, 9.98 toward 10 with
// step 0.05 gives 10, not 10.03.
float Approach(float current, float target, float step) {
    if (current < target) return current + step > target ? target : current + step;
    if (current > target) return current - step < target ? target : current - step;
    return current;
}

// Adds one tick's turn at 30 ticks per second: 45 degrees per second adds 1.5 degrees a tick. It
// subtracts 360 while the angle is 360 or more.
float Advance(float angle, float speed) {
    angle += speed / kTicksPerSecond;
    while (angle >= 360.0f) angle -= 360.0f;
    return angle;
}

// An axis configured not to spin adds nothing to the sound's level.
float Ratio(float current, float configured) { return configured != 0.0f ? current / configured : 0.0f; }

// Sets defaults: identity orientation and spin, 10 degrees per second and 1 degree per second per
// second on every axis, at rest, destructable. The channel list is made here, while the rotate
// sound itself waits for UpdateInternalData.
void* RotatingObject_CreateHandler(QTask* task, void*) {
    RotatingObject* r = AsRotating(task);
    r->vPosition = Real64x3{0, 0, 0};
    PlacedModel_Init(task, &r->vPosition);
    r->mOrientation = r->mSpin = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    ModelOf(r)->mOrientation = r->mOrientation;
    r->ptRotateSound = nullptr;
    r->ptChannels = SoundSys_CreateChannelList(1);
    std::memset(r->zRotateSound, 0, sizeof r->zRotateSound);
    std::memset(r->zModel, 0, sizeof r->zModel);
    r->vDegreesPerSecond = Real32x3{10, 10, 10};
    r->vAcceleration = Real32x3{1, 1, 1};
    r->vTargetSpeed = r->vSpeed = r->vAngle = Real32x3{0, 0, 0};
    r->isDestructable = 1;
    Level_InitLevelExpression(&r->tOn);
    r->isDestroyed = 0;
    return nullptr;
}

// Each tick: the target speed is worked out, each axis is stepped, the orientation is rebuilt, the
// sound level is set and attachments are moved.
void* RotatingObject_RunHandler(QTask* task) {
    RotatingObject* r = AsRotating(task);
    int32_t on = 1;
    if (Level_LevelExpressionDefined(&r->tOn))
        on = static_cast<uint8_t>(Level_TruncateToInt16(Level_RunLevelExpression(&r->tOn, task)));
    // Once destroyed the target stays zero, because isDestroyed is cleared only in Create.
    r->vTargetSpeed = (on == 0 || r->isDestroyed) ? Real32x3{0, 0, 0} : r->vDegreesPerSecond;
    // At the default acceleration of 1, the step is 1 / 30 degree per second each tick, so a
    // 10-degree-per-second axis takes 300 ticks (10 s) to stop.
    r->vSpeed.x = Approach(r->vSpeed.x, r->vTargetSpeed.x, r->vAcceleration.x / kTicksPerSecond);
    r->vSpeed.y = Approach(r->vSpeed.y, r->vTargetSpeed.y, r->vAcceleration.y / kTicksPerSecond);
    r->vSpeed.z = Approach(r->vSpeed.z, r->vTargetSpeed.z, r->vAcceleration.z / kTicksPerSecond);
    r->vAngle = Real32x3{Advance(r->vAngle.x, r->vSpeed.x), Advance(r->vAngle.y, r->vSpeed.y),
                         Advance(r->vAngle.z, r->vSpeed.z)};
    Real32x9_Create(&r->mSpin, r->vAngle.x * REAL32_PI / 180.0f, r->vAngle.y * REAL32_PI / 180.0f,
                    r->vAngle.z * REAL32_PI / 180.0f);
    // The spin comes after the placed orientation, so the object turns about its own axes.
    Real32x9_Multiply(&ModelOf(r)->mOrientation, &r->mOrientation, &r->mSpin);
    if (r->ptChannels) {
        // Sum of each axis's speed over its configured speed, clamped below. For example, z at 5
        // of 10 and y at 4 of 8 give 0.5 + 0.5 = 1.
        float level = Ratio(r->vSpeed.z, r->vDegreesPerSecond.z) + Ratio(r->vSpeed.y, r->vDegreesPerSecond.y) +
                      Ratio(r->vSpeed.x, r->vDegreesPerSecond.x);
        // The negated test also catches NaN and sends it to 0; negative ratios, such as from
        // opposite signs, go to 0 too.
        if (!(level >= 0.0f)) level = 0.0f;
        if (level > 1.0f) level = 1.0f;
        r->ptChannels->atChannel[0].fValue = level;
    }
    RigidDynCubeObj_UpdateAttachments(task);
    return nullptr;
}

// Leaves the world first, then drops the sound reference and the channel list, the expression and
// the model.
void* RotatingObject_DeleteHandler(QTask* task) {
    RotatingObject* r = AsRotating(task);
    if (World* world = ModelOf(r)->ptWorld) World_RemoveDynCubeObj(world, task);
    if (r->ptRotateSound) QTask_DeleteQTaskRef(r->ptRotateSound);
    r->ptRotateSound = nullptr;
    if (r->ptChannels) SoundSys_DeleteChannelList(r->ptChannels);
    r->ptChannels = nullptr;
    Level_DeinitLevelExpression(&r->tOn);
    RigidDynCubeObj_SetLODVirModel(task, nullptr);
    return nullptr;
}

// The stored "Orientation" is applied, as every other placed type does.
void* RotatingObject_UpdateInternalDataHandler(QTask* task, void*) {
    RotatingObject* r = AsRotating(task);
    RigidDynCubeObj_SetLODVirModel(task, MTP_GetLODVirModelExists(r->zModel));
    PlacedModel_MoveTo(task, &r->vPosition);
    ModelOf(r)->mOrientation = r->mOrientation;
    r->vTargetSpeed = r->vSpeed = r->vDegreesPerSecond;
    r->vAngle = Real32x3{0, 0, 0};
    // Any earlier rotate sound is deleted with its reference before a new one is made from the
    // current name, so edits never leave two running.
    if (r->ptRotateSound) QTask_DeleteQTaskAndQTaskRefSafe(&r->ptRotateSound);
    r->ptRotateSound = nullptr;
    if (QTask* sound = SoundSys_NewSoundFn(task, r->zRotateSound)) r->ptRotateSound = QTask_NewQTaskRef(sound);
    Level_CompileLevelExpression(&r->tOn, task);
    RigidDynCubeObj_UpdateAttachments(task);
    // Detaches from any parent.
    ModelObj_AttachToParent(task, nullptr);
    return nullptr;
}

void* RotatingObject_WeaponHitHandler(QTask* task, void*) {
    RotatingObject* r = AsRotating(task);
    // A non-destructable object ignores hits. The flag stays set, and Run keeps the target at zero
    // from then on.
    if (r->isDestructable) r->isDestroyed = 1;
    return nullptr;
}

void* RotatingObject_UpdateSoundParameterListHandler(QTask* task, void* context) {
    RotatingObject* r = AsRotating(task);
    auto* request = static_cast<SoundParameterRequest*>(context);
    request->pvOrigin = &ModelOf(r)->tDynCubeObj.tQObj.vPosition;
    request->ptOrientation = &ModelOf(r)->mOrientation;
    request->ptChannels = r->ptChannels;
    return nullptr;
}

// Does nothing until the object is registered in the world. After the attachment update, the model
// holds the orientation the parent gives it. That orientation and position become the new base and
// "Position", and the spin from the last Run is multiplied back on. The container's children, then
// this object's own, are told to update, so things hung on it follow.
void* RotatingObject_UpdateAttachmentHandler(QTask* task) {
    RotatingObject* r = AsRotating(task);
    ModelObj* o = ModelOf(r);
    if (!DynCubeObj_IsRegistered(task)) return nullptr;
    ModelObj_UpdateAttachment(task);
    r->mOrientation = o->mOrientation;
    r->vPosition = o->tDynCubeObj.tQObj.vPosition;
    Real32x9_Multiply(&o->mOrientation, &r->mOrientation, &r->mSpin);
    if (QTask* container = o->ptContainer)
        QTask_TriggerQTaskEventChildrenNoContext(container, Attach_GetUpdateAttachmentEvent());
    QTask_TriggerQTaskEventChildrenNoContext(task, Attach_GetUpdateAttachmentEvent());
    return nullptr;
}

// Type table: name, size, base type, not saved, the create, run, delete and update handlers, and
// the address of the module's parameter list pointer.
const LevelObjectType RotatingObject_tType = {
    "RotatingObject", sizeof(RotatingObject), RigidDynCubeObj_GetQTaskType, LEVELOBJECT_NOT_SAVED,
    RotatingObject_CreateHandler, RotatingObject_RunHandler, RotatingObject_DeleteHandler,
    RotatingObject_UpdateInternalDataHandler, nullptr, nullptr, &RotatingObject_t.ptParameterList, nullptr,
};

}  // namespace

QTaskType RotatingObject_GetQTaskType() { return RotatingObject_t.eType; }

// Builds the 12 editor parameters in order: position, orientation, model, rotate sound, six
// per-axis speeds and accelerations, destructable and the "On expression". Then it makes the type
// and links the hit, sound and attachment handlers that are not in the table.
void RotatingObject_Open() {
    RotatingObjectModule& m = RotatingObject_t;
    const int32_t degrees = Level_GetParameterTypeDegrees(), s16 = Level_GetParameterTypeString16();
    ParameterList* p = ParameterList_New(12);
    p = ParameterList_AddParameter(p, offsetof(RotatingObject, vPosition), Level_GetParameterTypeObjectPos(),
                                   "Position", 7, nullptr);
    p = ParameterList_AddParameter(p, offsetof(RotatingObject, mOrientation), Level_GetParameterTypeReal32x9(),
                                   "Orientation", 7, nullptr);
    p = ParameterList_AddParameter(p, offsetof(RotatingObject, zModel), s16, "Model", 7, nullptr);
    p = ParameterList_AddParameter(p, offsetof(RotatingObject, zRotateSound), s16, "Rotate sound", 7, nullptr);
    const struct {
        size_t nOffset;
        const char* zLabel;
    } axes[] = {
        {offsetof(RotatingObject, vDegreesPerSecond.x), "Degrees per second X-axis"},
        {offsetof(RotatingObject, vDegreesPerSecond.y), "Degrees per second Y-axis"},
        {offsetof(RotatingObject, vDegreesPerSecond.z), "Degrees per second Z-axis"},
        {offsetof(RotatingObject, vAcceleration.x), "Acceleration, degrees per second X-axis"},
        {offsetof(RotatingObject, vAcceleration.y), "Acceleration, degrees per second Y-axis"},
        {offsetof(RotatingObject, vAcceleration.z), "Acceleration, degrees per second Z-axis"},
    };
    for (const auto& a : axes) p = ParameterList_AddParameter(p, static_cast<int32_t>(a.nOffset), degrees, a.zLabel, 7, nullptr);
    p = ParameterList_AddParameter(p, offsetof(RotatingObject, isDestructable), Level_GetParameterTypebool8(),
                                   "Destructable", 7, nullptr);
    m.ptParameterList = ParameterList_AddParameter(p, offsetof(RotatingObject, tOn), Level_GetParameterTypeVarString(),
                                                   "On expression", 7, nullptr);
    const QTaskType t = m.eType = LevelObject_NewType<RotatingObject_tType>();
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetWeaponHitQTaskEvent(), RotatingObject_WeaponHitHandler);
    QTask_LinkQTaskEventHandlerFn(t, SoundSys_GetUpdateParameterListQTaskEvent(),
                                  RotatingObject_UpdateSoundParameterListHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Attach_GetUpdateAttachmentEvent(), RotatingObject_UpdateAttachmentHandler);
}

// Deletes the type and the list if present and resets the module.
void RotatingObject_Close() {
    RotatingObjectModule& m = RotatingObject_t;
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    if (m.ptParameterList) ParameterList_Delete(m.ptParameterList);
    m = RotatingObjectModule{};
}
