/*
 * Turns every kind of hit on the local player into body-part damage, screen shake, edge flashes,
 * hit sounds and a small push, and on the host into network damage and kill messages.
 * HumanPlayer_LinkDamageHandlers registers one handler per event for the player's type. Each
 * handler checks its context, then either adds the damage here (single-player, and close combat on
 * a client), sends a damage message to the server role (the host's own player), or does nothing.
 * HumanPlayer_NetworkDamageHandler later applies such a message through HumanPlayer_HandleDamage,
 * the common feedback step. The handlers share the HumanPlayer's four flash values, flash-bang
 * flash, electric timeout and killer reference.
 */
#include "humans/player/humanplayer_damage.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "ai/aidetection.h"
#include "environment/forest.h"
#include "foundation/qreference.h"
#include "foundation/random.h"
#include "level/gamestate.h"
#include "level/configprofile.h"
#include "world/gamefunctions.h"
#include "humans/human.h"
#include "humans/humandamage.h"
#include "humans/humanremote.h"
#include "humans/humanview.h"
#include "humans/player/humanplayer.h"
#include "humans/player/humanplayer_states.h"
#include "models/bonedyncubeobj.h"
#include "models/modelobj.h"
#include "models/rigiddyncubeobj.h"
#include "level/netgame.h"
#include "foundation/wirebytes.h"
#include "presentation/soundsys.h"
#include "weapons/flashbang.h"
#include "weapons/smoke.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "world/qobj.h"
#include "world/spline/splineobjsegment.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

constexpr float kMinShake = 0.25f;
// FlashBase scales a random number by this and adds it again, so a random 0.5 gives a base of 0.6.
constexpr float kFlashBase = 0.4f;
// The peak flash-bang intensity: a flash straight ahead, right at the eye, gives 5.
constexpr float kFlashBangScale = 5.0f;
// Same surfaces the AI's sight stops at.
constexpr uint32_t kSightGroups = WORLD_GROUP_TERRAIN | SPLINEOBJSEGMENT_GROUP | RIGIDDYNCUBEOBJ_GROUP;

// Both tables hold three names, matching the count of 3 that every Human_HitSound call here
// passes.
const char* const kPlayerHitSounds[] = {"player_hit_1", "player_hit_2", "player_hit_3"};
const char* const kHeavyHitSounds[] = {"gv_69_03", "gv_70_03", "gv_71_03"};

bool IsNetworkGame() { return GameState_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER; }
// The host is network id 0, the same id SendToServer addresses.
bool IsHost() { return NetGame_GetLocalNetworkID() == 0; }

// A null task or an undefined type never matches, so callers may pass a missing shooter or
// attacker.
bool IsOfType(const QTask* task, QTaskType type) {
    return task && type != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(task->nType, type);
}

Random* Rng() { return GameState_GetRandomState(); }

float FlashBase() { return Random_GetRandomNumberReal32(Rng()) * kFlashBase + kFlashBase; }

// One strength scales both the positional range and the angle; a player without a view gets no
// shake.
void ShakeView(const Human* h, float strength, int32_t ticks) {
    if (h->ptHumanView)
        HumanView_ApplyShake(h->ptHumanView, strength * HUMANPLAYER_SHAKE_RANGE, strength * HUMANPLAYER_SHAKE_ANGLE,
                             ticks);
}

// A fresh random strength, never below a quarter.
void ShakeAtRandom(const Human* h) {
    float r = Random_GetRandomNumberReal32(Rng());
    if (r < kMinShake) r = kMinShake;
    ShakeView(h, r, HUMANPLAYER_SHAKE_TICKS);
}

// The array order is the edge order HumanPlayer_GetDamageFlashes fills.
void SetFlashes(HumanPlayer* p, const float flashes[4]) {
    p->avDamageFlash0 = flashes[0];
    p->avDamageFlash1 = flashes[1];
    p->avDamageFlash2 = flashes[2];
    p->avDamageFlash3 = flashes[3];
}

