/*
 * Implements the laser designator fire type and the single game-wide lock it keeps. While the
 * button is held, Fire traces a beam from the owner's weapon position along its orientation, up to
 * fRange metres. FireBeam resolves the hit to the outermost model and records it with the level
 * tick of first contact, and the dot on the current weapon item is switched on. Release drops the
 * lock and turns the dot off. Other code and scripts read the lock through the getters and the
 * registered script function, which turns it into ticks held.
 */
#include "weapons/laserdesignator.h"

#include <cstddef>
#include <cstring>

#include "world/gamefunctions.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "models/hierarchy.h"
#include "models/magicobjcontainer.h"
#include "models/modelobj.h"
#include "objects/activation.h"
#include "script/script.h"
#include "weapons/firetype.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

constexpr uint8_t kFlags = 5;
// World units per metre: an fRange of 100 m reaches 409600 units.
constexpr double kUnitsPerMetre = 4096.0;
constexpr const char* kConst = "TASKTYPE_LASERDESIGNATOR";
constexpr const char* kTicksHeld = "LaserDesignator_GetTicksHeldOnTask";
constexpr const char* kAnimLabels[3] = {"1st person fire anim", "1st person fire hold anim",
                                        "1st person fire release anim"};

struct LaserDesignatorModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptList = nullptr;
    bool isFunctionRegistered = false;
    // Shared by every designator.
    const QTask* ptLocked = nullptr;
    // The level tick at which ptLocked was taken; it is kept as long as the beam stays on the same
    // model.
    int32_t nTickFirstHit = 0;
};
LaserDesignatorModule LaserDesignator_t;

LaserDesignator* AsDesignator(QTask* task) { return reinterpret_cast<LaserDesignator*>(task); }

bool IsOfType(const QTask* task, QTaskType type) {
    return task && type != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(task->nType, type);
}

// The vehicle, not the part of it the beam touched: climbs through model
// parents and from attach containers to the model they belong to.
QTask* OutermostModel(QTask* hit) {
    const QTaskType model = ModelObj_GetQTaskType();
    const QTaskType container = MagicObjContainer_GetQTaskType();
    // Only models are recorded and containers are stepped over, so the result is the last model
    // met before a task that is neither.
    QTask* found = nullptr;
    QTask* t = hit;
    while (t) {
        if (IsOfType(t, container)) {
            t = reinterpret_cast<MagicObjContainer*>(t)->ptOwner;
            continue;
        }
        // A hit on a model under a model under some other task gives the upper model; a first hit
        // that is neither a model nor a container gives null.
        if (!IsOfType(t, model)) break;
        found = t;
        t = t->ptParent;
    }
    return found;
}

void SetLaserDotOn(WeaponHandler* h, uint8_t on) {
    if (WeaponItem* item = h ? Weapon_GetCurrentWeaponTypeItem(h) : nullptr) item->isLaserDotOn = on;
}

void FireBeam(QTask* owner, const LaserDesignator* d) {
    LaserDesignatorModule& m = LaserDesignator_t;
    const QTaskEvent e = Weapon_GetGetParentParametersQTaskEvent();
    World* world = World_ptActiveWorld;
    // If any of these is missing, the lock is left unchanged.
    if (!owner || !world || e == QTASK_EVENT_NULL) return;
    WeaponParentParameters p{};
    // The owner fills in its weapon position and orientation.
    QTask_TriggerQTaskEvent(owner, e, &p);
    const Real32x9& o = p.tOrientation;
    const double reach = double(d->fRange) * kUnitsPerMetre;
    // The second column of the orientation is the beam direction.
    const Real64x3 to{p.vPosition.x + o.m01 * reach, p.vPosition.y + o.m11 * reach, p.vPosition.z + o.m21 * reach};
    WeaponCollisionFilter filter{1, {nullptr, owner, nullptr}, 1.0f};
    TraceLinesResult hit{};
    World_TraceLines(world, &hit, &p.vPosition, &to, 1, GameFunctions_GetWeaponCollisionEvaluateQTaskEvent(), &filter,
                     0xFFFFFFFFu);
    // A miss drops the lock.
    if (!hit.isHit) {
        LaserDesignator_LooseLock();
        return;
    }
    const QTask* target = hit.ptHitObject ? OutermostModel(hit.ptHitObject) : nullptr;
    // If the target is the same model as before, or null again, the first-hit tick is kept, so the
    // time held keeps growing.
    if (target == m.ptLocked) return;
    m.ptLocked = target;
    // A new target restarts the count. A hit on no model sets the lock to null and still stamps a
    // fresh tick.
    m.nTickFirstHit = ObjectActivation_LevelTick();
}

void* Create(QTask* task, void*) {
    LaserDesignator* d = AsDesignator(task);
    d->fRange = 100.0f;
    std::memset(d->azAnim, 0, sizeof d->azAnim);
    // Creating any designator drops the shared lock.
    LaserDesignator_LooseLock();
    return nullptr;
}

void* GetList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = LaserDesignator_t.ptList;
    return nullptr;
}

