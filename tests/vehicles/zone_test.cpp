// Hit zones and death zones: who a death zone asks and with what movement,
// and the hit zone that nothing hits.
#include "vehicles/deathzone.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/memory.h"
#include "foundation/tasklist.h"
#include "game/game.h"
#include "world/gamefunctions.h"
#include "level/tagitem.h"
#include "humans/human.h"
#include "humans/humandamage.h"
#include "models/magicobjconfig.h"
#include "models/modelobj.h"
#include "physics/physics_fixture.h"
#include "vehicles/hitzone.h"
#include "vehicles/train.h"
#include "world/qobj.h"
#include "weapons/smoke.h"
#include "world/worldquery.h"

namespace {

using vaq2test::PhysicsChainTest;

struct Heard {
    QTask* ptHuman;
    QTask* ptZone;
    Real32x3 vMovement;
};
std::vector<Heard> g_heard;

// Listener handler for the death-zone hit-test event; it copies the three speed components at the
// moment of the call, so later changes to the zone's own vector cannot alter what was recorded,
// and it returns nullptr.
void* HitTest(QTask* human, void* context) {
    const auto* test = static_cast<const DeathZoneHitTest*>(context);
    g_heard.push_back({human, test->ptDeathZone, {test->pfSpeed[0], test->pfSpeed[1], test->pfSpeed[2]}});
    return nullptr;
}

class ZoneTest : public PhysicsChainTest {
protected:
    // Saves the game mode to restore in TearDown and starts in mode 0, the mode under which the
    // first test expects zones to send. Both listeners of a bare-QTask-sized type are registered
    // into the human task list, so a zone that sends adds two records to g_heard per run.
    void SetUp() override {
        PhysicsChainTest::SetUp();
        g_heard.clear();
        mode_ = GameState_GetGameMode();
        GameState_SetGameMode(0);
        eHuman_ = QTask_NewQTaskType("TestListener", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(eHuman_, DeathZone_GetDeathZoneHitTestEvent(), HitTest);
        list_ = Human_GetHumanQTaskList();
        ASSERT_NE(list_, nullptr);
        for (QTask*& h : humans_) {
            h = QTask_NewFn(nullptr, eHuman_, nullptr);
            QTaskList_Register(list_, h);
        }
    }
    // Deletion runs zones first, then their owners, then the listeners. Listeners are taken out of
    // the human list before they are deleted, and their type is deleted only after every instance
    // of it.
    void TearDown() override {
        for (QTask* z : zones_) QTask_Delete(z);
        for (QTask* t : owners_) QTask_Delete(t);
        for (QTask* h : humans_) {
            QTaskList_Remove(list_, h);
            QTask_Delete(h);
        }
        QTask_DeleteQTaskType(eHuman_);
        GameState_SetGameMode(mode_);
        PhysicsChainTest::TearDown();
    }
    // Builds a model-object create record with no model name, an identity orientation, the given
    // owner and -1 for both attach index and bone. The zone is kept in zones_ for TearDown.
    QTask* Zone(QTaskType type, QTask* owner) {
        ModelObjCreateRecord record{};
        record.zModelName = "";
        record.mOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
        record.mRelativeOrientation = record.mOrientation;
        record.ptOwner = owner;
        record.nAttachIndex = -1;
        record.nBone = -1;
        QTask* z = QTask_NewFn(nullptr, type, &record);
        zones_.push_back(z);
        return z;
    }
    // Registers t for deletion in TearDown after the zones that may point at it.
    QTask* Owner(QTask* t) {
        owners_.push_back(t);
        return t;
    }

    int32_t mode_ = 0;
    QTaskType eHuman_ = QTASK_TYPE_UNDEFINED;
    QTaskList* list_ = nullptr;
    // Exactly two listeners, which is why every sending run is checked for two records.
    QTask* humans_[2] = {};
    std::vector<QTask*> zones_;
    std::vector<QTask*> owners_;
};

TEST_F(ZoneTest, ATrainZoneSendsTheLocomotivesVelocityWhileItMovesAndNeverInANetworkGame) {
    QTask* loco = Owner(QTask_NewFn(nullptr, Train_GetQTaskType(), nullptr));
    // The zone sits on a carriage whose parent is the locomotive, yet the movement it sends is the
    // locomotive's velocity set below.
    QTask* carriage = QTask_NewFn(loco, Train_GetQTaskType(), nullptr);
    QTask* zone = Zone(DeathZone_GetQTaskType(), carriage);

    // A new train has no velocity, so the first run sends nothing.
    DeathZone_RunHandler(zone);
    EXPECT_TRUE(g_heard.empty()) << "a standing train";

    Vehicle_Get(loco)->tPhysicsObj.tPhysics.vVelocity = {-300.0f, 0, 0};
    // vMovement is preset so the network-mode run can show it is left untouched: y is still 2
    // afterwards.
    DeathZone_Get(zone)->vMovement = {1, 2, 3};
    GameState_SetGameMode(1);
    DeathZone_RunHandler(zone);
    EXPECT_TRUE(g_heard.empty()) << "a network game";
    EXPECT_EQ(DeathZone_Get(zone)->vMovement.y, 2.0f) << "not even cleared";

    GameState_SetGameMode(0);
    // Back in mode 0 with the locomotive at -300 along x: each listener is asked once in
    // registration order, the movement x is -300, and the zone's own vMovement is cleared (y
    // becomes 0).
    DeathZone_RunHandler(zone);
    ASSERT_EQ(g_heard.size(), 2u);
    EXPECT_EQ(g_heard[0].ptHuman, humans_[0]);
    EXPECT_EQ(g_heard[1].ptHuman, humans_[1]);
    EXPECT_EQ(g_heard[0].ptZone, zone);
    EXPECT_EQ(g_heard[0].vMovement.x, -300.0f);
    EXPECT_EQ(DeathZone_Get(zone)->vMovement.y, 0.0f);
}

TEST_F(ZoneTest, AVehicleZoneSendsOnlyWhileTheVehicleIsNotIdle) {
    ASSERT_NE(CrateType(), nullptr);
    // Test vehicle type whose create handler initialises a rigid cube before Vehicle_Create. Its
    // delete handler runs Vehicle_Delete first and returns the cube's delete result.
    QTaskType vehicle = QTask_NewQTaskType("TestZoneVehicle", sizeof(Vehicle), Vehicle_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(vehicle, QTASK_EVENT_CREATE, [](QTask* t, void*) -> void* {
        RigidDynCubeObj_Init(nullptr, t, nullptr);
        Vehicle_Create(t);
        return nullptr;
    });
    QTask_LinkQTaskEventHandlerNoContextFn(vehicle, QTASK_EVENT_DELETE, [](QTask* t) -> void* {
        Vehicle_Delete(t);
        return RigidDynCubeObj_DeleteHandler(t);
    });
    QTask* v = QTask_NewFn(nullptr, vehicle, nullptr);
    PhysicsObj_Init(v, PhysicsObjType_FindType("crate"));
    PhysicsObj* p = &Vehicle_Get(v)->tPhysicsObj;
    QTask* zone = Zone(DeathZone_GetQTaskType(), v);

    p->nContacts = 1;  // resting on the ground, slower than the idle speed
    DeathZone_RunHandler(zone);
    EXPECT_TRUE(g_heard.empty());

    // Setting the velocity alone is not enough; the speed approximation is refreshed so the idle
    // check sees 500.
    p->tPhysics.vVelocity = {500.0f, 0, 0};
    Physics_UpdateSpeedApproximation(&p->tPhysics);
    DeathZone_RunHandler(zone);
    ASSERT_EQ(g_heard.size(), 2u);
    // g_heard[1] is the second listener; both carry the vehicle's 500 along x.
    EXPECT_EQ(g_heard[1].vMovement.x, 500.0f);

    // The zone is deleted and dropped from zones_ before its vehicle and that vehicle's type,
    // keeping the zone-before-owner order that TearDown would otherwise break.
    QTask_Delete(zone);
    zones_.clear();
    QTask_Delete(v);
    QTask_DeleteQTaskType(vehicle);
}

TEST_F(ZoneTest, AZoneOnAModelPartSendsItsOwnMovementOfTheTick) {
    QTask* part = Owner(QTask_NewFn(nullptr, RigidMagicObj_GetQTaskType(), nullptr));
    QTask* zone = Zone(DeathZone_GetQTaskType(), part);
    // With vMovement zero, the magic-object owner sends nothing; once vMovement is set, that
    // vector is sent unchanged.
    DeathZone_RunHandler(zone);
    EXPECT_TRUE(g_heard.empty()) << "the owner did not move";
    DeathZone_Get(zone)->vMovement = {0, 40, 0};
    DeathZone_RunHandler(zone);
    ASSERT_EQ(g_heard.size(), 2u);
    EXPECT_EQ(g_heard[0].vMovement.y, 40.0f);
}

TEST_F(ZoneTest, AZoneRunningIntoAHumanKillsItThroughTheHumansOwnHitTest) {
    QTask* part = Owner(QTask_NewFn(nullptr, RigidMagicObj_GetQTaskType(), nullptr));
    QTask* zone = Zone(DeathZone_GetQTaskType(), part);
    // Zone and human both sit at the origin, so only the zone's movement decides the outcome.
    QObj_Get(zone)->vPosition = {0, 0, 0};
    QTask* body = QTask_NewFn(nullptr, Human_GetQTaskType(), nullptr);
    Human* h = Human_Get(body);
    ASSERT_EQ(h->isActive, 1);
    QObj_Get(body)->vPosition = {0, 0, 0};
    const struct {
        float speed;  // units a tick along x
        uint8_t isDead;
    } cases[] = {{40.0f, 0}, {60.0f, 1}};
    for (const auto& c : cases) {
        DeathZone_Get(zone)->vMovement = {c.speed, 0, 0};
        DeathZone_RunHandler(zone);
        EXPECT_EQ(h->isDead, c.isDead) << c.speed;
    }
    // The kill shows up as 10000 damage on the chest part.
    EXPECT_FLOAT_EQ(h->Damage.atPart[HUMANDAMAGE_PART_CHEST].vDamage, 10000.0f);
    // Two runs times two listeners gives 4. The real human answers through its own handler, not
    // HitTest, so it adds no record.
    EXPECT_EQ(g_heard.size(), 4u) << "the other listeners were asked too";
    QTask_Delete(body);
}

TEST_F(ZoneTest, AHitZoneNeverCollidesNorReportsAHit) {
    QTask* zone = Zone(HitZone_GetQTaskType(), nullptr);
    CollisionFilter filter{1, nullptr};
    QTask_TriggerQTaskEvent(zone, QTASK_EVENT_COLLISION_EVAL, &filter);
    EXPECT_EQ(filter.isHit, 0);
    // The hit zone type has no weapon-hit handler and no trace-lines handler registered.
    EXPECT_EQ(QTask_GetHandler(GameFunctions_GetWeaponHitQTaskEvent(), zone->nType).pfContext, nullptr);
    EXPECT_EQ(QTask_GetHandler(QTaskEvent(QTASK_EVENT_TRACE_LINES), zone->nType).pfContext, nullptr);

    TraceLinesResult result{};
    result.isHit = 1;
    // Any non-null address serves here; the test only checks that the trace-hit handler resets it
    // to null along with isHit.
    result.ptFrontMaterial = reinterpret_cast<GameMaterial*>(&result);
    TraceLinesRequest trace{};
    trace.ptResults = &result;
    VehicleTraceHitZoneRequest request{&trace, nullptr};
    QTask_TriggerQTaskEvent(zone, Vehicle_GetTraceHitZoneQTaskEvent(), &request);
    EXPECT_EQ(result.isHit, 0);
    EXPECT_EQ(result.ptFrontMaterial, nullptr);
}

TEST_F(ZoneTest, AHitZoneConfigurationGetsItsTagItemsWithTheirDefaults) {
    QTask* owner = Owner(QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr));
    MagicObjConfig config{};
    // The event is triggered on the type, not an instance. It adds the tag items to owner and
    // allocates the parameter block into config.pParameters, which the test frees with
    // Mem_DeAlloc.
    MagicObjUpdateTagItemsRequest request{owner, &config};
    QTask_QTaskTypeTriggerQTaskEvent(HitZone_GetQTaskType(), MagicObjConfig_GetUpdateTagItemsQTaskEvent(), &request);
    ASSERT_NE(config.pParameters, nullptr);
    const auto* block = static_cast<const HitZoneParameters*>(config.pParameters);
    EXPECT_EQ(block->fMaxDamage, 5.0f);
    EXPECT_EQ(block->fSmokeDamageLevel, 0.0f);
    EXPECT_NE(TagItem_Find(owner, "HITZONE - Max damage"), nullptr);
    EXPECT_NE(TagItem_Find(owner, "HITZONE - Smoke damage level"), nullptr);
    Mem_DeAlloc(config.pParameters);
}

TEST_F(ZoneTest, AHitZoneKeepsOneSmokeWhoseIntensityIsItsShareOfTheMaximumDamage) {
    struct Case {
        float fMaxDamage;
        float fDamage;
        float fIntensity;
    };
    // Intensity is damage over maximum, capped at 1: 2/8 gives 0.25 and 12/8 gives 1.5, which is
    // capped to 1. A maximum of 0 or below gives 1 whatever the damage.
    const Case cases[] = {{8, 0, 0}, {8, 2, 0.25f}, {8, 12, 1}, {0, 1, 1}, {-3, 0, 1}};
    for (const Case& c : cases) {
        // The parameter block lives on the stack for one iteration; ptParameters is reset at the
        // end of the loop before the block goes out of scope while the zone lives on until
        // TearDown.
        HitZoneParameters parameters{c.fMaxDamage, 0};
        QTask* zone = Zone(HitZone_GetQTaskType(), nullptr);
        HitZone* z = reinterpret_cast<HitZone*>(zone);
        z->ptParameters = &parameters;
        HitZone_AddSmoke(zone, nullptr);  // no emitter yet: nothing
        const Real64x3 at{100, 200, 300};
        // The first creation places the emitter under the zone at the given point with intensity
        // 0. The second creation keeps the same emitter.
        HitZone_CreateSmoke(zone, &at);
        QTask* smoke = z->ptSmoke;
        ASSERT_NE(smoke, nullptr);
        EXPECT_EQ(smoke->ptParent, zone);
        EXPECT_EQ(Smoke_Get(smoke)->vPosition.y, 200.0);
        EXPECT_EQ(Smoke_Get(smoke)->fIntensity, 0.0f) << "unseen until damaged";
        const Real64x3 moved{1, 2, 3};
        HitZone_CreateSmoke(zone, &moved);
        EXPECT_EQ(z->ptSmoke, smoke) << "one emitter per zone";
        z->fDamage = c.fDamage;
        const Real64x3 there{-5, 6, 7};
        // Once damage is set, adding smoke moves the existing emitter to the new point and sets
        // its intensity from the damage share.
        HitZone_AddSmoke(zone, &there);
        EXPECT_FLOAT_EQ(Smoke_Get(smoke)->fIntensity, c.fIntensity) << c.fMaxDamage << " " << c.fDamage;
        EXPECT_EQ(Smoke_Get(smoke)->vPosition.x, -5.0);
        z->ptParameters = nullptr;
    }
}

}  // namespace