// Each edge with its own fresh base.
void FlashEachEdge(HumanPlayer* p) {
    // Four separate calls, so each edge gets a different random value.
    const float flashes[4] = {FlashBase(), FlashBase(), FlashBase(), FlashBase()};
    SetFlashes(p, flashes);
}

void ViewSound(const Human* h, const char* name) {
    if (h->ptHumanView) SoundSys_NewSoundFn(h->ptHumanView, name);
}

// Adds to the part and the total unless the player is invincible; an amount
// that is no number adds nothing.
void AddPartDamage(Human* h, int32_t part, float amount) {
    // A zero or negative amount is ignored too, so this never lowers the damage.
    if (!std::isfinite(amount) || amount <= 0.0f || HumanPlayer_IsInvincible()) return;
    h->Damage.atPart[part].vDamage += amount;
    h->Damage.vDamage += amount;
}

// Reaching the maximum exactly already counts.
bool HasReachedMaximum(const Human* h) { return h->Damage.vDamage >= h->Damage.vMaxDamage; }

QTask* HumanOf(QTask* task) { return IsOfType(task, Human_GetQTaskType()) ? task : nullptr; }

// The member id owning the body, -1 for none.
int32_t ClientOf(QTask* task) {
    QTask* human = HumanOf(task);
    return human ? NetGame_FindClientFromHuman(human) : -1;
}

// The trace's hit point, or the body's position for a hit without one.
Real64x3 HitPoint(QTask* player, const WeaponHitInfo* hit) {
    return hit->ptHit ? hit->ptHit->vHitPoint : *Human_GetPos(player);
}

void SendToServer(const uint8_t* message, int32_t size) {
    NetGame_SendGameMessage(0, NetGame_GetLocalNetworkID(), 0, message, size);
}

// Single-player weapon hit: the zoom or alternate fire mode is left before anything else, and
// without an active profile nothing is damaged and no flesh effect is made. The amount is scaled
// by difficulty, so 40 damage on difficulty 2 becomes 50.
void WeaponHitAlone(QTask* player, const WeaponHitInfo* hit) {
    HumanPlayer* p = HumanPlayer_Get(player);
    Human* h = &p->tHuman;
    HumanPlayer_LeaveZoomAlternateFireMode(player);
    if (!Config_GetActivePlayerProfile()) return;
    const float amount = hit->fDamage * HumanPlayer_GetDifficultyFactor();
    const int32_t part = HumanDamage_GetDamagePartFromWeaponHit(&h->Damage, player, hit);
    HumanPlayer_HandleDamage(player, part, amount, &hit->vLine);
    // The killer is kept only from the first hit that reaches the maximum, and only when the
    // shooter is a QObj.
    if (HasReachedMaximum(h) && !p->ptKillerQTaskRef && IsOfType(hit->ptShooter, QObj_GetQTaskType()))
        p->ptKillerQTaskRef = QTask_NewQTaskRef(hit->ptShooter);
    const Real64x3 point = HitPoint(player, hit);
    HumanDamage_CreateFleshEnterEffect(&h->Damage, &hit->vLine, &point, player);
}

// The host's own player: the damage goes through the host's network manager
// like every client's, so that the network damage handler applies it.
void WeaponHitOnHost(QTask* player, const WeaponHitInfo* hit) {
    Human* h = Human_Get(player);
    const int32_t victim = NetGame_FindClientFromHuman(player);
    // A body that is no network member gets no effect and no message.
    if (victim < 0) return;
    const int32_t shooter = ClientOf(hit->ptShooter);
    // A shooter that is no member (-1) always passes; a teammate's hit is dropped unless team
    // damage is on.
    if (shooter >= 0 && NetGame_GetClientTeam(shooter) == NetGame_GetClientTeam(victim) && !NetGame_IsTeamDamage())
        return;
    const Real64x3 point = HitPoint(player, hit);
    HumanDamage_CreateFleshEnterEffect(&h->Damage, &hit->vLine, &point, player);
    const int32_t part = HumanDamage_GetDamagePartFromWeaponHit(&h->Damage, player, hit);
    // The firing weapon attaches its fire source; a stab has none.
    const int32_t kind = hit->apWeaponData[1] ? HUMANREMOTE_KIND_BULLET : HUMANREMOTE_KIND_CLOSE_COMBAT;
    // The raw weapon damage goes out; no difficulty factor is applied on this path.
    uint8_t m[HUMANREMOTE_DAMG_SIZE];
    HumanRemote_WriteDamageMessage(m, NetGame_GetTimer(), hit->fDamage, part, kind, victim,
                                   shooter, &point, &hit->vLine);
    SendToServer(m, HUMANREMOTE_DAMG_SIZE);
    // A shooter on the host itself already has it: a second copy would hurt twice.
    if (shooter > 0)
        NetGame_SendGameMessage(shooter, NetGame_GetLocalNetworkID(), 0, m, HUMANREMOTE_DAMG_SIZE);
}

