// The body's movement requests, its per-tick turn and orientation, damage,
// death and revival.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "environment/forest.h"
#include "foundation/qreference.h"
#include "game/game.h"
#include "game/gamefunctions.h"
#include "humans/human.h"
#include "humans/humananim.h"
#include "humans/humanview.h"
#include "models/modelobj.h"
#include "multiplayer/client.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/netmanagermode.h"
#include "multiplayer/netmission.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

constexpr float PI = 3.1415927f;
constexpr float GRAVITY_IN_AIR = 84.74169f;
constexpr float AIR_DRAG = 0.99f;
constexpr float MAX_TURN_STEP = 0.17453293f;  // 10 degrees per rotation probe
constexpr int32_t MAX_TURN_LINES = 70;
constexpr uint32_t COLLISION_GROUPS = 0x18000000;
constexpr uint32_t SIGNAL_ON_GROUND = 0x2;
constexpr uint32_t SIGNAL_DEAD = 0x20000;

Real32x9* OrientationOf(QTask* human) { return &ModelObj_Get(human)->mOrientation; }
Real64x3* PositionOf(QTask* human) { return &ModelObj_Get(human)->tDynCubeObj.tQObj.vPosition; }

void DropWeapon(const NetworkClient* client, const WeaponType* type) {
    if (client && type) NetManager_DropWeapon(client->nNetworkID, type->iWeaponID);
}

}  // namespace

void Human_MoveOnGround(QTask* human, float speed, float angle) {
    const Real32x3 local = {-std::sin(angle) * speed, std::cos(angle) * speed, 0.0f};
    Real32x9_MulReal32x3(&Human_Get(human)->tDeltaTranslation, OrientationOf(human), &local);
}

void Human_MoveFree(QTask* human, float factor, const Real32x3* vector, int32_t teleport) {
    const Real32x3 scaled = {vector->x * factor, vector->y * factor, vector->z * factor};
    Real32x3 w;
    Real32x9_MulReal32x3(&w, OrientationOf(human), &scaled);
    if (!teleport) {
        Human_Get(human)->tDeltaTranslation = w;
        return;
    }
    const Real64x3* p = PositionOf(human);
    const Real64x3 to = {p->x + w.x, p->y + w.y, p->z + w.z};
    Human_PopPosition(human, &to);
}

void Human_RunningControl(QTask* human, float step) {
    const float f = std::clamp(Human_Get(human)->vGroundAngleFactor, -0.2f, 1.0f);
    HumanAnim_ScaleAnimationTimeStep(human, (1.0f - f) * step);
}

void Human_InAirControl(QTask* human) {
    Real32x3& s = Human_Get(human)->tSpeed;
    s.z -= GRAVITY_IN_AIR;
    s.x *= AIR_DRAG;
    s.y *= AIR_DRAG;
    s.z *= AIR_DRAG;
}

void Human_SnapFromGround(QTask* human) {
    Human* h = Human_Get(human);
    h->tState.bStateSignal &= ~SIGNAL_ON_GROUND;
    Human_SetGroundTask(human, nullptr);
    h->tGroundTrace.isHit = 0;
}

void Human_UpdatePosition(QTask* human) { Human_SetGroundTask(human, nullptr); }

