/*
 * Defines two task types: an alarm light whose on state comes from a level expression, and a
 * reflector attached to it that spins and draws a glow while the light is on and intact.
 * AlarmLight_Open builds the shared parameter list, registers both types with their handlers and
 * script constants, and loads the glow sprite; AlarmLight_Close undoes this and resets the module
 * state. Each run, the light swaps its model when isOn changes and keeps a siren sound alive
 * through a weak reference. Weapon hits, and explosion hits that deal damage, call
 * AlarmLight_Explode, which sets isDestroyed once. The reflector reaches its light through LightOf
 * and reads isOn and isDestroyed on every run and draw.
 */
#include "objects/alarmlight.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "ai/humanai.h"
#include "foundation/tasklist.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "level/parameterenumlist.h"
#include "level/parameterlist.h"
#include "models/attach.h"
#include "models/magicobj.h"
#include "models/magicobjconfig.h"
#include "models/mesh3d.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "presentation/qsprite.h"
#include "presentation/soundsys.h"
#include "presentation/transcontext.h"
#include "script/script.h"
#include "script/symbol.h"
#include "weapons/explosion0.h"
#include "world/buildings/sectorobject.h"
#include "world/dyncubeobj.h"
#include "world/world.h"

namespace {

constexpr char kLightConstant[] = "TASKTYPE_ALARMLIGHT";
constexpr char kReflectorConstant[] = "TASKTYPE_ALARMLIGHTREFLECTOR";
constexpr char kSprite[] = "alarmlight.spr";
constexpr int32_t kRegistrationClass = 2;
// A fresh light's parameter orientation and its model orientation both start as this identity
// rotation.
constexpr Real32x9 kIdentity = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0};

// The light's own explosion.
constexpr float kExplosionDamage = 0.05f;
constexpr float kExplosionRadius = 4096.0f;
constexpr float kBurnSize = 2048.0f;
constexpr int32_t kFragments = 5;
constexpr int32_t kFireballs = 2;
constexpr int32_t kAIFlags = 1026;
constexpr float kAIRadius = 49152.0f;

// The type handles stay QTASK_TYPE_UNDEFINED until Open. Close tests for that value so it skips
// types that were never made, then resets the whole struct.
struct AlarmLightModule {
    QTaskType eLight = QTASK_TYPE_UNDEFINED;
    QTaskType eReflector = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    GameSpriteItem* ptSprite = nullptr;
};
AlarmLightModule AlarmLight_t;

// Bounding radius is the model's LOD radius, or 1 with no model, times the largest scale axis, so
// a non-uniform scale is still enclosed. For example, radius 2 with scale (1, 3, 2) gives 6.
float Radius(QTask* task) {
    const ModelObj* o = ModelObj_Get(task);
    const float model = o->ptLODVirModel ? Mesh3D_GetLODVirModelRadius(o->ptLODVirModel) : 1.0f;
    return model * std::max(std::max(o->vScale.x, o->vScale.y), o->vScale.z);
}

// A name field, cut to its size, as the model to show when it exists.
void Show(QTask* task, const char* name, size_t size) {
    // The copy is capped by both the field size and the zeroed buffer, so a full 16-character name
    // with no terminator still ends in a zero. A name with no model leaves the current model in
    // place.
    char copy[ALARMLIGHT_SOUND_SIZE + 1] = {};
    std::memcpy(copy, name, strnlen(name, std::min(size, sizeof copy - 1)));
    if (LODVirModel* model = MTP_GetLODVirModelExists(copy)) RigidDynCubeObj_SetLODVirModel(task, model);
}

// Returns at once when there is no reference. Otherwise it deletes the sound if it still exists
// and always drops the reference, so repeated calls do nothing more.
void StopSiren(AlarmLight* a) {
    if (!a->ptSiren) return;
    if (QTask* sound = QReference_GetQTask(a->ptSiren)) QTask_Delete(sound);
    QTask_DeleteQTaskRef(a->ptSiren);
    a->ptSiren = nullptr;
}

