// The body's movement requests, its per-tick turn and orientation, damage,
// death and revival.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "environment/forest.h"
#include "foundation/qreference.h"
#include "humans/player/humanplayer.h"
#include "level/gamestate.h"
#include "world/gamefunctions.h"
#include "humans/human.h"
#include "humans/humananim.h"
#include "humans/humanview.h"
#include "models/modelobj.h"
#include "level/netgame.h"
#include "objects/conveyorbelt.h"
#include "world/dyncubeobj.h"
#include "models/hierarchy.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

// Taken off the vertical speed each in-air tick before drag is applied.
constexpr float GRAVITY_IN_AIR = 84.74169f;
// Every axis keeps 99% per tick after gravity, so a long fall settles where s = (s - 84.74) *
// 0.99, at about -8389.4 per tick.
constexpr float AIR_DRAG = 0.99f;
constexpr float MAX_TURN_STEP = 0.17453293f;  // 10 degrees per rotation probe
// Two lines per probed angle, so at most 35 probes, which at 10 degrees each covers 350 degrees of
// turn.
constexpr int32_t MAX_TURN_LINES = 70;
// Products of rotations drift; past this many they are made orthonormal again.
constexpr int32_t MAX_ROTATION_OPERATIONS = 1000;
constexpr uint32_t COLLISION_GROUPS = 0x18000000;
constexpr uint32_t BONE_COLLISION_GROUPS = 0x98000000;
constexpr uint32_t ALL_GROUPS = 0xFFFFFFFF;
constexpr int32_t COLLISION_MESH = 1;
// Bits of tState.bStateSignal that the collision passes set and clear.
constexpr uint32_t SIGNAL_ON_GROUND = 0x2;
constexpr uint32_t SIGNAL_TOUCHED = 0x4;
constexpr uint32_t SIGNAL_LOW_ROOF = 0x8;
constexpr uint32_t SIGNAL_DEAD = 0x20000;
// Taken off a dead body's vertical speed each tick in the death collision.
constexpr float GRAVITY = 44.600887f;
constexpr float LOW_ROOF = 7372.8f;  // 1.8 m

// Both accessors read the ModelObj view of the human task.
Real32x9* OrientationOf(QTask* human) { return &ModelObj_Get(human)->mOrientation; }
Real64x3* PositionOf(QTask* human) { return &ModelObj_Get(human)->tDynCubeObj.tQObj.vPosition; }

void DropWeapon(int32_t client, const WeaponType* type) {
    // A negative client (no owner) or a missing type drops nothing.
    if (client >= 0 && type) NetGame_DropWeapon(client, type->iWeaponID);
}

}  // namespace

// Angle 0 moves along local +y and a positive angle swings toward -x; angle pi/2 at speed 10 gives
// local (-10, 0, 0). The result overwrites tDeltaTranslation, which Human_Move consumes and
// clears.
void Human_MoveOnGround(QTask* human, float speed, float angle) {
    const Real32x3 local = {-std::sin(angle) * speed, std::cos(angle) * speed, 0.0f};
    Real32x9_MulReal32x3(&Human_Get(human)->tDeltaTranslation, OrientationOf(human), &local);
}

void Human_MoveFree(QTask* human, float factor, const Real32x3* vector, int32_t teleport) {
    const Real32x3 scaled = {vector->x * factor, vector->y * factor, vector->z * factor};
    Real32x3 w;
    Real32x9_MulReal32x3(&w, OrientationOf(human), &scaled);
    // Without teleport the rotated vector replaces the pending delta; with it the body pops there
    // at once and the delta is left alone.
    if (!teleport) {
        Human_Get(human)->tDeltaTranslation = w;
        return;
    }
    const Real64x3* p = PositionOf(human);
    const Real64x3 to = {p->x + w.x, p->y + w.y, p->z + w.z};
    Human_PopPosition(human, &to);
}

void Human_RunningControl(QTask* human, float step) {
    // The ground-angle factor is clamped to -0.2..1. Uphill slows the animation, down to zero at
    // factor 1, and downhill speeds it up by at most 20%; factor 0.5 halves the step.
    const float f = std::clamp(Human_Get(human)->vGroundAngleFactor, -0.2f, 1.0f);
    HumanAnim_ScaleAnimationTimeStep(human, (1.0f - f) * step);
}

// Gravity first, then drag on all three axes.
void Human_InAirControl(QTask* human) {
    Real32x3& s = Human_Get(human)->tSpeed;
    s.z -= GRAVITY_IN_AIR;
    s.x *= AIR_DRAG;
    s.y *= AIR_DRAG;
    s.z *= AIR_DRAG;
}

void Human_SnapFromGround(QTask* human) {
    // Clears the on-ground bit, the ground task and the ground hit, so the body counts as airborne
    // until a ground pass sets them again.
    Human* h = Human_Get(human);
    h->tState.bStateSignal &= ~SIGNAL_ON_GROUND;
    Human_SetGroundTask(human, nullptr);
    h->tGroundTrace.isHit = 0;
}

void Human_UpdatePosition(QTask* human) { Human_SetGroundTask(human, nullptr); }

