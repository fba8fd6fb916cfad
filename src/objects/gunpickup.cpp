/*
 * Manages weapon pickups lying in the level: creation, falling onto the ground, being taken,
 * saving, and network sync. NewPickup is the single creation path and takes a game item id from
 * module state, set by GunPickup_SetGameItemID and consumed in the create handler. Each run, a C4
 * pickup in a network game counts down towards a return to the attackers' spawn, a moving pickup
 * takes one fall step from six traced lines, and the model is placed at the position plus any
 * display offset. The pickup handler checks reach and line of sight through
 * GunPickup_IsAbleToPickup. It then either hands the weapon over at once or, in a network game,
 * sends a pickup request. GunPickup_Pickup raises the GunPickup event on the taker and marks the
 * pickup, and the next run deletes it.
 */
#include "objects/gunpickup.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "ai/aidetection.h"
#include "environment/forest.h"
#include "environment/terrain.h"
#include "environment/water.h"
#include "foundation/ldebug.h"
#include "foundation/linelimit.h"
#include "foundation/timer.h"
#include "foundation/random.h"
#include "foundation/memory.h"
#include "foundation/tasklist.h"
#include "level/gamestate.h"
#include "level/configtext.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "models/modelobjparameters.h"
#include "level/parameterenumlist.h"
#include "level/parameterlist.h"
#include "level/serialize.h"
#include "level/serializearray.h"
#include "humans/human.h"
#include "humans/player/humanplayer.h"
#include "models/attach.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "level/netgame.h"
#include "objects/networkgameitemrecord.h"
#include "foundation/wirebytes.h"
#include "presentation/soundsys.h"
#include "script/script.h"
#include "presentation/uilink.h"
#include "weapons/ammotype.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "world/buildings/sectorobject.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

constexpr int32_t kRegistrationClass = 2;
// Must match the four fields NewParameterList adds.
constexpr int32_t kParameters = 4;
// Must match the fourteen fields NewSerializeList adds.
constexpr int32_t kSaveFields = 14;
constexpr int32_t kDefaultWeaponID = 12;
// The text form is parsed by the update handler; the tick form below is written directly by
// NewPickup, so the two must agree.
constexpr const char* kDefaultRespawn = "10 * GAME_FREQUENCY";
constexpr int32_t kDefaultRespawnTicks = 10 * GAME_FREQUENCY;
// Compared against the stored weapon name to give the bomb its own handling.
constexpr const char* kC4 = "WEAPON_ID_C4BOMB";
constexpr Real32x9 kIdentity = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0};
// Fall step.
constexpr float kSideLift = 819.2f;
// Length of the line traced straight down each fall step.
constexpr double kDownProbe = 8192.0;
// Length of the line traced straight up to find a surface the pickup has sunk under.
constexpr double kUpProbe = 20480.0;
// Below this height above the ground, the fall speed is held between kSlowFall and zero.
constexpr double kNearGround = 2048.0;
// Within this height the pickup counts as touching the ground.
constexpr double kTouching = 819.2;
constexpr float kSlowFall = -409.6f;
// A ground normal with z above this is flat enough to stop on.
constexpr float kFlatEnough = 0.8f;
constexpr uint32_t kFallMask = 0xd8000000u;
constexpr int32_t kFallMesh = 1;
// Ticks per second used to turn the bomb return time into a tick count.
constexpr int32_t kTicksPerSecond = 30;
// Height above the spawn point at which a returned bomb is placed before it falls.
constexpr double kRepositionRaise = 4096.0;
constexpr int32_t kRepositionColour = 7;

struct GunPickupModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    // Raised on the taker's task type when a pickup is taken.
    QTaskEvent eGunPickup = QTASK_EVENT_NULL;
    ParameterList* ptParameterList = nullptr;
    ParameterList* ptSerializeList = nullptr;
    ParameterEnumList tWeaponIDs{};
    // Guards the enum list's release in GunPickup_Close.
    int32_t isEnumListAllocated = 0;
    uint16_t iGameItemID = 0;  // pending for the next creation
    LineLimit tRefusals{};  // refusals come with every look at a pickup in reach
};
GunPickupModule GunPickup_t;

bool IsNetworkGame() { return GameState_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER; }

// False whenever the module is closed, so the public accessors return their empty values then.
bool IsPickup(const QTask* task) {
    return task && GunPickup_t.eType != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(task->nType, GunPickup_t.eType);
}

bool IsOfType(const QTask* task, QTaskType type) {
    return task && type != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(task->nType, type);
}

// Bounded compare, so a full-length name without terminator is still read safely.
bool IsC4(const GunPickup* p) { return std::strncmp(p->zWeaponID, kC4, GUNPICKUP_NAME_SIZE) == 0; }

World* WorldOf(QTask* task) { return ModelObj_Get(task)->ptWorld; }
// Where the world holds the object, which after a run is vPosition plus vDisplayOffset.
const Real64x3& WorldPosition(QTask* task) { return ModelObj_Get(task)->tDynCubeObj.tQObj.vPosition; }

// Without a world, only the stored position is written.
void MoveTo(QTask* task, const Real64x3* position) {
    ModelObj* o = ModelObj_Get(task);
    if (o->ptWorld)
        World_MoveDynCubeObjRadius(o->ptWorld, task, position, RigidDynCubeObj_GetRadius(task));
    else
        o->tDynCubeObj.tQObj.vPosition = *position;
}

// Small models still get a reach of at least GUNPICKUP_MIN_RADIUS.
float ReachRadius(QTask* task) { return std::max(RigidDynCubeObj_GetRadius(task), GUNPICKUP_MIN_RADIUS); }

// Zero-fills first and copies at most size−1 characters, so the name is always terminated; a null
// name leaves it empty.
void CopyName(char* out, const char* name) {
    std::memset(out, 0, GUNPICKUP_NAME_SIZE);
    if (name) std::snprintf(out, GUNPICKUP_NAME_SIZE, "%.*s", GUNPICKUP_NAME_SIZE - 1, name);
}

// Dropped and copied pickups live under the level's dynamic branch.
bool IsMadeInPlay(const QTask* task) {
    const QTaskType dynamic = Level_GetDynamicQTaskType();
    // True when any ancestor, not only the parent, is of the dynamic type.
    for (const QTask* p = task->ptParent; p; p = p->ptParent)
        if (p->nType == dynamic) return true;
    return false;
}

