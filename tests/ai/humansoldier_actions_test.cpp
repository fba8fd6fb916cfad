// The soldier's action states and upper-body machine: the grenade throw with
// its animation choice, arc, shout and number; the stand action's lookup and
// cutting; the mounted gun's seat and leaving; door, switch, close combat and
// silent kill; and the weapon raised, aimed, fired and lowered.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ai/aidetection.h"
#include "ai/aigraph.h"
#include "ai/graph.h"
#include "ai/humanai.h"
#include "ai/humansoldier.h"
#include "ai/humansoldier_fixture.h"
#include "ai/humansoldier_states.h"
#include "game/game.h"
#include "level/level.h"
#include "humans/human.h"
#include "humans/humananim.h"
#include "models/animblender.h"
#include "models/animcontroller.h"
#include "models/modelobj.h"
#include "multiplayer/netmanager.h"
#include "physics/physics_fixture.h"
#include "physics/physicsobjtype.h"
#include "script/script.h"
#include "weapons/grenade.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"

namespace {

// Short names for the signal bits. A test ORs them into one signal word, and the state handlers
// read that word on each run.
constexpr uint32_t G = HUMANSOLDIER_SIGNAL_ON_GROUND, kHit = HUMANSOLDIER_SIGNAL_HIT, kDie = HUMANSOLDIER_SIGNAL_DIE;
constexpr uint32_t kDone = HUMANSOLDIER_SIGNAL_ANIM_DONE, kUpperDone = HUMANSOLDIER_SIGNAL_UPPER_ANIM_DONE;
constexpr uint32_t kRelease = HUMANSOLDIER_SIGNAL_GRENADE_RELEASE;
constexpr uint32_t kStrike = HUMANSOLDIER_SIGNAL_CLOSE_COMBAT_STRIKE;
constexpr uint32_t kFire = HUMANSOLDIER_SIGNAL_FIRE, kAim = HUMANSOLDIER_SIGNAL_AIM;
constexpr uint32_t kTense = HUMANSOLDIER_SIGNAL_TENSE, kReload = HUMANSOLDIER_SIGNAL_RELOAD;
constexpr uint32_t kAction = HUMANSOLDIER_SIGNAL_STAND_ACTION;

// States other modules own: entering one is noted and the body holds there.
constexpr int32_t kWatched[] = {HUMANSOLDIER_STATE_FALL, HUMANSOLDIER_STATE_HIT, HUMANSOLDIER_STATE_DIE,
                                HUMANSOLDIER_STATE_DEAD};
// State numbers entered through the watched handlers, in order.
std::vector<int32_t> g_entered;
int32_t Hold(State*, void*) { return 0; }
// Records the entered state and then swaps in Hold, so later runs of the machine leave the soldier
// in that state instead of running other modules' logic.
int32_t Watch(State* state, void*) {
    g_entered.push_back(state->nStateState);
    state->pfState = Hold;
    return 0;
}

// The AI events broadcast to the humans.
struct HeardEvent {
    int32_t eType, iTeam, nFlags;
    float fRange;
    Real64x3 vPosition;
    QTask* ptSource;
};
std::vector<HeardEvent> g_heard;
void* Hear(QTask*, void* context) {
    const auto* e = static_cast<const HumanAIEventInfo*>(context);
    // An event with no position is stored with a zero vector.
    g_heard.push_back({e->eType, e->iTeam, e->nFlags, e->fRange, e->pvPosition ? *e->pvPosition : Real64x3{},
                       e->ptSource});
    return nullptr;
}

// Create and delete handlers for the mount type that return null and load nothing, so a mount is
// only a position and an orientation.
void* NoModel(QTask*, void*) { return nullptr; }
void* NoModelDelete(QTask*) { return nullptr; }

class SoldierActionsTest : public vaq2test::SoldierFixture {
protected:
    void SetUp() override {
        SoldierFixture::SetUp();
        // A skipped fixture has built nothing, so nothing more may be set up.
        if (IsSkipped()) return;
        // The fall, hit, die and dead handlers are replaced, so a test sees which of them was
        // entered without running it. TearDown restores the table with
        // HumanSoldier_InitStateFunctions.
        for (int32_t n : kWatched) HumanSoldier_apfState[n] = Watch;
        g_entered.clear();
        g_heard.clear();
        // An identity orientation, so the ahead offsets added along y by AimAhead lie in front of
        // the body.
        h_->tBoneDynCubeObj.tModelObj.mOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
        Arm();
        agent_ = GiveAgent();
        std::snprintf(agent_->zStandAnim, sizeof agent_->zStandAnim, "%s", "stand");
        // -1 means no throw weapon and no graph node until GiveGrenade or StandOnNode sets one.
        agent_->nThrowWeaponID = -1;
        agent_->nCurrentNode = -1;
        listenerType_ = QTask_NewQTaskType("TestActionsEar", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(listenerType_, HumanAI_GetSendEventQTaskEvent(), Hear);
        listener_ = QTask_NewFn(root_, listenerType_, nullptr);
        // Registered in the human list so that events the AI sends to humans reach Hear.
        QTaskList_Register(Human_GetHumanQTaskList(), listener_);
        mountType_ = QTask_NewQTaskType("TestMount", sizeof(ModelObj), ModelObj_GetQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(mountType_, QTASK_EVENT_CREATE, NoModel);
        QTask_LinkQTaskEventHandlerNoContextFn(mountType_, QTASK_EVENT_DELETE, NoModelDelete);
    }
    void TearDown() override {
        // With no root, SetUp stopped early and there is nothing to tear down.
        if (!root_) return;
        while (Grenade_GetCount() > 0) QTask_Delete(Grenade_GetGrenade(0));
        if (AIDetection_IsQTaskInDetectionList(soldier_)) AIDetection_RemoveQTaskFromDetectionList(soldier_);
        QTaskList_Remove(Human_GetHumanQTaskList(), listener_);
        if (graph_) QTask_Delete(&graph_->tGraph.tQTask);
        if (level_) QTask_Delete(level_);
        if (isPhysicsDefined_) PhysicsObjType_Delete();
        GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        HumanSoldier_InitStateFunctions();
        SoldierFixture::TearDown();
        // The test task types are deleted only after the fixture's teardown has removed every task
        // that could still be of those types.
        QTask_DeleteQTaskType(listenerType_);
        QTask_DeleteQTaskType(mountType_);
    }

    // One run of the upper-body machine on this signal word.
    void Upper(uint32_t signal) {
        h_->tState.bStateSignal = signal;
        HumanSoldier_MaintainUpperBodyState(soldier_);
    }
    // The upper-body machine's current handler, compared by address to tell which upper-body state
    // is running.
    HumanSoldierUpperBodyFn Handler() const { return s_->pfUpperBodyState; }
    bool FullBody() const { return (s_->bSoldierFlags & HUMANSOLDIER_FLAG_FULL_BODY) != 0; }
    std::string Lower() const {
        const char* name = HumanAnim_GetActiveAnimation(soldier_);
        return name ? name : "";
    }
    std::string UpperAnim() const {
        const char* name = HumanAnim_GetActiveUpperBodyAnimation(soldier_);
        return name ? name : "";
    }
    // The blend time the last change of the upper body took, in animation ticks.
    int32_t UpperBlendTicks() const { return AnimBlender_Get(h_->tAnim.ptBlender)->nBlendTime; }

    // A hand grenade of the explosion kind, given to the agent to throw. The
    // grenade needs a level to live in and a physics type of its kind.
    WeaponType* GiveGrenade(int32_t kind) {
        // The level, the three grenade models and their package are made once, by the first call
        // in a test. Later calls reuse them and only add a physics type and a weapon.
        if (!level_) {
            level_ = Level_New(nullptr);
            QTask_NewFn(level_, Level_GetDynamicQTaskType(), nullptr);
            const char* const models[] = {"gren_0", "gren_1", "gren_2"};
            for (const char* m : models) Model(m, vaq2test::CrateModel());
            EXPECT_NE(Package("grenades", vaq2test::PackageOf({"gren_0", "gren_1", "gren_2"})), nullptr);
        }
        const std::string model = "gren_" + std::to_string(kind);
        // Defines the grenade physics type, with the model and the explosion kind chosen by the
        // argument. The rest of the line is fixed for every kind.
        Script_ParseLineInt32(("DefinePhysicsObjType(" + std::to_string(Grenade_GetQTaskType()) +
                               ", 0, 0.5, 0, 0, 0, \"Grenade\", \"\", \"" + model +
                               "\", 1, 0, 0, 0, 0.3, 0.5, 0.5, 1, 0.001, 2.5, " + std::to_string(kind) + ")")
                                  .c_str());
        // Tells TearDown to delete the physics types defined here.
        isPhysicsDefined_ = true;
        const std::string id = "WEAPON_ID_TESTGRENADE" + std::to_string(kind);
        WeaponType* w = defs_->AddWeapon(id.c_str(), id.c_str(), WEAPONCATEGORY_GRENADE, WEAPONTYPE_GRENADE);
        std::snprintf(w->zFixedModel, sizeof w->zFixedModel, "%s", model.c_str());
        // The agent throws this weapon from now on; a later call replaces it.
        agent_->nThrowWeaponID = w->iWeaponID;
        return w;
    }
    // The agent aims at a point on the floor this far ahead of the body.
    void AimAhead(double metres) {
        const Real64x3* at = Human_GetPos(soldier_);
        // The point is moved along y only, so its horizontal distance from the soldier is the
        // given number of metres scaled by M.
        agent_->vAimPosition = Real64x3{at->x, at->y + metres * M, at->z};
    }
    // Runs the throw to its release on this signal word; the grenade made.
    QTask* Release(uint32_t signal = G | kRelease) {
        // The count before the run tells whether this run made a grenade; if it did, it is the
        // last in the list.
        const int32_t before = Grenade_GetCount();
        Run(signal);
        return Grenade_GetCount() > before ? Grenade_GetGrenade(Grenade_GetCount() - 1) : nullptr;
    }
    int32_t Shouts() const {
        int32_t n = 0;
        // Only grenade shouts are counted; other events heard are ignored.
        for (const HeardEvent& e : g_heard) n += e.eType == AIEVENT_GRENADESHOUT;
        return n;
    }

    // A mount whose seat is at the place, turned by the frame.
    QTask* Mount(const Real64x3& at, const Real32x9& frame) {
        QTask* gun = QTask_NewFn(root_, mountType_, nullptr);
        ModelObj* o = ModelObj_Get(gun);
        o->tDynCubeObj.tQObj.vPosition = at;
        o->mOrientation = frame;
        // Made the soldier's activate task, so that entering the stationary gun state finds this
        // mount.
        Human_SetActivateTask(soldier_, gun);
        return gun;
    }
    // Puts the agent on a node of a graph of its own, a vehicle node or not.
    void StandOnNode(bool isVehicle) {
        graph_ = reinterpret_cast<AIGraph*>(QTask_NewFn(nullptr, AIGraph_GetQTaskType(), nullptr));
        const Real64x3 at = *Human_GetPos(soldier_);
        // Node 3 is placed at the soldier's position. The vehicle criterion is what tells a
        // vehicle gun from a plain one.
        Graph_CreateNode(&graph_->tGraph, 3, &at, 0.0f, 1.0f, nullptr, isVehicle ? "NODECRITERIA_VEHICLE" : "", 0.0f,
                         0);
        agent_->ptGraph = graph_;
        agent_->nCurrentNode = 3;
    }

    HumanAI* agent_ = nullptr;
    QTaskType listenerType_ = QTASK_TYPE_UNDEFINED;
    QTaskType mountType_ = QTASK_TYPE_UNDEFINED;
    QTask* listener_ = nullptr;
    QTask* level_ = nullptr;
    AIGraph* graph_ = nullptr;
    bool isPhysicsDefined_ = false;
};

// ---- Grenade throw ----

TEST_F(SoldierActionsTest, ATargetCloserThanFiveMetresGetsTheLowThrow) {
    const struct {
        double fMetres;
        const char* zAnim;
    } cases[] = {{4.0, "stand_throw_grenade_low"}, {4.99, "stand_throw_grenade_low"}, {5.0, "stand_throw_grenade"},
                 {12.0, "stand_throw_grenade"}};
    for (const auto& c : cases) {
        Enter(HUMANSOLDIER_STATE_STAND);
        AimAhead(c.fMetres);
        Enter(HUMANSOLDIER_STATE_STAND_THROW_GRENADE);
        EXPECT_EQ(Lower(), c.zAnim) << c.fMetres << " m";
        EXPECT_TRUE(FullBody());
        EXPECT_EQ(s_->isGrenadeReleased, 0);
    }
}

TEST_F(SoldierActionsTest, TheReleaseThrowsOneGrenadeAndOnlyANormalOneRaisesTheShout) {
    const struct {
        int32_t eKind;
        int32_t nShouts;
    } cases[] = {{GRENADE_EXPLOSIONTYPE_NORMAL, 1}, {GRENADE_EXPLOSIONTYPE_FLASHBANG, 0},
                 {GRENADE_EXPLOSIONTYPE_SMOKE, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.eKind);
        g_heard.clear();
        WeaponType* w = GiveGrenade(c.eKind);
        AimAhead(8.0);
        Enter(HUMANSOLDIER_STATE_STAND_THROW_GRENADE);
        QTask* grenade = Release();
        ASSERT_NE(grenade, nullptr);
        EXPECT_EQ(Grenade_Get(grenade)->ptWeaponType, w);
        // The grenade's network number stays 0 in single player.
        EXPECT_EQ(Grenade_Get(grenade)->nNetworkID, 0) << "single player";
        EXPECT_GT(Grenade_Get(grenade)->nFuse, 15) << "the flight and 15 ticks more";
        EXPECT_EQ(s_->isGrenadeReleased, 1);
        // The release bit is cleared from the signal word once it has been acted on, so a later
        // run cannot throw again.
        EXPECT_EQ(Signal() & kRelease, 0u) << "the release is used up";
        ASSERT_EQ(Shouts(), c.nShouts);
        if (c.nShouts) {
            const HeardEvent& e = g_heard.back();
            EXPECT_EQ(e.iTeam, Human_GetTeam(soldier_));
            // The shout is sent at the target's position, from the soldier, to the soldier's own
            // team, with these fixed flags and range.
            EXPECT_EQ(e.nFlags, 1314);
            EXPECT_EQ(e.fRange, 40960.0f);
            EXPECT_EQ(e.vPosition.y, agent_->vAimPosition.y) << "at the target";
            EXPECT_EQ(e.ptSource, soldier_);
        }
        // isGrenadeReleased now blocks any further release in this throw, even when the release
        // bit comes again.
        EXPECT_EQ(Release(), nullptr) << "one grenade a throw";
        EXPECT_EQ(Run(G | kDone), HUMANSOLDIER_STATE_STAND);
        EXPECT_FALSE(FullBody());
    }
}

TEST_F(SoldierActionsTest, AnArcTheAgentCannotSolveThrowsNothingAndTheAnimationPlaysOut) {
    GiveGrenade(GRENADE_EXPLOSIONTYPE_NORMAL);
    // Straight overhead: no horizontal distance to throw over.
    const Real64x3* at = Human_GetPos(soldier_);
    // The target lies only straight up, with no horizontal distance, so no arc can be solved.
    agent_->vAimPosition = Real64x3{at->x, at->y, at->z + 3 * M};
    Enter(HUMANSOLDIER_STATE_STAND_THROW_GRENADE);
    EXPECT_EQ(Release(), nullptr);
    EXPECT_EQ(Signal() & kRelease, 0u) << "the release is used up all the same";
    EXPECT_EQ(s_->isGrenadeReleased, 0);
    EXPECT_EQ(Shouts(), 0);
    // Without a grenade the throw still waits for its animation to end before returning to
    // standing.
    EXPECT_EQ(Run(G), HUMANSOLDIER_STATE_STAND_THROW_GRENADE);
    EXPECT_EQ(Run(G | kDone), HUMANSOLDIER_STATE_STAND);
}

// No ground signal leads to a fall, a hit to the hit state and death to the die state, whether or
// not a hit comes with it. An animation end with all of them returns to standing first.
TEST_F(SoldierActionsTest, DeathWinsOverHitAndFallAndTheAnimationEndOverAllThree) {
    const struct {
        uint32_t bSignal;
        int32_t nState;
    } cases[] = {
        {0, HUMANSOLDIER_STATE_FALL},
        {kHit, HUMANSOLDIER_STATE_HIT},
        {G | kHit, HUMANSOLDIER_STATE_HIT},
        {kHit | kDie, HUMANSOLDIER_STATE_DIE},
        {G | kDie, HUMANSOLDIER_STATE_DIE},
        {kHit | kDie | kDone, HUMANSOLDIER_STATE_STAND},
        {G, HUMANSOLDIER_STATE_STAND_THROW_GRENADE},
    };
    // No grenade is given here, so these runs test only the state changes and never throw.
    for (const auto& c : cases) {
        AimAhead(8.0);
        Enter(HUMANSOLDIER_STATE_STAND_THROW_GRENADE);
        EXPECT_EQ(Run(c.bSignal), c.nState) << std::hex << c.bSignal;
        EXPECT_EQ(FullBody(), c.nState == HUMANSOLDIER_STATE_STAND_THROW_GRENADE) << std::hex << c.bSignal;
        // A watched state holds after it is entered, so each case starts over from standing.
        Enter(HUMANSOLDIER_STATE_STAND);
    }
}

TEST_F(SoldierActionsTest, OnANetworkServerTheSoldiersGrenadeTakesTheNextGrenadeNumber) {
    GiveGrenade(GRENADE_EXPLOSIONTYPE_NORMAL);
    GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    QTask* net = QTask_NewFn(root_, QTask_GetBaseQTaskType(), nullptr);
    ASSERT_NE(NetManager_New(net), nullptr);
    // Local network ID 0 acts as the server, which numbers the soldier's grenades itself.
    NetManager_SetLocalNetworkID(0);
    for (int32_t round = 0; round < 2; ++round) {
        // The next number is one past the counter and wraps at 255: a counter of 254 gives 0.
        const int32_t next = (Grenade_GetNextTaskID() + 1) % 255;
        AimAhead(8.0);
        Enter(HUMANSOLDIER_STATE_STAND_THROW_GRENADE);
        QTask* grenade = Release();
        ASSERT_NE(grenade, nullptr);
        EXPECT_EQ(Grenade_Get(grenade)->nNetworkID, next) << "round " << round;
    }
    // A client makes no grenade number of its own.
    NetManager_SetLocalNetworkID(2);
    const int32_t next = (Grenade_GetNextTaskID() + 1) % 255;
    Enter(HUMANSOLDIER_STATE_STAND_THROW_GRENADE);
    QTask* grenade = Release();
    ASSERT_NE(grenade, nullptr);
    EXPECT_EQ(Grenade_Get(grenade)->nNetworkID, 0);
    EXPECT_EQ(Grenade_GetNextTaskID(), next) << "the counter did not move";
    QTask_Delete(net);
}

// ---- Close combat ----

TEST_F(SoldierActionsTest, TheStrikeIsNotedOnceAndTheBlowEndsStanding) {
    Enter(HUMANSOLDIER_STATE_STAND_CLOSE_COMBAT);
    EXPECT_EQ(Lower(), "stand_close_combat");
    // The strike is noted and its bit cleared while the blow goes on, so one strike is dealt only
    // once.
    EXPECT_EQ(Run(G | kStrike), HUMANSOLDIER_STATE_STAND_CLOSE_COMBAT);
    EXPECT_EQ(s_->isStrikeDealt, 1);
    EXPECT_EQ(Signal() & kStrike, 0u);
    EXPECT_EQ(Run(G | kDone | kHit), HUMANSOLDIER_STATE_HIT) << "a hit comes first";
    // Entering the state again clears the strike flag for the new blow.
    Enter(HUMANSOLDIER_STATE_STAND_CLOSE_COMBAT);
    EXPECT_EQ(s_->isStrikeDealt, 0);
    EXPECT_EQ(Run(G | kDone), HUMANSOLDIER_STATE_STAND);
}

// ---- Stand action ----

TEST_F(SoldierActionsTest, TheStandActionIsLookedUpByWeaponThenClassThenBareName) {
    // The human type's own animation name becomes the first suffix tried for a stand action.
    std::snprintf(type_->zAnimationName, sizeof type_->zAnimationName, "%s", "test");
    for (const char* name : {"act1_test", "act1_rifle", "act1", "act2_rifle", "act2", "act3", "act5_pistol",
                             "act5_rifle", "act6_", "act6"})
        Load(name);
    const struct {
        const char* zName;
        int32_t eKind;
        const char* zFound;  // null: none, Stand at once
    } cases[] = {
        {"act1", WEAPONTYPE_GUN, "act1_test"},       {"act2", WEAPONTYPE_GUN, "act2_rifle"},
        {"act3", WEAPONTYPE_GUN, "act3"},            {"act4", WEAPONTYPE_GUN, nullptr},
        {"act5", WEAPONTYPE_PISTOL, "act5_pistol"},  {"act6", WEAPONTYPE_GRENADE, "act6_"},
        {"act2", WEAPONTYPE_SHOTGUN, "act2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zName);
        type_->eWeaponType = c.eKind;
        std::snprintf(agent_->zStandAnim, sizeof agent_->zStandAnim, "%s", c.zName);
        Enter(HUMANSOLDIER_STATE_STAND);
        Enter(HUMANSOLDIER_STATE_STAND_ACTION);
        if (!c.zFound) {
            EXPECT_EQ(State(), HUMANSOLDIER_STATE_STAND);
            EXPECT_FALSE(FullBody());
            continue;
        }
        EXPECT_EQ(State(), HUMANSOLDIER_STATE_STAND_ACTION);
        EXPECT_EQ(Lower(), c.zFound);
        EXPECT_TRUE(FullBody());
        // The upper body is not turned while a stand action plays the whole body.
        EXPECT_EQ(h_->isRotateUpperBody, 0);
    }
}

TEST_F(SoldierActionsTest, AStandActionIsCutByMovementOrFireAndRepeatsOnlyWithTheRepeatByte) {
    Load("guard_rifle");
    std::snprintf(agent_->zStandAnim, sizeof agent_->zStandAnim, "%s", "guard");
    const uint32_t kCuts[] = {HUMANSOLDIER_SIGNAL_LEFT, HUMANSOLDIER_SIGNAL_RIGHT, HUMANSOLDIER_SIGNAL_FORWARD,
                              HUMANSOLDIER_SIGNAL_BACKWARD, kFire, kAim};
    for (int32_t repeat = 0; repeat < 2; ++repeat) {
        HumanSoldier_SetStandActionRepeat(soldier_, repeat);
        for (uint32_t cut : kCuts) {
            Enter(HUMANSOLDIER_STATE_STAND_ACTION);
            // Tense and kneel requests do not cut a stand action; they wait until it ends.
            EXPECT_EQ(Run(G | kTense | HUMANSOLDIER_SIGNAL_KNEEL_BIT), HUMANSOLDIER_STATE_STAND_ACTION)
                << "other requests wait";
            // Any move, fire or aim request cuts the action back to standing at once, whatever the
            // repeat setting, and the upper body may turn again.
            EXPECT_EQ(Run(G | cut), HUMANSOLDIER_STATE_STAND) << std::hex << cut << " repeat " << repeat;
            EXPECT_FALSE(FullBody());
            EXPECT_EQ(h_->isRotateUpperBody, 1);
        }
        Enter(HUMANSOLDIER_STATE_STAND_ACTION);
        // When the animation ends, repeat 1 starts it again in the same state and repeat 0 returns
        // to standing.
        EXPECT_EQ(Run(G | kDone), repeat ? HUMANSOLDIER_STATE_STAND_ACTION : HUMANSOLDIER_STATE_STAND);
        EXPECT_EQ(FullBody(), repeat == 1) << "a repeat starts the animation over";
    }
}

// ---- Mounted gun ----

TEST_F(SoldierActionsTest, OnAPlainGunTheWholeBodyWorksItFromBehindItsSeat) {
    Real32x9 frame;
    // A frame turned by heading 1, so that the seat offset is rotated and the check below covers
    // the turn.
    Real32x9_CreateGamma(&frame, 1.0f);
    QTask* gun = Mount(Real64x3{}, frame);
    Enter(HUMANSOLDIER_STATE_STATIONARY_GUN);
    ASSERT_EQ(State(), HUMANSOLDIER_STATE_STATIONARY_GUN);
    // The gun's seat (its origin here) + frame x (0, -0.05 m, -1.55 m).
    const Real64x3* at = Human_GetPos(soldier_);
    // The offset's y part, -0.05 m or -204.8 units, turned by the frame, gives the x and y parts
    // here; the z part is the fixed -1.55 m.
    EXPECT_NEAR(at->x, 0.0 - frame.m01 * 204.8, 1e-2);
    EXPECT_NEAR(at->y, 0.0 - frame.m11 * 204.8, 1e-2);
    EXPECT_NEAR(at->z, -6348.8, 1e-2);
    EXPECT_NEAR(h_->vGamma, 1.0f, 1e-5);
    EXPECT_TRUE(FullBody());
    EXPECT_EQ(Lower(), "stand_fire_stationarygun");
    EXPECT_EQ(UpperAnim(), "");
    EXPECT_EQ(Human_GetAttachTask(soldier_), gun);
    // While seated, the soldier is attached to the gun and cannot turn on its own.
    EXPECT_EQ(h_->isLockOrientation, 1);
    EXPECT_EQ(Run(G | kHit | kFire), HUMANSOLDIER_STATE_STATIONARY_GUN) << "only death or a stand action leave";
    // A stand action takes the soldier off the gun: attach and activate tasks are cleared, the
    // orientation is freed and the upper body works again.
    EXPECT_EQ(Run(G | kAction), HUMANSOLDIER_STATE_STAND);
    EXPECT_EQ(Human_GetAttachTask(soldier_), nullptr);
    EXPECT_EQ(Human_GetActivateTask(soldier_), nullptr);
    EXPECT_EQ(h_->isLockOrientation, 0);
    EXPECT_FALSE(FullBody());
}

TEST_F(SoldierActionsTest, AtAVehicleGunTheSoldierKneelsWithAnIdleUpperBody) {
    StandOnNode(true);
    Mount(Real64x3{}, Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0});
    Enter(HUMANSOLDIER_STATE_STATIONARY_GUN);
    // At a vehicle gun the soldier takes a kneeling place with a different offset from the plain
    // gun's.
    EXPECT_NEAR(Human_GetPos(soldier_)->y, -3686.4, 1e-2);
    EXPECT_NEAR(Human_GetPos(soldier_)->z, -3891.2, 1e-2);
    // Pose 1 is kneeling: the lower body plays the kneel and the gun animation runs on the upper
    // body, under the idle handler.
    EXPECT_EQ(h_->ePose, 1);
    EXPECT_FALSE(FullBody());
    EXPECT_EQ(Lower(), "kneel_lowerbody");
    EXPECT_EQ(UpperAnim(), "stand_fire_stationarygun");
    EXPECT_EQ(Handler(), HumanSoldier_IdleUpperBodySignalHandler);
    // The idle machine leaves the gun's animation alone, whatever is asked.
    Upper(G | kAim | kTense | kReload | kHit);
    EXPECT_EQ(Handler(), HumanSoldier_IdleUpperBodySignalHandler);
    EXPECT_EQ(UpperAnim(), "stand_fire_stationarygun");
    // Even death first returns the soldier to standing and detaches the gun.
    EXPECT_EQ(Run(G | kDie), HUMANSOLDIER_STATE_STAND) << "death takes the soldier off first";
    EXPECT_EQ(Human_GetAttachTask(soldier_), nullptr);
}

TEST_F(SoldierActionsTest, AGunWithoutDefinedAnglesSeatsTheSoldierAtHeadingZero) {
    Real32x9 zero{};
    h_->vGamma = 2.0f;
    Mount(Real64x3{}, zero);
    Enter(HUMANSOLDIER_STATE_STATIONARY_GUN);
    EXPECT_EQ(State(), HUMANSOLDIER_STATE_STATIONARY_GUN);
    // A zero frame is taken as the identity, so the heading becomes 0 instead of keeping the
    // previous 2.0.
    EXPECT_EQ(h_->vGamma, 0.0f);
    EXPECT_NEAR(Human_GetPos(soldier_)->z, -6348.8, 1e-2) << "the frame is taken as the identity";
}

// ---- Door, switch, silent kill ----

TEST_F(SoldierActionsTest, DoorAndSwitchPlayTheirAnimationToTheEnd) {
    const struct {
        int32_t nState;
        const char* zAnim;
        bool isFullBody;
    } cases[] = {{HUMANSOLDIER_STATE_DOOR, "stand", false},
                 {HUMANSOLDIER_STATE_STAND_PRESS_SWITCH, "stand_press_switch", true}};
    for (const auto& c : cases) {
        Enter(c.nState);
        EXPECT_EQ(Lower(), c.zAnim);
        EXPECT_EQ(FullBody(), c.isFullBody);
        EXPECT_EQ(h_->isDisableDeltaTranslation, 0);
        // Neither fire nor a move cuts the animation; only its end returns the soldier to
        // standing.
        EXPECT_EQ(Run(G | kFire | HUMANSOLDIER_SIGNAL_FORWARD), c.nState);
        EXPECT_EQ(Run(G | kDone), HUMANSOLDIER_STATE_STAND);
        EXPECT_FALSE(FullBody());
    }
}

TEST_F(SoldierActionsTest, ASilentKillLeavesTheBodyDeadOnTheDetectionListAndEndsInDead) {
    // The silent kill sets the damage to this maximum, so the body counts as dead at once.
    h_->Damage.vMaxDamage = 1.0f;
    Enter(HUMANSOLDIER_STATE_SILENT_KILL);
    EXPECT_EQ(Lower(), "tba_silent_kill_guard");
    EXPECT_EQ(h_->isDead, 1);
    EXPECT_EQ(h_->Damage.vDamage, 1.0f);
    // The body is at rest from the start, leaves no blood pool and is placed on the detection
    // list.
    EXPECT_EQ(s_->nDeathProgress, HUMANSOLDIER_DEAD_AT_REST);
    EXPECT_EQ(h_->isNoBloodPool, 1);
    EXPECT_EQ(h_->isBodyAtRest, 1);
    EXPECT_TRUE(FullBody());
    EXPECT_TRUE(AIDetection_IsQTaskInDetectionList(soldier_));
    AnimController_Step(h_->tAnim.ptActiveLowerController, 9600);
    EXPECT_EQ(Run(G), HUMANSOLDIER_STATE_SILENT_KILL);
    EXPECT_EQ(h_->isBodyAtRest, 1) << "not before 2 s";
    // A four-second animation started at tick 9601 clears isBodyAtRest. With the short animation
    // stepped only 9600 ticks, the flag stayed set.
    Load("tba_silent_kill_guard_long", 4 * kAnimTicks);
    HumanAnim_SetAnimation(soldier_, Hierarchy_GetAnim(Human_GetHierarchy(soldier_), "tba_silent_kill_guard_long"),
                           9601, 0.0f);
    EXPECT_EQ(Run(G), HUMANSOLDIER_STATE_SILENT_KILL);
    EXPECT_EQ(h_->isBodyAtRest, 0);
    // Only the animation's end moves the soldier on, to the dead state.
    EXPECT_EQ(Run(G | kDone), HUMANSOLDIER_STATE_DEAD);
}

// ---- The upper-body machine ----

TEST_F(SoldierActionsTest, AnAimRaisesTheWeaponThenAimsFiresAndLowersItOverOneSecond) {
    Enter(HUMANSOLDIER_STATE_STAND);
    Upper(G);
    // A soldier whose upper body is idle while standing shows the stand animation on the upper
    // body.
    EXPECT_EQ(UpperAnim(), "stand") << "an idle upper body stands";
    Upper(G | kAim);
    EXPECT_EQ(Handler(), HumanSoldier_RaiseWeaponUpperBodySignalHandler);
    EXPECT_EQ(UpperAnim(), "weaponraise");
    Upper(G | kAim);
    EXPECT_EQ(Handler(), HumanSoldier_RaiseWeaponUpperBodySignalHandler) << "until the raise is done";
    Upper(G | kAim | kUpperDone);
    EXPECT_EQ(Handler(), HumanSoldier_AimUpperBodySignalHandler);
    EXPECT_EQ(UpperAnim(), "tense");
    // Fire runs only from aiming, and stops as soon as the fire bit is dropped.
    Upper(G | kAim | kFire);
    EXPECT_EQ(Handler(), HumanSoldier_FireUpperBodySignalHandler);
    EXPECT_EQ(UpperAnim(), "stand_fire");
    Upper(G | kAim);
    EXPECT_EQ(Handler(), HumanSoldier_AimUpperBodySignalHandler) << "back to aiming when the trigger is let go";
    Upper(G);
    EXPECT_EQ(Handler(), HumanSoldier_IdleUpperBodySignalHandler);
    EXPECT_EQ(UpperAnim(), "");
    // Dropping the aim lowers the weapon with a blend of one second, kAnimTicks long.
    EXPECT_EQ(UpperBlendTicks(), kAnimTicks) << "lowered over 1 s";
}

TEST_F(SoldierActionsTest, ATenseWeaponDropsAtOnceAndAHitTakesOverUntilTheReactionEnds) {
    Enter(HUMANSOLDIER_STATE_STAND);
    Upper(G | kTense);
    Upper(G | kTense | kUpperDone);
    EXPECT_EQ(Handler(), HumanSoldier_TenseUpperBodySignalHandler);
    EXPECT_EQ(UpperAnim(), "tense");
    // A hit overrides the tense state and runs its own reaction until it ends.
    Upper(G | kTense | kHit);
    EXPECT_EQ(Handler(), HumanSoldier_HitUpperBodySignalHandler);
    Upper(G | kTense);
    EXPECT_EQ(Handler(), HumanSoldier_HitUpperBodySignalHandler) << "the reaction runs";
    // The hit reaction ends here, and a reload requested at that moment starts its own animation.
    Upper(G | kReload | kDone);
    EXPECT_EQ(Handler(), HumanSoldier_ReloadUpperBodySignalHandler);
    EXPECT_EQ(UpperAnim(), "stand_reload");
    Upper(G | kTense | kUpperDone);
    EXPECT_EQ(Handler(), HumanSoldier_TenseUpperBodySignalHandler) << "reloaded, held ready again";
    Upper(G);
    EXPECT_EQ(Handler(), HumanSoldier_IdleUpperBodySignalHandler);
    EXPECT_EQ(UpperAnim(), "");
    // From tense, the weapon drops with no blend at all, unlike the one-second lowering after
    // aiming.
    EXPECT_EQ(UpperBlendTicks(), 0) << "dropped at once";
}

// A whole-body animation, a dying soldier or a lying pose each force the upper body back to idle,
// and it stays idle while the block lasts.
TEST_F(SoldierActionsTest, TheUpperBodyGivesWayToWholeBodyAnimationsDeathAndLyingDown) {
    const struct {
        const char* zWhat;
        void (*pfBlock)(HumanSoldier*);
    } cases[] = {
        {"full body", [](HumanSoldier* s) { s->bSoldierFlags |= HUMANSOLDIER_FLAG_FULL_BODY; }},
        {"dying", [](HumanSoldier* s) { s->nDeathProgress = HUMANSOLDIER_DYING; }},
        {"lying", [](HumanSoldier* s) { s->tHuman.ePose = 2; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zWhat);
        Enter(HUMANSOLDIER_STATE_STAND);
        s_->pfUpperBodyState = HumanSoldier_IdleUpperBodySignalHandler;
        Upper(G | kTense);
        Upper(G | kTense | kUpperDone);
        ASSERT_EQ(Handler(), HumanSoldier_TenseUpperBodySignalHandler);
        c.pfBlock(s_);
        Upper(G | kTense);
        EXPECT_EQ(Handler(), HumanSoldier_IdleUpperBodySignalHandler);
        Upper(G | kTense);
        EXPECT_EQ(Handler(), HumanSoldier_IdleUpperBodySignalHandler) << "and stays idle";
        EXPECT_EQ(UpperAnim(), "");
        // Every block is undone before the next case, so each case starts from a free upper body.
        s_->bSoldierFlags = 0;
        s_->nDeathProgress = HUMANSOLDIER_ALIVE;
        h_->ePose = 0;
    }
}

TEST_F(SoldierActionsTest, IdleWaitsForTheLowerBodyBlend) {
    Enter(HUMANSOLDIER_STATE_STAND);
    // Starts the stand animation again with 0.5 as its last argument, so a lower-body blend is
    // under way when the aim is asked for.
    HumanAnim_SetAnimationAndTimeFromState(soldier_, HUMANSOLDIER_STATE_STAND, 0, 0.5f);
    Upper(G | kAim);
    // While the lower body is still blending, an aim request does not leave idle and no upper-body
    // animation starts.
    EXPECT_EQ(Handler(), HumanSoldier_IdleUpperBodySignalHandler);
    EXPECT_EQ(UpperAnim(), "");
}

}  // namespace