float Distance(const Real64x3& a, const Real64x3& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    // The squares are summed in double before narrowing to float.
    return float(std::sqrt(dx * dx + dy * dy + dz * dz));
}

// 1 within three radii, falling to 0 over six more.
float ExplosionShakeFactor(float distance, float radius) {
    // Worked example: radius 100 and distance 600 give d = 300 and a factor of 1 - 300/600 = 0.5;
    // at 900 or more the factor is 0.
    const float d = distance - 3.0f * radius;
    if (d < 0.0f) return 1.0f;
    // A zero, negative or non-number radius past the inner zone gives 0 instead of dividing by
    // zero.
    if (!(radius > 0.0f)) return 0.0f;
    const float f = 1.0f - d / (6.0f * radius);
    return f > 0.0f ? f : 0.0f;
}

void SendExplosionDamage(QTask* player, const ExplosionHitInfo* explosion, float amount) {
    const int32_t victim = NetGame_FindClientFromHuman(player);
    if (victim < 0) return;
    uint8_t m[HUMANREMOTE_DAMG_SIZE];
    // Explosion damage is always on the chest and carries no point or line; the owner's member id,
    // or -1, is the attacker.
    HumanRemote_WriteDamageMessage(m, NetGame_GetTimer(), amount, HUMANDAMAGE_PART_CHEST,
                                   HumanRemote_GetExplosionKind(explosion), victim,
                                   ClientOf(explosion->ptOwner), nullptr, nullptr);
    SendToServer(m, HUMANREMOTE_DAMG_SIZE);
}

// Peers know no electric kind: a fence's kill reads as the environment's.
void SendElectricDamage(QTask* player, float amount) {
    const int32_t victim = NetGame_FindClientFromHuman(player);
    if (victim < 0) return;
    uint8_t m[HUMANREMOTE_DAMG_SIZE];
    HumanRemote_WriteDamageMessage(m, NetGame_GetTimer(), amount, HUMANDAMAGE_PART_CHEST, HUMANREMOTE_KIND_FALL,
                                   victim, -1, nullptr, nullptr);
    SendToServer(m, HUMANREMOTE_DAMG_SIZE);
}

// The weapon the attacker holds now, -1 when its record or its body is gone.
int32_t AttackerWeaponID(int32_t attacker) {
    if (attacker == -1) return -1;
    QTask* body = NetGame_GetClientHuman(attacker);
    WeaponHandler* weapons = body ? Human_Get(body)->ptWeapon : nullptr;
    const WeaponType* current = weapons ? Weapon_GetCurrentWeaponType(weapons) : nullptr;
    return current ? current->iWeaponID : -1;
}

// The host's own player died: its server role scores the kill and tells the clients.
void SendOwnKill(QTask* player, int32_t attacker, int32_t part, int32_t kind) {
    const int32_t victim = NetGame_FindClientFromHuman(player);
    // Only a player who killed another in his spawn protection pays for it.
    const int32_t isSpawnKill = victim >= 0 && attacker >= 0 && attacker != victim && Human_isInsideSpawnArea(player) &&
                                        NetGame_GetClientSpawnProtectionTicks(victim) > 0
                                    ? 1
                                    : 0;
    uint8_t m[HUMANREMOTE_KILL_SIZE];
    // A victim that is no member is reported under the local network id.
    HumanRemote_WriteKillMessage(m, NetGame_GetTimer(), attacker,
                                 victim >= 0 ? victim : NetGame_GetLocalNetworkID(), part, kind,
                                 AttackerWeaponID(attacker), isSpawnKill);
    SendToServer(m, HUMANREMOTE_KILL_SIZE);
}