bool IsPickupListFull() {
    const QTaskList* list = GameFunctions_GetPickupQTaskList();
    // Counts as not full when there is no list at all.
    return list && QTaskList_GetCount(list) >= GAMEFUNCTIONS_PICKUP_LIST_SIZE;
}

// A pickup made in play that finds the list full stays off it (it cannot be
// offered) rather than ending the game; a level's own pickups keep the check.
void JoinPickupList(QTask* task) {
    QTaskList* list = GameFunctions_GetPickupQTaskList();
    if (!list) return;
    if (IsPickupListFull() && IsMadeInPlay(task)) {
        LDebug_Log("GunPickup: the pickup list is full, a new pickup stays off it\n");
        return;
    }
    QTaskList_Register(list, task);
}

void LeavePickupList(QTask* task) {
    QTaskList* list = GameFunctions_GetPickupQTaskList();
    uint32_t index = 0;
    // Removes only what is registered, since a pickup made while the list was full never joined
    // it.
    if (list && QTaskList_IsQTaskRegistered(list, &index, task)) QTaskList_Remove(list, task);
}

// A player looks at the pickups around him every tick: one refusal of a kind a
// minute is logged, with the count of those left out before it.
void Refuse(const char* text) {
    int32_t leftOut = 0;
    // A suppressed refusal returns here; leftOut counts earlier ones of the kind that were
    // dropped.
    if (!LineLimit_AllowOncePerMinute(&GunPickup_t.tRefusals, text, Timer_Read(), &leftOut)) return;
    if (leftOut > 0) {
        char line[64];
        std::snprintf(line, sizeof line, "GunPickup: %d refusals like the next left out\n", leftOut);
        NetGame_LogMessage(line);
    }
    NetGame_LogMessage(text);
}

// An angle of [0, 2 pi) taken between -pi and pi.
float Signed(float angle) { return angle > REAL32_PI ? static_cast<float>(angle - REAL64_2PI_NEAREST) : angle; }

// Only a frame whose angles are all defined is read; anything else lies as
// the identity.
void LayDown(GunPickup* p, const Real32x9* given) {
    const Real32x9 m = given && Real32x9_HasDefinedAngles(given) ? *given : kIdentity;
    float alpha = 0.0f, beta = 0.0f, gamma = 0.0f;
    Real32x9_GetAngles(&m, &alpha, &beta, &gamma);
    alpha = Signed(alpha);
    beta = Signed(beta);
    // The bomb keeps its heading and gamma, with only beta zeroed. Other weapons are snapped to
    // lie on their side: alpha goes to 0 or π by which half it is nearer, and beta to ±π/2 by
    // sign, with 0 taken as +π/2.
    if (IsC4(p)) {
        beta = 0.0f;
    } else {
        alpha = alpha < -REAL32_PI / 2 || alpha > REAL32_PI / 2 ? REAL32_PI : 0.0f;
        beta = beta < 0.0f ? -REAL32_PI / 2 : REAL32_PI / 2;
    }
    Real32x9_Create(&p->tRigid.tModelObj.mOrientation, alpha, beta, gamma);
}

void Toss(GunPickup* p, float toss, int32_t quarter) {
    Real32x9 r;
    // Takes the rotated frame's second column as a horizontal direction, normalised in x,y.
    Real32x9_CreateGamma(&r, toss);
    Real32x3 v = {r.m01, r.m11, 0.0f};
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    if (length > 0.0f) {
        v.x /= length;
        v.y /= length;
    }
    p->tVelocity = Real32x3{v.x * GUNPICKUP_TOSS_SPEED, v.y * GUNPICKUP_TOSS_SPEED, GUNPICKUP_TOSS_LIFT};
    // A quarter toss scales the lift as well as the horizontal speed.
    if (quarter) {
        p->tVelocity.x *= 0.25f;
        p->tVelocity.y *= 0.25f;
        p->tVelocity.z *= 0.25f;
    }
}

// ---- Fall step ----

Real32x3 Normalised(const Real32x3& n) {
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // A zero vector comes back unchanged instead of dividing by zero.
    return length > 0.0f ? Real32x3{n.x / length, n.y / length, n.z / length} : n;
}


// With a unit n and d = n·v, this removes v's component along n.
void Subtract(Real32x3* v, const Real32x3& n, float d) {
    v->x -= n.x * d;
    v->y -= n.y * d;
    v->z -= n.z * d;
}

void Rub(Real32x3* v) {
    // Takes off the GUNPICKUP_FRICTION fraction of each component per call.
    v->x -= v->x * GUNPICKUP_FRICTION;
    v->y -= v->y * GUNPICKUP_FRICTION;
    v->z -= v->z * GUNPICKUP_FRICTION;
}

bool IsWater(const QTask* hit) { return IsOfType(hit, Water_GetQTaskType()); }
bool IsTerrain(const QTask* hit) { return IsOfType(hit, Terrain_GetQTaskType()); }
// Terrain and sectors are the surfaces a pickup may come to rest on.
bool IsRestingGround(const QTask* hit) { return IsTerrain(hit) || IsOfType(hit, Sector_GetQTaskType()); }

void PlayLandingSound(GunPickup* p) {
    // Drawn from the game's random state; above 0.5 plays the first sound.
    const float draw = Random_GetRandomNumberReal32(GameState_GetRandomState());
    QTask* parent = Level_GetDynamicQTask();
    if (!parent) return;
    if (QTask* sound = SoundSys_NewSoundFn(parent, draw > 0.5f ? "weapondrop_01" : "weapondrop_02"))
        SoundSys_SetSoundPosition(sound, &p->vPosition);
}

// Turns the pickup about its own axes so that it lies along the ground.
void LayAlong(GunPickup* p, const Real32x3& n) {
    Real32x9& o = p->tRigid.tModelObj.mOrientation;
    // The ground normal in the pickup's own axes. The turn about beta and gamma is composed on the
    // right so that it acts in those axes; a zero first component leaves the orientation as it is.
    const float m0 = n.x * o.m00 + n.y * o.m10 + n.z * o.m20;
    const float m1 = n.x * o.m01 + n.y * o.m11 + n.z * o.m21;
    const float m2 = n.x * o.m02 + n.y * o.m12 + n.z * o.m22;
    const float beta = m0 != 0.0f ? -std::atan(m2 / m0) : 0.0f;
    const float gamma = m0 != 0.0f ? std::atan(m1 / m0) : 0.0f;
    Real32x9 turn;
    Real32x9_Create(&turn, 0.0f, beta, gamma);
    Real32x9_Multiply(&o, &o, &turn);
}

