/*
 * Registers the "MineField" task type, derived from the editor rigid object type, and handles its
 * events. On each tick the run handler counts down a wait stored in nDelayBetweenExplosions. When
 * the wait reaches zero, it evaluates the Explode expression. If that expression is defined and
 * nonzero, MineField_Explode asks the target task for its camera target and spawns an explosion
 * there, and the wait is reloaded from fWait in ticks. The editable parameters and the single
 * serialized counter are held in two parameter lists that MineField_Open builds and
 * MineField_Close frees; the type and its handlers exist only between those calls.
 */
#include "objects/minefield.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "world/gamefunctions.h"
#include "level/level.h"
#include "levelobjects/editorrigidobj.h"
#include "level/parameterlist.h"
#include "level/serialize.h"
#include "humans/human.h"
#include "weapons/explosion0.h"
#include "world/qobj.h"

namespace {

// Converts metre parameters into world units, so the default 3 m radius becomes 12288 units.
constexpr float kUnitsPerMetre = 4096.0f;
// Turns second-based parameters into run-handler ticks.
constexpr float kTicksPerSecond = 30.0f;
constexpr float kBurnSize = 6144.0f;
constexpr float kAIRadius = 307200.0f;

// State shared by every mine field: the task type and both parameter lists, all reset to these
// defaults by MineField_Close.
struct MineFieldModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    ParameterList* ptSerializeList = nullptr;
};
MineFieldModule MineField_t;

// Seconds as whole ticks, toward zero, kept inside int32.
int32_t Ticks(float seconds) {
    // For example, fWait 5 gives 150 ticks and fWait -1 gives -30. NaN or infinity gives 0, and
    // the clamp to ±2e9 keeps the cast inside int32.
    const float ticks = seconds * kTicksPerSecond;
    if (!std::isfinite(ticks)) return 0;
    return static_cast<int32_t>(std::fmax(std::fmin(ticks, 2.0e9f), -2.0e9f));
}

}  // namespace

// Defaults for a new field: a 5 s wait between explosions and no wait pending, so a field whose
// Explode holds on its first tick fires at once.
void* MineField_CreateHandler(QTask* task, void*) {
    MineField* f = MineField_Get(task);
    f->vPosition = Real64x3{0.0, 0.0, 0.0};
    Level_InitLevelExpression(&f->tExplode);
    f->fRadius = 3.0f;
    f->fFalloff = 1.5f;
    f->fDamage = 3.0f;
    f->fDelay = 0.0f;
    f->nFragments = 3;
    f->nFireballs = 3;
    std::memset(f->zSound, 0, sizeof f->zSound);
    f->nTarget = 0;
    f->fWait = 5.0f;
    f->isSnapToGround = 1;
    f->nDelayBetweenExplosions = 0;
    return nullptr;
}

void* MineField_RunHandler(QTask* task) {
    MineField* f = MineField_Get(task);
    // A reference, so each write below changes the serialized counter itself.
    int32_t& n = f->nDelayBetweenExplosions;
    // Exactly -1 stops the field for good, without counting.
    if (n == -1) return nullptr;
    if (n != 0) {
        // A negative wait only counts on and never reaches 0 again.
        if (n != INT32_MIN) --n;
        return nullptr;
    }
    // The expression is evaluated only once the wait is over, and an undefined expression never
    // fires.
    if (!Level_LevelExpressionDefined(&f->tExplode) || Level_RunLevelExpression(&f->tExplode, task) == 0.0)
        return nullptr;
    MineField_Explode(task);
    // With fWait 5, n becomes 150; the next 150 ticks only decrement it, and the 151st checks
    // Explode again. With fWait 0, the field fires on every tick the expression holds. With fWait
    // -1, n becomes -30 and keeps falling, so the field fires once.
    n = Ticks(f->fWait);
    return nullptr;
}

// Frees the expression compiled by the update handler.
void* MineField_DeleteHandler(QTask* task) {
    Level_DeinitLevelExpression(&MineField_Get(task)->tExplode);
    return nullptr;
}

// Every field hands out the same shared list through the context pointer.
void* MineField_GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = MineField_t.ptParameterList;
    return nullptr;
}

// Recompiles Explode after its parameters change, before the run handler evaluates it.
void* MineField_UpdateInternalDataHandler(QTask* task, void*) {
    Level_CompileLevelExpression(&MineField_Get(task)->tExplode, task);
    return nullptr;
}

void* MineField_GetSerializeParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = MineField_t.ptSerializeList;
    return nullptr;
}