// The four little-endian bytes are reinterpreted as a float's bit pattern, not converted.
float ReadF32(const uint8_t* p) { return std::bit_cast<float>(Network_ReadU32LE(p)); }

void Link(QTaskType type, QTaskEvent event, QTaskEventFn handler) {
    // Only module events are linked, so an event getter that returns the null event or an earlier
    // one links nothing.
    if (event >= QTASK_FIRST_MODULE_EVENT && event != QTASK_EVENT_NULL) QTask_LinkQTaskEventHandlerFn(type, event, handler);
}

}  // namespace

void HumanPlayer_LinkDamageHandlers(QTaskType type) {
    Link(type, GameFunctions_GetWeaponHitQTaskEvent(), HumanPlayer_WeaponHitHandler);
    Link(type, GameFunctions_GetExplosionHitQTaskEvent(), HumanPlayer_ExplosionHitHandler);
    Link(type, Human_GetCloseCombatDamageQTaskEvent(), HumanPlayer_CloseCombatDamageHandler);
    Link(type, GameFunctions_GetElectricDamageQTaskEvent(), HumanPlayer_ElectricDamageHandler);
    Link(type, FlashBang_GetFlashBangQTaskEvent(), HumanPlayer_FlashBangHandler);
    // Damage messages arrive as game messages under the "DAMG" code.
    Link(type, NetGame_GetGameMessageQTaskEvent(NetManager_Code("DAMG")), HumanPlayer_NetworkDamageHandler);
    Link(type, Smoke_GetSmokeDamageEvent(), HumanPlayer_SmokeDamageHandler);
}

float HumanPlayer_GetDifficultyFactor() {
    const PlayerProfile* profile = Config_GetActivePlayerProfile();
    // No active profile counts as difficulty 1, factor 1.
    const int32_t difficulty = profile ? profile->eDifficulty : 1;
    return difficulty == 0 ? 0.75f : difficulty == 2 ? 1.25f : 1.0f;
}

void HumanPlayer_GetDamageFlashes(float out[4], const Real32x3* local, float base) {
    // The edges pointing towards the dominant axis get the full base, the others a quarter of it.
    const float b = base, q = base / 4.0f;
    const float ax = std::fabs(local->x), ay = std::fabs(local->y), az = std::fabs(local->z);
    float edges[4];
    // Ties are settled by the comparisons: equal x and y fall to the y branch, and equal y and z
    // also take y. Example: local (-3, 1, 0) has x dominant and negative, so it gets q, q, b, b.
    if (ax > ay && ax > az) {
        if (local->x > 0.0f) edges[0] = b, edges[1] = b, edges[2] = q, edges[3] = q;
        else edges[0] = q, edges[1] = q, edges[2] = b, edges[3] = b;
    } else if (ay >= ax && ay >= az) {
        if (local->y > 0.0f) edges[0] = q, edges[1] = b, edges[2] = b, edges[3] = q;
        else edges[0] = b, edges[1] = b, edges[2] = b, edges[3] = b;
    } else if (local->z > 0.0f) {
        edges[0] = q, edges[1] = b, edges[2] = b, edges[3] = q;
    } else {
        edges[0] = b, edges[1] = q, edges[2] = q, edges[3] = b;
    }
    std::memcpy(out, edges, sizeof edges);
}

