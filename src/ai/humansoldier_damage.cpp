/*
 * Turns hits into damage, reactions and deaths for AI soldiers. Tables per AI type give each body
 * part a damage multiplier and its reaction states; defaults are built at start-up, and
 * HumanSoldier_InitDamagePartTable replaces them from the AI config. The weapon, explosion,
 * close-combat and flash-bang handlers, linked per task type, add damage, send AI events and raise
 * the hit or die signal bits. The hit and death state functions read those bits on later ticks and
 * pick animations. A standing death takes the next entry of a cycle shared by all soldiers, and
 * the squads that have seen a body are kept as bits on it.
 */
#include "ai/humansoldier_damage.h"

#include <cmath>
#include <cstring>

#include "ai/aidetection.h"
#include "ai/aisquad.h"
#include "ai/humanai.h"
#include "ai/humanaiconfig.h"
#include "ai/humansoldier.h"
#include "ai/humansoldier_states.h"
#include "foundation/ldebug.h"
#include "foundation/random.h"
#include "level/gamestate.h"
#include "world/gamefunctions.h"
#include "humans/human.h"
#include "humans/humananim.h"
#include "humans/humanview.h"
#include "models/animcontroller.h"
#include "models/bonedyncubeobj.h"
#include "level/netgame.h"
#include "weapons/ammotype.h"
#include "weapons/flashbang.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "world/qobj.h"

// One row per part for each AI type, read through HumanSoldier_GetDamagePartTable and directly as
// the hit state's fallback.
HumanDamagePartData HumanSoldier_aatDamagePartData[HUMANSOLDIER_DAMAGE_TABLES][HUMANDAMAGE_NUM_PARTS];
// Index into kStandingDeaths, shared by every soldier so consecutive standing deaths differ.
// ChooseDeath resets it to 0 when it is out of range.
int32_t HumanSoldier_iDeathAnimCycle = 0;