void KeepSiren(QTask* task, AlarmLight* a) {
    // A reference that still resolves means the siren is playing. A stale reference, left when the
    // sound ended, is cleared and a new sound is started, so the siren restarts for as long as the
    // light stays on.
    if (a->ptSiren && QReference_GetQTask(a->ptSiren)) return;
    StopSiren(a);
    char name[ALARMLIGHT_SOUND_SIZE + 1] = {};
    // zOnSound can fill all 32 bytes with no terminator; the 33-byte buffer terminates it.
    std::memcpy(name, a->zOnSound, strnlen(a->zOnSound, ALARMLIGHT_SOUND_SIZE));
    if (QTask* sound = SoundSys_NewSoundFn(task, name)) a->ptSiren = QTask_NewQTaskRef(sound);
}

// Returns the owner only when its type derives from the light type. It returns null when there is
// no owner, when Open has not run, or when the owner has another type, so every caller checks for
// null.
QTask* LightOf(QTask* reflector) {
    QTask* owner = AlarmLightReflector_Get(reflector)->tMagicObj.ptOwner;
    const QTaskType light = AlarmLight_t.eLight;
    return owner && light != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(owner->nType, light) ? owner : nullptr;
}

// Answers the get-parameter-list event: context must point to a ParameterList*, which receives the
// module's shared list.
void* GetParameterList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = AlarmLight_t.ptParameterList;
    return nullptr;
}

// Each entry binds a field offset in AlarmLight to a level parameter type and a label. There are
// eight entries, matching the ALARMLIGHT_PARAMETERS capacity passed to ParameterList_New.
ParameterList* NewParameterList() {
    using A = AlarmLight;
    const int32_t s16 = Level_GetParameterTypeString16();
    ParameterList* l = ParameterList_New(ALARMLIGHT_PARAMETERS);
    l = ParameterList_AddParameter(l, offsetof(A, vPosition), Level_GetParameterTypeObjectPos(), "Position", 7,
                                   nullptr);
    l = ParameterList_AddParameter(l, offsetof(A, mOrientation), Level_GetParameterTypeReal32x9(), "Orientation", 7,
                                   nullptr);
    l = ParameterList_AddParameter(l, offsetof(A, tOn), Level_GetParameterTypeVarString(), "On expression", 7,
                                   nullptr);
    l = ParameterList_AddParameter(l, offsetof(A, zOnModel), s16, "On model", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(A, zOffModel), s16, "Off model", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(A, zDestroyedModel), s16, "Destroyde model", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(A, zOnSound), s16, "On sound", 7, nullptr);
    return ParameterList_AddParameter(l, offsetof(A, zExplodeSound), s16, "Explode sound", 7, nullptr);
}

}  // namespace

// These getters return QTASK_TYPE_UNDEFINED or null before Open and after Close.
QTaskType AlarmLight_GetQTaskType() { return AlarmLight_t.eLight; }
QTaskType AlarmLight_GetReflectorQTaskType() { return AlarmLight_t.eReflector; }
ParameterList* AlarmLight_GetParameterList() { return AlarmLight_t.ptParameterList; }

// ---- Light ----

void* AlarmLight_CreateHandler(QTask* task, void*) {
    World* world = World_ptActiveWorld;
    // The rigid base is initialised before any light field is written.
    RigidDynCubeObj_Init(world, task, nullptr);
    AlarmLight* a = AlarmLight_Get(task);
    // The position is zeroed before the first registration. The edited position arrives later
    // through UpdateInternalDataHandler.
    a->vPosition = Real64x3{0.0, 0.0, 0.0};
    if (world) {
        // Registers with the world and sector only when a world is active. Without one,
        // UpdateInternalDataHandler writes the position straight into the object.
        World_RegisterDynCubeObjFirstTimeRadius(world, task, &a->vPosition, Radius(task), kRegistrationClass);
        SectorObject_RegisterInteriorDynCubeObj(world, task, RigidDynCubeObj_GetCenterPos(task));
    }
    a->mOrientation = ModelObj_Get(task)->mOrientation = kIdentity;
    std::memset(a->zOnModel, 0, sizeof a->zOnModel);
    std::memset(a->zOffModel, 0, sizeof a->zOffModel);
    std::memset(a->zDestroyedModel, 0, sizeof a->zDestroyedModel);
    std::memset(a->zOnSound, 0, sizeof a->zOnSound);
    std::memset(a->zExplodeSound, 0, sizeof a->zExplodeSound);
    // A new light starts off, intact and without script variables.
    a->isOn = a->isDestroyed = a->isSymbolsRegistered = 0;
    Level_InitLevelExpression(&a->tOn);
    a->ptSiren = nullptr;
    // Joins the explosion task list; DeleteHandler removes it again.
    if (QTaskList* list = GameFunctions_GetExplosionQTaskList()) QTaskList_Register(list, task);
    return nullptr;
}

