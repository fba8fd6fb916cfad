/*
 * Defines the ProjectileLauncher fire type, the parameter task of a weapon fire slot that, for
 * each shot, fills a ProjectileRequest and passes it to the create-projectile handler linked for
 * the chosen projectile task type. Open registers the type and its event handlers and builds the
 * one parameter list all launchers share; Close undoes this. The after-load event copies
 * eProjectileType into eProjectileInUse and builds the projectile's own parameter task. Fire and
 * Release both act on eProjectileInUse, and isCreateOnRelease picks which of them creates. A
 * grenade cooked by a pull pin supplies its remaining countdown as the fuse, and the cook state is
 * cleared after the shot.
 */
#include "weapons/projectilelauncher.h"

#include <cstddef>
#include <cstring>

#include "ai/humanai.h"
#include "foundation/ldebug.h"
#include "level/level.h"
#include "level/parameterenumlist.h"
#include "level/parameterlist.h"
#include "humans/human.h"
#include "models/hierarchy.h"
#include "script/script.h"
#include "script/symbol.h"
#include "weapons/ammotype.h"
#include "weapons/firetype.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"

namespace {

constexpr uint8_t kFlags = 5;
constexpr char kConstant[] = "TASKTYPE_PROJECTILELAUNCHER";
// Default for both projectile type fields; CreateFn and the after-load handler act on a type only
// when QTask_IsQTaskTypeValid accepts it, so nothing is created until a valid type has been set
// and loaded.
constexpr int32_t kNoTaskType = 512;
// Row indices into azText, in the same order as kTextLabels; GetAnim relies on each _LAST row
// directly following its base row.
enum { TEXT_1ST, TEXT_1ST_LAST, TEXT_3RD, TEXT_3RD_LAST, TEXT_FIRE_SOUND, TEXT_HOLD_SOUND, TEXT_RELEASE_SOUND };
constexpr const char* kTextLabels[PROJECTILELAUNCHER_TEXTS] = {
    "1st Fire Anim", "1st Fire Last Anim", "3rd Fire Anim", "3rd Fire Last Anim",
    "Fire Sound",    "Fire Hold Sound",    "Fire Release Sound"};

// State shared by every launcher: the registered task type and the list handed out by the
// get-parameter-list event; both keep their defaults until Open runs, and Close resets them.
struct ProjectileLauncherModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptList = nullptr;
};
ProjectileLauncherModule ProjectileLauncher_t;

ProjectileLauncher* AsLauncher(QTask* task) { return reinterpret_cast<ProjectileLauncher*>(task); }

// An invalid projectile type gives null, and the fire and release handlers then create nothing.
QTaskEventFn CreateFn(int32_t projectile) {
    if (!QTask_IsQTaskTypeValid(projectile)) return nullptr;
    return QTask_GetHandler(Weapon_GetCreateProjectileQTaskEvent(), QTaskType(projectile)).pfContext;
}

// Cooked: what is left of the countdown in the hand; else the launcher's own fuse.
int32_t Fuse(const ProjectileLauncher* l, const WeaponHandler* h) {
    if (h && h->isCookGrenade) return h->nCookTicks;
    return int32_t(l->fExplodeTime * 30.0f);
}

// Seconds between rounds at 30 ticks per second: 60 rounds per minute gives 60/60*30 = 30 ticks,
// and a rate of 0 or below is read as 1, which gives 1800.
int32_t DelayTicks(const ProjectileLauncher* l) {
    const int32_t rate = l->nRoundsPerMinute < 1 ? 1 : l->nRoundsPerMinute;
    return int32_t(60.0f / float(rate) * 30.0f);
}

void ClearCook(WeaponHandler* h) {
    if (!h) return;
    h->isCookGrenade = 0;
    h->nCookTicks = 0;
}