void* CreateParameters(QTask*, void* context) {
    auto* c = static_cast<WeaponTypeCreateParametersContext*>(context);
    c->ptCreated = QTask_NewFn(c->ptParent, LaserDesignator_t.eType, nullptr);
    return nullptr;
}

void* GetAnim(QTask*, void* context) {
    auto* r = static_cast<WeaponAnimRequest*>(context);
    // The speed is set to 1 even when no animation is found.
    r->fSpeed = 1.0f;
    const LaserDesignator* d = r->ptParameters ? AsDesignator(r->ptParameters) : nullptr;
    // Kinds 4 to 6 pick azAnim[0] to azAnim[2]; any other kind is left unanswered.
    if (!d || !r->ptHierarchy || r->eKind < 4 || r->eKind > 6) return nullptr;
    // One byte longer than a slot, so a full 32-character name still ends in a zero.
    char name[sizeof d->azAnim[0] + 1]{};
    std::memcpy(name, d->azAnim[r->eKind - 4], sizeof d->azAnim[0]);
    if (name[0]) r->ptResult = Hierarchy_GetAnim(r->ptHierarchy, name);
    return nullptr;
}

// The dot shows while the button is held.
void* Fire(QTask*, void* context) {
    auto* c = static_cast<WeaponFireContext*>(context);
    if (!c || !c->ptParameters) return nullptr;
    // Traces again on each fire event, so the lock follows the beam.
    FireBeam(c->ptOwner, AsDesignator(c->ptParameters));
    SetLaserDotOn(c->ptHandler, 1);
    return nullptr;
}

void* Release(QTask*, void* context) {
    auto* c = static_cast<WeaponReleaseContext*>(context);
    // The lock is dropped even when the context is null.
    LaserDesignator_LooseLock();
    if (c) SetLaserDotOn(c->ptHandler, 0);
    return nullptr;
}

ParameterList* BuildList() {
    ParameterList* list = ParameterList_New(4);
    list = ParameterList_AddParameterMinMax(list, int32_t(offsetof(LaserDesignator, fRange)),
                                            Level_GetParameterTypeReal32(), "Range", kFlags, 0.0, 1000.0);
    for (int32_t i = 0; i < 3; ++i)
        list = ParameterList_AddParameter(list, int32_t(offsetof(LaserDesignator, azAnim) + size_t(i) * 32),
                                          Level_GetParameterTypeString32(), kAnimLabels[i], kFlags, nullptr);
    return list;
}

}  // namespace

int32_t LaserDesignator_GetTickFirstHit() { return LaserDesignator_t.nTickFirstHit; }

float LaserDesignator_GetRange(const QTask* designator) {
    return reinterpret_cast<const LaserDesignator*>(designator)->fRange;
}

void LaserDesignator_LooseLock() {
    LaserDesignator_t.ptLocked = nullptr;
    LaserDesignator_t.nTickFirstHit = 0;
}

const QTask* LaserDesignator_GetLockedQTask() { return LaserDesignator_t.ptLocked; }

// Without a lock every id answers 0, also one that names no task.
ScriptValue LaserDesignator_GetTicksHeldOnTask(ScriptContext, ScriptArgs* args) {
    const LaserDesignatorModule& m = LaserDesignator_t;
    int32_t ticks = 0;
    // The id is resolved to a level task and compared by address with the lock. For example, a
    // lock taken at tick 100 and asked about at tick 160 gives 60.
    if (m.ptLocked && args && Script_IsArgumentValid(args, 0) &&
        Level_GetQTaskFromLevelQTaskID(Script_EvalArgInt(args, 0)) == m.ptLocked)
        ticks = ObjectActivation_LevelTick() - m.nTickFirstHit;
    // The tick count is returned both as an integer and as a real.
    return ScriptValue{ticks, double(ticks), ""};
}

void LaserDesignator_Open() {
    LaserDesignatorModule& m = LaserDesignator_t;
    FireTypeHandlers handlers{};
    handlers.pfCreate = Create;
    handlers.pfGetList = GetList;
    handlers.pfCreateParameters = CreateParameters;
    handlers.pfGetAnim = GetAnim;
    handlers.pfFire = Fire;
    handlers.pfRelease = Release;
    m.eType = FireType_NewType("LaserDesignator", sizeof(LaserDesignator), kConst, handlers);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eType, QTASK_EVENT_DELETE, QTask_NullHandlerNoContext);
    Script_RegisterFunction(kTicksHeld, LaserDesignator_GetTicksHeldOnTask, 0, 1);
    // Recorded so Close removes the function only when it was registered.
    m.isFunctionRegistered = true;
    m.ptList = BuildList();
    // The module starts without a lock.
    LaserDesignator_LooseLock();
}

void LaserDesignator_Close() {
    LaserDesignatorModule& m = LaserDesignator_t;
    if (m.isFunctionRegistered) Script_RemoveSymbol(kTicksHeld);
    FireType_DeleteType(m.eType, kConst, m.ptList);
    // Reset after removal, so the type reads undefined.
    m = LaserDesignatorModule{};
}

QTaskType LaserDesignator_GetQTaskType() { return LaserDesignator_t.eType; }