void SideLines(GunPickup* p, const TraceLinesResult* hits, const Real64x3* ends) {
    Real64x3 sum = {0.0, 0.0, 0.0};
    int32_t count = 0;
    // The first four results are the side lines; terrain and water are left to the down and up
    // lines.
    for (int32_t i = 0; i < 4; ++i) {
        const TraceLinesResult& h = hits[i];
        if (!h.isHit || !h.ptHitObject || IsTerrain(h.ptHitObject) || IsWater(h.ptHitObject)) continue;
        const Real32x3 n = Normalised(h.vNormal);
        const float d = Real32x3_DotProduct(&n, &p->tVelocity);
        // Moving away from the surface leaves the velocity as it is.
        if (d < 0.0f) Subtract(&p->tVelocity, n, d);
        Rub(&p->tVelocity);
        // The correction is the gap from where the line wanted to end to where it hit. Two hits of
        // (−10,0,0) and (−20,0,0) average to (−15,0,0), and that is added to the position.
        sum.x += h.vHitPoint.x - ends[i].x;
        sum.y += h.vHitPoint.y - ends[i].y;
        sum.z += h.vHitPoint.z - ends[i].z;
        ++count;
    }
    if (count == 0) return;
    if (count > 1) {
        sum.x /= count;
        sum.y /= count;
        sum.z /= count;
    }
    p->vPosition.x += sum.x;
    p->vPosition.y += sum.y;
    p->vPosition.z += sum.z;
}

void DownLine(GunPickup* p, const TraceLinesResult& h, double startZ) {
    if (!h.isHit) return;
    const bool c4 = IsC4(p);
    // A non-bomb pickup ignores water entirely and keeps falling through it.
    if (IsWater(h.ptHitObject) && !c4) return;  // sinks
    const Real32x3 n = Normalised(h.vNormal);
    p->vGroundNormal = n;
    const double height = startZ - h.vHitPoint.z;
    // Near the ground, upward speed is also cut to zero.
    if (height < kNearGround) p->tVelocity.z = std::clamp(p->tVelocity.z, kSlowFall, 0.0f);
    if (height > kTouching) return;
    // The landing sound plays once, on the first touch.
    if (!p->isLanded) {
        PlayLandingSound(p);
        p->isLanded = 1;
    }
    // On a flat surface the pickup stops; it stops moving for good only on terrain or a sector,
    // otherwise it is tested again next step. On a slope it keeps only the along-surface velocity,
    // less friction, and slides.
    if (n.z > kFlatEnough) {
        p->tVelocity = Real32x3{0.0f, 0.0f, 0.0f};
        if (IsRestingGround(h.ptHitObject)) p->isMoving = 0;
    } else {
        Subtract(&p->tVelocity, n, Real32x3_DotProduct(&n, &p->tVelocity));
        Rub(&p->tVelocity);
    }
    // Snaps to just above the hit point whether the surface is flat or sloped.
    p->vPosition.z = h.vHitPoint.z + GUNPICKUP_REST_HEIGHT;
    if (!c4) LayAlong(p, n);
}

void UpLine(GunPickup* p, const TraceLinesResult& up, const TraceLinesResult& down) {
    // Only an upward-facing surface above the pickup means it has sunk beneath the ground.
    if (!up.isHit || up.vNormal.z <= 0.0f) return;
    bool lift = false;
    // Water lifts only the bomb, which then floats and is set moving again; other weapons stay
    // sunk.
    if (IsWater(up.ptHitObject)) {
        if (IsC4(p)) {
            lift = true;
            p->isMoving = 1;
        }
    } else {
        // Other surfaces lift the pickup only when the down line found no upward-facing ground
        // beneath it.
        lift = !down.isHit || down.vNormal.z <= 0.0f;
    }
    if (lift) p->vPosition.z = up.vHitPoint.z + GUNPICKUP_LIFT_HEIGHT;
}

// ---- Bomb return ----

QTask* AttackersArea(QTask* objective) {
    const int32_t team = NetGame_GetAttackingTeam();
    const QTaskType type = NetGame_GetSpawnAreaQTaskType();
    // A null objective or an unknown spawn-area type gives no area.
    if (!objective || type == QTASK_TYPE_UNDEFINED) return nullptr;
    for (QTask* a = QTask_GetFirstChildOfType(objective, type); a; a = QTask_GetNextSiblingOfType(a, type))
        if (NetGame_GetSpawnAreaTeam(a) == team) return a;
    return nullptr;
}

void ReturnBomb(QTask* task) {
    GunPickup* p = GunPickup_Get(task);
    QTask* area = AttackersArea(NetGame_GetObjective(1));
    const QTaskType pointType = NetGame_GetSpawnPointQTaskType();
    QTask* point = area && pointType != QTASK_TYPE_UNDEFINED ? QTask_GetFirstChildOfType(area, pointType) : nullptr;
    if (!point) {
        // The bomb stays where it lies rather than ending the game.
        NetGame_LogMessage("No spawn area for attacking team exist on this objective\n");
        return;
    }
    // The bomb is placed at the first spawn point of that area, raised, and set moving, so it
    // falls onto the ground there.
    NetGame_GetSpawnPointPosition(&p->vPosition, nullptr, point);
    p->vPosition.z += kRepositionRaise;
    p->isMoving = 1;
    MoveTo(task, &p->vPosition);
    RigidDynCubeObj_UpdateAttachments(task);
    StatusScreen_ShowCritical(Config_GetLocalizedString("mp/Bomb repositioned to spawn area on objective 1"),
                              kRepositionColour);
}