namespace {

// ---- Tables ----

// The reaction states of a group of parts: heavy, three light, heavy while kneeling.
struct Reactions {
    // Inclusive range of part indices that share these reactions.
    int32_t nFirstPart, nLastPart;
    int32_t nHeavy;
    int32_t anLight[3];
    // -1 for the arms: they have no kneeling heavy reaction, and Play ignores negative states.
    int32_t nKneelHeavy;
};
// Five groups covering parts 0 to 16; the note on each names its parts.
constexpr Reactions kReactions[] = {
    {0, 2, 87, {121, 122, 123}, 149},    // right leg
    {3, 5, 88, {127, 128, 129}, -1},     // right arm
    {6, 8, 89, {118, 119, 120}, 145},    // left leg
    {9, 11, 90, {124, 125, 126}, -1},    // left arm
    {12, 16, 91, {115, 116, 117}, -1},   // upper body, chest, back, groin, head
};
// The groin gets this kneeling heavy state although its group lists -1.
constexpr int32_t kGroinKneelHeavy = 91;

// Every state slot is set to -1 first, so slots no group fills stay unplayable. Multipliers are
// not touched.
void WriteStates(HumanDamagePartData* table) {
    for (const Reactions& r : kReactions)
        for (int32_t part = r.nFirstPart; part <= r.nLastPart; ++part) {
            HumanDamagePartData& row = table[part];
            for (int32_t& s : row.anState) s = -1;
            row.anState[HUMANSOLDIER_DAMAGE_HEAVY] = r.nHeavy;
            for (int32_t i = 0; i < 3; ++i) row.anState[HUMANSOLDIER_DAMAGE_LIGHT + i] = r.anLight[i];
            row.anState[HUMANSOLDIER_DAMAGE_KNEEL_HEAVY] = r.nKneelHeavy;
        }
    // Written after the loop, which would otherwise leave the group's -1 here.
    table[HUMANDAMAGE_PART_GROIN].anState[HUMANSOLDIER_DAMAGE_KNEEL_HEAVY] = kGroinKneelHeavy;
}

// Until the tuning is read every type takes full damage with its reactions:
// zero rows would make every soldier unhurt and stand on every hit.
bool BuildDefaultTables() {
    // Every part of every type gets a multiplier of 1.0.
    for (HumanDamagePartData* table : HumanSoldier_aatDamagePartData) {
        for (int32_t part = 0; part < HUMANDAMAGE_NUM_PARTS; ++part) table[part].vMultiplier = 1.0f;
        WriteStates(table);
    }
    return true;
}
// Built when the file's globals are initialised. HumanSoldier_InitDamagePartTable names it, which
// keeps the constant referenced.
const bool kDefaultTablesBuilt = BuildDefaultTables();

// ---- Events and sounds ----

constexpr double kMetre = 4096.0;
// Flag sets passed to HumanAI_SendEvent as they stand.
constexpr int32_t kTakingDamageFlags = 34;
constexpr int32_t kFriendlyFlags = 419;
constexpr int32_t kCryFlags = 1314;
constexpr int32_t kFlashBangFlags = 67;
constexpr int32_t kGroundImpactFlags = 1090;
// The team named in the close-combat cry, and whose living soldiers leave the detection list after
// loading.
constexpr int32_t kBadTeam = 1;
// Missions whose bad-team soldiers stay on the detection list after loading.
constexpr int32_t kDetectedMissions[] = {21, 22};

// Four names each; Human_HitSound and HumanAI_PlayRandomSoundAtPosition receive the count with the
// list.
const char* const kHitSounds[] = {"GV_69_03", "GV_70_03", "GV_71_03", "GV_72_03"};
const char* const kDeathSounds[] = {"ai_death_1", "ai_death_2", "ai_death_3", "ai_death_4"};

// ---- Deaths ----

constexpr int32_t kStandingDeaths[HUMANSOLDIER_DEATH_CYCLE] = {65, 66, 67, 71, 72, 73, 74, 75, 76, 77, 78};
// Number of consecutive kneeling death states counted from HUMANSOLDIER_STATE_KNEEL_DIE.
constexpr int32_t kKneelDeaths = 6;
constexpr int32_t kLieDownDeath = 43;
constexpr int32_t kFlyingDeath = 64;
constexpr int32_t kDeathCamera = 3;
// Step height given to a standing or kneeling body as it falls; the lying death sets 0.
constexpr float kDeathStepHeight = 8192.0f;
// A gun kill to the head, chest or upper body flies with 30% chance, but only when the body turns
// towards a collision direction and the hit did more than 2 damage.
constexpr float kFlyingChance = 0.3f;
constexpr float kFlyingMinDamage = 2.0f;

// Explosion view shake at full strength.
constexpr float kShakeRange = 204.8f;
// Full-strength shake angle; with kShakeRange it is scaled by
// HumanSoldier_GetExplosionShakeFactor.
constexpr float kShakeAngle = 0.02617994f;

// Bits of State::bStateSignal read by the hit and death state functions.
constexpr uint32_t kHit = HUMANSOLDIER_SIGNAL_HIT, kDie = HUMANSOLDIER_SIGNAL_DIE;
constexpr uint32_t kGround = HUMANSOLDIER_SIGNAL_ON_GROUND, kDone = HUMANSOLDIER_SIGNAL_ANIM_DONE;
constexpr uint32_t kUpperDone = HUMANSOLDIER_SIGNAL_UPPER_ANIM_DONE;

QTask* TaskOf(void* soldier) { return static_cast<QTask*>(soldier); }
// Every random draw in this file comes from the game state's generator.
Random* Rng() { return GameState_GetRandomState(); }
uint32_t RandomBelow(uint32_t limit) { return Random_GetRandomNumberBelowLimit(Rng(), limit); }

bool IsOfType(const QTask* task, QTaskType type) {
    // False for a null task or an undefined type, so callers may pass shooters and owners that are
    // missing.
    return task && type != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(task->nType, type);
}
bool IsHuman(const QTask* task) { return IsOfType(task, Human_GetQTaskType()); }

HumanAI* AgentOf(QTask* soldier) {
    QTask* agent = HumanSoldier_GetAgent(soldier);
    return agent ? HumanAI_Get(agent) : nullptr;
}
// In a network game only the server's hits count: a client runs its own copy
// of a level soldier, which nothing there may hurt (a client has a positive
// network id; without a network manager there is none).
bool IsClientCopy() {
    return GameState_GetGameMode() != GAME_GAMEMODE_SINGLEPLAYER && NetGame_GetLocalNetworkID() > 0;
}
bool IsInvulnerable(QTask* soldier) {
    const HumanAI* a = AgentOf(soldier);
    // A client copy counts as invulnerable whatever its agent says.
    return IsClientCopy() || (a && a->isInvulnerable);
}

Real32x3 Diff(const Real64x3& a, const Real64x3& b) {
    return Real32x3{float(a.x - b.x), float(a.y - b.y), float(a.z - b.z)};
}
bool IsZero(const Real32x3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }
// Unit length; zero (or a vector that is no number) stays zero.
Real32x3 Unit(Real32x3 v) {
    // !(length > 0) catches zero and NaN, and isfinite catches infinity; either gives the zero
    // vector.
    const float length = Real32x3_Len(&v);
    if (!(length > 0.0f) || !std::isfinite(length)) return Real32x3{};
    return Real32x3{v.x / length, v.y / length, v.z / length};
}

// Adds to the part, the total and the damage taken; an amount that is no
// number or below zero adds nothing.
void AddDamage(QTask* soldier, int32_t part, float amount) {
    // Zero, negative, NaN and infinite amounts change nothing. There is no cap, so totals may pass
    // vMaxDamage.
    if (!std::isfinite(amount) || amount <= 0.0f) return;
    Human* h = Human_Get(soldier);
    h->Damage.atPart[part].vDamage += amount;
    h->Damage.vDamage += amount;
    // vDamageTaken is what HumanSoldier_InitStateHit compares with the heavy-reaction threshold.
    HumanSoldier_Get(soldier)->vDamageTaken += amount;
}
// Strictly below the maximum: 100 damage against a maximum of 100 is dead.
bool IsAlive(const Human* h) { return h->Damage.vDamage < h->Damage.vMaxDamage; }
float Multiplier(const Human* h, int32_t part) { return h->Damage.atPart[part].vMultiplier; }

void Wounded(QTask* soldier) {
    Human_HitSound(soldier, kHitSounds, 4);
    // The hit state functions act on kHit the next time they run.
    Human_Get(soldier)->tState.bStateSignal |= kHit;
}
// Records what ChooseDeath reads (direction, killing damage, cause), raises kDie, and marks the
// body dead at once so later hits take the dead paths.
void Killed(QTask* soldier, int32_t cause, const Real32x3& direction, float damage) {
    HumanSoldier* s = HumanSoldier_Get(soldier);
    Human* h = &s->tHuman;
    h->tHitDirection = direction;
    s->vKillingHitDamage = damage;
    s->eDeathCause = cause;
    h->tState.bStateSignal |= kDie;
    h->isDead = 1;
}

// The victim's reference the shooter's "HitByYou" and "KilledByYou" read.
void TellShooter(QTask* shooter, QTaskEvent event, QTask* victim) {
    if (!shooter || event == QTASK_EVENT_NULL) return;
    // The handlers only read the reference, so one on the stack will do.
    QReference self{};
    self.ptObject = victim;
    QReference* reference = &self;
    // The handler receives a pointer to the reference pointer, not the reference itself.
    QTask_TriggerQTaskEvent(shooter, event, &reference);
}

// The range is given in metres: 30 m becomes 30 * 4096 = 122880 units.
HumanAIEventInfo EventAt(int32_t type, int32_t team, int32_t flags, double metres, const Real64x3* at) {
    HumanAIEventInfo info{};
    info.eType = type;
    info.iTeam = team;
    info.nFlags = flags;
    info.fRange = float(metres * kMetre);
    info.pvPosition = at;
    return info;
}

int32_t CauseOfWeapon(const WeaponType* weapon) {
    // A null weapon switches on -1 and so counts as OTHER, as any unlisted weapon type does.
    switch (weapon ? weapon->eWeaponType : -1) {
        case WEAPONTYPE_PISTOL: return HUMANSOLDIER_DEATH_PISTOL;
        case WEAPONTYPE_GUN: return HUMANSOLDIER_DEATH_GUN;
        case WEAPONTYPE_SHOTGUN: return HUMANSOLDIER_DEATH_SHOTGUN;
        default: return HUMANSOLDIER_DEATH_OTHER;
    }
}

// Whether the hit counts: an agent's invulnerability and its own team spare it.
bool Counts(QTask* soldier, const QTask* shooter) {
    // The order matters. A client copy never counts, and a soldier without an agent always counts,
    // even from its own team. Otherwise invulnerability spares it, then a human shooter on the
    // same team does.
    if (IsClientCopy()) return false;
    if (!HumanSoldier_GetAgent(soldier)) return true;
    if (IsInvulnerable(soldier)) return false;
    return !(IsHuman(shooter) && Human_GetTeam(shooter) == Human_GetTeam(soldier));
}

// With the agent's instant death off, groin and head hits skip the multiplier and take the raw
// damage.
bool IsRawPart(QTask* soldier, int32_t part) {
    const HumanAI* a = AgentOf(soldier);
    return a && a->isInstantDeathOff && (part == HUMANDAMAGE_PART_GROIN || part == HUMANDAMAGE_PART_HEAD);
}

// Two inclusive ranges, the right leg's and the left leg's parts; the groin is in neither.
bool IsLeg(int32_t part) {
    return (part >= HUMANDAMAGE_PART_RIGHT_FOOT && part <= HUMANDAMAGE_PART_RIGHT_UPPER_LEG) ||
           (part >= HUMANDAMAGE_PART_LEFT_FOOT && part <= HUMANDAMAGE_PART_LEFT_UPPER_LEG);
}

// ---- States ----

void Play(QTask* soldier, int32_t state) {
    // Negative states, such as the tables' -1, play nothing.
    if (state >= 0) HumanAnim_SetAnimationAndTimeFromState(soldier, state, 0, 0.0f);
}
void PlayUpper(QTask* soldier, int32_t state) {
    if (state >= 0) HumanAnim_SetUpperBodyAnimationAndTimeFromState(soldier, state, 0, 0.0f);
}
void Change(State* state, QTask* soldier, int32_t next) { HumanSoldier_ChangeState(state, next, soldier); }

// Every death state: the death camera, the view held still, the upper body
// no longer turning; the body's orientation held too, or left free to turn.
void EnterDeathView(QTask* soldier, bool isOrientationLocked) {
    const Human* h = Human_Get(soldier);
    Human_SetHumanCameraMode(soldier, kDeathCamera);
    if (h->ptHumanView) HumanView_LockOrientation(h->ptHumanView);
    if (isOrientationLocked)
        Human_LockOrientation(soldier);
    else
        Human_UnlockOrientation(soldier);
    HumanAnim_DisableUpperBodyRotation(soldier);
}

void SetLowerIgnoreTranslation(const Human* h) {
    if (QTask* c = h->tAnim.ptActiveLowerController) AnimController_SetIgnoreTranslation(c, 1);
}

// The reaction done: back to the posture the agent asks for.
void EndReaction(State* state, QTask* soldier) {
    HumanAnim_EnableUpperBodyRotation(soldier);
    // The kneel bit in the signal decides whether the soldier returns to kneeling or standing.
    Change(state, soldier,
           (state->bStateSignal & HUMANSOLDIER_SIGNAL_KNEEL_BIT) ? HUMANSOLDIER_STATE_KNEEL : HUMANSOLDIER_STATE_STAND);
}

// The interruptions both hit runs share; true when the state changed.
bool Interrupted(State* state, QTask* soldier, bool isClearUpperOnFall) {
    // Checked in order: off the ground, then death, then a new hit. The first that applies wins,
    // so a body that dies while airborne falls first.
    const uint32_t signal = state->bStateSignal;
    if (!(signal & kGround)) {
        // Only the lower-body hit run clears the upper animation before falling.
        if (isClearUpperOnFall) HumanAnim_ClearUpperBodyAnimation(soldier, 0.0f);
        Change(state, soldier, HUMANSOLDIER_STATE_FALL);
        return true;
    }
    if (signal & kDie) {
        HumanAnim_ClearUpperBodyAnimation(soldier, 0.0f);
        Change(state, soldier,
               Human_Get(soldier)->ePose == 1 ? HUMANSOLDIER_STATE_KNEEL_DIE : HUMANSOLDIER_STATE_DIE);
        return true;
    }
    if (signal & kHit) {
        // A fresh hit re-enters HUMANSOLDIER_STATE_HIT with upper-body turning re-enabled; the
        // state's init disables it again.
        HumanAnim_EnableUpperBodyRotation(soldier);
        Change(state, soldier, HUMANSOLDIER_STATE_HIT);
        return true;
    }
    return false;
}

// The death state and push of a standing death.
struct Death {
    int32_t nState;
    Real32x3 vPush;
};
// For example, a unit direction (1,0,0) with 680 along and 272 up gives (680,0,272).
Real32x3 Push(const Real32x3& d, float along, float up) { return Real32x3{d.x * along, d.y * along, d.z * along + up}; }

// The cause and last part pick the animation. Explosions and shotguns always use their own states,
// a gun kill may fly, and every other death takes the next entry of the shared cycle. direction is
// expected at unit length, as HumanSoldier_InitStateDie makes it.
Death ChooseDeath(QTask* soldier, const Real32x3& direction) {
    HumanSoldier* s = HumanSoldier_Get(soldier);
    const int32_t part = s->tHuman.Damage.nLastPart;
    switch (s->eDeathCause) {
        case HUMANSOLDIER_DEATH_EXPLOSION: {
            // r > 4 holds for 5 of the 10 values, so with a collision direction 81 and 80 are
            // equally likely.
            const uint32_t r = RandomBelow(10);
            // FindCollisionDirectionAndTurn also writes the turn channel, so the body is turned on
            // every explosion death.
            const int32_t state =
                HumanSoldier_FindCollisionDirectionAndTurn(soldier, &direction) ? (r > 4 ? 81 : 80) : 82;
            return {state, Push(direction, 680.0f, 272.0f)};
        }
        case HUMANSOLDIER_DEATH_SHOTGUN:
            return {HumanSoldier_FindCollisionDirectionAndTurn(soldier, &direction) ? 81 : 68,
                    Push(direction, 680.0f, 272.0f)};
        case HUMANSOLDIER_DEATH_GUN:
            // The part test comes first, so for other parts no turn is computed.
            if ((part == HUMANDAMAGE_PART_HEAD || part == HUMANDAMAGE_PART_CHEST ||
                 part == HUMANDAMAGE_PART_UPPER_BODY) &&
                HumanSoldier_FindCollisionDirectionAndTurn(soldier, &direction) &&
                Random_GetRandomNumberReal32(Rng()) < kFlyingChance && s->vKillingHitDamage > kFlyingMinDamage)
                return {kFlyingDeath, Push(direction, 1088.0f, 544.0f)};
            break;
        default: break;
    }
    int32_t& cycle = HumanSoldier_iDeathAnimCycle;
    if (cycle < 0 || cycle >= HUMANSOLDIER_DEATH_CYCLE) cycle = 0;
    Death death{kStandingDeaths[cycle], Real32x3{}};
    // A head hit takes one of the first three entries: cycle 10 gives kStandingDeaths[10 % 3],
    // which is 66.
    if (part == HUMANDAMAGE_PART_HEAD)
        death.nState = kStandingDeaths[cycle % 3];
    else if (s->eDeathCause == HUMANSOLDIER_DEATH_GUN)
        death.vPush = Push(direction, 340.0f, 136.0f);
    else if (s->eDeathCause == HUMANSOLDIER_DEATH_PISTOL)
        death.vPush = Push(direction, 204.0f, 136.0f);
    // The cycle advances on every standing death, head hits included; explosion, shotgun and
    // flying deaths leave it unchanged.
    cycle = (cycle + 1) % HUMANSOLDIER_DEATH_CYCLE;
    return death;
}

}  // namespace