void MineField_Explode(QTask* field) {
    MineField* f = MineField_Get(field);
    // nTarget is a level task id; when no task has that id, nothing happens.
    QTask* target = Level_GetQTaskFromLevelQTaskID(f->nTarget);
    if (!target) return;
    if (QTask_IsQTaskTypeDerived(target->nType, Human_GetQTaskType()) && Human_Get(target)->isDead) return;
    // Checked before triggering, so info is read only from a type that fills it.
    if (!QTask_GetHandler(QTASK_EVENT_GET_CAMERA_TARGET, target->nType).pfContext) return;
    CameraTargetInfo info{};
    QTask_TriggerQTaskEvent(target, QTASK_EVENT_GET_CAMERA_TARGET, &info);
    Real64x3 at = info.vPosition;
    // Moves the point in place onto the ground below the target.
    if (f->isSnapToGround) GameFunctions_SnapToGround(target, &at);
    // Radius and falloff are converted from metres to units, and the delay from seconds to ticks.
    // The field itself is passed as the explosion's source task.
    Explosion0_New(&at, 1, Ticks(f->fDelay), f->fDamage, f->fRadius * kUnitsPerMetre, f->fFalloff * kUnitsPerMetre,
                   kBurnSize, f->nFragments, f->nFireballs, nullptr, EXPLOSION0_FRAGMENT_MODEL, f->zSound, -1, 0,
                   kAIRadius, nullptr, field, 0);
}

QTaskType MineField_GetQTaskType() { return MineField_t.eType; }

void MineField_Open() {
    MineFieldModule& m = MineField_t;
    const int32_t real = Level_GetParameterTypeReal32();
    const int32_t int32 = Level_GetParameterTypeint32();
    // The capacity of 12 matches the twelve parameters added below, in editor order.
    ParameterList* l = ParameterList_New(12);
    l = ParameterList_AddParameter(l, offsetof(MineField, vPosition), Level_GetParameterTypeObjectPos(), "Position", 7,
                                   nullptr);
    l = ParameterList_AddParameter(l, offsetof(MineField, tExplode), Level_GetParameterTypeVarString(), "Explode", 7,
                                   nullptr);
    l = ParameterList_AddParameterMinMax(l, offsetof(MineField, fRadius), real, "Explosion radius (meter)", 7, 0.0,
                                         100.0);
    l = ParameterList_AddParameterMinMax(l, offsetof(MineField, fFalloff), real, "Explosion falloff radius (meter)", 7,
                                         0.0, 100.0);
    l = ParameterList_AddParameterMinMax(l, offsetof(MineField, fDamage), real, "Explosion damage scale", 7, 0.0,
                                         10.0);
    l = ParameterList_AddParameterMinMax(l, offsetof(MineField, fDelay), real, "Explosion delay (seconds)", 7, 0.0,
                                         60.0);
    l = ParameterList_AddParameterMinMax(l, offsetof(MineField, nFragments), int32, "Explosion fragments", 7, 0.0,
                                         1000.0);
    l = ParameterList_AddParameterMinMax(l, offsetof(MineField, nFireballs), int32, "Explosion fireballs", 7, 0.0,
                                         100.0);
    l = ParameterList_AddParameter(l, offsetof(MineField, zSound), Level_GetParameterTypeString16(),
                                   "Explosion sound", 7, nullptr);
    l = ParameterList_AddParameterMinMax(l, offsetof(MineField, nTarget), int32, "Explode close to task ID", 7, -1.0,
                                         4096.0);
    l = ParameterList_AddParameterMinMax(l, offsetof(MineField, fWait), real,
                                         "Explosion delay between explosions (seconds) -1: explode once", 7, -1.0,
                                         10000.0);
    // Each add may return a different list, so only the result of the last add is kept.
    m.ptParameterList = ParameterList_AddParameter(l, offsetof(MineField, isSnapToGround),
                                                   Level_GetParameterTypebool8(), "Snap explosion to ground", 7,
                                                   nullptr);
    // Only the countdown is serialized, so a reloaded level resumes an unfinished wait.
    m.ptSerializeList = ParameterList_AddParameter(ParameterList_New(1), offsetof(MineField, nDelayBetweenExplosions),
                                                   int32, "nDelayBetweenExplosions", 7, nullptr);
    const QTaskType t = m.eType =
        QTask_NewQTaskType("MineField", sizeof(MineField), EditorRigidObj_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, MineField_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, MineField_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, MineField_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetGetParameterListQTaskEvent(), MineField_GetParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                  MineField_UpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerFn(t, Serialize_GetGetSerializeParameterList(),
                                  MineField_GetSerializeParameterListHandler);
    Level_SetQTaskTypeSaved(t);
}

void MineField_Close() {
    MineFieldModule& m = MineField_t;
    ParameterList_Delete(m.ptSerializeList);
    ParameterList_Delete(m.ptParameterList);
    // The type is deleted only if Open created it; resetting the module makes a second Close
    // harmless and lets a later Open start fresh.
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    m = MineFieldModule{};
}