void RepositionBomb(QTask* task) {
    GunPickup* p = GunPickup_Get(task);
    // The objective marker follows the bomb every tick, even when no return time is set.
    if (QTask* highlight = NetGame_GetComputerHilightTask())
        ComputerHilight_SetObjectivePos(highlight, &WorldPosition(task));
    const int32_t seconds = NetGame_GetBombRepositionTime();
    if (seconds <= 0) return;
    // Held in range so that the count never wraps.
    const int64_t due = int64_t(std::min(seconds, INT32_MAX / kTicksPerSecond - 1)) * kTicksPerSecond;
    // Counts ticks from zero at creation and is held at due + 1 afterwards. With 20 seconds, the
    // return fires on run 600 and never again from here.
    p->nBombRepositionCounter = int32_t(std::min<int64_t>(int64_t(p->nBombRepositionCounter) + 1, due + 1));
    if (p->nBombRepositionCounter == due) ReturnBomb(task);
}

// ---- Lists ----

ParameterList* NewParameterList() {
    // The four fields an editor sets; the ID field offers the weapon names collected in the enum
    // list, so the list must be filled first.
    ParameterList* l = ParameterList_New(kParameters);
    l = ParameterList_AddParameter(l, offsetof(GunPickup, vPosition), Level_GetParameterTypeObjectPos(), "Position", 7,
                                   nullptr);
    l = ParameterList_AddParameter(l, offsetof(GunPickup, tRigid) + offsetof(ModelObj, mOrientation),
                                   Level_GetParameterTypeReal32x9(), "Orientation", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(GunPickup, zWeaponID),
                                   ParameterEnumList_GetParameterTypeEnumListString32(), "ID", 7,
                                   &GunPickup_t.tWeaponIDs);
    return ParameterList_AddParameter(l, offsetof(GunPickup, zRespawnTime), Level_GetParameterTypeString32(),
                                      "Respawn Time", 7, nullptr);
}

ParameterList* NewSerializeList() {
    const ParameterList* base = ModelObj_GetSerializeParameterList();
    // Extends the model object's save list when one exists, so the base fields are saved as well.
    ParameterList* l = base ? ParameterList_Derive(base, kSaveFields) : ParameterList_New(kSaveFields);
    const int32_t int32 = Level_GetParameterTypeint32();
    const int32_t flag = Level_GetParameterTypebool8();
    const int32_t text = Level_GetParameterTypeString32();
    l = ParameterList_AddParameter(l, offsetof(GunPickup, nAmmoInClip), int32, "nAmmoInClip", 7, nullptr);
    l = SerializeArray_AddParameter(l, offsetof(GunPickup, anAmmoForFiretype), "anAmmoForFiretype", 7, 4, 2);
    l = ParameterList_AddParameter(l, offsetof(GunPickup, tFallPos), Level_GetParameterTypeObjectPos(), "tFallPos", 7,
                                   nullptr);
    l = ParameterList_AddParameter(l, offsetof(GunPickup, tVelocity), Level_GetParameterTypeReal32x3(), "tVelocity", 7,
                                   nullptr);
    l = ParameterList_AddParameter(l, offsetof(GunPickup, vAcceleration), Level_GetParameterTypeReal64(),
                                   "vAcceleration", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(GunPickup, iWeaponID), int32, "iWeaponID", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(GunPickup, zWeaponID), text, "zWeaponID", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(GunPickup, iGameItemID), Level_GetParameterTypeint16(), "iGameItemID",
                                   7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(GunPickup, zRespawnTime), text, "zRespawnTime", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(GunPickup, nRespawnTime), int32, "nRespawnTime", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(GunPickup, nTicksToRespawn), int32, "nTicksToRespawn", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(GunPickup, isDelete), flag, "isDelete", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(GunPickup, isMoving), flag, "isMoving", 7, nullptr);
    return ParameterList_AddParameter(l, offsetof(GunPickup, isLanded), flag, "isLanded", 7, nullptr);
}

void* GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = GunPickup_t.ptParameterList;
    return nullptr;
}

void* GetSerializeParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = GunPickup_t.ptSerializeList;
    return nullptr;
}

void* SerializeInfoHandler(QTask*, void* context) {
    auto* info = static_cast<SerializeInfo*>(context);
    // Saved as part of the parent's save and recreated on load.
    info->isSaveWithParent = 1;
    info->isCreateable = 1;
    return nullptr;
}

// Nothing collides with a pickup and it is nobody's ground.

}  // namespace

// ---- Handlers ----

void* GunPickup_CreateHandler(QTask* task, void*) {
    World* world = World_ptActiveWorld;
    // The base object is set up first; the memset below then zeroes only the pickup's own fields.
    RigidDynCubeObj_Init(world, task, nullptr);
    GunPickup* p = GunPickup_Get(task);
    // Every field from nAmmoInClip to the end of the struct starts at zero, including counters,
    // flags and the request mark.
    std::memset(reinterpret_cast<char*>(p) + offsetof(GunPickup, nAmmoInClip), 0,
                sizeof(GunPickup) - offsetof(GunPickup, nAmmoInClip));
    p->vGroundNormal = Real32x3{0.0f, 0.0f, 1.0f};
    p->iWeaponID = kDefaultWeaponID;
    CopyName(p->zRespawnTime, kDefaultRespawn);
    RigidDynCubeObj_Get(task)->nCollisionLOD = -1;
    if (world) {
        const Real64x3 origin = {0.0, 0.0, 0.0};
        // Registered at the origin; the real position is applied later by ApplyWeapon or the next
        // run.
        World_RegisterDynCubeObjFirstTimeRadius(world, task, &origin, RigidDynCubeObj_GetRadius(task),
                                                kRegistrationClass);
        SectorObject_RegisterInteriorDynCubeObj(world, task, RigidDynCubeObj_GetCenterPos(task));
    }
    // The pending id is cleared before use, so it serves only this one creation.
    const uint16_t pending = GunPickup_t.iGameItemID;
    GunPickup_t.iGameItemID = 0;
    if (IsNetworkGame()) p->iGameItemID = NetGame_RegisterGameItem(task, NETWORKGAMEITEM_SIZE_GUNPICKUP, pending);
    JoinPickupList(task);
    return nullptr;
}

void* GunPickup_RunHandler(QTask* task) {
    GunPickup* p = GunPickup_Get(task);
    // The bomb's countdown runs only in network games and before any falling.
    if (IsNetworkGame() && IsC4(p)) RepositionBomb(task);
    if (p->isMoving) GunPickup_Fall(task);
    // The model is placed at the position plus the display offset, which lifts the bomb.
    const Real64x3 at = {p->vPosition.x + p->vDisplayOffset.x, p->vPosition.y + p->vDisplayOffset.y,
                         p->vPosition.z + p->vDisplayOffset.z};
    MoveTo(task, &at);
    RigidDynCubeObj_UpdateAttachments(task);
    // Deletion happens last, after the pickup has been moved for this tick.
    if (p->isDelete) QTask_Delete(task);
    return nullptr;
}