// ---- Tables ----

HumanDamagePartData* HumanSoldier_GetDamagePartTable(int32_t aiType) {
    // An out-of-range type logs a warning and falls back to type 0's table.
    if (aiType < 0 || aiType >= HUMANSOLDIER_DAMAGE_TABLES) {
        LDebug_Warning("HumanSoldier: AI type %d has no damage table; type 0's is used.", aiType);
        aiType = 0;
    }
    return HumanSoldier_aatDamagePartData[aiType];
}

// Types the config lacks keep their current rows, and a missing config keeps all defaults.
void HumanSoldier_InitDamagePartTable() {
    (void)kDefaultTablesBuilt;
    const HumanAIConfig* config = HumanAIConfig_GetHumanAIConfigQTask();
    if (!config) return;
    for (int32_t type = 0; type < HUMANSOLDIER_DAMAGE_TABLES; ++type) {
        const HumanAIConfigItem* item = config->aptType[type];
        if (!item) continue;
        HumanDamagePartData* table = HumanSoldier_aatDamagePartData[type];
        for (int32_t part = 0; part < HUMANDAMAGE_NUM_PARTS; ++part)
            table[part].vMultiplier = item->afDamageMultiplier[part];
        // The states are rewritten after the multipliers, so they stay the fixed reactions
        // whatever the config holds.
        WriteStates(table);
    }
}