void HumanPlayer_HandleDamage(QTask* player, int32_t part, float damage, const Real32x3* direction) {
    // During warmup in a network game a hit has no effect at all: no damage, sound, shake or
    // flash.
    if (IsNetworkGame() && NetGame_GetMode() == NETMANAGER_MODE_WARMUP) return;
    HumanPlayer* p = HumanPlayer_Get(player);
    Human* h = &p->tHuman;
    Human_ResolveDamage(player, part, damage);
    h->tState.bStateSignal |= HUMANPLAYER_SIGNAL_HIT;
    // Shake and flashes still follow on a dead player; only the sound is skipped.
    if (!h->isDead) Human_HitSound(player, kPlayerHitSounds, 3);
    ShakeAtRandom(h);
    Real32x3 d = direction ? *direction : Real32x3{};
    // A direction that is no number is no direction.
    if (!std::isfinite(d.x) || !std::isfinite(d.y) || !std::isfinite(d.z)) d = Real32x3{};
    const bool isZero = d.x == 0.0f && d.y == 0.0f && d.z == 0.0f;
    const float base = FlashBase();
    float flashes[4] = {base, base, base, base};
    if (!isZero) {
        HumanViewEye eye;
        HumanView_GetEye(&eye, player);
        Real32x3 local;
        // Multiplying by the transposed eye orientation carries the world direction into the
        // view's axes.
        Real32x9_MulTransposedReal32x3(&local, &eye.tOrientation, &d);
        HumanPlayer_GetDamageFlashes(flashes, &local, base);
    }
    SetFlashes(p, flashes);
    // Bodies with delta translation scaling disabled are never pushed.
    if (h->isDisableDeltaTranslationScale || isZero) return;
    const float length = Real32x3_Len(&d);
    if (!(length > 0.0f) || !std::isfinite(length)) return;
    // The direction is rescaled to the push speed and only x and y are added. Example: (3, 4, 0)
    // has length 5 and adds about (97.85, 130.47).
    const float scale = HUMANPLAYER_PUSH_SPEED / length;
    h->tImpactSpeed.x += d.x * scale;
    h->tImpactSpeed.y += d.y * scale;
}

// ---- Handlers ----

void* HumanPlayer_WeaponHitHandler(QTask* player, void* context) {
    const auto* hit = static_cast<const WeaponHitInfo*>(context);
    if (!hit || !Human_Get(player)->isActive) return nullptr;
    // A network client ignores weapon hits here; its damage comes back as a damage message.
    if (!IsNetworkGame()) WeaponHitAlone(player, hit);
    else if (IsHost()) WeaponHitOnHost(player, hit);
    return nullptr;
}

void* HumanPlayer_ExplosionHitHandler(QTask* player, void* context) {
    const auto* explosion = static_cast<const ExplosionHitInfo*>(context);
    HumanPlayer* p = HumanPlayer_Get(player);
    Human* h = &p->tHuman;
    if (!explosion || !explosion->pvCentre || !h->isActive) return nullptr;
    // The chest is recorded as the last hit part before the explosion is resolved.
    h->Damage.nLastPart = HUMANDAMAGE_PART_CHEST;
    float amount = GameFunctions_ResolveExplosionHit(explosion, player, Human_GetPos(player),
                                                     BoneDynCubeObj_GetRadius(player) / 3.0f);
    // A network game with no positive damage takes the local branch, where zero adds nothing and a
    // negative amount is ignored by AddPartDamage.
    if (IsNetworkGame() && amount > 0.0f) {
        // A client returns before any shake or flash.
        if (!IsHost()) return nullptr;
        SendExplosionDamage(player, explosion, amount);
    } else {
        if (!Config_GetActivePlayerProfile()) return nullptr;
        if (amount != 0.0f) {
            // Only the local path applies the chest multiplier and the difficulty; the host's
            // message carries the plain amount.
            amount *= h->Damage.atPart[HUMANDAMAGE_PART_CHEST].vMultiplier * HumanPlayer_GetDifficultyFactor();
            AddPartDamage(h, HUMANDAMAGE_PART_CHEST, amount);
        }
    }
    HumanViewEye eye;
    HumanView_GetEye(&eye, player);
    // The shake is measured from the eye position and lasts the explosion's nConstant ticks.
    const float f = ExplosionShakeFactor(Distance(eye.vPosition, *explosion->pvCentre), explosion->fRadius);
    if (f != 0.0f) ShakeView(h, f, explosion->nConstant);
    // Zero damage still shakes but plays no sound and sets no flash.
    if (amount == 0.0f) return nullptr;
    if (!h->isDead) Human_HitSound(player, kHeavyHitSounds, 3);
    FlashEachEdge(p);
    return nullptr;
}