int32_t Human_IsGammaRotationAllowed(QTask* human, const Real32x9* m, const Real64x3* p, const Real32x3* a,
                                     const Real32x3* b, float angle, int32_t* sides, Real32x3* normal) {
    *sides = 0;
    *normal = Real32x3{0, 0, 0};
    World* world = World_ptActiveWorld;
    if (!world) return 1;
    Real32x3 up = {0, 0, a->z}, upWorld;
    Real32x9_MulReal32x3(&upWorld, m, &up);
    const Real64x3 s = {p->x + upWorld.x, p->y + upWorld.y, p->z + upWorld.z};
    Real64x3 from[MAX_TURN_LINES], to[MAX_TURN_LINES];
    int32_t count = 0;
    float done = 0.0f;
    const float sign = angle < 0.0f ? -1.0f : 1.0f;
    while (count + 2 <= MAX_TURN_LINES) {
        const float step = std::min(MAX_TURN_STEP, std::fabs(angle) - std::fabs(done));
        if (step <= 0.0f) break;
        done += sign * step;
        Real32x9 turn;
        Real32x9_CreateGamma(&turn, done);
        for (const Real32x3* end : {a, b}) {
            Real32x3 local, world3;
            Real32x9_MulReal32x3(&local, &turn, end);
            Real32x9_MulReal32x3(&world3, m, &local);
            from[count] = s;
            to[count++] = Real64x3{p->x + world3.x, p->y + world3.y, p->z + world3.z};
        }
    }
    TraceLinesResult hits[MAX_TURN_LINES] = {};
    CollisionFilter filter{0, human};
    World_TraceLinesSpecificMesh(world, hits, from, to, count, GameFunctions_GetObjectCollisionEvaluateQTaskEvent(),
                                 &filter, Forest_GetQTaskGroup() | COLLISION_GROUPS, 1);
    int32_t allowed = 1, blocked = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (!hits[i].isHit) continue;
        Real32x3 n = hits[i].vNormal;
        if (std::fabs(n.z) >= 0.5f || Real32x3_SquaredLen(&n) == 0.0f) continue;
        Real32x3_Normalize(&n);
        allowed = 0;
        const Real32x3 rel = {float(hits[i].vHitPoint.x - p->x), float(hits[i].vHitPoint.y - p->y),
                              float(hits[i].vHitPoint.z - p->z)};
        Real32x3 local;
        Real32x9_MulTransposedReal32x3(&local, m, &rel);
        *sides |= (local.y >= 0.0f ? 1 : 2) | (local.x >= 0.0f ? 4 : 8);
        normal->x += n.x;
        normal->y += n.y;
        normal->z += n.z;
        ++blocked;
    }
    if (blocked) {
        normal->x /= float(blocked);
        normal->y /= float(blocked);
        normal->z /= float(blocked);
    }
    return allowed;
}

void Human_UpdateBody(QTask* human) {
    Human* h = Human_Get(human);
    Real32x9* orientation = OrientationOf(human);
    bool turned = false;
    if (QTask* carrier = Human_GetAttachTask(human)) {
        Real32x9 r;
        Real32x9_Multiply(&r, &ModelObj_Get(carrier)->mOrientation, &h->tAttachOrientation);
        Real32x9_GetAngles(&r, &h->vAlpha, &h->vBeta, &h->vGamma);
        h->vIdealAlpha = h->vAlpha;
        h->vIdealBeta = h->vBeta;
        h->vIdealGamma = h->vGamma;
    } else {
        const float c = h->isLockOrientation ? 0.0f : h->avChannel[0];
        if (c != 0.0f) {
            Human_UpdatePlatformMovement(human, 0, 1, nullptr);
            turned = true;
        }
        h->vAlpha = h->vIdealAlpha = 0.0f;
        h->vBeta = h->vIdealBeta = 0.0f;
        const float fov = h->ptHumanView ? HumanView_Get(h->ptHumanView)->vFOV : 1.0f;
        float turn = -(c * PI) * fov;
        if (h->ePose == 2 && turn != 0.0f) {
            const float s = turn < 0.0f ? -1.0f : 1.0f;
            const Real32x3 a = {s * -204.8f, 2048.0f, 819.2f}, b = {s * 204.8f, -819.2f, 819.2f};
            int32_t sides = 0;
            Real32x3 normal{};
            if (!Human_IsGammaRotationAllowed(human, orientation, PositionOf(human), &a, &b, turn, &sides, &normal)) {
                const bool wedged = (sides & 3) == 3 || (sides & 12) == 12;
                if (!wedged) {
                    const float k = std::fabs(turn) * 81.92f;
                    h->tDeltaTranslation.x += normal.x * k;
                    h->tDeltaTranslation.y += normal.y * k;
                    h->tDeltaTranslation.z += normal.z * k;
                }
                turn = 0.0f;
            }
        }
        h->vIdealGamma += turn;
        h->vTurn = turn;
        h->vGamma = h->vIdealGamma;
    }
    Real32x9_Create(orientation, h->vAlpha, h->vBeta, h->vGamma);
    if (h->isDead || h->ePose == 2) {
        Real32x3 n;
        Real32x9_MulTransposedReal32x3(&n, orientation, &h->tAveragedGroundNormal);
        if (n.z != 0.0f) {
            Real32x9 t, r;
            Real32x9_Create(&t, -std::atan(n.y / n.z), std::atan(n.x / n.z), 0.0f);
            Real32x9_Multiply(&r, orientation, &t);
            *orientation = r;
        }
    }
    if (turned) Human_UpdatePlatformPos(human, 0, 1);
}

