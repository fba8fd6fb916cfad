// The soldier's damage: the per-AI-type tables, bullets and knives by body
// part with the agent's instant death and team, the AI events and sounds of a
// hit and a kill, explosions with their view shake, close combat and
// flash-bangs, the hit and death states with the shared death cycle, the
// death turn, the seen-dead marks and the after-load step.
#include "ai/humansoldier_damage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "ai/aidetection.h"
#include "ai/humanai.h"
#include "ai/humanaiconfig.h"
#include "ai/humansoldier.h"
#include "ai/humansoldier_fixture.h"
#include "ai/humansoldier_states.h"
#include "common/sound_pack.h"
#include "foundation/ldebug.h"
#include "foundation/tasklist.h"
#include "game/game.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "humans/human.h"
#include "humans/humananim.h"
#include "humans/humanview.h"
#include "models/hierarchy.h"
#include "multiplayer/netmanager.h"
#include "weapons/ammotype.h"
#include "weapons/flashbang.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"

namespace {

using vaq2test::SoldierFixture;

constexpr uint32_t G = HUMANSOLDIER_SIGNAL_ON_GROUND, kHit = HUMANSOLDIER_SIGNAL_HIT, kDie = HUMANSOLDIER_SIGNAL_DIE;
constexpr uint32_t kDone = HUMANSOLDIER_SIGNAL_ANIM_DONE, kUpperDone = HUMANSOLDIER_SIGNAL_UPPER_ANIM_DONE;
constexpr uint32_t kKneelBit = HUMANSOLDIER_SIGNAL_KNEEL_BIT;
// kMax is the maximum damage given to HumanDamage_Init in SetUp, so raw hits totalling 6 + 6, one
// of 10 or one of 20 are the kill cases used below.
constexpr float kMax = 10.0f;

// An AI event as a receiver saw it.
struct Seen {
    // The task whose event handler ran; SeenBy filters on it to tell the broadcast listener apart
    // from the soldier's own agent.
    QTask* ptReceiver;
    HumanAIEventInfo tInfo;
    Real64x3 vPosition;  // what the info pointed at
};
// Every event Record sees, in order of arrival. It is cleared in SetUp and again before the action
// a case checks, so counts and order cover only that action.
std::vector<Seen> g_seen;
// Linked in SetUp as the send-event handler of both the agent's type and the listener's type. It
// copies the info by value and reads the pointed-at position now, because the test inspects the
// log only after the event returns. A null pvPosition is logged as the zero vector.
void* Record(QTask* receiver, void* context) {
    const auto* info = static_cast<const HumanAIEventInfo*>(context);
    g_seen.push_back({receiver, *info, info->pvPosition ? *info->pvPosition : Real64x3{}});
    return nullptr;
}

// Text passed to the warning hook that SetUp installs. The table and after-load tests count these
// entries to see which AI types fell back to type 0.
std::vector<std::string> g_warnings;

// Each part's multiplier in the test table: all different.
float Multiplier(int32_t part) { return 1.0f + 0.25f * float(part); }

// The fixture gives the soldier an agent, logs events for that agent and for a separate listener,
// and gives the soldier a private part table whose multipliers are all different. It also adds
// helpers that deliver bullets, stabs and explosions through the soldier's event handlers.
class SoldierDamageTest : public SoldierFixture {
protected:
    // The base setup must run first. When it reports a skip, nothing here is created, and TearDown
    // checks each member before it releases anything.
    void SetUp() override {
        SoldierFixture::SetUp();
        if (IsSkipped()) return;
        agent_ = GiveAgent();
        // A second task type and task are made so that events reaching the human task list can be
        // told apart from events sent to the agent.
        QTask_LinkQTaskEventHandlerFn(agentType_, HumanAI_GetSendEventQTaskEvent(), Record);
        listenerType_ = QTask_NewQTaskType("TestDamageListener", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(listenerType_, HumanAI_GetSendEventQTaskEvent(), Record);
        listener_ = QTask_NewFn(root_, listenerType_, nullptr);
        QTaskList_Register(Human_GetHumanQTaskList(), listener_);
        // Type 0's rows are copied whole so the reaction states stay real; only the multipliers
        // are replaced. The soldier's damage record is then initialised from this private copy, so
        // the shared per-type tables are left alone.
        const HumanDamagePartData* row0 = HumanSoldier_GetDamagePartTable(0);
        for (int32_t p = 0; p < HUMANDAMAGE_NUM_PARTS; ++p) {
            table_[p] = row0[p];
            table_[p].vMultiplier = Multiplier(p);
        }
        HumanDamage_Init(&h_->Damage, table_, kMax);
        // With this orientation the soldier faces +y. Shoot's default line along +y counts as
        // coming from behind, and Explode puts the centre in front.
        h_->tBoneDynCubeObj.tModelObj.mOrientation = kFacingY;
        // The death-animation cycle is a global shared by all soldiers. It is reset here so that
        // each test can assert its value before every standing death.
        HumanSoldier_iDeathAnimCycle = 0;
        ammo_.isUsedForAccuracy = 1;
        g_seen.clear();
        g_warnings.clear();
        LDebug_SetWarning([](const char* text) { g_warnings.push_back(text); });
    }
    // Teardown undoes SetUp in reverse. The listener leaves the human list before the fixture
    // tears down, and its task type is deleted only after SoldierFixture::TearDown has run.
    void TearDown() override {
        LDebug_SetWarning(nullptr);
        if (listener_) QTaskList_Remove(Human_GetHumanQTaskList(), listener_);
        if (sounds_) QTask_Delete(sounds_);
        // The state functions are set up again before the fixture's own teardown runs.
        HumanSoldier_InitStateFunctions();
        SoldierFixture::TearDown();
        if (listenerType_ != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(listenerType_);
    }

    // A bullet (or stab) of the weapon kind into the bone, travelling along
    // the line (from behind by default), fired by the shooter.
    void Shoot(const char* bone, float damage, int32_t kind = WEAPONTYPE_GUN, QTask* shooter = nullptr,
               Real32x3 line = {0.0f, 4096.0f, 0.0f}) {
        // The shared weapon_ and trace_ are rewritten on every call, so nothing from the previous
        // shot is carried over. The ASSERT in this void helper returns only from Shoot, not from
        // the calling test.
        weapon_.eWeaponType = kind;
        trace_ = TraceLinesResult{};
        trace_.isHit = 1;
        trace_.nBone = Hierarchy_FindBone(Human_GetHierarchy(soldier_), bone);
        ASSERT_GE(trace_.nBone, 0) << bone;
        // The hit point is 1.5 above the soldier's position. The broadcast test compares each
        // event's position with this same point.
        trace_.vHitPoint = Above(1.5);
        WeaponHitInfo hit{&trace_, damage, line, shooter, {&weapon_, &ammo_}};
        QTask_TriggerQTaskEvent(soldier_, GameFunctions_GetWeaponHitQTaskEvent(), &hit);
    }
    // Only z is raised; x and y stay at the soldier's position.
    Real64x3 Above(double metres) const {
        const Real64x3& at = *Human_GetPos(soldier_);
        return Real64x3{at.x, at.y, at.z + metres * M};
    }
    // An explosion whose centre is `metres` ahead of the view, with an inner radius of 1 m.
    void Explode(double metres, float damage, QTask* owner = nullptr, int32_t ownerTeam = -1) {
        // The centre is measured from the view position rather than from the feet. This way the
        // distance used for the shake factor is exactly `metres` inner radii.
        Real64x3 view;
        HumanView_GetViewPosition(&view, h_->ptHumanView);
        centre_ = Real64x3{view.x, view.y + metres * M, view.z};
        ExplosionHitInfo e{};
        e.ptOwner = owner;
        e.pvCentre = &centre_;
        e.fDamage = damage;
        // The inner radius is set to one M. The cases in the shake test are therefore written as
        // multiples of the inner radius.
        e.fRadius = float(M);
        e.fFalloffRange = float(20 * M);
        e.nConstant = 90;
        e.iOwnerTeam = ownerTeam;
        QTask_TriggerQTaskEvent(soldier_, GameFunctions_GetExplosionHitQTaskEvent(), &e);
    }

    // Broadcast returns what reached the registered listener, and ToAgent returns what reached the
    // soldier's own agent. Both keep arrival order.
    std::vector<Seen> Broadcast() const { return SeenBy(listener_); }
    std::vector<Seen> ToAgent() const { return SeenBy(&agent_->tQTask); }
    static std::vector<Seen> SeenBy(const QTask* receiver) {
        std::vector<Seen> out;
        for (const Seen& s : g_seen)
            if (s.ptReceiver == receiver) out.push_back(s);
        return out;
    }
    // The result keeps the order of arrival, so comparing two vectors also checks the order in
    // which the events were sent.
    static std::vector<int32_t> Kinds(const std::vector<Seen>& seen) {
        std::vector<int32_t> out;
        for (const Seen& s : seen) out.push_back(s.tInfo.eType);
        return out;
    }

    int32_t Lower() const { return h_->tAnim.nLowerLayerState; }
    int32_t Upper() const { return h_->tAnim.nUpperLayerState; }
    // This makes the soldier alive and unhurt again, with only the on-ground signal set, so hit
    // and die bits from the last case are gone. It does not reset mission stats, the death cause
    // or isHeavyHitPlayed, and some tests rely on that.
    void Revive() {
        HumanDamage_ClearDamage(&h_->Damage);
        h_->isDead = 0;
        h_->tState.bStateSignal = G;
    }

    // An identity orientation, so the body faces +y as the test comments assume.
    static constexpr Real32x9 kFacingY{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    HumanAI* agent_ = nullptr;
    QTaskType listenerType_ = QTASK_TYPE_UNDEFINED;
    QTask* listener_ = nullptr;
    QTask* sounds_ = nullptr;
    HumanDamagePartData table_[HUMANDAMAGE_NUM_PARTS]{};
    WeaponType weapon_{};
    AmmoType ammo_{};
    TraceLinesResult trace_{};
    Real64x3 centre_{};
};

// ---- Tables ----

TEST_F(SoldierDamageTest, TheTuningFillsEachTypesMultipliersAndTheSharedReactionStates) {
    // The whole shared table is saved and copied back at the end, because other tests read these
    // rows directly.
    HumanDamagePartData saved[HUMANSOLDIER_DAMAGE_TABLES][HUMANDAMAGE_NUM_PARTS];
    std::memcpy(saved, HumanSoldier_aatDamagePartData, sizeof saved);
    QTask* holder = QTask_NewFn(root_, QTask_GetBaseQTaskType(), nullptr);
    HumanAIConfig_LoadSettings(holder);
    HumanAIConfig* config = HumanAIConfig_GetHumanAIConfigQTask();
    ASSERT_NE(config, nullptr);
    // Each multiplier is set to type × 100 + part, so a misplaced row is easy to spot; for
    // example, type 3, part 2 gives 302.
    for (int32_t type = 0; type < HUMANSOLDIER_DAMAGE_TABLES; ++type)
        for (int32_t p = 0; p < HUMANDAMAGE_NUM_PARTS; ++p)
            config->aptType[type]->afDamageMultiplier[p] = float(type * 100 + p);
    // A type without its item keeps the rows it had.
    HumanAIConfigItem* missing = config->aptType[4];
    // With type 4's config item removed, the init step skips that type. Its part 0 keeps the 7.0
    // written just before, and its other parts keep the saved values.
    config->aptType[4] = nullptr;
    HumanSoldier_aatDamagePartData[4][0].vMultiplier = 7.0f;
    HumanSoldier_InitDamagePartTable();
    // The item is put back before the checks, so the config stays whole for the code that uses it
    // after this test.
    config->aptType[4] = missing;
    for (int32_t type = 0; type < HUMANSOLDIER_DAMAGE_TABLES; ++type)
        for (int32_t p = 0; p < HUMANDAMAGE_NUM_PARTS; ++p)
            EXPECT_EQ(HumanSoldier_aatDamagePartData[type][p].vMultiplier, type == 4 ? (p ? saved[4][p].vMultiplier : 7.0f)
                                                                                     : float(type * 100 + p))
                << type << " " << p;
    // These are the reaction states at indices 0 to 3 and 10. The hit tests compare the same
    // numbers with Upper() and Lower(), for example 91 as the heavy head reaction and 115 to 117
    // as the light ones.
    struct Row {
        int32_t nPart;
        int32_t anWords[5];  // heavy, three light, heavy kneeling
    };
    // Head and groin share every standing entry. Only the groin has a kneeling entry, while the
    // head's is -1, like both arms.
    const Row rows[] = {
        {HUMANDAMAGE_PART_RIGHT_FOOT, {87, 121, 122, 123, 149}},    {HUMANDAMAGE_PART_RIGHT_UPPER_ARM, {88, 127, 128, 129, -1}},
        {HUMANDAMAGE_PART_LEFT_LOWER_LEG, {89, 118, 119, 120, 145}}, {HUMANDAMAGE_PART_LEFT_HAND, {90, 124, 125, 126, -1}},
        {HUMANDAMAGE_PART_HEAD, {91, 115, 116, 117, -1}},           {HUMANDAMAGE_PART_GROIN, {91, 115, 116, 117, 91}},
    };
    for (int32_t type = 0; type < HUMANSOLDIER_DAMAGE_TABLES; ++type)
        for (const Row& r : rows) {
            const int32_t* s = HumanSoldier_aatDamagePartData[type][r.nPart].anState;
            EXPECT_EQ((std::vector<int32_t>{s[0], s[1], s[2], s[3], s[10]}),
                      std::vector<int32_t>(r.anWords, r.anWords + 5))
                << "type " << type << " part " << r.nPart;
            // Index 4 is -1 in every checked row, for every type.
            EXPECT_EQ(s[4], -1);
        }
    std::memcpy(HumanSoldier_aatDamagePartData, saved, sizeof saved);
}

// AI types 0 to 5 get their own row. Types 6, 9 and -1 fall back to row 0 with one warning each,
// and the first warning names the 9.
TEST_F(SoldierDamageTest, AnAITypeOutsideTheSixTablesGetsTypeZerosWithAWarning) {
    for (int32_t type : {0, 3, 5}) EXPECT_EQ(HumanSoldier_GetDamagePartTable(type), HumanSoldier_aatDamagePartData[type]);
    EXPECT_TRUE(g_warnings.empty());
    for (int32_t type : {9, 6, -1}) EXPECT_EQ(HumanSoldier_GetDamagePartTable(type), HumanSoldier_aatDamagePartData[0]);
    ASSERT_EQ(g_warnings.size(), 3u);
    EXPECT_NE(g_warnings[0].find("9"), std::string::npos);
}

// ---- Weapon hits ----

TEST_F(SoldierDamageTest, TheDamageOfAHitFollowsThePartTheWeaponAndTheAgentsInstantDeath) {
    // The expected values use the test multipliers. With instant death on, a head shot is 0.5 ×
    // Multiplier(16) = 2.5. Turning it off makes head shots raw (0.5) but leaves a hand at 0.5 ×
    // 3.25 = 1.625. A knife is raw even on the head. The default line through "center" lands on
    // the back: 0.5 × 4.5 = 2.25.
    const struct Case {
        const char* zWhat;
        const char* zBone;
        int32_t nKind;
        uint8_t isInstantDeathOff;
        int32_t nPart;
        float fExpected;
    } cases[] = {
        {"head shot, instant death on", "head", WEAPONTYPE_GUN, 0, HUMANDAMAGE_PART_HEAD, 0.5f * Multiplier(16)},
        {"head shot, instant death off: raw", "head", WEAPONTYPE_GUN, 1, HUMANDAMAGE_PART_HEAD, 0.5f},
        {"instant death off spares only head and groin", "left hand", WEAPONTYPE_PISTOL, 1, HUMANDAMAGE_PART_LEFT_HAND,
         0.5f * Multiplier(9)},
        {"a knife is always raw", "head", WEAPONTYPE_KNIFE, 0, HUMANDAMAGE_PART_HEAD, 0.5f},
        {"a shot into the back", "center", WEAPONTYPE_SHOTGUN, 0, HUMANDAMAGE_PART_BACK, 0.5f * Multiplier(14)},
    };
    for (const Case& c : cases) {
        Revive();
        // Damage taken is preset to 1.0 to show that a hit adds its final damage to the existing
        // total rather than replacing it.
        s_->vDamageTaken = 1.0f;
        agent_->isInstantDeathOff = c.isInstantDeathOff;
        Shoot(c.zBone, 0.5f, c.nKind);
        EXPECT_EQ(h_->Damage.nLastPart, c.nPart) << c.zWhat;
        EXPECT_FLOAT_EQ(h_->Damage.atPart[c.nPart].vDamage, c.fExpected) << c.zWhat;
        EXPECT_FLOAT_EQ(h_->Damage.vDamage, c.fExpected) << c.zWhat;
        EXPECT_FLOAT_EQ(s_->vDamageTaken, 1.0f + c.fExpected) << c.zWhat;
        EXPECT_TRUE(h_->tState.bStateSignal & kHit) << c.zWhat;
    }
}

// The shooters stand at the same place, one on team 1 with the soldier and one on team 0. Only the
// team, invulnerability and the presence of an agent change between cases.
TEST_F(SoldierDamageTest, OwnTeamHumansAndInvulnerabilityDoNoHarmButAShotWithoutShooterDoes) {
    QTask* friendly = NewSoldier(Real64x3{0, -10 * M, 0}, 1);
    QTask* enemy = NewSoldier(Real64x3{0, -10 * M, 0}, 0);
    const struct {
        const char* zWhat;
        QTask* ptShooter;
        uint8_t isInvulnerable;
        bool hasAgent;
        bool isHurt;
    } cases[] = {
        {"own team", friendly, 0, true, false},
        {"other team", enemy, 0, true, true},
        {"no shooter", nullptr, 0, true, true},
        {"invulnerable", enemy, 1, true, false},
        {"without an agent every hit counts", friendly, 0, false, true},
    };
    for (const auto& c : cases) {
        Revive();
        agent_->isInvulnerable = c.isInvulnerable;
        // Removing the agent drops the friendly-fire and invulnerability checks, so even the
        // friendly shot hurts. The agent is put back after the loop.
        h_->ptHumanAI = c.hasAgent ? &agent_->tQTask : nullptr;
        Shoot("head", 0.5f, WEAPONTYPE_GUN, c.ptShooter);
        EXPECT_EQ(h_->Damage.vDamage > 0.0f, c.isHurt) << c.zWhat;
    }
    h_->ptHumanAI = &agent_->tQTask;
    // The shooter hears of its hits whether they count or not.
    EXPECT_EQ(Human_GetMissionStats(enemy)->nHits, 2);
}

TEST_F(SoldierDamageTest, AWoundingHitBroadcastsThreeEventsFromTheShootersSide) {
    // The enemy stands at (3, -4) in M units. Every event's direction is expected to carry that x
    // and y, and every event's source is the wounded soldier.
    QTask* enemy = NewSoldier(Real64x3{3 * M, -4 * M, 0}, 0);
    Shoot("head", 0.5f, WEAPONTYPE_GUN, enemy);
    const std::vector<Seen> seen = Broadcast();
    ASSERT_EQ(Kinds(seen), (std::vector<int32_t>{AIEVENT_TAKINGDAMAGE, AIEVENT_FRIENDLY_DAMAGE_SEEN, AIEVENT_WOUNDED_CRY}));
    const struct {
        int32_t nFlags;
        double fMetres;
    } expected[] = {{34, 5}, {419, 30}, {1314, 15}};
    for (size_t i = 0; i < seen.size(); ++i) {
        const HumanAIEventInfo& e = seen[i].tInfo;
        EXPECT_EQ(e.iTeam, 1);
        EXPECT_EQ(e.nFlags, expected[i].nFlags);
        EXPECT_FLOAT_EQ(e.fRange, float(expected[i].fMetres * M));
        EXPECT_EQ(seen[i].vPosition.z, Above(1.5).z) << "at the hit";
        EXPECT_EQ(e.ptSource, soldier_);
        EXPECT_EQ(e.ptRelated, nullptr);
        EXPECT_FLOAT_EQ(e.vDirection.x, float(3 * M));
        EXPECT_FLOAT_EQ(e.vDirection.y, float(-4 * M));
    }
    // A 0.5 head shot against the maximum of 10 leaves the soldier alive, so no kill is scored.
    EXPECT_EQ(h_->isDead, 0);
    EXPECT_EQ(Human_GetMissionStats(enemy)->nKills, 0);
}

TEST_F(SoldierDamageTest, AKillRecordsItsCauseAndOnlyASingleHitKillIsSilent) {
    // The death voice sounds must exist for the agent to start one; a positive countdown
    // afterwards shows that it did.
    sounds_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    vaq2test::DefineTestSounds(dir_, sounds_, {"ai_death_1", "ai_death_2", "ai_death_3", "ai_death_4"});
    QTask* enemy = NewSoldier(Real64x3{0, -10 * M, 0}, 0);
    const struct Case {
        const char* zWhat;
        int32_t nKind;
        float fFirst;  // 0: no wounding hit first
        float fKilling;
        int32_t nCause;
        bool isSilent;
    } cases[] = {
        {"a pistol after a wound", WEAPONTYPE_PISTOL, 6.0f, 6.0f, HUMANSOLDIER_DEATH_PISTOL, false},
        {"a gun", WEAPONTYPE_GUN, 6.0f, 6.0f, HUMANSOLDIER_DEATH_GUN, false},
        {"a shotgun", WEAPONTYPE_SHOTGUN, 6.0f, 6.0f, HUMANSOLDIER_DEATH_SHOTGUN, false},
        {"a knife", WEAPONTYPE_KNIFE, 6.0f, 6.0f, HUMANSOLDIER_DEATH_OTHER, false},
        {"one knife stab at the maximum", WEAPONTYPE_KNIFE, 0.0f, kMax, HUMANSOLDIER_DEATH_OTHER, true},
        {"one shot above the maximum", WEAPONTYPE_GUN, 0.0f, 2 * kMax, HUMANSOLDIER_DEATH_GUN, true},
    };
    // Making head shots raw keeps the totals exact: 6 + 6 = 12 passes kMax, and a single 10 or 20
    // kills an unhurt soldier.
    agent_->isInstantDeathOff = 1;  // head shots deal their raw damage
    int32_t kills = 0;
    for (const Case& c : cases) {
        Revive();
        if (c.fFirst > 0.0f) Shoot("head", c.fFirst, c.nKind, enemy);
        // The log and the sound countdown are cleared between the wounding shot and the killing
        // shot, so only the kill's events and voice are checked.
        g_seen.clear();
        agent_->nSoundCountdown = 0;
        // The line's z of 100 lets the test see that the stored hit direction comes from the
        // killing shot's line.
        const Real32x3 line{0.0f, 4096.0f, 100.0f};
        Shoot("head", c.fKilling, c.nKind, enemy, line);
        // Revive does not reset the enemy's stats, so its kill count rises by one per case.
        ++kills;
        EXPECT_EQ(h_->isDead, 1) << c.zWhat;
        EXPECT_TRUE(h_->tState.bStateSignal & kDie) << c.zWhat;
        EXPECT_EQ(s_->eDeathCause, c.nCause) << c.zWhat;
        EXPECT_EQ(s_->vKillingHitDamage, c.fKilling) << c.zWhat;
        EXPECT_EQ(h_->tHitDirection.z, 100.0f) << c.zWhat << ": the shot's direction";
        EXPECT_EQ(Human_GetMissionStats(enemy)->nKills, kills) << c.zWhat;
        const std::vector<Seen> seen = Broadcast();
        const std::vector<int32_t> loud{AIEVENT_FRIENDLY_DYING, AIEVENT_DEATH_CRY};
        const std::vector<int32_t> quiet{AIEVENT_FRIENDLY_DYING};
        // A soldier killed by a single hit sends only the friendly-dying event. One who was
        // wounded first also sends a death cry, with team -1 and a 5 M range.
        EXPECT_EQ(Kinds(seen), c.isSilent ? quiet : loud) << c.zWhat;
        EXPECT_EQ(agent_->nSoundCountdown > 0, !c.isSilent) << c.zWhat << ": the ai_death voice";
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen[0].tInfo.nFlags, 419);
        EXPECT_FLOAT_EQ(seen[0].tInfo.fRange, float(30 * M));
        EXPECT_EQ(seen[0].tInfo.iTeam, 1);
        if (!c.isSilent) {
            EXPECT_EQ(seen[1].tInfo.iTeam, -1);
            EXPECT_EQ(seen[1].tInfo.nFlags, 1314);
            EXPECT_FLOAT_EQ(seen[1].tInfo.fRange, float(5 * M));
        }
    }
    // A dead body takes nothing more.
    const float total = h_->Damage.vDamage;
    // Revive is not called, so the soldier is still dead. The shot adds no damage and scores no
    // kill.
    Shoot("head", 1.0f, WEAPONTYPE_GUN, enemy);
    EXPECT_EQ(h_->Damage.vDamage, total);
    EXPECT_EQ(Human_GetMissionStats(enemy)->nKills, kills);
}

// ---- Explosions, close combat and flash-bangs ----

TEST_F(SoldierDamageTest, AnExplosionShakesFullyWithinThreeInnerRadiiAndNotAtNine) {
    // The factor is 1 up to three inner radii and falls linearly to 0 at nine. For example, 6
    // radii gives (9 - 6) / (9 - 3) = 0.5. Beyond nine it stays 0.
    const struct {
        float fRadii;
        float fFactor;
    } cases[] = {{0.0f, 1.0f}, {2.0f, 1.0f}, {3.0f, 1.0f}, {6.0f, 0.5f}, {9.0f, 0.0f}, {20.0f, 0.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(HumanSoldier_GetExplosionShakeFactor(c.fRadii * 1000.0f, 1000.0f), c.fFactor) << c.fRadii;
    EXPECT_EQ(HumanSoldier_GetExplosionShakeFactor(5.0f, 0.0f), 0.0f) << "no inner radius: only a direct hit shakes";
    // Through the handler: the view shakes at that strength.
    HumanView* view = HumanView_Get(h_->ptHumanView);
    // Zero-damage explosions at 2, 6 and 9 inner radii check that the handler scales a shake range
    // of 204.8 by the factor: 204.8, 102.4 and 0.
    for (const auto& c : {cases[1], cases[3], cases[4]}) {
        view->vShakeRange = 0.0f;
        Explode(c.fRadii, 0.0f);
        EXPECT_FLOAT_EQ(view->vShakeRange, c.fFactor * 204.8f) << c.fRadii;
    }
}

TEST_F(SoldierDamageTest, AnExplosionHurtsTheChestKillsWithCauseZeroAndIsNeverScoredTwice) {
    QTask* enemy = NewSoldier(Real64x3{0, -10 * M, 0}, 0);
    // An explosion always lands on the chest here, so its damage is 1.0 × Multiplier(chest).
    Explode(0.5, 1.0f, enemy, 0);
    EXPECT_EQ(h_->Damage.nLastPart, HUMANDAMAGE_PART_CHEST);
    EXPECT_FLOAT_EQ(h_->Damage.vDamage, Multiplier(HUMANDAMAGE_PART_CHEST));
    EXPECT_TRUE(h_->tState.bStateSignal & kHit);
    // The centre lies in +y, so the stored hit direction points toward -y, away from the blast.
    Explode(0.5, 2 * kMax, enemy, 0);
    EXPECT_EQ(h_->isDead, 1);
    EXPECT_EQ(s_->eDeathCause, HUMANSOLDIER_DEATH_EXPLOSION);
    EXPECT_EQ(s_->vKillingHitDamage, 2 * kMax);
    EXPECT_LT(h_->tHitDirection.y, 0.0f) << "away from the centre";
    EXPECT_EQ(Human_GetMissionStats(enemy)->nKills, 1);
    EXPECT_TRUE(Broadcast().empty()) << "an explosion raises no AI events";
    // The dead body still takes damage, but is not killed again.
    const float total = h_->Damage.vDamage;
    // Unlike a bullet, a blast still adds damage to a dead body, but the owner's kill count stays
    // at 1.
    Explode(0.5, 1.0f, enemy, 0);
    EXPECT_GT(h_->Damage.vDamage, total);
    EXPECT_EQ(Human_GetMissionStats(enemy)->nKills, 1);
    // The owner's own team and an invulnerable agent are spared.
    Revive();
    // A blast from an owner on team 1 does no harm to the revived soldier. Neither does the next
    // blast from the enemy once the agent is invulnerable, so the total is still 0 after both.
    QTask* friendly = NewSoldier(Real64x3{0, -10 * M, 0}, 1);
    Explode(0.5, 1.0f, friendly, 1);
    agent_->isInvulnerable = 1;
    Explode(0.5, 1.0f, enemy, 0);
    EXPECT_EQ(h_->Damage.vDamage, 0.0f);
}

TEST_F(SoldierDamageTest, CloseCombatHitsTheBackFromBehindAndAlwaysCriesOut) {
    // One attacker stands 2 M behind the soldier, which faces +y, and one stands 2 M ahead. The
    // attacker's side picks back or chest.
    QTask* behind = NewSoldier(Real64x3{0, -2 * M, 0}, 0);
    QTask* ahead = NewSoldier(Real64x3{0, 2 * M, 0}, 0);
    const struct {
        QTask* ptAttacker;
        uint8_t isInvulnerable;
        int32_t nPart;  // -1: no damage
    } cases[] = {{behind, 0, HUMANDAMAGE_PART_BACK}, {ahead, 0, HUMANDAMAGE_PART_CHEST}, {ahead, 1, -1}};
    for (const auto& c : cases) {
        Revive();
        g_seen.clear();
        agent_->isInvulnerable = c.isInvulnerable;
        // The blow's damage is multiplied by the part, like a bullet: 0.5 × Multiplier(part).
        HumanCloseCombatDamageInfo blow{0.5f, c.ptAttacker};
        QTask_TriggerQTaskEvent(soldier_, Human_GetCloseCombatDamageQTaskEvent(), &blow);
        if (c.nPart < 0) {
            EXPECT_EQ(h_->Damage.vDamage, 0.0f);
        } else {
            EXPECT_EQ(h_->Damage.nLastPart, c.nPart);
            EXPECT_FLOAT_EQ(h_->Damage.vDamage, 0.5f * Multiplier(c.nPart));
        }
        const std::vector<Seen> cries = Broadcast();
        // Exactly one wounded cry is broadcast, even when invulnerability stops the damage. Both
        // source and related point at the attacker, and the soldier's own agent also receives it.
        ASSERT_EQ(Kinds(cries), std::vector<int32_t>{AIEVENT_WOUNDED_CRY});
        EXPECT_EQ(cries[0].tInfo.iTeam, 1);
        EXPECT_EQ(cries[0].tInfo.nFlags, 1314);
        EXPECT_EQ(cries[0].tInfo.ptSource, c.ptAttacker);
        EXPECT_EQ(cries[0].tInfo.ptRelated, c.ptAttacker);
        EXPECT_FALSE(ToAgent().empty()) << "the soldier's own agent hears it too";
    }
    // A killing blow from behind.
    Revive();
    agent_->isInvulnerable = 0;
    // A blow of kMax kills an unhurt soldier. Close combat is recorded as the "other" cause, and
    // the direction from behind is normalised to +1 in y.
    HumanCloseCombatDamageInfo blow{kMax, behind};
    QTask_TriggerQTaskEvent(soldier_, Human_GetCloseCombatDamageQTaskEvent(), &blow);
    EXPECT_EQ(h_->isDead, 1);
    EXPECT_EQ(s_->eDeathCause, HUMANSOLDIER_DEATH_OTHER);
    EXPECT_FLOAT_EQ(h_->tHitDirection.y, 1.0f);
}

// A network client runs its own copy of a level soldier (it has no network
// record): only the server's hits count, so on a client no bullet, blast or
// blow hurts it, while the server's copy and a single player's are hurt.
TEST_F(SoldierDamageTest, OnlyTheServersHitsHurtASoldierInANetworkGame) {
    QTask* enemy = NewSoldier(Real64x3{0, 2 * M, 0}, 0);
    // The game mode and the net manager are process-wide, so the mode is saved here and restored,
    // and the manager is deleted, at the end.
    const int32_t mode = GameState_GetGameMode();
    QTask* net = QTask_NewFn(root_, QTask_GetBaseQTaskType(), nullptr);
    ASSERT_NE(NetManager_New(net), nullptr);
    const struct {
        int32_t nMode, nLocalID;
        bool isHurt;
    } cases[] = {{GAME_GAMEMODE_SINGLEPLAYER, 0, true},
                 {GAME_GAMEMODE_MULTIPLAYER, 0, true},
                 {GAME_GAMEMODE_MULTIPLAYER, 2, false}};
    for (const auto& c : cases) {
        GameState_SetGameMode(c.nMode);
        NetManager_SetLocalNetworkID(c.nLocalID);
        // The lambdas capture by reference and run at once inside the loop, so enemy and the
        // fixture members are still valid when they do.
        const std::function<void()> hits[] = {
            [&] { Shoot("head", 0.5f, WEAPONTYPE_GUN, enemy); },
            [&] { Explode(0.5, 1.0f, enemy, 0); },
            [&] {
                HumanCloseCombatDamageInfo blow{0.5f, enemy};
                QTask_TriggerQTaskEvent(soldier_, Human_GetCloseCombatDamageQTaskEvent(), &blow);
            }};
        for (size_t k = 0; k < std::size(hits); ++k) {
            Revive();
            hits[k]();
            EXPECT_EQ(h_->Damage.vDamage > 0.0f, c.isHurt) << "mode " << c.nMode << ", id " << c.nLocalID << ", hit " << k;
        }
    }
    GameState_SetGameMode(mode);
    QTask_Delete(net);
}

TEST_F(SoldierDamageTest, AFlashInFrontWithinItsRadiusReachesOnlyTheAgent) {
    const struct {
        double fAhead;
        float fRadius;
        bool isSeen;
    } cases[] = {{3, 5, true}, {-3, 5, false}, {6, 5, false}};
    for (const auto& c : cases) {
        g_seen.clear();
        const Real64x3 at{0, c.fAhead * M, 0};
        FlashBangInfo flash{&at, float(c.fRadius * M), 0};
        // A flash only informs the soldier's own agent; nothing is broadcast and no damage is
        // dealt.
        QTask_TriggerQTaskEvent(soldier_, FlashBang_GetFlashBangQTaskEvent(), &flash);
        EXPECT_TRUE(Broadcast().empty());
        const std::vector<Seen> seen = ToAgent();
        ASSERT_EQ(seen.size(), c.isSeen ? 1u : 0u) << c.fAhead;
        if (!c.isSeen) continue;
        EXPECT_EQ(seen[0].tInfo.eType, AIEVENT_FLASHBANG);
        EXPECT_EQ(seen[0].tInfo.nFlags, 67);
        EXPECT_EQ(seen[0].tInfo.iTeam, 0);
        EXPECT_FLOAT_EQ(seen[0].tInfo.fRange, float(c.fRadius * M));
        EXPECT_EQ(seen[0].tInfo.ptSource, nullptr);
    }
    EXPECT_EQ(h_->Damage.vDamage, 0.0f);
}

// ---- Hit states ----

TEST_F(SoldierDamageTest, TheHeavyReactionPlaysOnceWhenTheDamageTakenReachesTheThreshold) {
    // The chest is set so the upper-body reaction row is used in every case.
    h_->Damage.nLastPart = HUMANDAMAGE_PART_CHEST;
    const struct {
        float fTaken;
        bool isHeavy;
    } hits[] = {{0.2f, false}, {0.33f, true}, {0.5f, false}, {0.9f, false}};
    for (const auto& hit : hits) {
        s_->vDamageTaken = hit.fTaken;
        // Entering STAND before HIT makes each case a fresh entry into the hit state.
        Enter(HUMANSOLDIER_STATE_STAND);
        Enter(HUMANSOLDIER_STATE_HIT);
        if (hit.isHeavy)
            EXPECT_EQ(Upper(), 91) << hit.fTaken;
        else
            EXPECT_TRUE(Upper() >= 115 && Upper() <= 117) << hit.fTaken << ": " << Upper();
        EXPECT_EQ(Lower(), HUMANSOLDIER_ANIMSTATE_TENSE_LOWER_BODY) << "standing";
        EXPECT_EQ(h_->isRotateUpperBody, 0);
        EXPECT_EQ(h_->tState.pfState, HumanSoldier_RunStateHitUpperBody);
    }
    EXPECT_EQ(s_->isHeavyHitPlayed, 1);
}

TEST_F(SoldierDamageTest, ALegHitReactsWithTheLowerBodyAndKneelingWithTheKneelRow) {
    const struct {
        int32_t nPart;
        int32_t nPose;
        bool isHeavy;
        int32_t nLowFirst, nLowLast;
    } cases[] = {
        {HUMANDAMAGE_PART_RIGHT_FOOT, 0, true, 87, 87},   {HUMANDAMAGE_PART_LEFT_UPPER_LEG, 0, false, 118, 120},
        {HUMANDAMAGE_PART_RIGHT_LOWER_LEG, 1, true, 149, 149}, {HUMANDAMAGE_PART_LEFT_FOOT, 1, true, 145, 145},
        {HUMANDAMAGE_PART_LEFT_FOOT, 1, false, 27, 27},
    };
    for (const auto& c : cases) {
        // Clearing isHeavyHitPlayed lets the heavy column be chosen, and setting it forces a light
        // reaction. Pose 1 reads the kneeling column, for example 149 for the right lower leg and
        // 145 for the left foot.
        s_->isHeavyHitPlayed = c.isHeavy ? 0 : 1;
        s_->vDamageTaken = 1.0f;
        h_->Damage.nLastPart = c.nPart;
        h_->ePose = c.nPose;
        HumanSoldier_ChangeState(&h_->tState, HUMANSOLDIER_STATE_HIT, soldier_);
        EXPECT_TRUE(Lower() >= c.nLowFirst && Lower() <= c.nLowLast) << c.nPart << " pose " << c.nPose << ": " << Lower();
        // A leg reaction plays on the lower body while the upper body holds its tense pose.
        EXPECT_EQ(Upper(), HUMANSOLDIER_ANIMSTATE_TENSE_UPPER);
        EXPECT_EQ(h_->tState.pfState, HumanSoldier_RunStateHitLowerBody);
    }
    // A record without a table reacts by the first type's rows.
    h_->Damage.ptDamagePartData = nullptr;
    h_->Damage.nLastPart = HUMANDAMAGE_PART_RIGHT_FOOT;
    h_->ePose = 0;
    s_->isHeavyHitPlayed = 0;
    HumanSoldier_ChangeState(&h_->tState, HUMANSOLDIER_STATE_HIT, soldier_);
    EXPECT_EQ(Lower(), 87);
}

TEST_F(SoldierDamageTest, AHitReactionEndsInThePostureAskedForOrGivesWayToFallHitAndDeath) {
    const struct {
        const char* zWhat;
        int32_t nPart;  // decides the run: a leg plays on the lower body
        int32_t nPose;
        uint32_t bRun;
        int32_t nExpected;
    } cases[] = {
        {"upper reaction done: stand", HUMANDAMAGE_PART_HEAD, 0, G | kUpperDone, HUMANSOLDIER_STATE_STAND},
        {"upper reaction done with kneel bit 13", HUMANDAMAGE_PART_HEAD, 0, G | kUpperDone | kKneelBit, 27},
        {"the lower body waits for its own end", HUMANDAMAGE_PART_LEFT_FOOT, 0, G | kUpperDone, 41},
        {"lower reaction done", HUMANDAMAGE_PART_LEFT_FOOT, 0, G | kDone, HUMANSOLDIER_STATE_STAND},
        {"off the ground", HUMANDAMAGE_PART_HEAD, 0, kDie | kHit, HUMANSOLDIER_STATE_FALL},
        {"death before a hit", HUMANDAMAGE_PART_HEAD, 0, G | kDie | kHit, HUMANSOLDIER_STATE_DIE},
        {"a kneeling death", HUMANDAMAGE_PART_LEFT_FOOT, 1, G | kDie, HUMANSOLDIER_STATE_KNEEL_DIE},
        {"another hit", HUMANDAMAGE_PART_HEAD, 0, G | kHit | kUpperDone, HUMANSOLDIER_STATE_HIT},
    };
    for (const auto& c : cases) {
        Revive();
        h_->Damage.nLastPart = c.nPart;
        h_->ePose = c.nPose;
        Enter(HUMANSOLDIER_STATE_HIT);
        EXPECT_EQ(Run(c.bRun), c.nExpected) << c.zWhat;
        // Upper-body rotation is only checked on a return to standing, where it is expected to be
        // back on.
        if (c.nExpected == HUMANSOLDIER_STATE_STAND) {
            EXPECT_EQ(h_->isRotateUpperBody, 1) << c.zWhat;
        }
    }
}

TEST_F(SoldierDamageTest, ALieDownHitIgnoresHitsForTwentyTicks) {
    Enter(HUMANSOLDIER_STATE_LIE_DOWN_HIT);
    // The lower layer's animation state takes the same number as this state.
    EXPECT_EQ(Lower(), HUMANSOLDIER_STATE_LIE_DOWN_HIT);
    EXPECT_EQ(h_->ePose, 0);
    // During the first HUMANSOLDIER_LIE_DOWN_HIT_TICKS runs, repeated hits only advance the tick
    // counter. On the next hit after that, the reaction restarts with the counter at 0.
    for (int32_t tick = 1; tick <= HUMANSOLDIER_LIE_DOWN_HIT_TICKS; ++tick) {
        ASSERT_EQ(Run(G | kHit), HUMANSOLDIER_STATE_LIE_DOWN_HIT);
        ASSERT_EQ(s_->nLieDownHitTicks, tick) << "not restarted";
    }
    EXPECT_EQ(Run(G | kHit), HUMANSOLDIER_STATE_LIE_DOWN_HIT);
    EXPECT_EQ(s_->nLieDownHitTicks, 0) << "restarted by the hit after the twentieth tick";
    EXPECT_EQ(Run(G | kDone), HUMANSOLDIER_STATE_LIE_DOWN);
    Enter(HUMANSOLDIER_STATE_LIE_DOWN_HIT);
    // A die signal ends the lying hit at once, whatever the counter says.
    EXPECT_EQ(Run(G | kDie | kHit), HUMANSOLDIER_STATE_LIE_DOWN_DIE) << "death at once";
}

// ---- Deaths ----

TEST_F(SoldierDamageTest, KneelingAndLyingSoldiersKilledThroughALegDieInTheirPose) {
    const struct {
        int32_t nState;
        uint32_t bEntry;
        int32_t nDeath;
        int32_t nPose;
        int32_t nFirstAnim, nLastAnim;
    } cases[] = {
        {HUMANSOLDIER_STATE_KNEEL, G | kKneelBit, HUMANSOLDIER_STATE_KNEEL_DIE, 1, 55, 60},
        {HUMANSOLDIER_STATE_LIE_DOWN, G | HUMANSOLDIER_SIGNAL_LIE_DOWN, HUMANSOLDIER_STATE_LIE_DOWN_DIE, 2, 43, 43},
    };
    for (const auto& c : cases) {
        Revive();
        // The state is entered with its pose signals. The killing run ORs them back in, so the
        // pose is still known when the death is chosen.
        Enter(c.nState, c.bEntry);
        // A shot of 2 × kMax into the left foot kills the soldier outright; the part is a leg in
        // both poses.
        Shoot("left foot", 2 * kMax);
        ASSERT_EQ(h_->isDead, 1);
        EXPECT_EQ(Run(h_->tState.bStateSignal | c.bEntry), c.nDeath);
        EXPECT_EQ(h_->ePose, c.nPose);
        EXPECT_TRUE(Lower() >= c.nFirstAnim && Lower() <= c.nLastAnim) << Lower();
        EXPECT_EQ(h_->eHumanCameraMode, 3);
        EXPECT_EQ(h_->isLockOrientation, 1);
        // The body is expected to be in the detection list after its death.
        EXPECT_EQ(AIDetection_IsQTaskInDetectionList(soldier_), 1) << "a body can be found";
        EXPECT_EQ(h_->tState.pfState, HumanSoldier_RunStateDying);
    }
}

TEST_F(SoldierDamageTest, StandingDeathsTakeTheSharedCycleAndHeadShotsItsFirstThree) {
    // This second soldier dies through the same global cycle, which shows that the counter is
    // shared rather than held per body.
    QTask* other = NewSoldier(Real64x3{5 * M, 0, 0}, 1);
    const struct {
        QTask* ptBody;
        int32_t nPart;
        int32_t nCause;
        // Head shots pick 65, 66 and 67 by the cycle mod 3; for example, cycle 10 gives 10 mod 3 =
        // 1, which is 66. The other parts have fixed animations. The last row starts again at 0,
        // so the counter wraps after eleven deaths.
        int32_t nCycleBefore;
        int32_t nDeath;
    } deaths[] = {
        {nullptr, HUMANDAMAGE_PART_HEAD, HUMANSOLDIER_DEATH_GUN, 0, 65},
        {nullptr, HUMANDAMAGE_PART_HEAD, HUMANSOLDIER_DEATH_PISTOL, 1, 66},
        {nullptr, HUMANDAMAGE_PART_HEAD, HUMANSOLDIER_DEATH_OTHER, 2, 67},
        {nullptr, HUMANDAMAGE_PART_HEAD, HUMANSOLDIER_DEATH_GUN, 3, 65},
        {nullptr, HUMANDAMAGE_PART_HEAD, HUMANSOLDIER_DEATH_GUN, 4, 66},
        {other, HUMANDAMAGE_PART_LEFT_HAND, HUMANSOLDIER_DEATH_PISTOL, 5, 73},
        {nullptr, HUMANDAMAGE_PART_HEAD, HUMANSOLDIER_DEATH_GUN, 6, 65},
        {other, HUMANDAMAGE_PART_CHEST, HUMANSOLDIER_DEATH_OTHER, 7, 75},
        {nullptr, HUMANDAMAGE_PART_BACK, HUMANSOLDIER_DEATH_GUN, 8, 76},
        {nullptr, HUMANDAMAGE_PART_GROIN, HUMANSOLDIER_DEATH_GUN, 9, 77},
        {nullptr, HUMANDAMAGE_PART_HEAD, HUMANSOLDIER_DEATH_GUN, 10, 66},
        {other, HUMANDAMAGE_PART_HEAD, HUMANSOLDIER_DEATH_GUN, 0, 65},
    };
    for (const auto& d : deaths) {
        QTask* body = d.ptBody ? d.ptBody : soldier_;
        HumanSoldier* s = HumanSoldier_Get(body);
        Human* h = &s->tHuman;
        ASSERT_EQ(HumanSoldier_iDeathAnimCycle, d.nCycleBefore);
        h->Damage.nLastPart = d.nPart;
        s->eDeathCause = d.nCause;
        // A killing damage of 1.0 is meant to be too little to throw the body. Any push then
        // depends only on the part and the cause.
        s->vKillingHitDamage = 1.0f;  // too little to fly
        h->tHitDirection = Real32x3{0.0f, -2.0f, 0.0f};
        h->tSpeed = Real32x3{};
        h->tState.bStateSignal = G;
        HumanSoldier_ChangeState(&h->tState, HUMANSOLDIER_STATE_DIE, body);
        EXPECT_EQ(h->tAnim.nLowerLayerState, d.nDeath) << "cycle " << d.nCycleBefore;
        EXPECT_FLOAT_EQ(h->tHitDirection.y, -1.0f) << "normalised";
        // A head death gets no push. Otherwise the push along the normalised hit direction is 340
        // for a gun, 204 for a pistol and 0 for the other causes, with a rise of 136 whenever
        // there is a push.
        const float push = d.nPart == HUMANDAMAGE_PART_HEAD           ? 0.0f
                           : d.nCause == HUMANSOLDIER_DEATH_GUN       ? 340.0f
                           : d.nCause == HUMANSOLDIER_DEATH_PISTOL    ? 204.0f
                                                                      : 0.0f;
        EXPECT_FLOAT_EQ(h->tSpeed.y, -push) << "cycle " << d.nCycleBefore;
        EXPECT_FLOAT_EQ(h->tSpeed.z, push > 0.0f ? 136.0f : 0.0f);
    }
    // Entering the death state does not start the dying progress; the first Run does that.
    EXPECT_EQ(s_->nDeathProgress, HUMANSOLDIER_ALIVE) << "the dying run starts with the next tick";
    EXPECT_EQ(HumanSoldier_IsFullBody(soldier_), 1);
    EXPECT_EQ(h_->vStepHeight, 8192.0f);
}

TEST_F(SoldierDamageTest, ExplosionsAndShotgunsThrowTheBodyByTheSideThePushComesFrom) {
    const struct {
        int32_t nCause;
        float fDirectionY;  // the body faces +y
        int32_t nFirst, nLast;
    } cases[] = {
        {HUMANSOLDIER_DEATH_EXPLOSION, -1.0f, 80, 81},  // from the front: pushed back
        {HUMANSOLDIER_DEATH_EXPLOSION, 1.0f, 82, 82},
        {HUMANSOLDIER_DEATH_SHOTGUN, -1.0f, 81, 81},
        {HUMANSOLDIER_DEATH_SHOTGUN, 1.0f, 68, 68},
    };
    for (const auto& c : cases) {
        Revive();
        s_->eDeathCause = c.nCause;
        h_->tHitDirection = Real32x3{0.0f, c.fDirectionY, 0.0f};
        h_->tSpeed = Real32x3{};
        Enter(HUMANSOLDIER_STATE_DIE);
        EXPECT_TRUE(Lower() >= c.nFirst && Lower() <= c.nLast) << c.nCause << " " << c.fDirectionY << ": " << Lower();
        EXPECT_FLOAT_EQ(h_->tSpeed.y, 680.0f * c.fDirectionY);
        EXPECT_FLOAT_EQ(h_->tSpeed.z, 272.0f);
    }
    // These deaths choose their animation from the push direction and never advance the shared
    // death cycle.
    EXPECT_EQ(HumanSoldier_iDeathAnimCycle, 0) << "these deaths leave the cycle";
}

TEST_F(SoldierDamageTest, TheDeathTurnFacesThePushFromTheFrontOrTheBack) {
    const struct {
        Real32x3 vDirection;
        int32_t nResult;
        float fTurn;
    } cases[] = {
        {{0, 0, 0}, 1, 0.0f},       // nothing to face
        {{0, 5, 0}, 0, 0.0f},       // straight ahead
        {{-5, 5, 0}, 0, -0.25f},    // ahead and to the left: turn left an eighth
        {{5, -5, 0}, 1, -0.25f},    // behind and to the right: the back turns to it
    };
    for (const auto& c : cases) {
        h_->avChannel[0] = 0.5f;
        EXPECT_EQ(HumanSoldier_FindCollisionDirectionAndTurn(soldier_, &c.vDirection), c.nResult);
        // Only the zero-vector case has a y of 0, so this branch separates it from the cases that
        // turn.
        if (c.vDirection.y != 0.0f)
            EXPECT_NEAR(h_->avChannel[0], c.fTurn, 1e-5f) << c.vDirection.x;
        else
            EXPECT_EQ(h_->avChannel[0], 0.5f) << "the null vector turns nothing";
    }
}

TEST_F(SoldierDamageTest, TheDyingBodyLandsThenRestsWithoutLeavingItsDeathState) {
    Enter(HUMANSOLDIER_STATE_DIE);
    g_seen.clear();
    // The first tick starts dying and sends nothing. The end of the death animation then
    // broadcasts a ground impact from the body, with team -1 and a 5 M range.
    EXPECT_EQ(Run(G), HUMANSOLDIER_STATE_DIE);
    EXPECT_EQ(s_->nDeathProgress, HUMANSOLDIER_DYING);
    EXPECT_TRUE(Broadcast().empty());
    Run(G | kDone);
    const std::vector<Seen> seen = Broadcast();
    ASSERT_EQ(Kinds(seen), std::vector<int32_t>{AIEVENT_GROUNDIMPACT});
    EXPECT_EQ(seen[0].tInfo.iTeam, -1);
    EXPECT_EQ(seen[0].tInfo.nFlags, 1090);
    EXPECT_FLOAT_EQ(seen[0].tInfo.fRange, float(5 * M));
    EXPECT_EQ(seen[0].tInfo.ptSource, soldier_);
    // While the body is not at rest it stays dying, lying in pose 2 with its death animation
    // marked done.
    h_->isBodyAtRest = 0;
    EXPECT_EQ(Run(G), HUMANSOLDIER_STATE_DIE);
    EXPECT_EQ(h_->ePose, 2);
    EXPECT_EQ(h_->isDeathAnimationDone, 1);
    EXPECT_EQ(s_->nDeathProgress, HUMANSOLDIER_DYING);
    h_->isBodyAtRest = 1;
    // Once the body is at rest, even hit and die signals leave it in the death state, now marked
    // dead at rest.
    EXPECT_EQ(Run(G | kHit | kDie), HUMANSOLDIER_STATE_DIE);
    EXPECT_EQ(s_->nDeathProgress, HUMANSOLDIER_DEAD_AT_REST);
}

TEST_F(SoldierDamageTest, ADeadSoldiersInfraredLauncherIsDroppedAsThePlainOne) {
    // The types are defined before the gunner is created, because only a body made afterwards
    // carries an item of each.
    defs_->AddWeapon("WEAPON_ID_RPG7", "RPG7", WEAPONCATEGORY_PRIMARY, WEAPONTYPE_GUN);
    defs_->AddWeapon("WEAPON_ID_RPG_IR", "IR SAM", WEAPONCATEGORY_PRIMARY, WEAPONTYPE_GUN);
    // A body made after the types carries an item of each.
    QTask* gunner = NewSoldier(Real64x3{5 * M, 0, 0}, 1);
    WeaponHandler* w = Human_Get(gunner)->ptWeapon;
    ASSERT_NE(w, nullptr);
    Weapon_EnableWeaponType(w, "WEAPON_ID_RPG_IR", 1);
    w->ptCurrent = Weapon_GetWeaponTypeItemFromWeaponType(w, "WEAPON_ID_RPG_IR");
    ASSERT_NE(w->ptCurrent, nullptr);
    // The dropped pickup turns the plain launcher's item on and the infrared one's off.
    HumanSoldier_CreateGunPickups(gunner);
    EXPECT_EQ(Weapon_GetWeaponTypeItemFromWeaponType(w, "WEAPON_ID_RPG7")->isActive, 1);
    EXPECT_EQ(Weapon_GetWeaponTypeItemFromWeaponType(w, "WEAPON_ID_RPG_IR")->isActive, 0);
    // A body without a weapon handler drops nothing.
    Human_Get(gunner)->ptWeapon = nullptr;
    HumanSoldier_CreateGunPickups(gunner);
    Human_Get(gunner)->ptWeapon = w;
}

// ---- Seen dead and after loading ----

TEST_F(SoldierDamageTest, EachSquadIndexHasItsSeenDeadBitUpToSixtyThree) {
    const struct {
        int32_t nIndex;
        uint32_t bField0, bField1;
    } cases[] = {{0, 1u, 0}, {31, 0x80000000u, 0}, {32, 0, 1u}, {63, 0, 0x80000000u}, {64, 0, 0}, {-1, 0, 0}};
    for (const auto& c : cases) {
        // Both fields are cleared before every case, so each check sees only its own mark.
        s_->abSeenDeadBySquadBitField0 = s_->abSeenDeadBySquadBitField1 = 0;
        EXPECT_EQ(HumanSoldier_IsSeenDeadBySquadIndex(soldier_, c.nIndex), 0);
        HumanSoldier_MarkSeenDeadBySquadIndex(soldier_, c.nIndex);
        EXPECT_EQ(s_->abSeenDeadBySquadBitField0, c.bField0) << c.nIndex;
        EXPECT_EQ(s_->abSeenDeadBySquadBitField1, c.bField1) << c.nIndex;
        EXPECT_EQ(HumanSoldier_IsSeenDeadBySquadIndex(soldier_, c.nIndex), c.bField0 || c.bField1 ? 1 : 0);
    }
    // A null squad is never reported as having seen the body.
    EXPECT_EQ(HumanSoldier_IsSeenDeadBySquad(soldier_, nullptr), 0);
}

TEST_F(SoldierDamageTest, AfterLoadingTheRecordTakesItsTypesTableAndBadTeamSoldiersLeaveTheList) {
    const int32_t mission = GameState_GetGameMission();
    const struct {
        int32_t nAIType;
        int32_t nTable;
        int32_t nTeam;
        uint8_t isDead;
        int32_t nMission;
        int32_t isListed;
    } cases[] = {
        {2, 2, 1, 0, 1, 0}, {9, 0, 1, 0, 1, 0}, {5, 5, 0, 0, 1, 1},
        {0, 0, 1, 1, 1, 1}, {0, 0, 1, 0, 21, 1}, {0, 0, 1, 0, 22, 1},
    };
    for (const auto& c : cases) {
        agent_->eAIType = c.nAIType;
        h_->eTeam = c.nTeam;
        h_->isDead = c.isDead;
        GameState_SetGameMission(c.nMission);
        // Each case starts with the soldier in the list, so the result shows only what the
        // after-load step did.
        if (!AIDetection_IsQTaskInDetectionList(soldier_)) AIDetection_AddQTaskToDetectionList(soldier_);
        QTask_TriggerQTaskEventNoContext(soldier_, Level_GetUpdateInternalDataAfterLoadEvent());
        EXPECT_EQ(h_->Damage.ptDamagePartData, HumanSoldier_aatDamagePartData[c.nTable]) << c.nAIType;
        // After loading, the maximum damage is 1.0, not the kMax that SetUp passed to
        // HumanDamage_Init.
        EXPECT_EQ(h_->Damage.vMaxDamage, 1.0f);
        EXPECT_EQ(AIDetection_IsQTaskInDetectionList(soldier_), c.isListed) << c.nTeam << " " << int(c.isDead);
    }
    GameState_SetGameMission(mission);
    // Of all the cases, only AI type 9 lies outside the six tables, so exactly one warning is
    // expected.
    EXPECT_EQ(g_warnings.size(), 1u) << "AI type 9";
    AIDetection_RemoveQTaskFromDetectionList(soldier_);
}

}  // namespace
