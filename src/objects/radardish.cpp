/*
 * Turns a radar dish about its vertical (gamma) axis and drives a one-channel motor sound from its
 * speed. Create takes the type's configuration block, or a still default, and the dish starts at
 * full speed. Each tick, Run moves the speed toward a target by the acceleration, advances the
 * angle and rebuilds the orientation from the stored base orientation. A weapon hit sets the
 * target to zero, so the dish runs down. The sound system reads the position, orientation and
 * channel list through the sound parameter event. Open and Close set up and tear down the type and
 * its script constant.
 */
#include "objects/radardish.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "world/gamefunctions.h"
#include "level/parameterenumlist.h"
#include "level/parameterlist.h"
#include "models/magicobj.h"
#include "models/magicobjconfig.h"
#include "models/modelobj.h"
#include "presentation/soundsys.h"
#include "script/script.h"
#include "script/symbol.h"
#include "world/dyncubeobj.h"
#include "world/world.h"

namespace {

// Script constant for the dish type: Open registers it and adds it to the magic object type list,
// and Close removes it again.
constexpr char kTypeConstant[] = "TASKTYPE_RADARDISH";
constexpr float kTicksPerSecond = 30.0f;
constexpr float kDegreesToRadians = REAL32_PI / 180.0f;

struct RadarDishModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
};
// Module state: the type id is QTASK_TYPE_UNDEFINED before Open and again after Close.
RadarDishModule RadarDish_t;

// Used when a dish is made without its type's block.
constexpr RadarDishParameters kStill = {"", 0.0f, 0.0f};

// A finite number, else 0: the block comes from a script.
float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }

}  // namespace

QTaskType RadarDish_GetQTaskType() { return RadarDish_t.eType; }

// Runs the base create first, then fills the dish's own fields. The block pointer is kept, not
// copied, so the configuration block must outlive the dish. With no record or no parameters, the
// dish uses kStill: no sound name, zero maximum speed and zero acceleration, so it never turns.
void* RadarDish_CreateHandler(QTask* task, void* context) {
    QTask_TriggerBaseHandler(task, RadarDish_t.eType, QTASK_EVENT_CREATE, context);
    const auto* record = static_cast<const ModelObjCreateRecord*>(context);
    RadarDish* d = RadarDish_Get(task);
    const auto* block = record && record->pParameters ? static_cast<const RadarDishParameters*>(record->pParameters)
                                                      : &kStill;
    d->ptParameters = block;
    // Target and current speed both start at the maximum, so a dish turns at full speed from its
    // first tick instead of spinning up.
    d->fTargetSpeed = d->fSpeed = Finite(block->fMaxSpeed);
    d->fAngle = 0.0f;
    d->mBaseOrientation = ModelObj_Get(task)->mOrientation;
    d->ptChannels = SoundSys_CreateChannelList(1);
    if (d->ptChannels) d->ptChannels->atChannel[0].fValue = 0.0f;
    d->ptSound = nullptr;
    // zSound can fill all 32 bytes with no terminator, so the name is copied into a zeroed buffer
    // one byte longer. With an empty name the sound call is made with an empty string.
    char name[RADARDISH_SOUND_SIZE + 1] = {};
    std::memcpy(name, block->zSound, strnlen(block->zSound, RADARDISH_SOUND_SIZE));
    if (QTask* sound = SoundSys_NewSoundFn(task, name)) d->ptSound = QTask_NewQTaskRef(sound);
    return nullptr;
}