void* AlarmLight_UpdateInternalDataHandler(QTask* task, void*) {
    AlarmLight* a = AlarmLight_Get(task);
    Show(task, a->zOffModel, sizeof a->zOffModel);
    ModelObj* o = ModelObj_Get(task);
    // A registered object is moved through the world and the sector with a fresh radius, because
    // Show may have changed the model. An unregistered one just gets its position copied.
    if (o->ptWorld && DynCubeObj_IsRegistered(task)) {
        World_MoveDynCubeObjRadius(o->ptWorld, task, &a->vPosition, Radius(task));
        SectorObject_MoveInteriorDynCubeObj(o->ptWorld, task, &a->vPosition);
    } else {
        o->tDynCubeObj.tQObj.vPosition = a->vPosition;
    }
    o->mOrientation = a->mOrientation;
    // Recompiled after every parameter update, so RunHandler evaluates the current expression
    // text.
    Level_CompileLevelExpression(&a->tOn, task);
    return nullptr;
}

void* AlarmLight_RunHandler(QTask* task) {
    AlarmLight* a = AlarmLight_Get(task);
    // The siren follows the value of the run before.
    if (a->isOn && !a->isDestroyed)
        KeepSiren(task, a);
    else
        StopSiren(a);
    // After destruction isOn is frozen and the destroyed model stays.
    if (a->isDestroyed) return nullptr;
    const uint8_t wasOn = a->isOn;
    // With no expression defined, isOn keeps whatever a script wrote through the registered
    // variable.
    if (Level_LevelExpressionDefined(&a->tOn))
        a->isOn = static_cast<uint8_t>(Level_TruncateToInt32(Level_RunLevelExpression(&a->tOn, task)));
    // Models change only on a transition; a steady isOn leaves the current model.
    if (a->isOn != wasOn) {
        if (a->isOn)
            Show(task, a->zOnModel, sizeof a->zOnModel);
        else
            Show(task, a->zOffModel, sizeof a->zOffModel);
    }
    // Children and the container run after isOn is updated, so they see this run's value.
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    if (QTask* container = ModelObj_Get(task)->ptContainer) QTask_TriggerQTaskEventNoContext(container, QTASK_EVENT_RUN);
    return nullptr;
}

void* AlarmLight_DeleteHandler(QTask* task) {
    AlarmLight* a = AlarmLight_Get(task);
    // The siren is stopped before the rest of the teardown.
    StopSiren(a);
    if (QTaskList* list = GameFunctions_GetExplosionQTaskList()) QTaskList_RemoveSafe(list, task);
    Level_DeinitLevelExpression(&a->tOn);
    // Only tasks with a level ID get the symbol-removal event, which unregisters isOn and
    // isDestroyed through RemoveScriptSymbolsHandler.
    if (Level_GetLevelQTaskIDFromQTask(task) >= 0)
        QTask_TriggerQTaskEventNoContext(task, Level_GetRemoveLevelScriptSymbolsEvent());
    // The model is cleared before the object leaves the sector and the world.
    RigidDynCubeObj_SetLODVirModel(task, nullptr);
    SectorObject_RemoveInteriorDynCubeObj(task);
    if (World* world = ModelObj_Get(task)->ptWorld)
        if (DynCubeObj_IsRegistered(task)) World_RemoveDynCubeObj(world, task);
    return nullptr;
}