// Zeroes every byte after the embedded QTask, which must stay the first member, then sets the
// defaults; afterwards ptProjectileParameters is null and every text is empty.
void* ProjectileLauncher_CreateHandler(QTask* task, void*) {
    ProjectileLauncher* l = AsLauncher(task);
    std::memset(reinterpret_cast<char*>(l) + sizeof(QTask), 0, sizeof(ProjectileLauncher) - sizeof(QTask));
    l->iAmmoType = -1;
    l->nRoundsPerMinute = 1;
    l->fSpeed = 1.0f;
    l->fEffectiveRange = 1.0f;
    l->fMaxHoldTime = 1.0f;
    l->fExplodeTime = 4.0f;
    l->eProjectileType = kNoTaskType;
    l->eProjectileInUse = kNoTaskType;
    return nullptr;
}

void* ProjectileLauncher_DeleteHandler(QTask* task) {
    WeaponType_DeleteParameters(&AsLauncher(task)->ptProjectileParameters);
    return nullptr;
}

// Runs after a level load and on each newly created parameter set. The old projectile parameters
// are freed first so a repeated load does not leave a second set behind. eProjectileInUse then
// takes the edited eProjectileType, so an edit to that field changes what Fire and Release create
// only after the next load.
void* ProjectileLauncher_AfterLoadHandler(QTask* task) {
    ProjectileLauncher* l = AsLauncher(task);
    WeaponType_DeleteParameters(&l->ptProjectileParameters);
    l->eProjectileInUse = l->eProjectileType;
    if (QTask_IsQTaskTypeValid(l->eProjectileType))
        l->ptProjectileParameters = WeaponType_CreateParameters(QTaskType(l->eProjectileType), task);
    return nullptr;
}

// Hands out the shared list, which stays null until Open has finished BuildList.
void* ProjectileLauncher_GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = ProjectileLauncher_t.ptList;
    return nullptr;
}

// "Rounds Per Minute" divides: a value below 1 is read as 1.
void* ProjectileLauncher_UpdateInternalDataHandler(QTask* task, void*) {
    ProjectileLauncher* l = AsLauncher(task);
    l->ptAmmoType = AmmoType_GetAmmoTypeFromID(l->iAmmoType);
    if (l->nRoundsPerMinute < 1) l->nRoundsPerMinute = 1;
    return nullptr;
}

// Calls the after-load handler at once, so a new launcher gets its eProjectileInUse and projectile
// parameters without waiting for a level load.
void* ProjectileLauncher_CreateParametersHandler(QTask*, void* context) {
    auto* c = static_cast<WeaponTypeCreateParametersContext*>(context);
    c->ptCreated = QTask_NewFn(c->ptParent, ProjectileLauncher_t.eType, nullptr);
    ProjectileLauncher_AfterLoadHandler(c->ptCreated);
    return nullptr;
}

// The projectile parameters are freed before the launcher task, because the pointer to them is
// stored inside the launcher that is about to be deleted.
void* ProjectileLauncher_DeleteParametersHandler(QTask* task, void*) {
    if (task) WeaponType_DeleteParameters(&AsLauncher(task)->ptProjectileParameters);
    QTask_Delete(task);
    return nullptr;
}

// Kind 4 reads the 1st-person rows and kind 17 the 3rd-person rows; any other kind, or a missing
// launcher or hierarchy, leaves ptResult as it was.
void* ProjectileLauncher_GetAnimHandler(QTask*, void* context) {
    auto* r = static_cast<WeaponAnimRequest*>(context);
    ProjectileLauncher* l = r->ptParameters ? AsLauncher(r->ptParameters) : nullptr;
    if (!l || !r->ptHierarchy) return nullptr;
    int32_t index;
    if (r->eKind == 4) index = TEXT_1ST;
    else if (r->eKind == 17) index = TEXT_3RD;
    else return nullptr;
    // The projectile in hand is the last one when the slot's pool is empty.
    if (r->ptHandler && r->iSlot >= 0 && r->iSlot < WEAPONTYPE_FIRE_SLOTS) {
        FireTypeAmmoInfo info{};
        info.nPool = 1;  // kept when the handler has no weapon in hand
        Weapon_GetFireTypeAmmoInfo(r->ptHandler, r->iSlot, &info);
        const int32_t last = index + 1;  // each "last" name follows its own
        // Example: with an empty pool and "1st Fire Last Anim" set, kind 4 uses row 1; if that row
        // is empty it keeps row 0.
        if (info.nPool <= 0 && l->azText[last][0]) index = last;
    }
    // One byte longer than a text row and zero-filled, so a name that fills all 32 bytes without a
    // terminator still ends in one.
    char name[sizeof l->azText[0] + 1]{};
    std::memcpy(name, l->azText[index], sizeof l->azText[0]);
    if (name[0]) r->ptResult = Hierarchy_GetAnim(r->ptHierarchy, name);
    return nullptr;
}