// Re-reads the model orientation as the new base after an edit, so later spins are applied on top
// of the new placement. Children get the update only when the context is null or points at a zero
// flag.
void* RadarDish_UpdateInternalDataHandler(QTask* task, void* context) {
    RadarDish_Get(task)->mBaseOrientation = ModelObj_Get(task)->mOrientation;
    const auto* flag = static_cast<const int32_t*>(context);
    if (!flag || !*flag) QTask_TriggerQTaskEventChildren(task, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
    return nullptr;
}

void* RadarDish_RunHandler(QTask* task) {
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    RadarDish* d = RadarDish_Get(task);
    const float maximum = Finite(d->ptParameters->fMaxSpeed);
    // The acceleration is in degrees per second per second and is taken as a magnitude. For
    // example, 15 gives 15 / 30 = 0.5 degrees per second of change each tick, with the speed
    // clamped so it never passes the target.
    const float step = std::fabs(Finite(d->ptParameters->fAcceleration)) / kTicksPerSecond;
    if (d->fSpeed < d->fTargetSpeed)
        d->fSpeed = std::min(d->fSpeed + step, d->fTargetSpeed);
    else if (d->fSpeed > d->fTargetSpeed)
        d->fSpeed = std::max(d->fSpeed - step, d->fTargetSpeed);
    // Advances by speed / 30 degrees per tick: 90 degrees per second gives 3 degrees a tick. fmod
    // keeps the sign, so a negative speed can give -10, which the next line turns into 350.
    d->fAngle = std::fmod(d->fAngle + d->fSpeed / kTicksPerSecond, 360.0f);
    if (d->fAngle < 0.0f) d->fAngle += 360.0f;
    Real32x9 turn;
    Real32x9_CreateGamma(&turn, d->fAngle * kDegreesToRadians);
    // The turn is applied after the base orientation, so the dish spins about its own vertical
    // axis wherever it was placed.
    Real32x9_Multiply(&ModelObj_Get(task)->mOrientation, &d->mBaseOrientation, &turn);
    // A dish without a maximum never turns: its motor reads 0.
    if (d->ptChannels)
        d->ptChannels->atChannel[0].fValue = maximum > 0.0f ? std::clamp(d->fSpeed / maximum, 0.0f, 1.0f) : 0.0f;
    return nullptr;
}

void* RadarDish_DeleteHandler(QTask* task) {
    RadarDish* d = RadarDish_Get(task);
    if (d->ptSound) QTask_DeleteQTaskRef(d->ptSound);
    d->ptSound = nullptr;
    if (d->ptChannels) SoundSys_DeleteChannelList(d->ptChannels);
    d->ptChannels = nullptr;
    return QTask_TriggerBaseHandlerNoContext(task, RadarDish_t.eType, QTASK_EVENT_DELETE);
}

// Three arguments of the type's definition call: sound, maximum speed, acceleration.
void* RadarDish_ParseMagicObjParametersHandler(QTask*, void* context) {
    // The first argument is the sound name, the next two are maximum speed and acceleration. A
    // request with no block to fill is ignored.
    auto* request = static_cast<MagicObjParseRequest*>(context);
    auto* b = static_cast<RadarDishParameters*>(request->pParameters);
    if (!b) return nullptr;
    const int32_t i = request->nFirstArg;
    char text[RADARDISH_SOUND_SIZE];
    const char* sound = Script_EvalArgString(request->ptArgs, i, text, sizeof text);
    std::memset(b->zSound, 0, sizeof b->zSound);
    // At most 31 bytes are copied after zeroing, so the stored name always ends in a zero byte. A
    // null string leaves the name empty.
    if (sound) std::memcpy(b->zSound, sound, strnlen(sound, RADARDISH_SOUND_SIZE - 1));
    b->fMaxSpeed = Finite(static_cast<float>(Script_EvalArgFloat(request->ptArgs, i + 1)));
    b->fAcceleration = Finite(static_cast<float>(Script_EvalArgFloat(request->ptArgs, i + 2)));
    return nullptr;
}

// Reports the block size, 40 bytes: 32 for the name and two floats, as the static_assert in the
// header checks.
void* RadarDish_GetMagicObjParameterSizeHandler(QTask*, void* context) {
    *static_cast<int32_t*>(context) = RADARDISH_PARAMETER_SIZE;
    return nullptr;
}

// Only the target changes. The dish slows at its acceleration in Run and stays stopped, since
// nothing shown raises the target again. With zero acceleration the step is zero and the speed
// does not change.
void* RadarDish_WeaponHitHandler(QTask* task, void*) {
    RadarDish_Get(task)->fTargetSpeed = 0.0f;
    return nullptr;
}

void* RadarDish_UpdateSoundParameterListHandler(QTask* task, void* context) {
    auto* request = static_cast<SoundParameterRequest*>(context);
    const ModelObj* o = ModelObj_Get(task);
    request->pvOrigin = &o->tDynCubeObj.tQObj.vPosition;
    request->ptOrientation = &o->mOrientation;
    request->ptChannels = RadarDish_Get(task)->ptChannels;
    return nullptr;
}

// Derives the type from RigidMagicObj, links its handlers and makes it known to scripts and to the
// magic object configuration's list of task types.
void RadarDish_Open() {
    const QTaskType t = RadarDish_t.eType =
        QTask_NewQTaskType("RadarDish", sizeof(RadarDish), RigidMagicObj_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, RadarDish_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, RadarDish_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, RadarDish_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetUpdateInternalDataQTaskEvent(), RadarDish_UpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerFn(t, MagicObj_GetParseMagicObjParametersEvent(), RadarDish_ParseMagicObjParametersHandler);
    QTask_LinkQTaskEventHandlerFn(t, MagicObj_GetGetMagicObjParameterSizeEvent(),
                                  RadarDish_GetMagicObjParameterSizeHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetWeaponHitQTaskEvent(), RadarDish_WeaponHitHandler);
    QTask_LinkQTaskEventHandlerFn(t, SoundSys_GetUpdateParameterListQTaskEvent(),
                                  RadarDish_UpdateSoundParameterListHandler);
    Script_RegisterConst(kTypeConstant, t);
    if (ParameterEnumList* types = MagicObjConfig_GetTaskTypeEnumList()) ParameterEnumList_AddItem(types, kTypeConstant);
}

// Removes the script constant only if it is still found, deletes the type, and resets the module
// so a later Open starts clean.
void RadarDish_Close() {
    Symbol* symbol = nullptr;
    if (Symbol_Find(kTypeConstant, &symbol)) Script_RemoveSymbol(kTypeConstant);
    if (RadarDish_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(RadarDish_t.eType);
    RadarDish_t = RadarDishModule{};
}