// ---- Hit handlers ----

void HumanSoldier_LinkDamageHandlers(QTaskType type) {
    // Events that resolve to QTASK_EVENT_NULL are not linked, so their handler never runs for this
    // type.
    const struct {
        QTaskEvent eEvent;
        QTaskEventFn pfHandler;
    } links[] = {
        {GameFunctions_GetWeaponHitQTaskEvent(), HumanSoldier_WeaponHitHandler},
        {GameFunctions_GetExplosionHitQTaskEvent(), HumanSoldier_ExplosionHitHandler},
        {Human_GetCloseCombatDamageQTaskEvent(), HumanSoldier_CloseCombatDamageHandler},
        {FlashBang_GetFlashBangQTaskEvent(), HumanSoldier_FlashBangHandler},
    };
    for (const auto& l : links)
        if (l.eEvent != QTASK_EVENT_NULL) QTask_LinkQTaskEventHandlerFn(type, l.eEvent, l.pfHandler);
}

// Handles a bullet or blade. It tells the shooter of the hit and adds damage to the struck part.
// It shows the flesh effect, then either wounds the soldier with AI events and a sound or kills it
// with dying and crying events.
void* HumanSoldier_WeaponHitHandler(QTask* soldier, void* context) {
    const auto* hit = static_cast<const WeaponHitInfo*>(context);
    if (!hit) return nullptr;
    HumanSoldier* s = HumanSoldier_Get(soldier);
    Human* h = &s->tHuman;
    const auto* weapon = static_cast<const WeaponType*>(hit->apWeaponData[0]);
    const auto* ammo = static_cast<const AmmoType*>(hit->apWeaponData[1]);
    QTask* shooter = hit->ptShooter;
    // Sent before the dead and counts tests, so a shooter hears of hits on spared soldiers, and on
    // a corpse until its death animation is done.
    if (shooter && ammo && ammo->isUsedForAccuracy && !h->isDeathAnimationDone)
        TellShooter(shooter, Human_GetHitByYouQTaskEvent(), soldier);
    if (h->isDead || !Counts(soldier, shooter)) return nullptr;

    int32_t part = HumanDamage_GetDamagePartFromWeaponHit(&h->Damage, soldier, hit);
    // A part outside the table is taken as the upper body.
    if (part < 0 || part >= HUMANDAMAGE_NUM_PARTS) part = HUMANDAMAGE_PART_UPPER_BODY;
    h->Damage.nLastPart = part;
    // Knife hits and raw parts ignore the multiplier: 40 damage to a part with multiplier 2.5 adds
    // 100 unless the hit is raw.
    const bool isRaw = (weapon && weapon->eWeaponType == WEAPONTYPE_KNIFE) || IsRawPart(soldier, part);
    const float amount = isRaw ? hit->fDamage : hit->fDamage * Multiplier(h, part);
    AddDamage(soldier, part, amount);

    const Real64x3& body = *Human_GetPos(soldier);
    // Without a hit record, the effect and the fallback direction use the body position.
    const Real64x3 point = hit->ptHit ? hit->ptHit->vHitPoint : body;
    HumanDamage_CreateFleshEnterEffect(&h->Damage, &hit->vLine, &point, soldier);

    const bool hasShooter = IsOfType(shooter, QObj_GetQTaskType());
    // Points towards the shooter when it is a QObj, else towards the hit point. Without a hit
    // record that is the zero vector.
    const Real32x3 direction = hasShooter ? Diff(QObj_Get(shooter)->vPosition, body) : Diff(point, body);
    const int32_t team = h->eTeam;
    if (IsAlive(h)) {
        Wounded(soldier);
        const struct {
            int32_t eType, nFlags;
            double fMetres;
        } events[] = {{AIEVENT_TAKINGDAMAGE, kTakingDamageFlags, 5.0},
                      {AIEVENT_FRIENDLY_DAMAGE_SEEN, kFriendlyFlags, 30.0},
                      {AIEVENT_WOUNDED_CRY, kCryFlags, 15.0}};
        // Taking damage, friendly damage seen and wounded cry, reaching 5, 30 and 15 m around the
        // hit point.
        for (const auto& e : events) {
            HumanAIEventInfo info = EventAt(e.eType, team, e.nFlags, e.fMetres, &point);
            info.vDirection = direction;
            info.ptSource = soldier;
            HumanAI_SendEvent(&info);
        }
        // The wounded soldier's agent plays one of kDeathSounds.
        if (QTask* agent = HumanSoldier_GetAgent(soldier)) HumanAI_PlayRandomSoundAtPosition(agent, 4, kDeathSounds);
        return nullptr;
    }

    // Reached only for a body alive before this hit, since a dead one returned earlier.
    TellShooter(shooter, Human_GetKilledByYouQTaskEvent(), soldier);
    // Without a shooter, the dying events carry no direction.
    const Real32x3 dyingDirection = shooter ? direction : Real32x3{};
    HumanAIEventInfo dying = EventAt(AIEVENT_FRIENDLY_DYING, team, kFriendlyFlags, 30.0, &body);
    dying.vDirection = dyingDirection;
    dying.ptSource = soldier;
    HumanAI_SendEvent(&dying);
    // One hit at or above the maximum kills without a sound.
    const bool isSingleHitKill = !(h->Damage.vMaxDamage > amount);
    if (!isSingleHitKill) {
        HumanAIEventInfo cry = EventAt(AIEVENT_DEATH_CRY, -1, kCryFlags, 5.0, &body);
        cry.vDirection = dyingDirection;
        cry.ptSource = soldier;
        HumanAI_SendEvent(&cry);
        // The voice is silent once the body is dead: it cries out first.
        if (QTask* agent = HumanSoldier_GetAgent(soldier)) HumanAI_PlayRandomSoundAtPosition(agent, 4, kDeathSounds);
    }
    // The death takes the shot's line as its direction and the damage before the multiplier.
    Killed(soldier, CauseOfWeapon(weapon), hit->vLine, hit->fDamage);
    return nullptr;
}