// Reports one round of one bullet per shot from a clip of one; the ammo type is the one cached by
// the update-internal-data handler, or null when there are no parameters.
void* ProjectileLauncher_GetAmmoInfoHandler(QTask*, void* context) {
    auto* e = static_cast<WeaponTypeAmmoInfoEntry*>(context);
    const ProjectileLauncher* l = e->ptParameters ? AsLauncher(e->ptParameters) : nullptr;
    e->ptAmmoType = l ? l->ptAmmoType : nullptr;
    e->nRoundsPerShot = 1;
    e->nBulletsPerRound = 1;
    e->nRoundsPerClip = 1;
    return nullptr;
}


// Position and orientation are stored as pointers into the caller's context, so they stay valid
// only as long as that context does. The same orientation serves as both aim and orientation. The
// fuse comes from Fuse, so a cooked grenade keeps its remaining ticks.
void FillRequest(ProjectileRequest* r, ProjectileLauncher* l, WeaponHandler* h, QTask* owner, const Real64x3* position,
                 const Real32x9* orientation, Real32x3 movement, int32_t ticksHeld, WeaponType* type) {
    r->ptHandler = h;
    r->ptOwner = owner;
    r->pvPosition = position;
    r->vMovement = movement;
    r->pmAim = orientation;
    r->pmOrientation = orientation;
    r->fSpeed = l->fSpeed;
    r->fRange = l->fEffectiveRange;
    r->nTicksHeld = ticksHeld;
    r->nFuse = Fuse(l, h);
    r->ptWeaponType = type;
    r->ptAmmoType = l->ptAmmoType;
    r->ptParameters = ProjectileLauncher_GetProjectileParameters(l);
}

// Creates on the press only when isCreateOnRelease is clear. The operator's HumanAI, when there is
// one, supplies the target. After creation the cook state is cleared, one round is used, and the
// rate sets the delay.
void* ProjectileLauncher_FireHandler(QTask*, void* context) {
    auto* c = static_cast<WeaponFireContext*>(context);
    ProjectileLauncher* l = c->ptParameters ? AsLauncher(c->ptParameters) : nullptr;
    if (!l) return nullptr;
    QTaskEventFn create = CreateFn(l->eProjectileInUse);
    if (!create || l->isCreateOnRelease) return nullptr;
    ProjectileRequest r{};
    FillRequest(&r, l, c->ptHandler, c->ptOwner, &c->vPosition, &c->tOrientation, c->vMovement, c->nTicksHeld,
                c->ptWeaponType);
    if (c->ptOperator) {
        QTask* op = reinterpret_cast<QTask*>(c->ptOperator);
        r.ptOperator = op;
        if (QTask* agent = c->ptOperator->ptHumanAI) r.ptTarget = HumanAI_GetTargetQTask(agent, 1);
    }
    r.nObjectNumber = c->nObjectNumber;
    create(nullptr, &r);
    ClearCook(c->ptHandler);
    c->nRoundsUsed = 1;
    c->nDelayTicks = DelayTicks(l);
    c->fKickAlpha = 0.01f;
    c->fKickGamma = 0.01f;
    c->fKickDamping = 0.1f;
    if (c->ptHandler) Weapon_PlaySound(c->ptHandler, 1, l->azText[TEXT_FIRE_SOUND]);
    return nullptr;
}