void GunPickup_Fall(QTask* task) {
    GunPickup* p = GunPickup_Get(task);
    // Gravity is applied first, so the traced lines already include this step's fall.
    p->tVelocity.z -= GUNPICKUP_GRAVITY;
    const float r = RigidDynCubeObj_GetRadius(task);
    Real32x3 sides[4] = {{0.0f, r, 0.0f}, {0.0f, 0.0f, kSideLift}, {0.0f, -r, 0.0f}, {0.0f, 0.0f, -kSideLift}};
    const Real32x3& n = p->vGroundNormal;
    const Real64x3 from = p->vPosition;
    Real64x3 starts[6];
    Real64x3 ends[6];
    for (int32_t i = 0; i < 4; ++i) {
        // Each offset loses its component along the ground normal. With a normal of (0,0,1), a
        // radius of 300 keeps (0,300,0), while (0,0,819.2) becomes zero and that line follows only
        // the velocity.
        Subtract(&sides[i], n, Real32x3_DotProduct(&n, &sides[i]));
        starts[i] = from;
        ends[i] = Real64x3{from.x + sides[i].x + p->tVelocity.x, from.y + sides[i].y + p->tVelocity.y,
                           from.z + sides[i].z + p->tVelocity.z};
    }
    starts[4] = starts[5] = from;
    ends[4] = Real64x3{from.x, from.y, from.z - kDownProbe};
    ends[5] = Real64x3{from.x, from.y, from.z + kUpProbe};
    TraceLinesResult hits[6] = {};
    // Without a world, nothing is traced and the pickup just falls freely.
    if (World* world = WorldOf(task)) {
        CollisionFilter filter{1, task};
        World_TraceLinesSpecificMesh(world, hits, starts, ends, 6, GameFunctions_GetObjectCollisionEvaluateQTaskEvent(),
                                     &filter, Forest_GetQTaskGroup() | kFallMask, kFallMesh);
    }
    bool any = false;
    for (const TraceLinesResult& h : hits) any = any || h.isHit;
    // Responses run only when some line hit, in a fixed order: the up line reads the down line's
    // result.
    if (any) {
        SideLines(p, hits, ends);
        DownLine(p, hits[4], from.z);
        UpLine(p, hits[5], hits[4]);
    }
    // Speed is capped at terminal speed before integrating; the position moves by the full
    // velocity even after the line corrections.
    p->tVelocity.z = std::max(p->tVelocity.z, -GUNPICKUP_TERMINAL_SPEED);
    p->vPosition.x += p->tVelocity.x;
    p->vPosition.y += p->tVelocity.y;
    p->vPosition.z += p->tVelocity.z;
}

void* GunPickup_EnterHandler(QTask* task, void*) {
    // The enter event is passed on to the base type's handler.
    QTask_TriggerBaseHandler(task, GunPickup_t.eType, QTASK_EVENT_ENTER, nullptr);
    return nullptr;
}

void* GunPickup_DeleteHandler(QTask* task) {
    GunPickup* p = GunPickup_Get(task);
    RigidDynCubeObj_SetLODVirModel(task, nullptr);
    LeavePickupList(task);
    SectorObject_RemoveInteriorDynCubeObj(task);
    if (World* world = WorldOf(task)) World_RemoveDynCubeObj(world, task);
    // The network item is removed only while its id still names this task, so an id already reused
    // by another task is left alone.
    if (p->iGameItemID && NetGame_GetGameItemQTask(p->iGameItemID) == task)
        NetGame_RemoveGameItem(p->iGameItemID);
    return nullptr;
}

namespace {

// The default load and the model of the pickup's weapon, and its place.
void ApplyWeapon(QTask* task) {
    GunPickup* p = GunPickup_Get(task);
    WeaponType* type = WeaponType_GetWeaponTypeFromID(p->iWeaponID);
    // An unknown weapon id changes nothing: no model, no load, no move.
    if (!type) return;
    WeaponTypeAmmoInfo info{};
    WeaponType_GetAmmoInfo(type, &info);
    const int32_t category = type->eWeaponCategory;
    // Grenades and medipacks count as one item. Other weapons get a full clip from the first slot
    // and no spare first-slot ammo.
    if (category == WEAPONCATEGORY_GRENADE || category == WEAPONCATEGORY_MEDIPACK) {
        p->nAmmoInClip = 1;
        p->anAmmoForFiretype[0] = 1;
    } else {
        p->nAmmoInClip = info.atSlot[0].nRoundsPerClip;
        p->anAmmoForFiretype[0] = 0;
    }
    p->anAmmoForFiretype[1] = info.atSlot[1].nRoundsPerClip;
    p->tFallPos = p->vPosition;
    RigidDynCubeObj_Get(task)->nCollisionLOD = -1;
    // The model comes from the weapon's fixed model name.
    RigidDynCubeObj_SetLODVirModel(task, MTP_GetLODVirModelExists(type->zFixedModel));
    MoveTo(task, &p->vPosition);
    if (World* world = WorldOf(task)) SectorObject_MoveInteriorDynCubeObj(world, task, &p->vPosition);
    ModelObj_AttachToParent(task, nullptr);
    RigidDynCubeObj_UpdateAttachments(task);
}

}  // namespace

void* GunPickup_UpdateInternalDataHandler(QTask* task, void*) {
    GunPickup* p = GunPickup_Get(task);
    p->iWeaponID = WeaponType_GetIDFromScriptID(p->zWeaponID);  // a name that is no constant is no weapon
    // A respawn time of −1 is kept and its text is not parsed.
    if (p->nRespawnTime != -1) p->nRespawnTime = Script_ParseLineInt32(p->zRespawnTime);
    // This resets the load to the weapon's default, overwriting any saved ammo counts.
    ApplyWeapon(task);
    return nullptr;
}