// Shakes the view by distance, then adds chest damage from the resolved explosion. Unlike a bullet
// it adds damage to a body already dead, but it kills and credits the owner only once.
void* HumanSoldier_ExplosionHitHandler(QTask* soldier, void* context) {
    const auto* explosion = static_cast<const ExplosionHitInfo*>(context);
    Human* h = Human_Get(soldier);
    if (!explosion || !explosion->pvCentre || !h->isActive || IsInvulnerable(soldier)) return nullptr;
    // A human owner on the same team spares the soldier; a non-human owner does not.
    if (IsHuman(explosion->ptOwner) && explosion->iOwnerTeam == h->eTeam) return nullptr;
    const Real64x3& centre = *explosion->pvCentre;
    Real64x3 view = *Human_GetPos(soldier);
    if (h->ptHumanView) {
        HumanView_GetViewPosition(&view, h->ptHumanView);
        const Real32x3 offset = Diff(view, centre);
        const float f = HumanSoldier_GetExplosionShakeFactor(Real32x3_Len(&offset), explosion->fRadius);
        // A zero factor, reached at nine radii and beyond, shakes nothing.
        if (f != 0.0f) HumanView_ApplyShake(h->ptHumanView, f * kShakeRange, f * kShakeAngle, explosion->nConstant);
    }
    h->Damage.nLastPart = HUMANDAMAGE_PART_CHEST;
    // Resolved from the view position (the body position without a view), using a third of the
    // collision radius.
    const float raw =
        GameFunctions_ResolveExplosionHit(explosion, soldier, &view, BoneDynCubeObj_GetRadius(soldier) / 3.0f);
    // Zero damage stops here; nLastPart has already been set to the chest.
    if (raw == 0.0f) return nullptr;
    const bool wasDead = h->isDead;
    AddDamage(soldier, HUMANDAMAGE_PART_CHEST, raw * Multiplier(h, HUMANDAMAGE_PART_CHEST));
    if (IsAlive(h)) {
        Wounded(soldier);
    } else if (!wasDead) {
        // A body already dead is not killed (and scored) again.
        TellShooter(explosion->ptOwner, Human_GetKilledByYouQTaskEvent(), soldier);
        // The direction points from the blast centre to the body, so the push carries the body
        // away.
        Killed(soldier, HUMANSOLDIER_DEATH_EXPLOSION, Diff(*Human_GetPos(soldier), centre), explosion->fDamage);
    }
    return nullptr;
}

// Damages the back or the chest depending on where the attacker stands. It always sends a wounded
// cry afterwards, even for an invulnerable soldier.
void* HumanSoldier_CloseCombatDamageHandler(QTask* soldier, void* context) {
    const auto* blow = static_cast<const HumanCloseCombatDamageInfo*>(context);
    if (!blow) return nullptr;
    Human* h = Human_Get(soldier);
    const Real64x3& body = *Human_GetPos(soldier);
    QTask* attacker = blow->ptAttacker;
    if (!IsInvulnerable(soldier)) {
        const Real32x9& o = *Human_GetOrientation(soldier);
        // The orientation's second column is the forward axis, scaled here to a metre.
        const Real32x3 forward{o.m01 * 4096.0f, o.m11 * 4096.0f, o.m21 * 4096.0f};
        const Real32x3 away =
            IsOfType(attacker, QObj_GetQTaskType()) ? Unit(Diff(body, QObj_Get(attacker)->vPosition)) : Real32x3{};
        // away points from the attacker to the body, so a dot of 0 or more means the attacker is
        // behind and the back is struck. An attacker that is not a QObj gives a zero vector, a dot
        // of 0, and the back.
        const int32_t part =
            Real32x3_DotProduct(&forward, &away) >= 0.0f ? HUMANDAMAGE_PART_BACK : HUMANDAMAGE_PART_CHEST;
        h->Damage.nLastPart = part;
        const bool wasDead = h->isDead;
        AddDamage(soldier, part, blow->fDamage * Multiplier(h, part));
        if (IsAlive(h))
            Wounded(soldier);
        else if (!wasDead)
            Killed(soldier, HUMANSOLDIER_DEATH_OTHER, away, blow->fDamage);
    }
    // Sent as team kBadTeam rather than the soldier's team, with the attacker as both source and
    // related task.
    HumanAIEventInfo cry = EventAt(AIEVENT_WOUNDED_CRY, kBadTeam, kCryFlags, 15.0, &body);
    cry.ptRelated = attacker;
    cry.ptSource = attacker;
    HumanAI_SendEvent(&cry);
    // The soldier's own agent also receives it directly.
    if (QTask* agent = HumanSoldier_GetAgent(soldier)) HumanAI_SendEventSpecificQTask(agent, &cry);
    return nullptr;
}