// The outputs are zeroed first, so every early return reports no round used and no delay. A round
// is created only for create-on-release launchers, and only when the handler's pool of the
// launcher's ammo exists and is not empty. Unlike Fire, this sets no target, kick or sound.
void* ProjectileLauncher_ReleaseHandler(QTask*, void* context) {
    auto* c = static_cast<WeaponReleaseContext*>(context);
    c->nRoundsUsed = 0;
    c->nDelayTicks = 0;
    c->anUnused[0] = c->anUnused[1] = 0;
    ProjectileLauncher* l = c->ptParameters ? AsLauncher(c->ptParameters) : nullptr;
    if (!l) return nullptr;
    QTaskEventFn create = CreateFn(l->eProjectileInUse);
    if (!create || !l->isCreateOnRelease) return nullptr;
    if (!c->ptHandler || !l->ptAmmoType) return nullptr;
    const AmmoItem* pool = Weapon_GetAmmoTypeItemFromAmmoType(c->ptHandler, l->ptAmmoType->zAmmoID);
    if (!pool || pool->nAmmoCount <= 0) return nullptr;
    ProjectileRequest r{};
    FillRequest(&r, l, c->ptHandler, c->ptOwner, &c->vPosition, &c->tOrientation, c->vMovement, c->nTicksHeld,
                c->ptWeaponType);
    r.ptOperator = reinterpret_cast<QTask*>(c->ptOperator);
    r.nObjectNumber = c->nObjectNumber;
    create(nullptr, &r);
    ClearCook(c->ptHandler);
    c->nRoundsUsed = 1;
    c->nDelayTicks = DelayTicks(l);
    return nullptr;
}

// Each entry binds an offset in ProjectileLauncher to an editor label, and the list returned by
// each AddParameter call is the one used for the next. Seven fixed fields, seven text rows and the
// projectile type make up the 15 reserved entries.
ParameterList* BuildList() {
    const int32_t text32 = Level_GetParameterTypeString32();
    const int32_t real = Level_GetParameterTypeReal32();
    const int32_t enumType = ParameterEnumList_GetParameterTypeEnumListInt32();
    ParameterList* list = ParameterList_New(15);
    list = ParameterList_AddParameter(list, int32_t(offsetof(ProjectileLauncher, isCreateOnRelease)),
                                      Level_GetParameterTypebool8(), "Create On Release", kFlags, nullptr);
    list = ParameterList_AddParameter(list, int32_t(offsetof(ProjectileLauncher, iAmmoType)), enumType, "Ammo Type",
                                      kFlags, AmmoType_GetAmmoEnumList());
    list = ParameterList_AddParameter(list, int32_t(offsetof(ProjectileLauncher, nRoundsPerMinute)),
                                      Level_GetParameterTypeint32(), "Rounds Per Minute", kFlags, nullptr);
    list = ParameterList_AddParameter(list, int32_t(offsetof(ProjectileLauncher, fSpeed)), real, "Speed (m/s)", kFlags,
                                      nullptr);
    list = ParameterList_AddParameter(list, int32_t(offsetof(ProjectileLauncher, fEffectiveRange)), real,
                                      "Effective Range (meters)", kFlags, nullptr);
    list = ParameterList_AddParameter(list, int32_t(offsetof(ProjectileLauncher, fMaxHoldTime)), real,
                                      "Max Hold Time (seconds)", kFlags, nullptr);
    list = ParameterList_AddParameter(list, int32_t(offsetof(ProjectileLauncher, fExplodeTime)), real,
                                      "Explode Time (seconds)", kFlags, nullptr);
    // Rows are 32 bytes apart, matching the row size of azText, so row i sits at offset azText +
    // i*32.
    for (int32_t i = 0; i < PROJECTILELAUNCHER_TEXTS; ++i)
        list = ParameterList_AddParameter(list, int32_t(offsetof(ProjectileLauncher, azText) + size_t(i) * 32), text32,
                                          kTextLabels[i], kFlags, nullptr);
    list = ParameterList_AddParameter(list, int32_t(offsetof(ProjectileLauncher, eProjectileType)), enumType,
                                      "Projectile QTaskType", kFlags, WeaponType_GetTaskTypeEnumList());
    return list;
}

}  // namespace