void* GunPickup_PickupHandler(QTask* task, void* context) {
    auto* request = static_cast<PickupRequest*>(context);
    QTask* human = request ? request->ptPicker : nullptr;
    if (!human) return nullptr;
    const bool network = IsNetworkGame();
    const int32_t member = network ? NetGame_FindClientFromHuman(human) : -1;
    // Outside a network game, or when the human has no client, the team is 0.
    const int32_t team = member >= 0 ? NetGame_GetClientTeam(member) : 0;
    // Reach 0 means the picker must stand within the pickup's own radius.
    if (!GunPickup_IsAbleToPickup(task, &request->vViewPosition, 0.0f, team)) return nullptr;
    GunPickup* p = GunPickup_Get(task);
    const WeaponType* type = WeaponType_GetWeaponTypeFromID(p->iWeaponID);
    WeaponHandler* weapon = IsOfType(human, Human_GetQTaskType()) ? Human_Get(human)->ptWeapon : nullptr;
    // For grenade-to-medipack categories, a pool already at its limit refuses the pickup; a limit
    // of −1 means no limit.
    if (type && weapon && type->eWeaponCategory >= WEAPONCATEGORY_GRENADE &&
        type->eWeaponCategory <= WEAPONCATEGORY_MEDIPACK) {
        const AmmoType* ammo = WeaponType_GetAmmoTypeForWeaponFire(const_cast<WeaponType*>(type), 0);
        const AmmoItem* pool = ammo ? Weapon_GetAmmoTypeItemFromAmmoType(weapon, ammo->zAmmoID) : nullptr;
        if (pool && pool->nAmmoLimit != -1 && pool->nAmmoCount == pool->nAmmoLimit) return nullptr;
    }
    // Marks the pickup as one that can be offered, even when it is not taken now.
    request->isInReach = 1;
    if (!request->isTakeNow) return nullptr;
    if (!network) {
        GunPickup_Pickup(task, human);
        return nullptr;
    }
    // In a network game, only the local player's own look can start a request.
    if (human != HumanPlayer_GetQTask()) return nullptr;
    const WeaponType* current = weapon ? Weapon_GetCurrentWeaponType(weapon) : nullptr;
    if (type && current && current != type && current->eWeaponCategory == type->eWeaponCategory) {
        // The weapon-change action drops the one in hand and then asks.
        HumanPlayer* player = HumanPlayer_Get(human);
        player->isPickupRequest = 1;
        player->nPickupItemID = p->iGameItemID;
        player->nPickupItemValue = p->iWeaponID;
        return nullptr;
    }
    // One request per pickup until something clears the mark through GunPickup_SetRequested.
    if (p->isRequested) return nullptr;
    // Five little-endian 32-bit fields: code, timer, item id, weapon id and the sender's network
    // id.
    uint8_t m[GUNPICKUP_RQPU_SIZE];
    Network_WriteI32LE(m, NetManager_Code("RQPU"));
    Network_WriteI32LE(m + 4, NetGame_GetTimer());
    Network_WriteI32LE(m + 8, p->iGameItemID);
    Network_WriteI32LE(m + 12, p->iWeaponID);
    Network_WriteI32LE(m + 16, NetGame_GetLocalNetworkID());
    NetGame_SendGameMessage(0, NetGame_GetLocalNetworkID(), 0, m, sizeof m);
    p->isRequested = 1;
    return nullptr;
}

void* GunPickup_UpdateAttachmentHandler(QTask* task) {
    QTask_TriggerBaseHandlerNoContext(task, GunPickup_t.eType, Attach_GetUpdateAttachmentEvent());
    // Reads the position back from where the attachment update placed the object.
    GunPickup_Get(task)->vPosition = WorldPosition(task);
    return nullptr;
}

void* GunPickup_DeSerializeHandler(QTask* task, void* context) {
    QTask_TriggerBaseHandler(task, GunPickup_t.eType, Serialize_GetDeSerializeQTaskEvent(), context);
    GunPickup* p = GunPickup_Get(task);
    // After the base state is restored, the stored position is taken from the placed object and
    // the model is re-chosen from the saved weapon id; an unknown id leaves no model.
    p->vPosition = WorldPosition(task);
    const WeaponType* type = WeaponType_GetWeaponTypeFromID(p->iWeaponID);
    RigidDynCubeObj_SetLODVirModel(task, type ? MTP_GetLODVirModelExists(type->zFixedModel) : nullptr);
    return nullptr;
}

void* GunPickup_GetGameItemDataHandler(QTask* task, void* out) {
    const GunPickup* p = GunPickup_Get(task);
    auto* record = static_cast<uint8_t*>(out);
    NetworkGameItem_WriteRecordHeader(record, p->iGameItemID, NETWORKGAMEITEM_SIZE_GUNPICKUP,
                                      NETWORKGAMEITEM_KIND_GUNPICKUP);
    uint8_t* data = record + NETWORKGAMEITEM_RECORD_HEADER;
    // Payload layout read back by GunPickup_CreateFromItem: weapon id, clip, and two ammo counts
    // at offsets 0 to 12, then the position as doubles at 16, 24 and 32.
    NetworkGameItem_PutI32(data, p->iWeaponID);
    NetworkGameItem_PutI32(data + 4, p->nAmmoInClip);
    NetworkGameItem_PutI32(data + 8, p->anAmmoForFiretype[0]);
    NetworkGameItem_PutI32(data + 12, p->anAmmoForFiretype[1]);
    NetworkGameItem_PutF64(data + 16, p->vPosition.x);
    NetworkGameItem_PutF64(data + 24, p->vPosition.y);
    NetworkGameItem_PutF64(data + 32, p->vPosition.z);
    return nullptr;
}

// ---- Operations ----