// Tells the agent of a flash bang that lies within its radius and not behind the soldier. What the
// flash does is left to the agent.
void* HumanSoldier_FlashBangHandler(QTask* soldier, void* context) {
    const auto* flash = static_cast<const FlashBangInfo*>(context);
    if (!flash || !flash->pvPosition) return nullptr;
    const Real32x3 offset = Diff(*flash->pvPosition, *Human_GetPos(soldier));
    // Written with ! so that a NaN distance or radius counts as out of range.
    if (!(Real32x3_Len(&offset) <= flash->fRadius)) return nullptr;
    Real32x3 local;
    Real32x9_MulTransposedReal32x3(&local, Human_GetOrientation(soldier), &offset);
    // Only local.y < 0 is behind; a flash exactly to the side still counts.
    if (local.y < 0.0f) return nullptr;
    QTask* agent = HumanSoldier_GetAgent(soldier);
    if (!agent) return nullptr;
    HumanAIEventInfo info = EventAt(AIEVENT_FLASHBANG, flash->iTeam, kFlashBangFlags, 0.0, flash->pvPosition);
    // EventAt's range in metres is replaced by the flash radius, which is already in world units.
    info.fRange = flash->fRadius;
    HumanAI_SendEventSpecificQTask(agent, &info);
    return nullptr;
}

// Gives 1 within three radii, falling linearly to 0 at nine. Radius 100 and distance 600 give d =
// 300 and 1 - 300/600 = 0.5. A radius of zero or less gives 0 unless the distance is negative.
float HumanSoldier_GetExplosionShakeFactor(float distance, float innerRadius) {
    const float d = distance - 3.0f * innerRadius;
    if (d < 0.0f) return 1.0f;
    if (!(innerRadius > 0.0f)) return 0.0f;
    const float f = 1.0f - d / (6.0f * innerRadius);
    return f > 0.0f ? f : 0.0f;
}

// ---- Gun pickups and the death turn ----

void HumanSoldier_DropWeapons(QTask* soldier, int32_t isOnlyWhenFiring) {
    // Releases slot 0's fire either unconditionally or only if it is firing, then always creates
    // pickups.
    WeaponHandler* w = Human_Get(soldier)->ptWeapon;
    if (!w) return;
    if (!isOnlyWhenFiring || w->atSlot[0].isFiring) Weapon_ReleaseFire(w, 0);
    HumanSoldier_CreateGunPickups(soldier);
}

void HumanSoldier_CreateGunPickups(QTask* soldier) {
    WeaponHandler* w = Human_Get(soldier)->ptWeapon;
    if (!w) return;
    // Pickups are made for the current weapon type, plus a grenade half the time.
    WeaponType* type = Weapon_GetCurrentWeaponType(w);
    // The launcher with its infrared sight is dropped as the plain launcher.
    if (type && std::strcmp(type->zName, "IR SAM") == 0) {
        WeaponItem* plain = Weapon_GetWeaponTypeItemFromWeaponType(w, "WEAPON_ID_RPG7");
        WeaponItem* infrared = Weapon_GetWeaponTypeItemFromWeaponType(w, "WEAPON_ID_RPG_IR");
        if (plain) {
            plain->isActive = 1;
            type = plain->ptWeaponType;
        }
        if (infrared) infrared->isActive = 0;
    }
    if (type) Human_CreateGunPickupFromGameDifficulty(w, type);
    const HumanAI* a = AgentOf(soldier);
    // A grenade drops only if there is an agent with one and the roll is at most 0.5.
    if (!a || !a->hasGrenade || !(Random_GetRandomNumberReal32(Rng()) <= 0.5f)) return;
    WeaponType* grenade = WeaponType_GetWeaponTypeFromID(a->nThrowWeaponID);
    // A flash bang is never dropped, and an ID that resolves to no type drops nothing.
    if (grenade && std::strcmp(grenade->zWeaponID, "WEAPON_ID_FLASHBANG") != 0)
        Human_CreateGunPickupFromGameDifficulty(w, grenade);
}

// Puts the direction into the soldier's frame and writes a turn into avChannel[0] as a fraction of
// pi. Ahead (y > 0) it returns 0 with -heading/pi. Otherwise it returns 1 with the heading shifted
// by pi, so a heading of pi/2 behind gives -1.5. A missing or zero direction returns 1 and writes
// nothing.
int32_t HumanSoldier_FindCollisionDirectionAndTurn(QTask* soldier, const Real32x3* direction) {
    if (!direction || IsZero(*direction)) return 1;
    const Real32x3 unit = Unit(*direction);
    Real32x3 local;
    Real32x9_MulTransposedReal32x3(&local, Human_GetOrientation(soldier), &unit);
    const Real64x3 v{local.x, local.y, local.z};
    const float heading = GameFunctions_CalcGamma(&v);
    float& turn = Human_Get(soldier)->avChannel[0];
    if (local.y > 0.0f) {
        turn = -heading / REAL32_PI;
        return 0;
    }
    turn = -(heading + REAL32_PI) / REAL32_PI;
    return 1;
}

// ---- Seen dead by squads ----

int32_t HumanSoldier_IsSeenDeadBySquadIndex(const QTask* soldier, int32_t index) {
    // Squads 0-31 are kept in the first word and 32-63 in the second, so index 40 is bit 8 of the
    // second. Other indices read as 0 and are never stored.
    const HumanSoldier* s = HumanSoldier_Get(soldier);
    if (index < 0 || index > 63) return 0;
    const uint32_t bits = index < 32 ? s->abSeenDeadBySquadBitField0 : s->abSeenDeadBySquadBitField1;
    return (bits >> (index % 32)) & 1u;
}

