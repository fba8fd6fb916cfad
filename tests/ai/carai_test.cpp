// The car driver: wanted speed, thrust and steering, the patrol commands, the
// combat memory and chase, damage by body part, and save and load, driving a
// test car that keeps the controls it is handed.
#include "ai/carai.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ai/aidetection.h"
#include "ai/aigraph.h"
#include "ai/humansoldier_damage.h"
#include "ai/patrolpathcommand.h"
#include "common/chain_fixture.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "level/serialize.h"
#include "humans/human.h"
#include "models/animtask.h"
#include "models/modelobj.h"
#include "vehicles/car.h"
#include "script/script.h"
#include "weapons/ammotype.h"
#include "world/qobj.h"
#include "common/units.h"

namespace {

// Degrees to radians for the case tables, which place nodes by sine and cosine of an angle.
constexpr double kDegree = 3.14159265358979 / 180.0;
constexpr int32_t kGraphID = 120;
constexpr int32_t kPathID = 121;
constexpr int32_t kDriverID = 122;
// Converts the driver's speed unit of units per tick into km/h; SetForwardSpeed divides by it, so
// 30 km/h becomes a velocity of 30 / kKmh.
constexpr float kKmh = CARAI_UNITS_PER_TICK_TO_KMH;

// What the test car was handed by one "UpdateAnimData".
struct Controls {
    // nTime is the update's tick; steering, thrust and brake come from animation channels 0, 1 and
    // 3, as TestCarUpdate copies them.
    int32_t nTime;
    float fSteering, fThrust, fBrake;
};
// Every update the car receives, in order; tests read back() for the latest controls and compare
// size() before and after to see whether a tick handed any controls at all. SetUp empties it.
std::vector<Controls> g_controls;
// The detection that TestCarDetection hands out; it points at the fixture's detection_ during a
// test and is reset to null in TearDown.
AIDetection* g_detection = nullptr;

// Handler for the car's update-anim-data event: it keeps what the driver handed over instead of
// animating, and channel 2 is not recorded.
void* TestCarUpdate(QTask*, void* context) {
    const auto* u = static_cast<const AnimDataUpdate*>(context);
    g_controls.push_back({u->nTick, u->pfChannels[0], u->pfChannels[1], u->pfChannels[3]});
    return nullptr;
}
// Answers the driver's detection request with the fixture's detection, so Sighting decides what
// the driver sees.
void* TestCarDetection(QTask*, void* context) {
    static_cast<AIDetectionRequest*>(context)->ptDetection = g_detection;
    return nullptr;
}

using Command = std::pair<int32_t, int32_t>;

// Each test gets a test car at the origin with no rotation, a detection list, an AI graph under
// kGraphID and a damage table whose row 0 counts every part half; tests add nodes, a patrol path,
// humans and a driver as needed.
class CarAITest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        ChainFixture::SetUp();
        g_controls.clear();
        // The car type derives from Car but swaps in the two test handlers, so the driver's
        // controls are recorded and its sightings come from detection_.
        eCar_ = QTask_NewQTaskType("TestDriverCar", sizeof(Car), Car_GetQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(eCar_, AnimQTask_GetUpdateAnimDataQTaskEvent(), TestCarUpdate);
        QTask_LinkQTaskEventHandlerFn(eCar_, AIDetection_GetGetAIDetectionEvent(), TestCarDetection);
        // Bodies that are humans by type only.
        eHuman_ = QTask_NewQTaskType("TestDriverTarget", sizeof(Human), Human_GetQTaskType(), 0);
        // Create, run and delete do nothing, so these tasks only need their Human type and
        // position.
        QTask_LinkQTaskEventHandlerFn(eHuman_, QTASK_EVENT_CREATE, QTask_NullHandler);
        QTask_LinkQTaskEventHandlerNoContextFn(eHuman_, QTASK_EVENT_RUN, QTask_NullHandlerNoContext);
        QTask_LinkQTaskEventHandlerNoContextFn(eHuman_, QTASK_EVENT_DELETE, QTask_NullHandlerNoContext);
        g_detection = &detection_;
        // The save test clears and reinitialises it with these same arguments to drop every
        // sighting.
        AIDetection_InitDetection(&detection_, 1, AIDETECTION_RELATION_OTHER_ACTIVE, 1, 4, 8);
        // Registered under kGraphID, so a driver finds this graph through its nGraphID.
        graph_ = reinterpret_cast<AIGraph*>(QTask_NewFn(nullptr, AIGraph_GetQTaskType(), nullptr));
        Level_DefineQTaskID(kGraphID, &graph_->tGraph.tQTask);
        car_ = QTask_NewFn(nullptr, eCar_, nullptr);
        // No rotation: the case tables treat +y as straight ahead and -x as left.
        ModelObj_Get(car_)->mOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
        QObj_Get(car_)->vPosition = Real64x3{0, 0, 0};
        // Every part counts half: the part a shot finds does not matter here.
        std::memcpy(savedTable_, HumanSoldier_aatDamagePartData[0], sizeof savedTable_);
        for (HumanDamagePartData& row : HumanSoldier_aatDamagePartData[0]) row.vMultiplier = 0.5f;
    }
    void TearDown() override {
        // Tasks are deleted before their types, and the damage table is restored before the next
        // test reads it.
        QTask_Delete(car_);
        for (QTask* t : others_) QTask_Delete(t);
        QTask_Delete(&graph_->tGraph.tQTask);
        std::memcpy(HumanSoldier_aatDamagePartData[0], savedTable_, sizeof savedTable_);
        AIDetection_ClearDetection(&detection_);
        g_detection = nullptr;
        QTask_DeleteQTaskType(eHuman_);
        QTask_DeleteQTaskType(eCar_);
        ChainFixture::TearDown();
    }