void AlarmLight_Explode(QTask* light) {
    AlarmLight* a = AlarmLight_Get(light);
    // This guard makes the explosion happen only once. Only the create handler resets isDestroyed.
    if (a->isDestroyed) return;
    char sound[ALARMLIGHT_SOUND_SIZE + 1] = {};
    // zExplodeSound is terminated the same way as the siren name.
    std::memcpy(sound, a->zExplodeSound, strnlen(a->zExplodeSound, ALARMLIGHT_SOUND_SIZE));
    // The explosion sits at the object's current world position, not at the vPosition parameter.
    const Real64x3 at = ModelObj_Get(light)->tDynCubeObj.tQObj.vPosition;
    Explosion0_New(&at, 1, 0, kExplosionDamage, kExplosionRadius, 0.0f, kBurnSize, kFragments, kFireballs, nullptr,
                   EXPLOSION0_FRAGMENT_MODEL, sound, AIEVENT_EXPLOSION, kAIFlags, kAIRadius, nullptr, nullptr, 0);
    // Once this is set, the next RunHandler stops the siren and reflectors stop spinning and
    // drawing.
    a->isDestroyed = 1;
    Show(light, a->zDestroyedModel, sizeof a->zDestroyedModel);
}

void* AlarmLight_WeaponHitHandler(QTask* task, void*) {
    // Any weapon hit destroys the light, whatever its strength.
    AlarmLight_Explode(task);
    return nullptr;
}

void* AlarmLight_ExplosionHitHandler(QTask* task, void* context) {
    const auto* info = static_cast<const ExplosionHitInfo*>(context);
    const float damage =
        GameFunctions_ResolveExplosionHit(info, task, &ModelObj_Get(task)->tDynCubeObj.tQObj.vPosition, Radius(task));
    // A zero resolved damage leaves the light alone; any non-zero amount destroys it.
    if (damage != 0.0f) AlarmLight_Explode(task);
    return nullptr;
}

void* AlarmLight_RegisterScriptSymbolsHandler(QTask* task) {
    AlarmLight* a = AlarmLight_Get(task);
    // The flag makes registration idempotent, and RemoveScriptSymbolsHandler only unregisters what
    // was registered.
    if (a->isSymbolsRegistered) return nullptr;
    a->isSymbolsRegistered = 1;
    // The variables point into the struct, so scripts read and write the live bytes. A write to
    // isOn takes effect when no expression is defined.
    Level_RegisterLevelScriptVariable(task, "isOn", LEVEL_VARIABLE_INT8, &a->isOn);
    Level_RegisterLevelScriptVariable(task, "isDestroyed", LEVEL_VARIABLE_INT8, &a->isDestroyed);
    return nullptr;
}

void* AlarmLight_RemoveScriptSymbolsHandler(QTask* task) {
    AlarmLight* a = AlarmLight_Get(task);
    if (!a->isSymbolsRegistered) return nullptr;
    a->isSymbolsRegistered = 0;
    Level_RemoveLevelScriptVariable(task, "isOn", &a->isOn);
    Level_RemoveLevelScriptVariable(task, "isDestroyed", &a->isDestroyed);
    return nullptr;
}

void* AlarmLight_UpdateAttachmentHandler(QTask* task) {
    // The base handler moves the model first. The pose it leaves is then copied back into the
    // parameters, so a save or a later UpdateInternalDataHandler keeps the attached pose.
    QTask_TriggerBaseHandlerNoContext(task, AlarmLight_t.eLight, Attach_GetUpdateAttachmentEvent());
    AlarmLight* a = AlarmLight_Get(task);
    const ModelObj* o = ModelObj_Get(task);
    a->mOrientation = o->mOrientation;
    a->vPosition = o->tDynCubeObj.tQObj.vPosition;
    return nullptr;
}

// ---- Reflector ----