void HumanSoldier_MarkSeenDeadBySquadIndex(QTask* soldier, int32_t index) {
    HumanSoldier* s = HumanSoldier_Get(soldier);
    if (index < 0 || index > 63) return;
    uint32_t& bits = index < 32 ? s->abSeenDeadBySquadBitField0 : s->abSeenDeadBySquadBitField1;
    bits |= 1u << (index % 32);
}

int32_t HumanSoldier_IsSeenDeadBySquad(QTask* soldier, QTask* squad) {
    // A null soldier or squad reads as not seen.
    return soldier && squad ? HumanSoldier_IsSeenDeadBySquadIndex(soldier, AISquad_GetListIndex(squad)) : 0;
}

void HumanSoldier_MarkSeenDeadBySquad(QTask* soldier, QTask* squad) {
    if (soldier && squad) HumanSoldier_MarkSeenDeadBySquadIndex(soldier, AISquad_GetListIndex(squad));
}


// ---- After loading ----

void* HumanSoldier_UpdateInternalDataAfterLoadHandler(QTask* soldier) {
    // Rebuilds the damage record from the agent type's table. It then takes living bad-team
    // soldiers off the detection list, except in the listed missions.
    Human* h = Human_Get(soldier);
    if (const HumanAI* a = AgentOf(soldier))
        HumanDamage_Init(&h->Damage, HumanSoldier_GetDamagePartTable(a->eAIType), 1.0f);
    if (h->isDead || h->eTeam != kBadTeam || !AIDetection_IsQTaskInDetectionList(soldier)) return nullptr;
    const int32_t mission = GameState_GetGameMission();
    for (int32_t m : kDetectedMissions)
        if (mission == m) return nullptr;
    AIDetection_RemoveQTaskFromDetectionList(soldier);
    return nullptr;
}

// ---- Hit states ----

int32_t HumanSoldier_InitStateHit(State* state, void* owner) {
    // Picks the reaction from the row of the last part struck: the heavy one, once per soldier,
    // when vDamageTaken has reached vHitReactionThreshold, otherwise one of the three light ones.
    QTask* soldier = TaskOf(owner);
    HumanSoldier* s = HumanSoldier_Get(soldier);
    Human* h = &s->tHuman;
    // r is 0, 1 or 2, and it is drawn even when the heavy reaction is used.
    const int32_t r = int32_t(RandomBelow(3));
    const int32_t part = h->Damage.nLastPart;
    const HumanDamagePartData* row = HumanDamage_GetDamagePartData(&h->Damage, part);
    // A record without a table reacts by the first type's rows.
    if (!row)
        row = &HumanSoldier_aatDamagePartData[0][part >= 0 && part < HUMANDAMAGE_NUM_PARTS ? part
                                                                                          : HUMANDAMAGE_PART_UPPER_BODY];
    HumanSoldier_ClearFullBodyFlag(soldier);
    // With a threshold of 50, a soldier at 60 damage takes the heavy reaction once. Every later
    // hit is light because isHeavyHitPlayed stays set.
    const bool isHeavy = !(s->vDamageTaken < s->vHitReactionThreshold || s->isHeavyHitPlayed);
    if (isHeavy) s->isHeavyHitPlayed = 1;
    const int32_t reaction = row->anState[isHeavy ? HUMANSOLDIER_DAMAGE_HEAVY : HUMANSOLDIER_DAMAGE_LIGHT + r];
    int32_t upper = HUMANSOLDIER_ANIMSTATE_TENSE_UPPER;
    // Body and arm hits play the reaction on the upper body, with standing legs tensed. Leg hits
    // play it on the lower body, with the upper body tensed.
    if (!IsLeg(part)) {
        upper = reaction;
        if (h->ePose == 0) Play(soldier, HUMANSOLDIER_ANIMSTATE_TENSE_LOWER_BODY);
        state->pfState = HumanSoldier_RunStateHitUpperBody;
    } else {
        int32_t lower = reaction;
        // A kneeling leg hit plays the heavy kneeling reaction, or for a light hit the kneel state
        // number itself.
        if (h->ePose == 1) lower = isHeavy ? row->anState[HUMANSOLDIER_DAMAGE_KNEEL_HEAVY] : HUMANSOLDIER_STATE_KNEEL;
        Play(soldier, lower);
        state->pfState = HumanSoldier_RunStateHitLowerBody;
    }
    PlayUpper(soldier, upper);
    HumanAnim_DisableUpperBodyRotation(soldier);
    Human_DisableDeltaTranslation(soldier);
    return 0;
}

// Ends when the upper animation is done, returning to the posture the kneel bit names.
int32_t HumanSoldier_RunStateHitUpperBody(State* state, void* owner) {
    QTask* soldier = TaskOf(owner);
    if (Interrupted(state, soldier, false)) return 0;
    if (state->bStateSignal & kUpperDone) EndReaction(state, soldier);
    return 0;
}

int32_t HumanSoldier_RunStateHitLowerBody(State* state, void* owner) {
    QTask* soldier = TaskOf(owner);
    if (Interrupted(state, soldier, true)) return 0;
    // If the upper body finishes first it tenses again, and the reaction ends only when the lower
    // animation is done.
    if (state->bStateSignal & kDone)
        EndReaction(state, soldier);
    else if (state->bStateSignal & kUpperDone)
        PlayUpper(soldier, HUMANSOLDIER_ANIMSTATE_TENSE_UPPER);
    return 0;
}

// A hit while lying plays the lying hit animation in place.
int32_t HumanSoldier_InitStateLieDownHit(State* state, void* owner) {
    QTask* soldier = TaskOf(owner);
    HumanSoldier* s = HumanSoldier_Get(soldier);
    s->tHuman.ePose = 0;
    // Counts ticks from zero; further hits are ignored until HUMANSOLDIER_LIE_DOWN_HIT_TICKS have
    // passed.
    s->nLieDownHitTicks = 0;
    Play(soldier, HUMANSOLDIER_STATE_LIE_DOWN_HIT);
    HumanAnim_DisableUpperBodyRotation(soldier);
    Human_DisableDeltaTranslation(soldier);
    state->pfState = HumanSoldier_RunStateLieDownHit;
    return 0;
}