void* HumanPlayer_CloseCombatDamageHandler(QTask* player, void* context) {
    const auto* strike = static_cast<const HumanCloseCombatDamageInfo*>(context);
    HumanPlayer* p = HumanPlayer_Get(player);
    Human* h = &p->tHuman;
    // Only the host of a network game ignores close combat; single-player and clients add it here.
    if (!strike || !h->isActive || (IsNetworkGame() && IsHost())) return nullptr;
    if (!Config_GetActivePlayerProfile()) return nullptr;
    // From the attacker to the player; with no attacker the blow counts as from behind.
    Real32x3 away{};
    if (IsOfType(strike->ptAttacker, QObj_GetQTaskType())) {
        const Real64x3& to = *Human_GetPos(player);
        const Real64x3& from = QObj_Get(strike->ptAttacker)->vPosition;
        away = Real32x3{float(to.x - from.x), float(to.y - from.y), float(to.z - from.z)};
        if (Real32x3_SquaredLen(&away) > 0.0f) Real32x3_Normalize(&away);
    }
    const Real32x9& o = *Human_GetOrientation(player);
    const Real32x3 forward{o.m01, o.m11, o.m21};
    // The forward axis is the orientation's second column. If it points the same way as the
    // attacker-to-player direction, the player faces away and the back is hit; a zero direction
    // gives 0 and also picks the back.
    const int32_t part = Real32x3_DotProduct(&forward, &away) >= 0.0f ? HUMANDAMAGE_PART_BACK : HUMANDAMAGE_PART_CHEST;
    h->Damage.nLastPart = part;
    AddPartDamage(h, part, strike->fDamage * h->Damage.atPart[part].vMultiplier * HumanPlayer_GetDifficultyFactor());
    if (!h->isDead) {
        Human_HitSound(player, kHeavyHitSounds, 3);
        // One random bit chooses between the two punch sounds.
        ViewSound(h, (Random_GetRandomNumber(Rng()) & 1u) ? "punched_01" : "punched_02");
    }
    ShakeAtRandom(h);
    FlashEachEdge(p);
    return nullptr;
}

void* HumanPlayer_ElectricDamageHandler(QTask* player, void* /*context*/) {
    HumanPlayer* p = HumanPlayer_Get(player);
    Human* h = &p->tHuman;
    // While the timeout is nonzero every further fence hit is ignored; each accepted hit resets it
    // to 45 ticks.
    if (!h->isActive || HumanPlayer_IsInvincible() || p->nElectricDamageTimeOut) return nullptr;
    p->nElectricDamageTimeOut = HUMANPLAYER_ELECTRIC_TIMEOUT;
    // Fence damage is never scaled by difficulty.
    const float amount = HumanPlayer_tGeneral.vElectricFenceDamageScale;
    // A network client only shakes, flashes and sparks here.
    if (IsNetworkGame()) {
        // The server decides the damage, as every other: the host's own player
        // sends it to its server role, a client's arrives in a damage message.
        if (IsHost()) SendElectricDamage(player, amount);
    } else {
        h->Damage.nLastPart = HUMANDAMAGE_PART_CHEST;
        AddPartDamage(h, HUMANDAMAGE_PART_CHEST, amount * h->Damage.atPart[HUMANDAMAGE_PART_CHEST].vMultiplier);
    }
    // Full-strength shake for the whole timeout.
    ShakeView(h, 1.0f, HUMANPLAYER_ELECTRIC_TIMEOUT);
    FlashEachEdge(p);
    // Once the damage has reached the maximum, the spark sound is skipped.
    if (!HasReachedMaximum(h)) ViewSound(h, "elfence_spark1");
    return nullptr;
}