void* AlarmLightReflector_CreateHandler(QTask* task, void* context) {
    // The base create runs before the angle is initialised.
    QTask_TriggerBaseHandler(task, AlarmLight_t.eReflector, QTASK_EVENT_CREATE, context);
    AlarmLightReflector_Get(task)->fAngle = 0.0f;
    return nullptr;
}

void* AlarmLightReflector_RunHandler(QTask* task) {
    QTask* light = LightOf(task);
    // The reflector spins only while its light is on and intact; otherwise its orientation is left
    // as it was.
    if (light && AlarmLight_Get(light)->isOn && !AlarmLight_Get(light)->isDestroyed) {
        AlarmLightReflector* r = AlarmLightReflector_Get(task);
        // Kept within one turn so the float keeps its precision.
        r->fAngle = static_cast<float>(std::fmod(r->fAngle + ALARMLIGHT_REFLECTOR_STEP, 2.0 * REAL64_PI_NEAREST));
        ModelObj* o = ModelObj_Get(task);
        Real32x9 posed;
        Real32x9_Multiply(&posed, &ModelObj_Get(light)->mOrientation, &o->mRelativeOrientation);
        Real32x9 turn;
        Real32x9_CreateAlpha(&turn, r->fAngle);
        // The final orientation is the light's orientation times the reflector's relative
        // orientation, times the spin that Real32x9_CreateAlpha builds from fAngle.
        Real32x9_Multiply(&o->mOrientation, &posed, &turn);
    }
    // Children run whether or not the reflector spun.
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    return nullptr;
}

// The base takes it out of the world.
void* AlarmLightReflector_DeleteHandler(QTask* task) {
    return QTask_TriggerBaseHandlerNoContext(task, AlarmLight_t.eReflector, QTASK_EVENT_DELETE);
}

void AlarmLight_ReflectorRegisterLight(QTask* reflector, int32_t n) {
    QTask* light = LightOf(reflector);
    // Nothing is drawn without an owning light or if the sprite failed to load.
    if (!light || !AlarmLight_t.ptSprite) return;
    Real64x3 at;
    GameFunctions_GetMagicVertex(&at, reflector, n);
    // Only a camera in front of the light sees the glow.
    const AlarmLight* a = AlarmLight_Get(light);
    const Real64x3& camera = TransContext_tActiveTransContext.vCamera;
    const Real64x3& p = ModelObj_Get(light)->tDynCubeObj.tQObj.vPosition;
    const Real32x9& m = a->mOrientation;
    // This is the camera offset dotted with the orientation column (m01, m11, m21). A positive
    // result means the camera is on that side of the light.
    const double front = (camera.x - p.x) * m.m01 + (camera.y - p.y) * m.m11 + (camera.z - p.z) * m.m21;
    // The negated test also rejects NaN and a camera exactly side-on.
    if (!(front > 0.0)) return;
    Real32x2 screen{};
    float depth = 0.0f;
    // Returns if the projection fails or the point is at or behind the camera (depth not above 0).
    if (!TransContext_ProjectWorldPos(&screen, &depth, &at) || !(depth > 0.0f)) return;
    const Real32x2 in = {ALARMLIGHT_GLOW_SIZE, ALARMLIGHT_GLOW_SIZE};
    Real32x2 size{};
    // The world glow size is scaled to screen size for this depth and used as the half-extent of
    // the quad.
    TransContext_ProjectSize(&size, &in, depth);
    const double phase =
        std::fmod(static_cast<double>(AlarmLightReflector_Get(reflector)->fAngle), REAL64_PI_NEAREST) / REAL64_PI_NEAREST;
    // Brightness is 128 at phase 0 and 0 at phase 0.5, so the glow flashes twice per turn. For
    // example, an angle of 1.0 gives a phase of about 0.318 and a brightness of about 46.5.
    const float brightness = static_cast<float>(2.0 * std::fabs(phase - 0.5) * 128.0);
    // The corners are in the order (x−, y−), (x+, y−), (x−, y+), (x+, y+) around the projected
    // point.
    const QSpriteCorners c = {screen.x - size.x, screen.y - size.y, screen.x + size.x, screen.y - size.y,
                              screen.x - size.x, screen.y + size.y, screen.x + size.x, screen.y + size.y};
    QSprite_Register4AZ(&AlarmLight_t.ptSprite->tSprite, c, brightness, brightness, brightness, 1.0f, 0.5f, 0,
                        ALARMLIGHT_GLOW_FLAGS, 0);
}