void Human_ResolveDamage(QTask* human, int32_t part, float damage) {
    // Scripts and handlers reach this with outside numbers: a part off the
    // table or a non-finite amount changes nothing, a negative one heals nothing.
    if (part < 0 || part >= HUMANDAMAGE_NUM_PARTS || !std::isfinite(damage)) return;
    if (damage < 0.0f) damage = 0.0f;
    HumanDamage& d = Human_Get(human)->Damage;
    d.nLastPart = part;
    if (Game_PlayerInvincible()) return;
    const float added = damage * d.atPart[part].vMultiplier;
    d.atPart[part].vDamage += added;
    d.vDamage += added;
}

void Human_UpdateDie(QTask* human) {
    Human* h = Human_Get(human);
    if (h->Damage.vDamage < h->Damage.vMaxDamage || h->isDead || Game_PlayerInvincible()) return;
    if (Game_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER && NetManager_GetLocalNetworkID() == 0 && h->ptWeapon) {
        const WeaponType* held = Weapon_GetCurrentWeaponType(h->ptWeapon);
        Weapon_ReleaseFire(h->ptWeapon, 0);
        Weapon_ReleaseFire(h->ptWeapon, 1);
        // A body no client owns (a soldier, a player who just left) drops nothing.
        const NetworkClient* client = NetManager_FindClientFromHumanQTask(human);
        if (held && held->eWeaponCategory != WEAPONCATEGORY_KNIFE && held->eWeaponCategory != WEAPONCATEGORY_BINOCULARS)
            DropWeapon(client, held);
        if (!held || held->eWeaponType != WEAPONTYPE_C4BOMB) {
            const WeaponItem* bomb = Weapon_GetWeaponTypeItemFromWeaponType(h->ptWeapon, "WEAPON_ID_C4BOMB");
            if (h->eTeam == NetMission_GetAttackingTeam() && bomb && bomb->isActive && bomb->ptWeaponType)
                DropWeapon(client, bomb->ptWeaponType);
        }
    }
    if (h->ptWeapon) Weapon_StopSound(h->ptWeapon, 0);
    h->isDead = 1;
    h->tState.bStateSignal |= SIGNAL_DEAD;
}

void Human_Revive(QTask* human) {
    Human* h = Human_Get(human);
    h->isDead = 0;
    h->isBodyAtRest = 1;
    h->isBloodPoolDone = 0;
    h->isShadowVisible = 1;
    h->isShadow = 0;
    h->isNoBloodPool = 0;
    h->isShadowExtrudeFixed = 0;
}

void Human_HumanCollision(QTask* human, const Real64x3* from, Real64x3* to, Real32x3* step) {
    const QTaskList* list = Human_GetHumanQTaskList();
    for (uint32_t i = 0; i < QTaskList_GetCount(list); ++i) {
        QTask* other = QTaskList_Get(list, i);
        if (other == human || !Human_Get(other)->isActive || Human_Get(other)->isDead) continue;
        const Real64x3* o = PositionOf(other);
        if (std::fabs(to->z - o->z) >= 7372.8) continue;
        const double toX = to->x - o->x, toY = to->y - o->y, fromX = from->x - o->x, fromY = from->y - o->y;
        const double near2 = toX * toX + toY * toY;
        // Only a step that comes nearer is stopped, so bodies that overlap can part.
        if (near2 < 3072.0 * 3072.0 && near2 < fromX * fromX + fromY * fromY) {
            to->x = from->x;
            to->y = from->y;
        }
    }
    *step = Real32x3{float(to->x - from->x), float(to->y - from->y), float(to->z - from->z)};
}