int32_t HumanSoldier_RunStateLieDownHit(State* state, void* owner) {
    QTask* soldier = TaskOf(owner);
    HumanSoldier* s = HumanSoldier_Get(soldier);
    const uint32_t signal = state->bStateSignal;
    // Falling and dying are checked before the tick window, so they always interrupt.
    if (!(signal & kGround)) {
        Change(state, soldier, HUMANSOLDIER_STATE_FALL);
        return 0;
    }
    if (signal & kDie) {
        Change(state, soldier, HUMANSOLDIER_STATE_LIE_DOWN_DIE);
        return 0;
    }
    if (s->nLieDownHitTicks < HUMANSOLDIER_LIE_DOWN_HIT_TICKS) {
        ++s->nLieDownHitTicks;
    } else if (signal & kHit) {
        Change(state, soldier, HUMANSOLDIER_STATE_LIE_DOWN_HIT);
        return 0;
    }
    // Once the animation is done, the soldier returns to lying with upper-body turning on.
    if (signal & kDone) {
        HumanAnim_EnableUpperBodyRotation(soldier);
        Change(state, soldier, HUMANSOLDIER_STATE_LIE_DOWN);
    }
    return 0;
}

// ---- Death states ----

namespace {

// A standing or kneeling body falls with its whole body, its feet no longer
// moving it.
void FallDead(State* state, QTask* soldier, bool isOrientationLocked) {
    Human* h = Human_Get(soldier);
    EnterDeathView(soldier, isOrientationLocked);
    HumanAnim_ClearUpperBodyAnimation(soldier, 0.0f);
    HumanSoldier_SetFullBody(soldier, 1);
    h->vStepHeight = kDeathStepHeight;
    Human_DisableDeltaTranslation(soldier);
    SetLowerIgnoreTranslation(h);
    // Every death continues in HumanSoldier_RunStateDying.
    state->pfState = HumanSoldier_RunStateDying;
}

}  // namespace

// Standing death. It drops weapons, lists the body for detection and normalises the hit direction.
// It then adds the chosen push to the body's speed and plays the death once.
int32_t HumanSoldier_InitStateDie(State* state, void* owner) {
    QTask* soldier = TaskOf(owner);
    Human* h = Human_Get(soldier);
    HumanSoldier_DropWeapons(soldier, 1);
    AIDetection_AddQTaskToDetectionList(soldier);
    h->ePose = 0;
    // Made unit length so ChooseDeath's pushes scale by their own factors; a zero or invalid
    // direction gives no push.
    h->tHitDirection = Unit(h->tHitDirection);
    const Death death = ChooseDeath(soldier, h->tHitDirection);
    h->tSpeed.x += death.vPush.x;
    h->tSpeed.y += death.vPush.y;
    h->tSpeed.z += death.vPush.z;
    Play(soldier, death.nState);
    // Looping is turned off so the death animation plays once.
    if (QTask* c = h->tAnim.ptActiveLowerController) AnimController_SetLoop(c, 0);
    // Unlike the kneeling death, the orientation is left unlocked.
    FallDead(state, soldier, false);
    return 0;
}

int32_t HumanSoldier_InitStateKneelDie(State* state, void* owner) {
    QTask* soldier = TaskOf(owner);
    Human* h = Human_Get(soldier);
    AIDetection_AddQTaskToDetectionList(soldier);
    // Fire is released whether or not the weapon was firing, unlike the standing death.
    HumanSoldier_DropWeapons(soldier, 0);
    h->ePose = 1;
    // RandomBelow gives 0..5, so a draw of 3 plays HUMANSOLDIER_STATE_KNEEL_DIE + 3.
    Play(soldier, HUMANSOLDIER_STATE_KNEEL_DIE + int32_t(RandomBelow(kKneelDeaths)));
    FallDead(state, soldier, true);
    return 0;
}

// The lying death skips the full-body fall: step height 0, the upper animation kept, and the lower
// controller's translation left as it is.
int32_t HumanSoldier_InitStateLieDownDie(State* state, void* owner) {
    QTask* soldier = TaskOf(owner);
    Human* h = Human_Get(soldier);
    AIDetection_AddQTaskToDetectionList(soldier);
    HumanSoldier_DropWeapons(soldier, 0);
    h->ePose = 2;
    Play(soldier, kLieDownDeath);
    EnterDeathView(soldier, true);
    h->vStepHeight = 0.0f;
    Human_DisableDeltaTranslation(soldier);
    state->pfState = HumanSoldier_RunStateDying;
    return 0;
}

// The lower animation jumps to the end of its current state and the death view is entered with the
// orientation locked.
int32_t HumanSoldier_InitStateDead(State* state, void* owner) {
    QTask* soldier = TaskOf(owner);
    Human* h = Human_Get(soldier);
    AIDetection_AddQTaskToDetectionList(soldier);
    h->ePose = 0;
    HumanAnim_SetAnimationAtEndFromState(soldier, h->tAnim.nLowerLayerState, 0.0f);
    EnterDeathView(soldier, true);
    // Delta translation is turned on here, where the other death inits turn it off.
    Human_EnableDeltaTranslation(soldier);
    state->pfState = HumanSoldier_RunStateDying;
    return 0;
}

// Reports dying each tick until the animation-done signal arrives. It then switches to the dead
// run and sends one ground impact event reaching 5 m around the body.
int32_t HumanSoldier_RunStateDying(State* state, void* owner) {
    QTask* soldier = TaskOf(owner);
    HumanSoldier_SetDeathProgress(soldier, HUMANSOLDIER_DYING);
    if (!(state->bStateSignal & kDone)) return 0;
    state->pfState = HumanSoldier_RunStateDead;
    HumanAIEventInfo info = EventAt(AIEVENT_GROUNDIMPACT, -1, kGroundImpactFlags, 5.0, Human_GetPos(soldier));
    info.ptSource = soldier;
    HumanAI_SendEvent(&info);
    return 0;
}

int32_t HumanSoldier_RunStateDead(State*, void* owner) {
    QTask* soldier = TaskOf(owner);
    Human* h = Human_Get(soldier);
    h->ePose = 2;
    h->isDeathAnimationDone = 1;
    // At-rest progress is reported only once the body is at rest; until then this run only keeps
    // the pose and done flags set.
    if (h->isBodyAtRest) HumanSoldier_SetDeathProgress(soldier, HUMANSOLDIER_DEAD_AT_REST);
    return 0;
}