void* AlarmLightReflector_EnterHandler(QTask* task, void* context) {
    QTask* light = LightOf(task);
    // A destroyed light's reflector returns before the base enter handler, so it is not drawn at
    // all.
    if (light && AlarmLight_Get(light)->isDestroyed) return nullptr;
    // The glow is drawn at magic vertex 0 only while the light is on.
    if (light && AlarmLight_Get(light)->isOn) AlarmLight_ReflectorRegisterLight(task, 0);
    return RigidDynCubeObj_EnterHandler(task, context);
}

// ---- Module ----

void AlarmLight_Open() {
    AlarmLightModule& m = AlarmLight_t;
    m.ptParameterList = NewParameterList();
    // The light derives from the sector interior object type.
    const QTaskType l = m.eLight =
        QTask_NewQTaskType("AlarmLight", sizeof(AlarmLight), SectorInteriorObject_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(l, QTASK_EVENT_CREATE, AlarmLight_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(l, QTASK_EVENT_RUN, AlarmLight_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(l, QTASK_EVENT_DELETE, AlarmLight_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(l, ParameterList_GetGetParameterListQTaskEvent(), GetParameterList);
    QTask_LinkQTaskEventHandlerFn(l, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                  AlarmLight_UpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerFn(l, GameFunctions_GetWeaponHitQTaskEvent(), AlarmLight_WeaponHitHandler);
    QTask_LinkQTaskEventHandlerFn(l, GameFunctions_GetExplosionHitQTaskEvent(), AlarmLight_ExplosionHitHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(l, Level_GetRegisterLevelScriptSymbolsEvent(),
                                           AlarmLight_RegisterScriptSymbolsHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(l, Level_GetRemoveLevelScriptSymbolsEvent(),
                                           AlarmLight_RemoveScriptSymbolsHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(l, Attach_GetUpdateAttachmentEvent(), AlarmLight_UpdateAttachmentHandler);
    // Lights are saved with the level, and the script constant exposes the type handle.
    Level_SetQTaskTypeSaved(l);
    Script_RegisterConst(kLightConstant, l);

    const QTaskType r = m.eReflector =
        QTask_NewQTaskType("AlarmLightReflector", sizeof(AlarmLightReflector), RigidMagicObj_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(r, QTASK_EVENT_CREATE, AlarmLightReflector_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(r, QTASK_EVENT_RUN, AlarmLightReflector_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(r, QTASK_EVENT_DELETE, AlarmLightReflector_DeleteHandler);
    // Attach objects are drawn through their owner's pass.
    QTask_LinkQTaskEventHandlerFn(r, MagicObj_GetMagicObjEnterEvent(), AlarmLightReflector_EnterHandler);
    Script_RegisterConst(kReflectorConstant, r);
    // Adds the reflector's constant name to the magic object config's task-type choices.
    if (ParameterEnumList* types = MagicObjConfig_GetTaskTypeEnumList())
        ParameterEnumList_AddItem(types, kReflectorConstant);
    // The sprite may be null; AlarmLight_ReflectorRegisterLight checks for this before drawing.
    m.ptSprite = GameFunctions_RegisterGameSprite(kSprite);
}

void AlarmLight_Close() {
    AlarmLightModule& m = AlarmLight_t;
    Symbol* symbol = nullptr;
    for (const char* name : {kLightConstant, kReflectorConstant})
        if (Symbol_Find(name, &symbol)) Script_RemoveSymbol(name);
    ParameterList_Delete(m.ptParameterList);
    // Types are deleted in reverse order of creation, and undefined ones are skipped.
    for (QTaskType t : {m.eReflector, m.eLight})
        if (t != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(t);
    // Resetting the struct makes the getters report undefined again and lets a later Open start
    // fresh.
    m = AlarmLightModule{};
}