namespace {

// A pickup of the weapon id; without a weapon type it carries the id alone.
QTask* NewPickup(const WeaponType* type, int32_t weaponID, const Real64x3* position, const Real32x9* orientation,
                 float toss, int32_t isMoving, int32_t quarter, int32_t clip, const int32_t* ammo) {
    QTask* parent = Level_GetDynamicQTask();
    // Every early failure clears the pending game item id so it cannot attach to a later creation.
    if (!position || !parent || GunPickup_t.eType == QTASK_TYPE_UNDEFINED) {
        GunPickup_t.iGameItemID = 0;
        return nullptr;
    }
    const uint16_t pending = GunPickup_t.iGameItemID;
    // In a network game, an id that already names a live item creates nothing.
    if (IsNetworkGame() && pending != 0 && NetGame_GetGameItemQTask(pending)) return nullptr;
    // Unlike JoinPickupList, creation itself is refused when the list is full.
    if (IsPickupListFull()) {
        GunPickup_t.iGameItemID = 0;
        LDebug_Log("GunPickup_New: the pickup list is full, weapon %d is not dropped\n", weaponID);
        return nullptr;
    }
    Mem_PushAllocationState(0);
    // The create handler runs inside this call and consumes the pending id.
    QTask* task = QTask_NewFn(parent, GunPickup_t.eType, nullptr);
    Mem_PopAllocationState();
    GunPickup* p = GunPickup_Get(task);
    p->vPosition = *position;
    if (type)
        CopyName(p->zWeaponID, type->zWeaponID);
    else
        std::snprintf(p->zWeaponID, sizeof p->zWeaponID, "%d", weaponID);  // an id no weapon has
    // The bomb is drawn raised by a fixed amount above its position.
    if (IsC4(p)) p->vDisplayOffset = Real32x3{0.0f, 0.0f, GUNPICKUP_C4_DISPLAY_RAISE};
    p->isMoving = isMoving ? 1 : 0;
    LayDown(p, orientation);
    Toss(p, toss, quarter);
    // What the update would read back from the two texts, known here.
    p->iWeaponID = weaponID;
    p->nRespawnTime = kDefaultRespawnTicks;
    // Sets defaults and the model; the given load then replaces them, and a null ammo array gives
    // zero spare ammo.
    ApplyWeapon(task);
    p->nAmmoInClip = clip;
    p->anAmmoForFiretype[0] = ammo ? ammo[0] : 0;
    p->anAmmoForFiretype[1] = ammo ? ammo[1] : 0;
    return task;
}

}  // namespace

QTask* GunPickup_New(const WeaponType* type, const Real64x3* position, const Real32x9* orientation, float toss,
                     int32_t isMoving, int32_t quarter, int32_t clip, const int32_t* ammo) {
    // A null type clears the pending id, just as NewPickup's failures do.
    if (!type) {
        GunPickup_t.iGameItemID = 0;
        return nullptr;
    }
    return NewPickup(type, type->iWeaponID, position, orientation, toss, isMoving, quarter, clip, ammo);
}

QTask* GunPickup_NewFromWeapon(WeaponHandler* handler, const WeaponType* type, const Real64x3* position,
                               const Real32x9* orientation, float toss, int32_t withAmmo) {
    if (!handler || !type) return nullptr;
    const WeaponItem* item = Weapon_GetWeaponTypeItemFromWeaponType(handler, type);
    if (!item) return nullptr;
    int32_t ammo[2] = {0, 0};
    for (int32_t slot = 0; slot < 2; ++slot) {
        const AmmoType* a = WeaponType_GetAmmoTypeForWeaponFire(const_cast<WeaponType*>(type), slot);
        // Without withAmmo, or for a slot with no ammo type, that slot's spare ammo stays 0.
        if (!a || !withAmmo) continue;
        if (const AmmoItem* pool = Weapon_GetAmmoTypeItemFromAmmoType(handler, a->zAmmoID)) ammo[slot] = pool->nAmmoCount;
    }
    // Always dropped moving with a full-strength toss, carrying the handler's first clip.
    return GunPickup_New(type, position, orientation, toss, 1, 0, item->anClip[0], ammo);
}

QTask* GunPickup_CreateFromItem(const uint8_t* data, uint16_t id) {
    if (!data) return nullptr;
    const int32_t weaponID = NetworkGameItem_GetI32(data);
    const Real64x3 position = {NetworkGameItem_GetF64(data + 16), NetworkGameItem_GetF64(data + 24),
                               NetworkGameItem_GetF64(data + 32)};
    // A non-finite position is rejected before the pending id is set.
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z)) {
        LDebug_Log("GunPickup_CreateFromItem: item %d lies nowhere\n", int32_t(id));
        return nullptr;
    }
    const int32_t ammo[2] = {NetworkGameItem_GetI32(data + 8), NetworkGameItem_GetI32(data + 12)};
    GunPickup_SetGameItemID(id);
    // An unknown weapon id still makes a pickup, named by the id's digits, placed upright with no
    // toss and not moving.
    QTask* task = NewPickup(WeaponType_GetWeaponTypeFromID(weaponID), weaponID, &position, &kIdentity, 0.0f, 0, 0,
                            NetworkGameItem_GetI32(data + 4), ammo);
    // Cleared again in case NewPickup returned before creating a task.
    GunPickup_t.iGameItemID = 0;
    return task;
}

void GunPickup_SetGameItemID(uint16_t id) { GunPickup_t.iGameItemID = id; }

int32_t GunPickup_IsAbleToPickup(QTask* pickup, const Real64x3* position, float reach, int32_t team) {
    if (!IsPickup(pickup) || !position) return 0;
    GunPickup* p = GunPickup_Get(pickup);
    // Taken already this tick: a second taker would get the weapon twice.
    if (p->isDelete) {
        Refuse("GunPickup_IsAbleToPickup: taken\n");
        return 0;
    }
    if (p->isMoving && !p->isLanded) {
        Refuse("GunPickup_IsAbleToPickup: in air\n");
        return 0;
    }
    // In a network game, only the attacking team may take the bomb.
    if (IsNetworkGame() && IsC4(p) && team != NetGame_GetAttackingTeam()) {
        Refuse("GunPickup_IsAbleToPickup: c4 bad team\n");
        return 0;
    }
    const double r = ReachRadius(pickup);
    const Real64x3& at = WorldPosition(pickup);
    const double dx = at.x - position->x, dy = at.y - position->y, dz = at.z - position->z;
    const double height = GUNPICKUP_HEIGHT_REACH;
    // Horizontal distance must be below reach plus radius, and height difference within radius
    // plus GUNPICKUP_HEIGHT_REACH either way. The tests are negated so that non-finite distances
    // refuse.
    if (!(std::sqrt(dx * dx + dy * dy) < reach + r) || !(-height - r < dz && dz < r + height)) {
        Refuse("GunPickup_IsAbleToPickup: not close\n");
        return 0;
    }
    World* world = WorldOf(pickup);
    // Without a world, distance alone decides.
    if (!world) return 1;
    const Real32x9& o = ModelObj_Get(pickup)->mOrientation;
    const float rf = static_cast<float>(r);
    // Sight is tested to the centre and to both ends one radius along the pickup's turned y axis;
    // any one of them clear is enough.
    const Real32x3 offsets[3] = {{0.0f, -rf, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, rf, 0.0f}};
    for (const Real32x3& offset : offsets) {
        Real32x3 turned;
        Real32x9_MulReal32x3(&turned, &o, &offset);
        const Real64x3 point = {at.x + turned.x, at.y + turned.y, at.z + turned.z};
        AIDetectionLineOfSightFilter filter{1, pickup, nullptr, pickup};
        if (World_LineOfSight(world, position, &point, AIDetection_GetLineOfSightQTaskEvent(), &filter,
                              RIGIDDYNCUBEOBJ_GROUP, 0xFFFFFFFFu, nullptr))
            return 1;
    }
    Refuse("GunPickup_IsAbleToPickup: no lineof sight\n");
    return 0;
}