// Registers the type as a child of FireType, links its handlers and a script constant, and builds
// the list last, so a parameter-list query made before then returns null.
void ProjectileLauncher_Open() {
    ProjectileLauncherModule& m = ProjectileLauncher_t;
    const QTaskType t = m.eType =
        QTask_NewQTaskType("ProjectileLauncher", sizeof(ProjectileLauncher), FireType_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, ProjectileLauncher_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, ProjectileLauncher_DeleteHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Level_GetUpdateInternalDataAfterLoadEvent(),
                                           ProjectileLauncher_AfterLoadHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetGetParameterListQTaskEvent(),
                                  ProjectileLauncher_GetParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                  ProjectileLauncher_UpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerFn(t, WeaponType_GetCreateParametersQTaskEvent(),
                                  ProjectileLauncher_CreateParametersHandler);
    QTask_LinkQTaskEventHandlerFn(t, WeaponType_GetDeleteParametersQTaskEvent(),
                                  ProjectileLauncher_DeleteParametersHandler);
    QTask_LinkQTaskEventHandlerFn(t, WeaponType_GetGetAnimQTaskEvent(), ProjectileLauncher_GetAnimHandler);
    QTask_LinkQTaskEventHandlerFn(t, WeaponType_GetGetAmmoInfoQTaskEvent(), ProjectileLauncher_GetAmmoInfoHandler);
    QTask_LinkQTaskEventHandlerFn(t, Weapon_GetFireQTaskEvent(), ProjectileLauncher_FireHandler);
    QTask_LinkQTaskEventHandlerFn(t, Weapon_GetReleaseQTaskEvent(), ProjectileLauncher_ReleaseHandler);
    Level_SetQTaskTypeSaved(t);
    Script_RegisterConst(kConstant, t);
    m.ptList = BuildList();
}

// Undoes Open in the order script constant, list, task type; resetting the module lets Open run
// again.
void ProjectileLauncher_Close() {
    ProjectileLauncherModule& m = ProjectileLauncher_t;
    Symbol* symbol = nullptr;
    if (Symbol_Find(kConstant, &symbol)) Script_RemoveSymbol(kConstant);
    if (m.ptList) ParameterList_Delete(m.ptList);
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    m = ProjectileLauncherModule{};
}

QTaskType ProjectileLauncher_GetQTaskType() { return ProjectileLauncher_t.eType; }

// Returns null before Open, after Close, for a slot out of range, or for a slot without
// parameters; the derived-type check lets subtypes of ProjectileLauncher count too.
ProjectileLauncher* ProjectileLauncher_GetSlotLauncher(const WeaponType* type, int32_t slot) {
    if (!type || slot < 0 || slot >= WEAPONTYPE_FIRE_SLOTS || ProjectileLauncher_t.eType == QTASK_TYPE_UNDEFINED)
        return nullptr;
    QTask* p = type->atSlot[slot].ptParameters ? QReference_GetQTask(type->atSlot[slot].ptParameters) : nullptr;
    if (!p || !QTask_IsQTaskTypeDerived(p->nType, ProjectileLauncher_t.eType)) return nullptr;
    return AsLauncher(p);
}

QTask* ProjectileLauncher_GetProjectileParameters(const ProjectileLauncher* launcher) {
    return launcher && launcher->ptProjectileParameters ? QReference_GetQTask(launcher->ptProjectileParameters)
                                                        : nullptr;
}

// Compares against eProjectileInUse, so an edited eProjectileType counts only after the next load;
// an undefined projectile type never matches.
int32_t ProjectileLauncher_IsSlotProjectileType(const WeaponType* type, int32_t slot, QTaskType projectile) {
    const ProjectileLauncher* l = ProjectileLauncher_GetSlotLauncher(type, slot);
    return l && projectile != QTASK_TYPE_UNDEFINED && l->eProjectileInUse == int32_t(projectile) ? 1 : 0;
}