    // A node of radius 1 and gamma 0 at a position given in metres and turned into world units by
    // M.
    void Node(int32_t id, double xMetres, double yMetres) {
        const Real64x3 at{xMetres * M, yMetres * M, 0};
        Graph_CreateNode(&graph_->tGraph, id, &at, 0.0f, 1.0f, nullptr, "", 0.0f, 0);
    }
    // The link's length is the straight distance between the two nodes, so nodes at 0 and 20 m
    // give 20 * M.
    void Link(int32_t a, int32_t b) {
        Real64x3 pa, pb;
        Graph_GetNodePos(&pa, Graph_GetNode(&graph_->tGraph, a));
        Graph_GetNodePos(&pb, Graph_GetNode(&graph_->tGraph, b));
        const Real64x3 d{pb.x - pa.x, pb.y - pa.y, pb.z - pa.z};
        Graph_CreateLink(&graph_->tGraph, a, b, 0)->fLength = static_cast<float>(Real64x3_Len(&d));
    }
    // A patrol path of the commands (kind, parameter), each with a level id.
    QTask* Path(const std::vector<Command>& commands) {
        // The path is registered under kPathID before its commands are made as its children; each
        // command gets its kind and parameter before its internal-data update, and the after-load
        // event on the path runs last, once every command exists.
        QTask* path = QTask_NewFn(nullptr, PatrolPath_GetQTaskType(), nullptr);
        others_.push_back(path);
        Level_DefineQTaskID(kPathID, path);
        QTask_TriggerQTaskEvent(path, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
        for (const Command& c : commands) {
            QTask* command = QTask_NewFn(path, PatrolPathCommand_GetQTaskType(), nullptr);
            Level_DefineQTaskID(Level_GetUniqueQTaskID(), command);
            auto* record = reinterpret_cast<PatrolPathCommand*>(command);
            record->eCommand = c.first;
            record->nParameter = c.second;
            QTask_TriggerQTaskEvent(command, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
        }
        QTask_TriggerQTaskEventNoContext(path, Level_GetUpdateInternalDataAfterLoadEvent());
        return path;
    }
    // The driver of the test car as a level file makes it.
    QTask* Driver(int32_t route = -1, const char* aiType = "0") {
        // The driver is made as the car's child and gets the level fields, then the same two
        // events a level load sends: internal data with a not-loading flag of 0, then after-load.
        QTask* t = QTask_NewFn(car_, CarAI_GetQTaskType(), nullptr);
        Level_DefineQTaskID(kDriverID, t);
        CarAI* d = CarAI_Get(t);
        d->nGraphID = kGraphID;
        d->nRouteID = route;
        std::snprintf(d->zAIType, sizeof d->zAIType, "%s", aiType);
        int32_t notLoading = 0;
        QTask_TriggerQTaskEvent(t, ParameterList_GetUpdateInternalDataQTaskEvent(), &notLoading);
        QTask_TriggerQTaskEventNoContext(t, Level_GetUpdateInternalDataAfterLoadEvent());
        return t;
    }
    // Kept in others_ so TearDown deletes it.
    QTask* NewHuman(double xMetres, double yMetres) {
        QTask* t = QTask_NewFn(nullptr, eHuman_, nullptr);
        others_.push_back(t);
        QObj_Get(t)->vPosition = Real64x3{xMetres * M, yMetres * M, 0};
        return t;
    }
    // The human on the car's detector, seen or not.
    AIDetectionListItem* Sighting(QTask* human, uint8_t isVisible) {
        // The item goes on the other-team list; tests set aisVisible[0] to 1 or 0 to show or hide
        // the human.
        AIDetectionListItem* item = AIDetection_NewListItem(&detection_, &detection_.tOtherTeamList, human);
        item->aisVisible[0] = isVisible;
        return item;
    }
    // Calls the run handler directly, one call per tick.
    void Tick(QTask* driver, int32_t n = 1) {
        for (int32_t i = 0; i < n; ++i) CarAI_RunHandler(driver);
    }
    // The kind of the command the driver's walker is on now.
    int32_t CurrentCommand(QTask* driver) {
        return PatrolPathCommand_GetCommand(PatrolPath_GetCurrentCommand(&CarAI_Get(driver)->tWalker));
    }
    // Speed along +y, the car's forward axis here, in the car's own unit, plus the thrust it
    // already has; for example, 20 km/h and 0.5 give a velocity of 20 / kKmh and afControl[0] of
    // 0.5.
    void SetForwardSpeed(float kmh, float presentThrust) {
        Car* c = Car_Get(car_);
        c->tVehicle.tPhysicsObj.tPhysics.vVelocity = Real32x3{0.0f, kmh / kKmh, 0.0f};
        c->tVehicle.afControl[0] = presentThrust;
    }

    QTaskType eCar_ = QTASK_TYPE_UNDEFINED;
    QTaskType eHuman_ = QTASK_TYPE_UNDEFINED;
    AIDetection detection_{};
    AIGraph* graph_ = nullptr;
    QTask* car_ = nullptr;
    std::vector<QTask*> others_;
    // Row 0 of the damage table as it was before SetUp changed it.
    HumanDamagePartData savedTable_[HUMANDAMAGE_NUM_PARTS]{};
};

// The cases fit a wanted speed that falls linearly from the limit at 0 degrees to 5 at 90 degrees
// or more: at 45 degrees it is (60 + 5) / 2 = 32.5. A node closer than 10 m gives the limit
// whatever the angle, and in combat that reach is 20 m.
TEST_F(CarAITest, WantedSpeedFollowsTheHeadingFarAwayAndTheTurnNearBy) {
    const struct {
        const char* zName;
        double x, y;  // the only node, metres
        float fLimit;
        bool isCombat;
        float fWanted;
    } cases[] = {
        {"straight ahead beyond 10 m", 0, 20, 60, false, 60.0f},
        {"45 degrees aside", 20 * std::sin(45 * kDegree), 20 * std::cos(45 * kDegree), 60, false, 32.5f},
        {"behind is at least 90 degrees", 0, -20, 60, false, 5.0f},
        {"near with a limit below 5", 0, 5, 3, false, 3.0f},
        {"near and straight on", 0, 5, 60, false, 60.0f},
        {"combat reaches 20 m", 15 * std::sin(45 * kDegree), 15 * std::cos(45 * kDegree), 60, true, 60.0f},
        {"combat far at 45 degrees", 30 * std::sin(45 * kDegree), 30 * std::cos(45 * kDegree), 60, true, 32.5f},
    };
    QTask* driver = Driver();
    CarAI* d = CarAI_Get(driver);
    for (const auto& c : cases) {
        Node(7, c.x, c.y);
        // Clearing the route fields makes each case search fresh from the single node.
        d->nEdgeNode0 = d->nEdgeNode1 = d->nStartNode = d->nDestNode = -1;
        d->isCombat = c.isCombat;
        // With node 7 as the only node, the search starts and ends there, so the wanted speed
        // depends only on where that node lies.
        ASSERT_EQ(CarAI_MakePath(driver, 7), 1) << c.zName;
        d->fSpeedLimit = c.fLimit;
        const float wanted = c.isCombat ? CarAI_FindWantedSpeedCombat(driver) : CarAI_FindWantedSpeedPatrol(driver);
        EXPECT_NEAR(wanted, c.fWanted, 1e-3) << c.zName;
        // The search is cleared and node 7 deleted so the next case can make node 7 again at its
        // own position.
        AIGraphAStarSearch_Clear(&d->tSearch);
        Graph_DeleteNode(Graph_GetNode(&graph_->tGraph, 7));
    }
}

// The cases fit thrust moving 0.01 per km/h away from the present thrust and clamped to 0..1: 10
// under gives 0.5 + 0.1 = 0.6, and 4 over gives 0.46. The brake comes on at more than 3 over (34
// but not 33) or whenever fBrakeHold is set.
TEST_F(CarAITest, ThrustChasesTheWantedSpeedAndBrakesThreeOver) {
    const struct {
        float fWanted, fSpeed, fPresent, fHold;
        float fThrust, fBrake;
    } cases[] = {
        {30, 20, 0.5f, 0, 0.6f, 0},  {30, 34, 0.5f, 0, 0.46f, 1}, {30, 33, 0.5f, 0, 0.47f, 0},
        {30, 20, 0.5f, 1, 0.6f, 1},  {200, 0, 0.9f, 0, 1.0f, 0},  {0, 90, 0.2f, 0, 0.0f, 1},
    };
    QTask* driver = Driver();
    CarAI* d = CarAI_Get(driver);
    for (const auto& c : cases) {
        // SetForwardSpeed also sets the present thrust, which FindWantedThrust starts from.
        SetForwardSpeed(c.fSpeed, c.fPresent);
        d->fWantedSpeed = c.fWanted;
        d->fBrakeHold = c.fHold;
        CarAI_FindWantedThrust(driver);
        EXPECT_NEAR(d->fThrust, c.fThrust, 1e-5) << c.fWanted << " at " << c.fSpeed;
        EXPECT_EQ(d->fBrake, c.fBrake) << c.fWanted << " at " << c.fSpeed;
    }
}

// Left is -x and steers negative. The cases give one sixth of full lock at 5 degrees and full lock
// by 15.
TEST_F(CarAITest, SteeringTurnsTowardTheNodeAndFullThrustLeavesAFifth) {
    const struct {
        double fDegrees;  // of the node, counted toward -x (left)
        float fSteering;
    } cases[] = {{5, -1.0f / 6}, {-5, 1.0f / 6}, {15, -1.0f}, {-15, 1.0f}, {0, 0.0f}};
    QTask* driver = Driver();
    CarAI* d = CarAI_Get(driver);
    for (const auto& c : cases) {
        // The node is 30 m away, fDegrees off the car's +y axis toward -x.
        Node(7, -30 * std::sin(c.fDegrees * kDegree), 30 * std::cos(c.fDegrees * kDegree));
        d->nEdgeNode0 = d->nEdgeNode1 = d->nStartNode = d->nDestNode = -1;
        ASSERT_EQ(CarAI_MakePath(driver, 7), 1);
        // In combat the steering is the heading's alone.
        d->isCombat = 1;
        d->fSpeedLimit = CARAI_CHASE_SPEED;
        CarAI_UpdateAIStateCombat(driver);
        EXPECT_NEAR(d->fSteering, c.fSteering, 1e-5) << c.fDegrees;
        d->isCombat = 0;
        // On patrol the steering is scaled by (1 - thrust) * 0.8 + 0.2 using the thrust from the
        // same call, so at thrust 1 it is a fifth; at 5 degrees that is -1/6 * 0.2 = -1/30. From
        // standstill with limit 60, both present thrusts end at thrust 1.
        for (float present : {0.0f, 1.0f}) {
            SetForwardSpeed(0, present);
            d->fSpeedLimit = 60;
            CarAI_UpdateAIStatePatrol(driver);
            EXPECT_NEAR(d->fSteering, c.fSteering * ((1 - d->fThrust) * 0.8f + 0.2f), 1e-5) << c.fDegrees;
        }
        EXPECT_EQ(d->fThrust, 1.0f) << "full thrust keeps a fifth";
        AIGraphAStarSearch_Clear(&d->tSearch);
        Graph_DeleteNode(Graph_GetNode(&graph_->tGraph, 7));
    }
}

// The cases fit a patrol box in the car's frame that admits 7.9 m across and 2.9 m along but not 8
// m across or 4 m along, and a combat circle that admits (2.1, 2.0), 2.9 m away, and 2.9 m ahead,
// but not 3.0 m; (7, 2) is in the box but outside the circle.
TEST_F(CarAITest, NodesAreReachedInsideTheBoxOnPatrolAndTheCircleInCombat) {
    const struct {
        double x, y;  // metres in the car's frame
        uint8_t isCombat;
        int32_t isOn;
    } cases[] = {
        {7, 2, 0, 1},   {0, 4, 0, 0},    {-7.9, -2.9, 0, 1}, {8, 0, 0, 0},
        {0, 2.9, 1, 1}, {0, 3.0, 1, 0},  {7, 2, 1, 0},       {2.1, 2.0, 1, 1},
    };
    QTask* driver = Driver();
    CarAI* d = CarAI_Get(driver);
    // The car faces -x: its frame's y is world -x.
    ModelObj_Get(car_)->mOrientation = Real32x9{0, -1, 0, 1, 0, 0, 0, 0, 1, 0};
    for (const auto& c : cases) {
        Node(3, -c.y, c.x);
        d->isCombat = c.isCombat;
        EXPECT_EQ(CarAI_IsOnNode(driver, 3), c.isOn) << c.x << ", " << c.y << " combat " << int(c.isCombat);
        Graph_DeleteNode(Graph_GetNode(&graph_->tGraph, 3));
    }
    // Node 3 was deleted by the last case.
    EXPECT_EQ(CarAI_IsOnNode(driver, 3), 0) << "a missing node is never reached";
    EXPECT_EQ(CarAI_IsOnNode(driver, -1), 0);
}

// Node 9 exists but has no links, so a search to it must fail.
TEST_F(CarAITest, ARouteLeadsNodeByNodeAndAFailedSearchKeepsThePreviousOne) {
    Node(0, 0, 0);
    Node(1, 0, 20);
    Node(2, 20, 20);
    Node(9, 100, 100);  // unlinked
    Link(0, 1);
    Link(1, 2);
    QTask* driver = Driver();
    CarAI* d = CarAI_Get(driver);
    ASSERT_EQ(CarAI_MakePath(driver, 2), 1);
    EXPECT_EQ(d->nStartNode, 0);
    EXPECT_EQ(d->nDestNode, 2);
    Real64x3 car{0, 0, 0}, to;
    // The car stands on node 0, so the first position is node 0 itself; the call then moves on to
    // index 1 and the edge 0-1.
    CarAI_GetPosFromPath(driver, &car, &to);
    EXPECT_EQ(to.y, 0.0) << "the start node, which the car stands on";
    EXPECT_EQ(d->nPathIndex, 1);
    EXPECT_EQ(d->nEdgeNode0, 0);
    EXPECT_EQ(d->nEdgeNode1, 1);
    // The car has not reached node 1, so the index stays at 1 and node 1 is returned again.
    CarAI_GetPosFromPath(driver, &car, &to);
    EXPECT_EQ(to.y, 20 * M) << "then the next one";
    EXPECT_EQ(d->nPathIndex, 1);

    // A failed search leaves the old route fields as they were.
    EXPECT_EQ(CarAI_MakePath(driver, 9), 0);
    EXPECT_EQ(d->nDestNode, 2) << "the route fields stay";
    EXPECT_EQ(d->nEdgeNode0, 0);
    // From the segment 0-1 the search starts at its end nearer the goal.
    ASSERT_EQ(CarAI_MakePath(driver, 2), 1);
    EXPECT_EQ(d->nStartNode, 1);
    EXPECT_EQ(d->nEdgeNode0, 1);
    EXPECT_EQ(d->nEdgeNode1, 1);
    EXPECT_EQ(d->nPathIndex, 0);
}

// An edge node the graph does not have is dropped, and the search starts from the node nearest the
// car, here node 0 at the origin.
TEST_F(CarAITest, AnEdgeNodeTheGraphLacksRestartsTheRouteFromTheNearestNode) {
    Node(0, 0, 0);
    Node(1, 0, 20);
    Link(0, 1);
    QTask* driver = Driver();
    CarAI* d = CarAI_Get(driver);
    d->nEdgeNode0 = d->nEdgeNode1 = 1500;  // as a save of another graph may give
    ASSERT_EQ(CarAI_MakePath(driver, 1), 1);
    EXPECT_EQ(d->nStartNode, 0);
    EXPECT_EQ(d->nEdgeNode0, 0);
}

// The walker waits on DELAY for 31 ticks and moves on during the 32nd tick. While it waits, the
// speed limit is 0 and the brake is held, and the steering set before the first tick is handed on
// as it was.
TEST_F(CarAITest, ADelayOf30HoldsTheWalker32Ticks) {
    Node(0, 0, 0);
    Path({{PATROLPATHCOMMAND_DELAY, 30}, {PATROLPATHCOMMAND_END, 0}});
    QTask* driver = Driver(kPathID);
    CarAI* d = CarAI_Get(driver);
    d->fSteering = 0.25f;
    Tick(driver, 31);
    EXPECT_EQ(CurrentCommand(driver), PATROLPATHCOMMAND_DELAY);
    EXPECT_EQ(d->fSpeedLimit, 0.0f);
    EXPECT_EQ(d->fBrakeHold, 1.0f);
    EXPECT_EQ(g_controls.back().fSteering, 0.25f) << "the controls are not recomputed while delaying";
    Tick(driver);
    EXPECT_EQ(CurrentCommand(driver), PATROLPATHCOMMAND_END);
    EXPECT_EQ(d->nDelayCounter, 0);
    EXPECT_EQ(d->nTime, 32);
}

// A 40 m leg: SETSPEED first, then WALKTO node 1, then CROUCH, which the messages below call
// unknown to the driver, and END.
TEST_F(CarAITest, PatrolCommandsDriveStopAndSetTheSpeed) {
    Node(0, 0, 0);
    Node(1, 0, 40);
    Link(0, 1);
    Path({{PATROLPATHCOMMAND_SETSPEED, 40},
          {PATROLPATHCOMMAND_WALKTO, 1},
          {PATROLPATHCOMMAND_CROUCH, 0},
          {PATROLPATHCOMMAND_END, 0}});
    QTask* driver = Driver(kPathID);
    CarAI* d = CarAI_Get(driver);
    // Loading with a route already sends one update at time 0 with thrust and brake at -1.
    const size_t placed = g_controls.size();
    ASSERT_EQ(placed, 1u);
    EXPECT_EQ(g_controls[0].nTime, 0) << "loading places the car";
    EXPECT_EQ(g_controls[0].fThrust, -1.0f);
    EXPECT_EQ(g_controls[0].fBrake, -1.0f);

    // The first tick takes SETSPEED and moves the walker to WALKTO, still handing controls at time
    // 0.
    Tick(driver);
    EXPECT_EQ(d->fSetSpeed, 40.0f);
    EXPECT_EQ(CurrentCommand(driver), PATROLPATHCOMMAND_WALKTO);
    EXPECT_EQ(g_controls.back().nTime, 0) << "the first tick places the car too";
    // The second tick starts the leg: the limit becomes the set speed, node 1 is the target, and
    // the controls carry time 1 with positive thrust and no brake.
    Tick(driver);
    EXPECT_EQ(d->fSpeedLimit, 40.0f) << "the next legs take the set speed";
    EXPECT_EQ(d->nTargetNode, 1);
    EXPECT_GT(g_controls.back().fThrust, 0.0f);
    EXPECT_EQ(g_controls.back().fBrake, -1.0f);
    EXPECT_EQ(g_controls.back().nTime, 1);

    // Node 1 is now 1 m ahead, inside the node box, so the next ticks finish WALKTO and pass
    // CROUCH.
    QObj_Get(car_)->vPosition = Real64x3{0, 39 * M, 0};
    Tick(driver, 2);
    EXPECT_EQ(CurrentCommand(driver), PATROLPATHCOMMAND_END) << "on the node, then past the unknown command";
    // END sets the limit to 0, hands a brake of 1 and centres the steering.
    Tick(driver);
    EXPECT_EQ(d->fSpeedLimit, 0.0f);
    EXPECT_EQ(g_controls.back().fBrake, 1.0f) << "END stops with the brake on";
    EXPECT_EQ(g_controls.back().fSteering, 0.0f);
}

// WALKTO to node 5, which the graph does not have: each tick hands no controls, the time stays 0,
// and the walker stays on WALKTO.
TEST_F(CarAITest, AWalkToAMissingNodeEndsEveryTickWithoutControls) {
    Node(0, 0, 0);
    Path({{PATROLPATHCOMMAND_WALKTO, 5}});
    QTask* driver = Driver(kPathID);
    const size_t before = g_controls.size();
    Tick(driver, 3);
    EXPECT_EQ(g_controls.size(), before);
    EXPECT_EQ(CarAI_Get(driver)->nTime, 0);
    EXPECT_EQ(CurrentCommand(driver), PATROLPATHCOMMAND_WALKTO);
}

// With no route, a graph id nothing is registered under, or a route id nothing is registered
// under, ticks hand no controls and the time stays 0.
TEST_F(CarAITest, WithoutCarGraphOrPathTheDriverStaysIdle) {
    Node(0, 0, 0);
    Path({{PATROLPATHCOMMAND_END, 0}});
    const struct {
        const char* zName;
        int32_t nRoute;
        int32_t nGraph;
    } cases[] = {{"no path", -1, kGraphID}, {"no graph", kPathID, 77}, {"a path of no such id", 99, kGraphID}};
    for (const auto& c : cases) {
        QTask* driver = Driver(c.nRoute);
        CarAI* d = CarAI_Get(driver);
        d->nGraphID = c.nGraph;
        // The after-load event is sent again so the driver picks up the changed graph id.
        QTask_TriggerQTaskEventNoContext(driver, Level_GetUpdateInternalDataAfterLoadEvent());
        const size_t before = g_controls.size();
        Tick(driver, 2);
        EXPECT_EQ(g_controls.size(), before) << c.zName;
        EXPECT_EQ(d->nTime, 0) << c.zName;
        QTask_Delete(driver);
    }
    // Under a parent that is no car it has nothing to drive.
    QTask* driver = QTask_NewFn(nullptr, CarAI_GetQTaskType(), nullptr);
    others_.push_back(driver);
    CarAI_Get(driver)->nGraphID = kGraphID;
    CarAI_Get(driver)->nRouteID = kPathID;
    QTask_TriggerQTaskEventNoContext(driver, Level_GetUpdateInternalDataAfterLoadEvent());
    Tick(driver);
    EXPECT_EQ(CarAI_Get(driver)->ptCar, nullptr);
    EXPECT_EQ(CarAI_Get(driver)->nTime, 0);
}

// Combat needs a visible human and a car that can fire. Once the human is hidden, each IsCombat
// call counts down, and the 600th call ends combat and clears the target; the loop stops at 1000
// so a countdown that never ends cannot hang the test.
TEST_F(CarAITest, ASightingKeepsTheCarInCombatFor600Ticks) {
    QTask* driver = Driver();
    CarAI* d = CarAI_Get(driver);
    Car* c = Car_Get(car_);
    QTask* human = NewHuman(0, 30);
    AIDetectionListItem* item = Sighting(human, 1);
    EXPECT_EQ(CarAI_IsCombat(driver), 0) << "a car that cannot fire";
    c->isCanFire = 1;
    EXPECT_EQ(CarAI_IsCombat(driver), 1);
    EXPECT_EQ(QReference_GetQTask(d->ptTargetHuman), human);
    item->aisVisible[0] = 0;
    int32_t ticks = 0;
    while (CarAI_IsCombat(driver) && ticks < 1000) ++ticks;
    EXPECT_EQ(ticks, 600);
    EXPECT_EQ(QReference_GetQTask(d->ptTargetHuman), nullptr);

    const struct {
        const char* zName;
        uint8_t isDead, isCanFire;
    } ends[] = {{"the human dies", 1, 1}, {"the car can no longer fire", 0, 0}};
    // Each case first brings combat back, hides the human so the countdown is running, and then
    // checks that a dead human or a car that cannot fire ends combat at once and zeroes the
    // countdown.
    for (const auto& e : ends) {
        Human_Get(human)->isDead = 0;
        c->isCanFire = 1;
        item->aisVisible[0] = 1;
        ASSERT_EQ(CarAI_IsCombat(driver), 1);
        item->aisVisible[0] = 0;
        EXPECT_EQ(CarAI_IsCombat(driver), 1);
        Human_Get(human)->isDead = e.isDead;
        c->isCanFire = e.isCanFire;
        EXPECT_EQ(CarAI_IsCombat(driver), 0) << e.zName;
        EXPECT_EQ(d->nCombatCountdown, 0) << e.zName;
    }
}

// The seen human is the target first; an attacker recorded on the car replaces it on the next
// IsCombat call and restarts the countdown at CARAI_COMBAT_TICKS.
TEST_F(CarAITest, ARecordedAttackerBecomesTheTargetAtOnce) {
    QTask* driver = Driver();
    QTask* seen = NewHuman(0, 30);
    QTask* shooter = NewHuman(-30, 0);
    Sighting(seen, 1);
    Car_Get(car_)->isCanFire = 1;
    ASSERT_EQ(CarAI_IsCombat(driver), 1);
    Car_SetLastAttacker(car_, shooter);
    EXPECT_EQ(CarAI_IsCombat(driver), 1);
    EXPECT_EQ(QReference_GetQTask(CarAI_Get(driver)->ptTargetHuman), shooter);
    EXPECT_EQ(CarAI_Get(driver)->nCombatCountdown, CARAI_COMBAT_TICKS);
}

// The human at (-10, 52) m is nearest node 1 at (0, 50) m, so the chase drives there at chase
// speed with no brake held.
TEST_F(CarAITest, TheChaseDrivesToTheNodeNearestTheHumanAndTurnsThereOnTheSpot) {
    Node(0, 0, 0);
    Node(1, 0, 50);
    Link(0, 1);
    QTask* driver = Driver();
    CarAI* d = CarAI_Get(driver);
    QTask* human = NewHuman(-10, 52);
    Sighting(human, 1);
    Car_Get(car_)->isCanFire = 1;
    Tick(driver);
    EXPECT_EQ(d->nTargetNode, 1);
    EXPECT_EQ(d->nDestNode, 1);
    EXPECT_EQ(d->fSpeedLimit, CARAI_CHASE_SPEED);
    EXPECT_EQ(d->fBrakeHold, 0.0f);
    // Node 1 is now 2 m ahead, inside the box, so the car stops, holds the brake and turns on the
    // spot toward the human, who is well to the left.
    QObj_Get(car_)->vPosition = Real64x3{0, 48 * M, 0};
    Tick(driver);
    EXPECT_EQ(d->fSpeedLimit, 0.0f) << "on the target node";
    EXPECT_EQ(d->fBrakeHold, 1.0f);
    EXPECT_EQ(d->fSteering, -1.0f) << "toward the human on the left";
    EXPECT_EQ(d->fWantedSpeed, CARAI_MIN_SPEED);
    EXPECT_EQ(g_controls.back().fBrake, -1.0f) << "no brake while turning more than 10 degrees";
    // The human is now straight ahead: the wanted speed drops to 0 and the brake is handed on.
    QObj_Get(human)->vPosition = Real64x3{0, 60 * M, 0};
    Tick(driver);
    EXPECT_EQ(d->fWantedSpeed, 0.0f);
    EXPECT_EQ(g_controls.back().fBrake, 1.0f) << "facing the human it holds";
}

// With every part at 0.5, hits of 1 bring the damage to 0.5 and then 1.0, which kills; the hit of
// 4 after that adds nothing. The script symbol isDead follows the driver's state.
TEST_F(CarAITest, AKillingHitStopsTheCarAndPlaysDead) {
    Node(0, 0, 0);
    Path({{PATROLPATHCOMMAND_SETSPEED, 40}, {PATROLPATHCOMMAND_WALKTO, 0}});
    QTask* driver = Driver(kPathID);
    CarAI* d = CarAI_Get(driver);
    // The symbols are registered so the test can read the driver's isDead through the script; they
    // are removed at the end.
    QTask_TriggerQTaskEventNoContext(driver, Level_GetRegisterLevelScriptSymbolsEvent());
    char unique[LEVEL_UNIQUE_NAME_SIZE];
    // The symbol is the driver's unique level name followed by ".isDead".
    const std::string symbol = std::string(Level_GetUniqueQTaskNameFromTask(unique, driver)) + ".isDead";
    EXPECT_EQ(Script_ParseLineInt32(symbol.c_str()), 0);
    AmmoType ammo{};
    ammo.isUsedForAccuracy = 1;
    QTask* shooter = NewHuman(0, -20);
    // A shot along +y from a human 20 m behind the car, with ammo in weapon-data slot 1.
    WeaponHitInfo hit{};
    hit.vLine = Real32x3{0, 1, 0};
    hit.ptShooter = shooter;
    hit.apWeaponData[1] = &ammo;
    const struct {
        float fDamage;
        float fTotal;
        uint8_t isDead;
    } hits[] = {{1.0f, 0.5f, 0}, {1.0f, 1.0f, 1}, {4.0f, 1.0f, 1}};
    for (const auto& h : hits) {
        hit.fDamage = h.fDamage;
        QTask_TriggerQTaskEvent(driver, GameFunctions_GetWeaponHitQTaskEvent(), &hit);
        EXPECT_FLOAT_EQ(d->tDamage.vDamage, h.fTotal) << "a dead driver takes no more";
        EXPECT_EQ(d->isDead, h.isDead);
        EXPECT_GE(d->tDamage.nLastPart, 0);
    }
    EXPECT_EQ(Script_ParseLineInt32(symbol.c_str()), 1);
    // Only the first two hits count; the third comes after the driver is dead.
    EXPECT_EQ(Human_Get(shooter)->tMissionStats.nHits, 2) << "each counting hit is reported to the shooter";
    // A dead driver's tick stops the car with the brake on.
    Tick(driver);
    EXPECT_EQ(d->fSpeedLimit, 0.0f);
    EXPECT_EQ(g_controls.back().fBrake, 1.0f);
    QTask_TriggerQTaskEventNoContext(driver, Level_GetRemoveLevelScriptSymbolsEvent());
}

// The hit is refused when the driver is in any of the three slots of the filter; with slot -1 no
// slot holds it and the shot hits.
TEST_F(CarAITest, AShotIgnoringTheDriverMissesIt) {
    QTask* driver = Driver();
    QTask* other = NewHuman(0, 0);
    for (int32_t slot = -1; slot < 3; ++slot) {
        WeaponCollisionFilter filter{};
        // Each slot that does not hold the driver holds the other human.
        for (int32_t i = 0; i < 3; ++i) filter.aptQTask[i] = i == slot ? driver : other;
        QTask_TriggerQTaskEvent(driver, GameFunctions_GetWeaponCollisionEvaluateQTaskEvent(), &filter);
        EXPECT_EQ(filter.isHit, slot < 0 ? 1 : 0) << slot;
    }
}

TEST_F(CarAITest, AnAITypeOutsideTheTablesUsesRowZero) {
    for (const char* type : {"9", "-1", "0"}) {
        QTask* driver = Driver(-1, type);
        EXPECT_EQ(CarAI_Get(driver)->tDamage.ptDamagePartData, HumanSoldier_aatDamagePartData[0]) << type;
        EXPECT_EQ(CarAI_Get(driver)->tDamage.atPart[16].vMultiplier, 0.5f) << type;
        QTask_Delete(driver);
    }
    QTask* driver = Driver(-1, "3");
    EXPECT_EQ(CarAI_Get(driver)->tDamage.ptDamagePartData, HumanSoldier_aatDamagePartData[3]);
}

TEST_F(CarAITest, SaveAndLoadPutTheWalkerBackAndForgetTheCombat) {
    Node(0, 0, 0);
    Node(1, 0, 40);
    Link(0, 1);
    Path({{PATROLPATHCOMMAND_WALKTO, 1}, {PATROLPATHCOMMAND_SETSPEED, 30}, {PATROLPATHCOMMAND_DELAY, 1000},
          {PATROLPATHCOMMAND_END, 0}});
    QTask* driver = Driver(kPathID);
    CarAI* d = CarAI_Get(driver);
    // The car already stands on node 1, so the first tick finishes WALKTO and the next two take
    // SETSPEED and reach DELAY.
    QObj_Get(car_)->vPosition = Real64x3{0, 40 * M, 0};
    Tick(driver, 3);
    ASSERT_EQ(CurrentCommand(driver), PATROLPATHCOMMAND_DELAY);
    Car_Get(car_)->isCanFire = 1;
    Sighting(NewHuman(0, 60), 1);
    ASSERT_EQ(CarAI_IsCombat(driver), 1);
    d->tDamage.vDamage = 0.25f;
    Serialize_Serialize("carai.qsc", driver);

    Tick(driver, 2);
    d->fSetSpeed = 0;
    d->nTime = 99;
    d->tDamage.vDamage = 0;
    // Clearing and reinitialising the detection drops the sighting, so nothing is seen after the
    // load.
    AIDetection_ClearDetection(&detection_);
    AIDetection_InitDetection(&detection_, 1, AIDETECTION_RELATION_OTHER_ACTIVE, 1, 4, 8);
    Serialize_DeSerialize("carai.qsc", driver);
    // The walker, route flag, set speed, time and damage come back from the file. The target and
    // countdown do not: the driver is out of combat until it sees someone again.
    EXPECT_EQ(CurrentCommand(driver), PATROLPATHCOMMAND_DELAY);
    EXPECT_EQ(d->isRouteStarted, 1);
    EXPECT_EQ(d->fSetSpeed, 30.0f);
    EXPECT_EQ(d->nTime, 3);
    EXPECT_FLOAT_EQ(d->tDamage.vDamage, 0.25f);
    EXPECT_EQ(QReference_GetQTask(d->ptTargetHuman), nullptr);
    EXPECT_EQ(d->nCombatCountdown, 0);
    EXPECT_EQ(CarAI_IsCombat(driver), 0) << "nothing seen since the load";
}

}  // namespace