void GunPickup_Pickup(QTask* pickup, QTask* human) {
    if (!IsPickup(pickup)) return;
    GunPickup* p = GunPickup_Get(pickup);
    GunPickupEventData data{p->nAmmoInClip, {p->anAmmoForFiretype[0], p->anAmmoForFiretype[1]}, p->iWeaponID, 0, 0};
    // In a network game, taking the pickup starts the respawn countdown from the respawn time.
    if (IsNetworkGame()) p->nTicksToRespawn = p->nRespawnTime;
    if (human) {
        // The taker's type decides how the weapon is received; a type with no handler gets
        // nothing, but the pickup is still taken.
        const QTaskHandler h = QTask_GetHandler(GunPickup_t.eGunPickup, human->nType);
        if (h.pfContext) h.pfContext(human, &data);
    }
    // Refuses later takers this tick, and the next run deletes the pickup.
    p->isDelete = 1;
}

// For a task that is not a pickup, the accessors return 0, −1 or null.
int32_t GunPickup_IsLoaded(QTask* pickup) { return IsPickup(pickup) && GunPickup_Get(pickup)->nAmmoInClip > 0 ? 1 : 0; }
int32_t GunPickup_GetWeaponID(QTask* pickup) { return IsPickup(pickup) ? GunPickup_Get(pickup)->iWeaponID : -1; }
WeaponType* GunPickup_GetWeaponType(QTask* pickup) {
    return IsPickup(pickup) ? WeaponType_GetWeaponTypeFromID(GunPickup_Get(pickup)->iWeaponID) : nullptr;
}
uint16_t GunPickup_GetGameItemID(QTask* pickup) { return IsPickup(pickup) ? GunPickup_Get(pickup)->iGameItemID : 0; }
int32_t GunPickup_IsRequested(QTask* pickup) { return IsPickup(pickup) ? GunPickup_Get(pickup)->isRequested : 0; }
void GunPickup_SetRequested(QTask* pickup, int32_t isRequested) {
    if (IsPickup(pickup)) GunPickup_Get(pickup)->isRequested = isRequested;
}
Real64x3* GunPickup_GetPos(QTask* pickup) { return IsPickup(pickup) ? &GunPickup_Get(pickup)->vPosition : nullptr; }
QTaskType GunPickup_GetQTaskType() { return GunPickup_t.eType; }
QTaskEvent GunPickup_GetGunPickupQTaskEvent() { return GunPickup_t.eGunPickup; }

void GunPickup_Open() {
    GunPickupModule& m = GunPickup_t;
    LineLimit_Clear(&m.tRefusals);
    // The weapon-name enum must exist before the parameter list that refers to it.
    ParameterEnumList_Alloc(&m.tWeaponIDs);
    ParameterEnumList_AddItem(&m.tWeaponIDs, "WEAPON_ID_.*");
    m.isEnumListAllocated = 1;
    m.ptParameterList = NewParameterList();
    m.ptSerializeList = NewSerializeList();
    m.eGunPickup = QTask_NewQTaskEventFn(QTask_GetBaseQTaskType(), "GunPickup");
    const QTaskType t = m.eType =
        QTask_NewQTaskType("GunPickup", sizeof(GunPickup), SectorInteriorObject_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, GunPickup_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, GunPickup_RunHandler);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_ENTER, GunPickup_EnterHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, GunPickup_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetGetParameterListQTaskEvent(), GetParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                  GunPickup_UpdateInternalDataHandler);
    // Collision and next-z evaluation both discard pickups, and the trace, sight and next-z events
    // are linked with no handler.
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetObjectCollisionEvaluateQTaskEvent(), GameFunctions_ObjectCollisionEvaluateDiscardHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetGetNextZEvaluateQTaskEvent(), GameFunctions_ObjectCollisionEvaluateDiscardHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetPickupQTaskEvent(), GunPickup_PickupHandler);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_TRACE_LINES, nullptr);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_LINE_OF_SIGHT, nullptr);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_GET_NEXT_Z, nullptr);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Attach_GetUpdateAttachmentEvent(), GunPickup_UpdateAttachmentHandler);
    // Linked only when the network module has made its game item event.
    if (NetGame_GetGameItemDataQTaskEvent() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerFn(t, NetGame_GetGameItemDataQTaskEvent(),
                                      GunPickup_GetGameItemDataHandler);
    QTask_LinkQTaskEventHandlerFn(t, Serialize_GetGetSerializeParameterList(), GetSerializeParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(t, Serialize_GetDeSerializeQTaskEvent(), GunPickup_DeSerializeHandler);
    QTask_LinkQTaskEventHandlerFn(t, Serialize_GetGetSerializeInfoQTaskEvent(), SerializeInfoHandler);
    // Pickups are saved without their children.
    Level_SetQTaskTypeSavedNoChildren(t);
}

void GunPickup_Close() {
    GunPickupModule& m = GunPickup_t;
    // Releases in roughly the reverse order of opening, then resets all module state, including
    // the pending id and the refusal limiter.
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    if (m.eGunPickup != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(m.eGunPickup);
    ParameterList_Delete(m.ptSerializeList);
    ParameterList_Delete(m.ptParameterList);
    if (m.isEnumListAllocated) ParameterEnumList_DeAlloc(&m.tWeaponIDs);
    m = GunPickupModule{};
}