void Human_InterpolateZAxisToAveragedGroundNormal(QTask* human) {
    World* world = World_ptActiveWorld;
    if (!world) return;
    const Real32x3 local = {0.0f, 409.6f, 409.6f};
    Real32x3 offset;
    Real32x9_MulReal32x3(&offset, OrientationOf(human), &local);
    const Real64x3* p = PositionOf(human);
    const Real64x3 sample = {p->x + offset.x, p->y + offset.y, p->z + offset.z};
    const double down = -12288.0;
    TraceLinesResult hit{};
    CollisionFilter filter{0, human};
    World_GetNextZ(world, &hit, &sample, 1, &down, GameFunctions_GetGetNextZEvaluateQTaskEvent(), &filter, 0x98000000u);
    if (!hit.isHit) return;
    Real32x3& n = Human_Get(human)->tAveragedGroundNormal;
    constexpr float EASE = 0.033333335f;
    n.x += (hit.vNormal.x - n.x) * EASE;
    n.y += (hit.vNormal.y - n.y) * EASE;
    n.z += (hit.vNormal.z - n.z) * EASE;
}

void Human_Notify(QTask* human) {
    const Human* h = Human_Get(human);
    if (!h->isActive || h->isDead) return;
    const Real64x3* p = PositionOf(human);
    NotifyInfo info{human, Real64x3{p->x, p->y, p->z + 4096.0}, BoneDynCubeObj_GetRadius(human)};
    const QTaskList* list = GameFunctions_GetNotifyQTaskList();
    for (uint32_t i = 0; i < QTaskList_GetCount(list); ++i)
        QTask_TriggerQTaskEvent(QTaskList_Get(list, i), GameFunctions_GetNotifyQTaskEvent(), &info);
}

void Human_UpdateActivate(QTask* human) {
    Human* h = Human_Get(human);
    Human_SetEvaluateActivateTask(human, nullptr);
    World* world = World_ptActiveWorld;
    if (world && (h->tState.bStateSignal & SIGNAL_ON_GROUND) && !h->isLockActivate) {
        ActivateEvaluation e{};
        e.ptActivator = human;
        HumanView_GetViewPosition(&e.vViewPosition, h->ptHumanView);
        Real32x9 view;
        HumanView_GetViewOrientation(&view, h->ptHumanView);
        const float rows[3][3] = {{view.m00, view.m01, view.m02}, {view.m10, view.m11, view.m12},
                                  {view.m20, view.m21, view.m22}};
        for (int32_t r = 0; r < 3; ++r)
            for (int32_t c = 0; c < 3; ++c) e.aafViewOrientation[r][c] = rows[r][c];
        e.mActivatorOrientation = *OrientationOf(human);
        const float cone = Human_IsPlayer(human) ? 0.7853982f : 3.1415927f;
        e.fChoiceValue = cone;
        e.fBestAngle = cone;
        // The pair of words (0, 6.0) read as the record's one double: 2 m.
        e.vMaxDistance = 8192.0;
        World_TriggerQTaskEventSphere(world, GameFunctions_GetEvaluateActivateQTaskEvent(), &e, PositionOf(human),
                                      BoneDynCubeObj_GetRadius(human), 0xFFFFFFFFu);
        Human_SetEvaluateActivateTask(human, e.ptFoundObject);
    }
    if (QTask* target = Human_GetActivateTask(human)) {
        ActivateRequest r{human, *PositionOf(human), {h->avChannel, h->avLastChannel}, h->nActivateTime};
        QTask_TriggerQTaskEvent(target, GameFunctions_GetActivateQTaskEvent(), &r);
        ++h->nActivateTime;
    }
}