// Sweeps two local points a and b through the turn, tracing from a point raised by a's height to
// each swept position, and returns 0 if any line meets a blocking face. sides collects bit 1 or 2
// for hits in front or behind and 4 or 8 for right or left. normal becomes the mean of the
// blocking normals.
int32_t Human_IsGammaRotationAllowed(QTask* human, const Real32x9* m, const Real64x3* p, const Real32x3* a,
                                     const Real32x3* b, float angle, int32_t* sides, Real32x3* normal) {
    *sides = 0;
    *normal = Real32x3{0, 0, 0};
    World* world = World_ptActiveWorld;
    // With no world the turn is allowed and both outputs stay zero.
    if (!world) return 1;
    Real32x3 up = {0, 0, a->z}, upWorld;
    Real32x9_MulReal32x3(&upWorld, m, &up);
    const Real64x3 s = {p->x + upWorld.x, p->y + upWorld.y, p->z + upWorld.z};
    Real64x3 from[MAX_TURN_LINES], to[MAX_TURN_LINES];
    int32_t count = 0;
    float done = 0.0f;
    const float sign = angle < 0.0f ? -1.0f : 1.0f;
    while (count + 2 <= MAX_TURN_LINES) {
        // Steps of at most 10 degrees until the whole angle is covered; a 0.5 rad turn gives
        // 0.1745, 0.1745 and 0.1510, which is six lines.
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
        // Faces with |n.z| ≥ 0.5 (floors and ceilings within 60 degrees of flat) and zero normals
        // do not block.
        if (std::fabs(n.z) >= 0.5f || Real32x3_SquaredLen(&n) == 0.0f) continue;
        Real32x3_Normalize(&n);
        allowed = 0;
        const Real32x3 rel = {float(hits[i].vHitPoint.x - p->x), float(hits[i].vHitPoint.y - p->y),
                              float(hits[i].vHitPoint.z - p->z)};
        Real32x3 local;
        // The hit is taken into the body frame to tell front from back (y) and right from left
        // (x).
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

// Two paths set the angles. An attached body copies the carrier's orientation times its attach
// orientation into both current and ideal angles. A free body is turned by channel 0, with alpha
// and beta zeroed. The orientation is then rebuilt, and dead or lying bodies are tilted to the
// ground.
void Human_UpdateBody(QTask* human) {
    Human* h = Human_Get(human);
    Real32x9* orientation = OrientationOf(human);
    bool turned = false;
    if (QTask* carrier = Human_GetAttachTask(human)) {
        Real32x9 r;
        Real32x9_Multiply(&r, &ModelObj_Get(carrier)->mOrientation, &h->tAttachOrientation);
        if (r.nOperations > MAX_ROTATION_OPERATIONS) Real32x9_Orthonormalize(&r);
        Real32x9_GetAngles(&r, &h->vAlpha, &h->vBeta, &h->vGamma);
        h->vIdealAlpha = h->vAlpha;
        h->vIdealBeta = h->vBeta;
        h->vIdealGamma = h->vGamma;
    } else {
        // A locked orientation ignores channel 0, so no turn and no platform update happen.
        const float c = h->isLockOrientation ? 0.0f : h->avChannel[0];
        if (c != 0.0f) {
            // Only a nonzero channel brackets the turn with platform movement here and
            // Human_UpdatePlatformPos after the orientation is rebuilt.
            Human_UpdatePlatformMovement(human, 0, 1, nullptr);
            turned = true;
        }
        h->vAlpha = h->vIdealAlpha = 0.0f;
        h->vBeta = h->vIdealBeta = 0.0f;
        const float fov = h->ptHumanView ? HumanView_Get(h->ptHumanView)->vFOV : 1.0f;
        // Channel times pi, scaled by the view's FOV (1 without a view), with the sign reversed;
        // channel 0.1 at FOV 1 turns -0.314 rad this tick.
        float turn = -(c * REAL32_PI) * fov;
        // Only pose 2 (lying) sweeps the turn. a lies 5 cm to the turning side, 0.5 m forward and
        // 0.2 m up; b lies 5 cm to the other side, 0.2 m back and 0.2 m up.
        if (h->ePose == 2 && turn != 0.0f) {
            const float s = turn < 0.0f ? -1.0f : 1.0f;
            const Real32x3 a = {s * -204.8f, 2048.0f, 819.2f}, b = {s * 204.8f, -819.2f, 819.2f};
            int32_t sides = 0;
            Real32x3 normal{};
            if (!Human_IsGammaRotationAllowed(human, orientation, PositionOf(human), &a, &b, turn, &sides, &normal)) {
                // Blocked both front and back, or both right and left, counts as wedged and gives
                // no push. Otherwise the mean normal pushes by |turn| × 81.92, so 0.1 rad gives
                // 8.19. The turn is dropped in either case.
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
    // The averaged ground normal is taken into the body frame. Alpha -atan(ny/nz) and beta
    // atan(nx/nz) then lean the body onto the slope. A zero n.z skips the lean rather than divide
    // by it.
    if (h->isDead || h->ePose == 2) {
        Real32x3 n;
        Real32x9_MulTransposedReal32x3(&n, orientation, &h->tAveragedGroundNormal);
        if (n.z != 0.0f) {
            Real32x9 t, r;
            Real32x9_Create(&t, -std::atan(n.y / n.z), std::atan(n.x / n.z), 0.0f);
            Real32x9_Multiply(&r, orientation, &t);
            if (r.nOperations > MAX_ROTATION_OPERATIONS) Real32x9_Orthonormalize(&r);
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
    // The last part is recorded even while invincible, before the invincibility check.
    d.nLastPart = part;
    if (HumanPlayer_IsInvincible()) return;
    // The part's multiplier scales the amount, which is added to the part and the total; 20 at a
    // 1.5 multiplier adds 30 to both.
    const float added = damage * d.atPart[part].vMultiplier;
    d.atPart[part].vDamage += added;
    d.vDamage += added;
}

void Human_UpdateDie(QTask* human) {
    Human* h = Human_Get(human);
    // Runs once: it needs damage at or above the maximum, a living body and no invincibility, and
    // it sets isDead itself.
    if (h->Damage.vDamage < h->Damage.vMaxDamage || h->isDead || HumanPlayer_IsInvincible()) return;
    // The multiplayer branch needs a local network ID of 0 and a weapon. Both fire slots are
    // released before anything is dropped.
    if (GameState_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER && NetGame_GetLocalNetworkID() == 0 && h->ptWeapon) {
        const WeaponType* held = Weapon_GetCurrentWeaponType(h->ptWeapon);
        Weapon_ReleaseFire(h->ptWeapon, 0);
        Weapon_ReleaseFire(h->ptWeapon, 1);
        // A body no client owns (a soldier, a player who just left) drops nothing.
        const int32_t client = NetGame_FindClientFromHuman(human);
        if (held && held->eWeaponCategory != WEAPONCATEGORY_KNIFE && held->eWeaponCategory != WEAPONCATEGORY_BINOCULARS)
            DropWeapon(client, held);
        // When the held weapon is not C4, an active C4 item in the inventory is dropped for a body
        // on the attacking team.
        if (!held || held->eWeaponType != WEAPONTYPE_C4BOMB) {
            const WeaponItem* bomb = Weapon_GetWeaponTypeItemFromWeaponType(h->ptWeapon, "WEAPON_ID_C4BOMB");
            if (h->eTeam == NetGame_GetAttackingTeam() && bomb && bomb->isActive && bomb->ptWeaponType)
                DropWeapon(client, bomb->ptWeaponType);
        }
    }
    // Weapon sound slot 0 stops before the dead flag and signal bit are set.
    if (h->ptWeapon) Weapon_StopSound(h->ptWeapon, 0);
    h->isDead = 1;
    h->tState.bStateSignal |= SIGNAL_DEAD;
}

// Clears death and resets the presentation flags; the damage record is not cleared here.
void Human_Revive(QTask* human) {
    Human* h = Human_Get(human);
    h->isDead = 0;
    h->isHistoryStale = 1;
    h->isBodyAtRest = 1;
    h->isBloodPoolDone = 0;
    h->isShadowVisible = 1;
    h->isShadow = 0;
    h->isNoBloodPool = 0;
    h->isShadowExtrudeFixed = 0;
}

// Each other active, living human within 7372.8 in height (1.8 m) blocks a step that ends within
// 3072 of it horizontally (0.75 m). Only x and y go back to the start, so the vertical move
// survives.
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
    // The sample point is 0.1 m ahead and 0.1 m up in the body frame, probed 3 m down.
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
    // The normal moves a thirtieth of the way each tick, so about 36% of a sudden change remains
    // after 30 ticks.
    constexpr float EASE = 0.033333335f;
    n.x += (hit.vNormal.x - n.x) * EASE;
    n.y += (hit.vNormal.y - n.y) * EASE;
    n.z += (hit.vNormal.z - n.z) * EASE;
}

void Human_Notify(QTask* human) {
    const Human* h = Human_Get(human);
    if (!h->isActive || h->isDead) return;
    const Real64x3* p = PositionOf(human);
    // Each listener gets the human, a point 1 m above its feet and its radius; inactive or dead
    // bodies send nothing.
    NotifyInfo info{human, Real64x3{p->x, p->y, p->z + 4096.0}, BoneDynCubeObj_GetRadius(human)};
    const QTaskList* list = GameFunctions_GetNotifyQTaskList();
    for (uint32_t i = 0; i < QTaskList_GetCount(list); ++i)
        QTask_TriggerQTaskEvent(QTaskList_Get(list, i), GameFunctions_GetNotifyQTaskEvent(), &info);
}

void Human_UpdateActivate(QTask* human) {
    Human* h = Human_Get(human);
    // The evaluated target is cleared every tick. Only a grounded, unlocked body in a world
    // searches again, among objects in a sphere of its radius.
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
        // Players pick within a quarter-pi cone and others within pi; the same value seeds the
        // best angle found so far.
        const float cone = Human_IsPlayer(human) ? REAL32_PI_QUARTER : REAL32_PI;
        e.fChoiceValue = cone;
        e.fBestAngle = cone;
        // The pair of words (0, 6.0) read as the record's one double: 2 m.
        e.vMaxDistance = 8192.0;
        World_TriggerQTaskEventSphere(world, GameFunctions_GetEvaluateActivateQTaskEvent(), &e, PositionOf(human),
                                      BoneDynCubeObj_GetRadius(human), 0xFFFFFFFFu);
        Human_SetEvaluateActivateTask(human, e.ptFoundObject);
    }
    // Whatever Human_GetActivateTask answers gets the request with both channel sets. The activate
    // time counts up once per tick this runs.
    if (QTask* target = Human_GetActivateTask(human)) {
        ActivateRequest r{human, *PositionOf(human), {h->avChannel, h->avLastChannel}, h->nActivateTime};
        QTask_TriggerQTaskEvent(target, GameFunctions_GetActivateQTaskEvent(), &r);
        ++h->nActivateTime;
    }
}

// ---- The per-tick move and its collisions ----

namespace {

constexpr int32_t RING = 8;
constexpr int32_t HEIGHTS = 3;
// Three heights of eight ring lines plus one move line each, and one roof line: 3 × 9 + 1 = 28.
constexpr int32_t OBJECT_LINES = HEIGHTS * (RING + 1) + 1;
constexpr float RING_STEP = 409.6f;  // 0.1 m
// Heights of the probe rings above the feet, by pose: standing, crouching, lying.
constexpr float PROBE_HEIGHTS[3][HEIGHTS] = {
    {1638.4f, 4096.0f, 6963.2f}, {1638.4f, 3276.8f, 4915.2f}, {1024.0f, 1433.6f, 1638.4f}};
// Horizontal probe directions in the heading frame (x right, y forward).
constexpr float RING_DIRECTIONS[RING][2] = {{-RING_STEP, RING_STEP}, {0, RING_STEP},  {RING_STEP, RING_STEP},
                                            {RING_STEP, 0},          {RING_STEP, -RING_STEP}, {0, -RING_STEP},
                                            {-RING_STEP, -RING_STEP}, {-RING_STEP, 0}};
// The roof line runs from 0.1 m to 2.6 m above the feet.
constexpr float ROOF_TOP = 10649.6f;
// Hits on probes that start at or above this height are ignored; a roof hit lowers it to the roof.
constexpr float ROOF_LIMIT = 11059.2f;  // 2.7 m
// Contact normals with a cosine of 0.9 or more (about 26 degrees apart or less) count as the same
// wall.
constexpr float CORNER_SAME_WALL = 0.9f;
constexpr double FACING_WALLS_GAP = 2048.0;  // 0.5 m
constexpr double GROUND_PROBE_DOWN = -40960.0;  // 10 m
constexpr double GROUND_PROBE_UP = 8192.0;  // 2 m
constexpr double SUNK_FLOOR_PROBE = 40960.0;
// A sliding body still stands when the ground is within 2 m.
constexpr double SLIDE_STANDING_RANGE = 8192.0;
constexpr float DEAD_NEAR_GROUND = 2048.0f;  // 0.5 m
// Ticks spent near the ground, with the death animation done, before a dead body rests.
constexpr int32_t DEAD_REST_TICKS = 150;
// Horizontal speeds below about 27.3 on both axes are zeroed.
constexpr float DEAD_STOP_SPEED = 4096.0f / 150.0f;
constexpr float DEAD_FRICTION = 0.7f;

Real64x3 Add(const Real64x3& p, const Real32x3& v) { return Real64x3{p.x + v.x, p.y + v.y, p.z + v.z}; }
Real32x3 Diff(const Real64x3& a, const Real64x3& b) {
    return Real32x3{float(a.x - b.x), float(a.y - b.y), float(a.z - b.z)};
}
Real32x3 Scale(const Real32x3& v, float k) { return Real32x3{v.x * k, v.y * k, v.z * k}; }
// The vector made unit length; false (and unchanged) for a zero one.
bool Unit(Real32x3* v) {
    if (Real32x3_SquaredLen(v) == 0.0f) return false;
    Real32x3_Normalize(v);
    return true;
}
// Removes the part of v that runs into the plane of normal n.
void Slide(Real32x3* v, const Real32x3& n) {
    const float d = Real32x3_DotProduct(v, &n);
    if (d < 0.0f) *v = Real32x3{v->x - n.x * d, v->y - n.y * d, v->z - n.z * d};
}
// Removes the part of v that runs into the horizontal part of n, when it has one.
void SlideHorizontal(Real32x3* v, const Real32x3& n) {
    Real32x3 h = {n.x, n.y, 0.0f};
    // A nearly vertical normal, with a horizontal length of 0.01 or less, leaves v alone.
    if (Real32x3_Len(&h) <= 0.01f) return;
    Real32x3_Normalize(&h);
    Slide(v, h);
}

// Moves a registered body through the world; an unregistered one only takes the position.
void MoveTo(QTask* human, const Real64x3& position) {
    World* world = ModelObj_Get(human)->ptWorld;
    if (world && DynCubeObj_IsRegistered(human))
        World_MoveDynCubeObjRadius(world, human, &position, BoneDynCubeObj_GetRadius(human));
    else
        *PositionOf(human) = position;
}

// Bones of the dead body's collision lines: the start, then the ends of lines 0 to 10.
constexpr int32_t BONE_LINES = 14;
constexpr int32_t BONE_ENDS = 11;
static_assert(BONE_ENDS + 1 == HUMANANIM_BONE_LINE_BONES);
constexpr const char* BONE_NAMES[BONE_ENDS + 1] = {
    "lower body",     "lower left leg", "left toe end",   "lower right leg",   "right toe end",  "head end",
    "upper left arm", "lower left arm", "lower left fingers", "upper right arm", "lower right arm",
    "lower right fingers"};
constexpr float BONE_START_RISE = 819.2f;
constexpr float BONE_HIP_DROP = 1433.6f;
constexpr float BONE_GROUND_DROP = 12288.0f;
constexpr float BONE_SKY_RISE = 61440.0f;
constexpr int32_t BONE_HIP_LINE = 11;
constexpr int32_t BONE_GROUND_LINE = 12;

// The world positions of the start bone and the 11 end bones; a body without
// a skeleton, or a skeleton without the bone, answers the body's position.
void BonePositions(QTask* human, Real64x3 out[BONE_ENDS + 1]) {
    const Real64x3 base = *PositionOf(human);
    Hierarchy* hierarchy = Human_GetHierarchy(human);
    if (!hierarchy) {
        for (int32_t i = 0; i <= BONE_ENDS; ++i) out[i] = base;
        return;
    }
    // Looked up by name once per skeleton, not every tick.
    HumanAnim& anim = Human_Get(human)->tAnim;
    if (anim.ptBoneLineSkeleton != hierarchy) {
        for (int32_t i = 0; i <= BONE_ENDS; ++i)
            anim.anBoneLineBone[i] = static_cast<int16_t>(Hierarchy_FindBone(hierarchy, BONE_NAMES[i]));
        anim.ptBoneLineSkeleton = hierarchy;
    }
    for (int32_t i = 0; i <= BONE_ENDS; ++i) {
        const int32_t bone = anim.anBoneLineBone[i];
        // A bone the skeleton lacks stays stored as negative and falls back to the body's position
        // each tick.
        if (bone < 0)
            out[i] = base;
        else
            BoneDynCubeObj_GetBonePosition(human, &out[i], bone);
    }
}

}  // namespace

// Clears the touched bit and allows every move again before probing. An out-of-range pose or a
// missing world returns with the step unchanged. Otherwise only x and y of the target are
// rewritten, and z keeps whatever the roof test leaves.
void Human_ObjectCollision(QTask* human, const Real64x3* from, Real64x3* to, Real32x3* step, uint32_t* signal) {
    Human* h = Human_Get(human);
    *signal &= ~SIGNAL_TOUCHED;
    h->bAllowedMoves = HUMAN_MOVE_STAND | HUMAN_MOVE_CROUCH | HUMAN_MOVE_LIE | HUMAN_MOVE_JUMP;
    *step = Diff(*to, *from);
    World* world = World_ptActiveWorld;
    if (h->ePose < 0 || h->ePose > 2 || !world) return;
    Real32x3 move = {float(to->x - from->x), float(to->y - from->y), 0.0f};
    const float length = Real32x3_Len(&move);

    // The heading frame: the body's forward axis laid flat.
    const Real32x9* m = OrientationOf(human);
    // The flat forward axis; a body facing straight up or down has none and falls back to its own
    // axes.
    Real32x3 forward = {m->m01, m->m11, 0.0f}, right;
    if (Unit(&forward)) {
        right = Real32x3{forward.y, -forward.x, 0.0f};
    } else {
        // Facing straight up or down: the body's own axes.
        right = Real32x3{m->m00, m->m10, m->m20};
        forward = Real32x3{m->m01, m->m11, m->m21};
    }

    Real64x3 starts[OBJECT_LINES], ends[OBJECT_LINES], refs[OBJECT_LINES];
    int32_t count = 0;
    const float raise = h->vCollisionZOffset;
    for (float height : PROBE_HEIGHTS[h->ePose]) {
        const Real64x3 start = {from->x, from->y, from->z + height + raise};
        for (const auto& d : RING_DIRECTIONS) {
            // Each probe reaches past its reference point by the move length. For a move of 200 on
            // a straight ring direction the scale is 200 / 409.6 + 1 = 1.488, giving 609.6 = 409.6
            // + 200.
            const float scale = length / std::sqrt(d[0] * d[0] + d[1] * d[1]) + 1.0f;
            const Real32x3 ring = {right.x * d[0] + forward.x * d[1], right.y * d[0] + forward.y * d[1],
                                   right.z * d[0] + forward.z * d[1]};
            starts[count] = start;
            ends[count] = Add(start, Scale(ring, scale));
            refs[count++] = Add(start, ring);
        }
        // A still body gets no move lines, so count is 25 rather than 28.
        if (length > 0.0f) {
            starts[count] = start;
            ends[count] = Add(start, Scale(move, RING_STEP / length));
            refs[count] = ends[count];
            ++count;
        }
    }
    const int32_t vertical = count;
    starts[count] = Real64x3{from->x, from->y, from->z + RING_STEP + raise};
    ends[count] = Real64x3{from->x, from->y, from->z + ROOF_TOP + raise};
    refs[count] = starts[count];
    ++count;
    double limit = from->z + ROOF_LIMIT;

    TraceLinesResult hits[OBJECT_LINES];
    CollisionFilter filter{0, human};
    World_TraceLinesSpecificMesh(world, hits, starts, ends, count, GameFunctions_GetObjectCollisionEvaluateQTaskEvent(),
                                 &filter, Forest_GetQTaskGroup() | COLLISION_GROUPS, COLLISION_MESH);

    Real32x3 push = {0, 0, 0};
    int32_t pushes = 0;
    Real32x3 contactNormal[OBJECT_LINES];
    Real64x3 contactPoint[OBJECT_LINES];
    int32_t contacts = 0;
    // Walked from the last line, the roof, downward, so the roof's new limit drops probes starting
    // at or above it before they are read.
    for (int32_t i = count - 1; i >= 0; --i) {
        const TraceLinesResult& hit = hits[i];
        if (!hit.isHit || starts[i].z >= limit) continue;
        Real32x3 n = hit.vNormal;
        if (!Unit(&n)) continue;
        if (i == vertical && n.z < 0.0f) {
            // A roof: what the free height above the feet allows.
            const double free = hit.vHitPoint.z - from->z - raise;
            // Standing or crouching: under 1.8 m of room removes stand and under 2.3 m removes
            // jump, so 2 m of room leaves crouch and lie. Lying: under 1.5 m leaves only lie,
            // under 1.8 m also crouch, otherwise only jump is lost.
            if (h->ePose != 2) {
                if (free < LOW_ROOF) h->bAllowedMoves &= ~HUMAN_MOVE_STAND;
                if (free < 9420.8) h->bAllowedMoves &= ~HUMAN_MOVE_JUMP;
            } else if (free < 6144.0) {
                h->bAllowedMoves &= ~(HUMAN_MOVE_STAND | HUMAN_MOVE_CROUCH | HUMAN_MOVE_JUMP);
            } else if (free < LOW_ROOF) {
                h->bAllowedMoves &= ~(HUMAN_MOVE_STAND | HUMAN_MOVE_JUMP);
            } else {
                h->bAllowedMoves &= ~HUMAN_MOVE_JUMP;
            }
            limit = hit.vHitPoint.z;
            // A roof stops any upward motion of the step.
            if (to->z > from->z) to->z = from->z;
            // With less room than the ground offset plus 0.3 m, the move slides off the roof and
            // the ground slope horizontally.
            if (free < h->vGroundZOffset + 1228.8) {
                SlideHorizontal(&move, n);
                if (h->tGroundTrace.isHit) SlideHorizontal(&move, h->tGroundTrace.vNormal);
            }
            continue;
        }
        if (i != vertical) {
            // A probe that ends inside the wall before its reference point pushes the body out.
            const Real32x3 inside = Diff(hit.vHitPoint, refs[i]);
            const Real32x3 probe = Diff(refs[i], starts[i]);
            if (Real32x3_DotProduct(&inside, &probe) < 0.0f) {
                const float depth = std::fabs(Real32x3_DotProduct(&n, &inside));
                push = Real32x3{push.x + n.x * depth, push.y + n.y * depth, push.z + n.z * depth};
                ++pushes;
            }
        }
        *signal |= SIGNAL_TOUCHED;
        Real32x3 flat = {n.x, n.y, 0.0f};
        // Only walls the move runs into become contacts, one per probe, before the full-normal
        // slide.
        if (Unit(&flat) && Real32x3_DotProduct(&move, &flat) < 0.0f) {
            Slide(&move, flat);
            contactNormal[contacts] = n;
            contactPoint[contacts++] = hit.vHitPoint;
        }
        // The move also slides along the full normal; only its x and y are used at the end.
        Slide(&move, n);
    }
    // A corner, or two walls closer than a body's width, stop the step.
    for (int32_t k = 1; k < contacts; ++k) {
        const float c = Real32x3_DotProduct(&contactNormal[0], &contactNormal[k]);
        if (c >= CORNER_SAME_WALL) continue;
        const Real32x3 gap = Diff(contactPoint[k], contactPoint[0]);
        if (c >= 0.0f || Real32x3_Len(&gap) < FACING_WALLS_GAP) move.x = move.y = 0.0f;
        break;
    }
    // The push is averaged over the probes that pushed, and its z is unused.
    if (pushes) {
        push.x /= float(pushes);
        push.y /= float(pushes);
    }
    to->x = from->x + move.x + push.x;
    to->y = from->y + move.y + push.y;
    *step = Diff(*to, *from);
}

void Human_GroundCollision(QTask* human, const Real64x3* from, Real64x3* to, Real32x3* step, uint32_t* signal,
                           double range) {
    Human* h = Human_Get(human);
    h->tGroundTrace = TraceLinesResult{};
    // Both distances start as no distance, and the ground record starts empty, each tick.
    h->vDistanceToGround = HUMAN_NO_DISTANCE;
    h->vDistanceToRoof = HUMAN_NO_DISTANCE;
    World* world = World_ptActiveWorld;
    TraceLinesResult ground{};
    if (world) {
        // Both probes start at the target raised by the ground offset, reaching 10 m down and 2 m
        // up.
        const Real64x3 p = {to->x, to->y, to->z + h->vGroundZOffset};
        const Real64x3 points[2] = {p, p};
        const double reach[2] = {GROUND_PROBE_DOWN, GROUND_PROBE_UP};
        TraceLinesResult probes[2];
        CollisionFilter filter{0, human};
        const QTaskEvent evaluate = GameFunctions_GetGetNextZEvaluateQTaskEvent();
        World_GetNextZSpecificMesh(world, probes, points, 2, reach, evaluate, &filter, ALL_GROUPS, COLLISION_MESH);
        // Only a face looking down counts as a roof; under 1.8 m above the feet sets the low-roof
        // bit.
        if (probes[1].isHit && probes[1].vNormal.z < 0.0f) {
            h->vDistanceToRoof = probes[1].vHitPoint.z - to->z;
            if (h->vDistanceToRoof < LOW_ROOF) *signal |= SIGNAL_LOW_ROOF;
        }
        ground = probes[0];
        if (!ground.isHit) {
            // Sunk under a floor: the floor's face looking up, seen from below.
            World_GetNextZSpecificMesh(world, &ground, &p, 1, &SUNK_FLOOR_PROBE, evaluate, &filter, ALL_GROUPS,
                                       COLLISION_MESH);
            // A face looking down is a ceiling, not a floor, and is dropped.
            if (ground.isHit && ground.vNormal.z < 0.0f) ground = TraceLinesResult{};
        }
    }
    bool standing = false;
    if (ground.isHit) {
        if (QTask* object = ground.ptHitObject) {
            // The material and light right under the feet, from the ground object alone.
            const Real64x3 a = {ground.vHitPoint.x, ground.vHitPoint.y, ground.vHitPoint.z + 1638.4};
            // A short line from 0.4 m above to 0.5 m below the hit, asked of the ground object
            // alone. Its light eases halfway toward the new value each tick.
            const Real64x3 b = {a.x, a.y, ground.vHitPoint.z - 2048.0};
            TraceLinesResult under{};
            under.vHitPoint = b;
            CollisionFilter filter{0, human};
            TraceLinesRequest request{&a, &b, 1, GameFunctions_GetGetNextZEvaluateQTaskEvent(), &filter,
                                      COLLISION_MESH, 0, 0, 0, &under};
            QTask_TriggerQTaskEvent(object, QTASK_EVENT_GET_NEXT_Z, &request);
            if (under.isHit) {
                ground.ptFrontMaterial = under.ptFrontMaterial;
                ground.ptBackMaterial = under.ptBackMaterial;
                h->vLightLevel += (under.fLight - h->vLightLevel) * 0.5f;
            }
        }
        h->vDistanceToGround = to->z - ground.vHitPoint.z;
        // Standing means within range of the ground, or within 2 m while sliding; a ground above
        // the feet gives a negative distance and counts too.
        standing = h->vDistanceToGround <= range ||
                   (h->tSlidingTarget.z != 0.0f && h->vDistanceToGround < SLIDE_STANDING_RANGE);
    }
    if (standing) {
        // The ground normal is flipped to face up before it is stored.
        if (ground.vNormal.z < 0.0f) ground.vNormal = Scale(ground.vNormal, -1.0f);
        *signal |= SIGNAL_ON_GROUND;
        // A living body is set onto the ground height; a dead one only when it would end below it,
        // so a falling corpse is not pulled down onto the ground.
        if (!h->isDead || to->z < ground.vHitPoint.z) to->z = ground.vHitPoint.z;
        Human_SetGroundTask(human, ground.ptHitObject);
        const double dx = to->x - from->x, dy = to->y - from->y, dz = to->z - from->z;
        const double flat = std::sqrt(dx * dx + dy * dy);
        // The climb angle of this step; dx = 100 with dz = 100 gives pi/4 and a factor of 0.5. A
        // purely vertical step gives 0.
        h->vGroundAngle = flat > 0.0 ? float(std::asin(dz / std::sqrt(dz * dz + flat * flat))) : 0.0f;
        h->vGroundAngleFactor = h->vGroundAngle / REAL32_PI_HALF;
    } else {
        *signal &= ~SIGNAL_ON_GROUND;
        Human_SetGroundTask(human, nullptr);
    }
    h->tGroundTrace = ground;
    if (ground.isHit) {
        // The shadow sits under the root at ground height, with the normalised ground normal; no
        // ground hit invalidates it.
        BoneDynCubeObj_GetRootPosition(human, &h->tShadowPos);
        h->tShadowPos.z = ground.vHitPoint.z;
        h->vShadowDistance = float(h->vDistanceToGround);
        h->tShadowNormal = ground.vNormal;
        Unit(&h->tShadowNormal);
        h->isShadowPosValid = 1;
    } else {
        h->tShadowPos = Real64x3{0, 0, 0};
        h->isShadowPosValid = 0;
    }
    *step = Diff(*to, *from);
}

void Human_SnapToGround(QTask* human) {
    Human* h = Human_Get(human);
    const Real64x3 from = *PositionOf(human);
    Real64x3 to = from;
    Real32x3 step;
    // A range of 4096000 exceeds the probe's 10 m reach, so any ground the probe finds counts as
    // standing.
    Human_GroundCollision(human, &from, &to, &step, &h->tState.bStateSignal, 4096000.0);
    Human_PopPosition(human, &to);
}

void Human_CheckBoneCollision(QTask* human) {
    Human* h = Human_Get(human);
    // The push is rebuilt from zero each call and left in tBoneCollisionPush.
    h->tBoneCollisionPush = Real32x3{0, 0, 0};
    World* world = World_ptActiveWorld;
    if (!world) return;
    Real64x3 bones[BONE_ENDS + 1];
    BonePositions(human, bones);
    const Real64x3 start = {bones[0].x, bones[0].y, bones[0].z + BONE_START_RISE};
    Real64x3 starts[BONE_LINES], ends[BONE_LINES];
    // Every line starts at the raised start bone and ends at a bone end, the hip, the ground or
    // the sky. Each end is shifted by this tick's speed.
    for (int32_t i = 0; i < BONE_ENDS; ++i) ends[i] = bones[i + 1];
    ends[BONE_HIP_LINE] = Real64x3{start.x, start.y, start.z - BONE_HIP_DROP};
    ends[BONE_GROUND_LINE] = Real64x3{start.x, start.y, start.z - BONE_GROUND_DROP};
    const Real64x3* p = PositionOf(human);
    ends[13] = Real64x3{p->x, p->y, p->z + BONE_SKY_RISE};
    for (int32_t i = 0; i < BONE_LINES; ++i) {
        starts[i] = start;
        ends[i] = Add(ends[i], h->tSpeed);
    }
    TraceLinesResult hits[BONE_LINES];
    CollisionFilter filter{0, human};
    World_TraceLinesSpecificMesh(world, hits, starts, ends, BONE_LINES,
                                 GameFunctions_GetObjectCollisionEvaluateQTaskEvent(), &filter,
                                 Forest_GetQTaskGroup() | BONE_COLLISION_GROUPS, COLLISION_MESH);
    Real32x3& push = h->tBoneCollisionPush;
    int32_t counted = 0;
    for (int32_t i = 0; i < BONE_LINES; ++i) {
        Real32x3 n = hits[i].vNormal;
        // Faces looking down steeper than -0.5 are skipped.
        if (!hits[i].isHit || !Unit(&n) || n.z <= -0.5f) continue;
        const Real32x3 overshoot = Diff(ends[i], hits[i].vHitPoint);
        const float d = Real32x3_DotProduct(&n, &overshoot);
        // Only ends that pass through the face push. The ground line finds contact but never
        // pushes.
        if (d >= 0.0f || i == BONE_GROUND_LINE) continue;
        push.x += -d * n.x;
        push.y += -d * n.y;
        // The legs and the hip line hold the body up.
        if (i <= 3 || i == BONE_HIP_LINE) push.z = std::max(push.z, -d * n.z);
        ++counted;
    }
    // Only x and y are averaged, and only with more than one push.
    if (counted > 1) {
        push.x /= float(counted);
        push.y /= float(counted);
    }
}

void Human_HandleDeathCollision(QTask* human, const Real64x3* from, Real64x3* to) {
    Human* h = Human_Get(human);
    h->tBoneCollisionPush = Real32x3{0, 0, 0};
    if (!h->isDead) return;
    h->isObjectCollision = 0;
    // Rest is decided from the previous count, before this tick's increment.
    h->isBodyAtRest = (h->nDeadGroundTicks > DEAD_REST_TICKS && h->isDeathAnimationDone) ? 1 : 0;
    if (h->vDistanceToGround < DEAD_NEAR_GROUND) ++h->nDeadGroundTicks;
    Real32x3& s = h->tSpeed;
    if (h->isBodyAtRest) {
        s = Real32x3{0, 0, 0};
    } else {
        // Horizontal speed comes from this tick's step, with its z clamped to at most 0 and
        // gravity taken off. The bone push is then added to the target.
        const Real32x3 old = {s.x, s.y, s.z - GRAVITY};
        s = Diff(*to, *from);
        s.z = std::min(s.z, 0.0f) - GRAVITY;
        Human_CheckBoneCollision(human);
        const Real32x3& push = h->tBoneCollisionPush;
        *to = Add(Add(*from, s), push);
        // The kept speed returns to last tick's z less gravity. A push slides it off the push
        // direction, and with no push the old speed stands.
        s.z = old.z;
        Real32x3 p = push;
        if (!Unit(&p))
            s = old;
        else
            Slide(&s, p);
        // Both horizontal axes must be slow for the stop.
        if (std::fabs(s.x) < DEAD_STOP_SPEED && std::fabs(s.y) < DEAD_STOP_SPEED) s.x = s.y = 0.0f;
        if (h->vDistanceToGround < DEAD_NEAR_GROUND) {
            s.x *= DEAD_FRICTION;
            s.y *= DEAD_FRICTION;
        }
    }
    // Cleared so later readers see no push.
    h->tBoneCollisionPush = Real32x3{0, 0, 0};
}

void Human_Move(QTask* human) {
    Human* h = Human_Get(human);
    uint32_t signal = h->tState.bStateSignal;
    Real32x3 speed = h->tSpeed;
    Real64x3 from = *PositionOf(human);
    // Platform movement may rewrite the start position before any speed is added.
    Human_UpdatePlatformMovement(human, 1, 1, &from);

    if (QTask* ground = Human_GetGroundTask(human)) {
        ConveyorBeltPushRequest request{{0, 0, 0}, h->tGroundTrace};
        QTask_TriggerQTaskEvent(ground, ConveyorBelt_GetPushObjectQTaskEvent(), &request);
        speed = Real32x3{speed.x + request.vPush.x, speed.y + request.vPush.y, speed.z + request.vPush.z};
        // Any conveyor push protects the body from fall damage this tick.
        h->isProtectedFromFallDamage = Real32x3_SquaredLen(&request.vPush) != 0.0f ? 1 : 0;
    }

    // A slope slows the walk, and one steeper than 50 degrees slides the body down.
    h->tSlidingTarget = Real32x3{0, 0, 0};
    if (h->tGroundTrace.isHit && (signal & SIGNAL_ON_GROUND)) {
        const Real32x3 n = h->tGroundTrace.vNormal;
        // Flat ground keeps the full walk and a 45-degree slope (n.z 0.707) keeps sin(1.111) =
        // 0.896 of it.
        h->tDeltaTranslation = Scale(h->tDeltaTranslation, std::sin(n.z * REAL32_PI / 2.0f));
        if (n.z < 0.64279f) {
            // The downhill direction in the slope plane scaled by 2275, with its vertical part
            // clamped to -409.6..0.
            Real32x3 t = Scale(Real32x3{n.x * n.z, n.y * n.z, n.z * n.z - 1.0f}, 2275.0f);
            t.z = std::clamp(t.z, -409.6f, 0.0f);
            h->tSlidingTarget = t;
        }
    }
    Real32x3& sliding = h->tSlidingSpeed;
    // The sliding speed moves 10% of the way to its target each tick, so sliding starts and stops
    // gradually.
    sliding.x += (h->tSlidingTarget.x - sliding.x) * 0.1f;
    sliding.y += (h->tSlidingTarget.y - sliding.y) * 0.1f;
    sliding.z += (h->tSlidingTarget.z - sliding.z) * 0.1f;

    int32_t moved = 0;
    if (!h->isDisableDeltaTranslation) {
        const Real32x3& d = h->tDeltaTranslation;
        speed = Real32x3{speed.x + d.x, speed.y + d.y, speed.z + d.z};
        // The delta is consumed and cleared. moved reports any nonzero speed after it is added,
        // conveyor push included.
        moved = Real32x3_SquaredLen(&speed) != 0.0f ? 1 : 0;
        h->tDeltaTranslation = Real32x3{0, 0, 0};
    }
    // Impact speed loses 10% per tick; after 10 ticks about 35% remains.
    h->tImpactSpeed = Scale(h->tImpactSpeed, 0.9f);
    speed = Real32x3{speed.x + sliding.x + h->tImpactSpeed.x, speed.y + sliding.y + h->tImpactSpeed.y,
                     speed.z + sliding.z + h->tImpactSpeed.z};
    h->tMoveSpeed = speed;
    // A rigid ground's speed goes into tMoveSpeed only, not into the step taken.
    if (h->isGroundRigidObj) {
        h->tMoveSpeed.x += h->tGroundSpeed.x;
        h->tMoveSpeed.y += h->tGroundSpeed.y;
        h->tMoveSpeed.z += h->tGroundSpeed.z;
    }

    Real64x3 to = Add(from, speed);
    Real32x3 step = speed;
    // The low-roof bit is cleared every tick and set again only by the ground pass.
    signal &= ~SIGNAL_LOW_ROOF;
    if (!h->isDisableCollision) {
        // Collisions run in a fixed order (objects, ground, other humans), each refining the
        // target left by the one before.
        if (h->isObjectCollision) Human_ObjectCollision(human, &from, &to, &step, &signal);
        if (h->isGroundCollision) Human_GroundCollision(human, &from, &to, &step, &signal, h->vStepHeight);
        if (h->isHumanCollision) Human_HumanCollision(human, &from, &to, &step);
    }

    if (!h->isDead) {
        h->tBoneCollisionPush = Real32x3{0, 0, 0};
    } else {
        // A dead body keeps the ground object found by the ground pass. Until it rests it eases
        // its normal, stores its orientation and runs the death collision.
        Human_SetGroundTask(human, h->tGroundTrace.ptHitObject);
        if (!h->isBodyAtRest) {
            Human_InterpolateZAxisToAveragedGroundNormal(human);
            h->tDeadOrientation = *OrientationOf(human);
            Human_HandleDeathCollision(human, &from, &to);
            moved = 1;
        }
    }

    // The signal is written back before the move so handlers see this tick's ground state.
    h->tState.bStateSignal = signal;
    MoveTo(human, to);
    ModelObj_UpdateAttachments(human);
    // Acceleration is this step minus last tick's step, which then becomes the stored step.
    h->tAcceleration = Real32x3{step.x - h->tTotalSpeed.x, step.y - h->tTotalSpeed.y, step.z - h->tTotalSpeed.z};
    h->tTotalSpeed = step;
    Human_UpdatePlatformPos(human, moved, moved);
    const Real64x3* p = PositionOf(human);
    // Measured from the position stored at the end of the previous call.
    h->tMoveDelta = Diff(*p, h->tPrevPos);
    h->tPrevPos = *p;
}