void* HumanPlayer_FlashBangHandler(QTask* player, void* context) {
    const auto* flash = static_cast<const FlashBangInfo*>(context);
    HumanPlayer* p = HumanPlayer_Get(player);
    if (!flash || !flash->pvPosition || !p->tHuman.isActive) return nullptr;
    const Real64x3& at = *flash->pvPosition;
    HumanViewEye eye;
    HumanView_GetEye(&eye, player);
    const float distance = Distance(eye.vPosition, at);
    // At or beyond the radius nothing happens; a non-number radius also fails the test.
    if (!(distance < flash->fRadius)) return nullptr;
    const Real64x3& body = *Human_GetPos(player);
    const Real64x3 toFlash{at.x - body.x, at.y - body.y, at.z - body.z};
    Real64x3 local;
    // In the body's axes y is forward, the same axis close combat uses.
    Real32x9_MulTransposedReal64x3(&local, Human_GetOrientation(player), &toFlash);
    // Only a flash in front of the body blinds.
    if (!(local.y > 0.0)) return nullptr;
    const double length = std::sqrt(local.x * local.x + local.y * local.y + local.z * local.z);
    // Worked example: a flash straight ahead (y over length = 1) at half the radius gives 1 * 5 *
    // 0.5 = 2.5.
    const float intensity =
        float(local.y / length) * kFlashBangScale * std::fabs(1.0f - distance / flash->fRadius);
    // Without a world there is no sight test and the flash always applies.
    if (World* world = ModelObj_Get(player)->ptWorld) {
        const Real64x3 from{at.x, at.y, at.z + HUMANPLAYER_FLASHBANG_RAISE};
        AIDetectionLineOfSightFilter filter{1, player, player, nullptr};
        // Terrain, forest, spline segments and rigid cubes between the flash and the eye block it.
        if (!World_LineOfSight(world, &from, &eye.vPosition, AIDetection_GetLineOfSightQTaskEvent(), &filter,
                               Forest_GetQTaskGroup() | kSightGroups, 0xFFFFFFFFu, nullptr))
            return nullptr;
    }
    // The new intensity replaces any earlier one rather than adding to it.
    p->vFlashBangFlash = intensity;
    return nullptr;
}

void* HumanPlayer_SmokeDamageHandler(QTask* player, void* context) {
    const auto* smoke = static_cast<const SmokeDamageInfo*>(context);
    if (!smoke) return nullptr;
    // The radius itself still counts.
    if (Distance(*Human_GetPos(player), smoke->vPosition) <= smoke->fRadius)
        HumanPlayer_HandleDamage(player, HUMANDAMAGE_PART_HEAD, smoke->fDamage, nullptr);
    return nullptr;
}

void* HumanPlayer_NetworkDamageHandler(QTask* player, void* context) {
    const auto* args = static_cast<const GameMessageArgs*>(context);
    // The message follows an 8-byte envelope header; shorter payloads are dropped before any field
    // is read.
    if (!args || !args->ptEnvelope || args->nSize < 8 + HUMANREMOTE_DAMG_SIZE) return nullptr;
    Human* h = Human_Get(player);
    // An invincible, inactive or already dead player ignores the message entirely.
    if (HumanPlayer_IsInvincible() || !h->isActive || Human_IsDead(player)) return nullptr;
    const uint8_t* m = args->ptEnvelope + 8;
    // The damage is at message offset 8 and the part at 12; the kill path below reads the kind at
    // 16 and the attacker at 24.
    const float damage = ReadF32(m + 8);
    const int32_t part = Network_ReadI32LE(m + 12);
    // The message is passed on unchecked: damage heals nobody and is a number.
    if (!std::isfinite(damage) || damage < 0.0f || part < 0 || part >= HUMANDAMAGE_NUM_PARTS) return nullptr;
    HumanPlayer_LeaveZoomAlternateFireMode(player);
    HumanPlayer_HandleDamage(player, part, damage, nullptr);
    // Death is updated after the damage, so the check below sees it.
    Human_UpdateDie(player);
    if (!HasReachedMaximum(h)) return nullptr;
    // The mode becomes dead unless the round is already over.
    if (NetGame_GetMode() != NETMANAGER_MODE_ROUNDOVER) NetGame_SetMode(NETMANAGER_MODE_DEAD);
    // Only the host reports its own player's kill; a client's kill is left to the host.
    if (IsHost()) SendOwnKill(player, Network_ReadI32LE(m + 24), part, Network_ReadI32LE(m + 16));
    return nullptr;
}
