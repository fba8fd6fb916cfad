/*
 * Drives a car for its seated driver object along graph routes, either by a patrol path's commands
 * or by chasing a human it has seen or been shot by. Each run tick settles combat first; then
 * Chase or Patrol sets a speed limit and brake hold, the UpdateAIState functions turn the route
 * position into steering, wanted speed, thrust and brake, and CarAI_UpdateCar sends those to the
 * car as animation channels. Routes live in an A* search kept in the driver: CarAI_MakePath fills
 * it, and CarAI_GetPosFromPath walks it, advancing an index and the edge nodes as the car reaches
 * each node. The driver also takes weapon damage, exposes its death as a script variable, and
 * saves its walker, route and damage state through parameter lists that CarAI_Open builds along
 * with the type and that CarAI_Close releases.
 */
#include "ai/carai.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "ai/aidetection.h"
#include "ai/aigraph.h"
#include "ai/graph.h"
#include "ai/humansoldier_damage.h"
#include "ai/patrolpathcommand.h"
#include "foundation/qreference.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "level/levelobjecttype.h"
#include "level/parameterlist.h"
#include "level/serialize.h"
#include "humans/human.h"
#include "models/animtask.h"
#include "models/bonedyncubeobj.h"
#include "models/modelobj.h"
#include "vehicles/car.h"
#include "script/script.h"
#include "weapons/ammotype.h"
#include "world/dyncubeobj.h"
#include "world/qobj.h"
#include "world/world.h"

namespace {

// Angles in radians: the steering dead zone and full-lock scale, and the turn angle at which
// combat driving drops to the minimum speed.
constexpr float kTenDegrees = 0.17453294f;
constexpr float kThirtyDegrees = 0.5235988f;
// On-node distances in world units: 3 m, and 8 m aside.
constexpr double kNodeReach = 12288.0;
constexpr double kNodeReachAside = 32768.0;
// Beyond these the wanted speed follows the heading alone: 10 m, 20 m in combat.
constexpr double kFarPatrol = 40960.0;
constexpr double kFarCombat = 81920.0;
constexpr float kBrakeMargin = 3.0f;  // km/h over the wanted speed before braking
// Name of the script variable bound to isDead while the symbols are registered.
constexpr char kDeadSymbol[] = "isDead";

// The one type id and the two parameter lists. CarAI_Open fills them and CarAI_Close resets them,
// so the getters return undefined or null outside that span.
struct CarAIModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    ParameterList* ptSerializeList = nullptr;
};
CarAIModule CarAI_t;

CarAI* Get(QTask* task) { return CarAI_Get(task); }

// Null when the graph reference was never set, or when its task is gone.
AIGraph* GraphOf(const CarAI* d) {
    QTask* task = QReference_GetQTask(d->ptGraph);
    return task ? reinterpret_cast<AIGraph*>(task) : nullptr;
}

QTask* TargetHuman(const CarAI* d) { return QReference_GetQTask(d->ptTargetHuman); }

// One reference for the life of the driver, pointed anew: no allocation per sighting.
void SetTargetHuman(CarAI* d, QTask* human) {
    // The first call allocates the reference; later calls only repoint it, and DropReference frees
    // it on delete.
    if (!d->ptTargetHuman) {
        d->ptTargetHuman = QTask_NewQTaskRef(human);
        return;
    }
    QTask_SetQTaskRef(d->ptTargetHuman, human);
}

void DropReference(QReference** reference) {
    // Always leaves the pointer null, so a second call is harmless.
    if (*reference) QTask_DeleteQTaskRef(*reference);
    *reference = nullptr;
}

bool IsHuman(const QTask* task) {
    const QTaskType human = Human_GetQTaskType();
    // False while the human type is still undefined, so no task counts as human before that type
    // exists.
    return task && human != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(task->nType, human);
}

int32_t LevelID(const QTask* task) { return task ? Level_GetLevelQTaskIDFromQTask(task) : -1; }

// Points a walker reference at the task of a saved level id; -1 or an unknown
// id gives none.
void SetWalkerReference(QReference** reference, int32_t id) {
    // The old reference is dropped before the new one is made, so repeated loads never leak one.
    QTask* task = id >= 0 ? Level_GetQTaskFromLevelQTaskID(id) : nullptr;
    DropReference(reference);
    *reference = task ? QTask_NewQTaskRef(task) : nullptr;
}

GraphNodeData* NodeOf(const CarAI* d, int32_t id) {
    AIGraph* graph = GraphOf(d);
    // Range-checks the id against the graph's node capacity, so -1 sentinels and ids from stale
    // saves give null instead of indexing out of bounds.
    return graph && id >= 0 && id < GRAPH_MAX_NODES ? Graph_GetNode(&graph->tGraph, id) : nullptr;
}

const Real32x9* CarOrientation(const CarAI* d) { return &ModelObj_Get(d->ptCar)->mOrientation; }

// The heading of a world offset seen from the car.
float HeadingInCar(const CarAI* d, const Real64x3* offset) {
    Real64x3 local;
    // Multiplying by the transposed orientation turns the world offset into the car's own frame
    // before the angle is taken.
    Real32x9_MulTransposedReal64x3(&local, CarOrientation(d), offset);
    return GameFunctions_CalcGamma(&local);
}

// Outside plus or minus 10 degrees this gives full lock. Inside, it scales against 30 degrees: 5
// degrees gives -1/6 and 10 degrees gives -1/3. A positive heading always steers negative.
float SteeringFor(float heading) {
    if (heading > kTenDegrees) return -1.0f;
    if (heading < -kTenDegrees) return 1.0f;
    return -heading / kThirtyDegrees;
}

Real64x3 Offset(const Real64x3& to, const Real64x3& from) { return {to.x - from.x, to.y - from.y, to.z - from.z}; }

void StartAnimation(QTask* driver, const char* name) {
    // The buffer is one byte longer than a name and zero-filled, so the copy stays terminated even
    // when a name fills all CARAI_NAME_SIZE bytes.
    char text[CARAI_NAME_SIZE + 1] = {};
    std::memcpy(text, name, CARAI_NAME_SIZE);
    EditBoneObj_SetAnimation(driver, text);
}

// Clears every control target and holds full brake. Used when dead, not driving, or at a patrol
// end or quit, and while a wait expression is false.
void Stop(CarAI* d) {
    d->fSpeedLimit = 0.0f;
    d->fBrakeHold = 1.0f;
    d->fBrake = 1.0f;
    d->fWantedSpeed = 0.0f;
    d->fSteering = 0.0f;
}

void ClearTarget(CarAI* d) {
    // Keeps the reference object and only points it at nothing, so SetTargetHuman can reuse it.
    // The zeroed countdown ends combat on the next check unless a human is seen.
    if (d->ptTargetHuman) QTask_SetQTaskRef(d->ptTargetHuman, nullptr);
    d->nCombatCountdown = 0;
}

// The first fully visible human of the car's detector.
QTask* FirstVisibleHuman(QTask* car) {
    // The car fills in its detector through the event. A car without one leaves it null, and then
    // there is no target.
    AIDetectionRequest request{nullptr, nullptr};
    QTask_TriggerQTaskEvent(car, AIDetection_GetGetAIDetectionEvent(), &request);
    AIDetection* detection = request.ptDetection;
    if (!detection) return nullptr;
    for (AIDetectionListItem* item = AIDetection_GetFirstListItem(detection); item;
         item = AIDetection_GetNextListItem(detection, item)) {
        // Partly visible targets are skipped, and so are non-humans. The first match in list order
        // wins.
        if (!AIDetection_IsFullVisible(item)) continue;
        QTask* target = QReference_GetQTask(item->ptTarget);
        if (IsHuman(target)) return target;
    }
    return nullptr;
}

// The route the search holds for the recorded start and destination, and
// the number of its entries.
List* HeldRoute(CarAI* d, int32_t* count) {
    // Asks for the route the search keeps for the recorded start and destination, not for any new
    // goal; null when none is held.
    List* path = AIGraphAStarSearch_GetPath(&d->tSearch, d->nGraphID, d->nStartNode, d->nDestNode);
    int32_t n = 0;
    for (Node* e = path ? List_First(path) : nullptr; e; e = Node_Next(e)) ++n;
    *count = n;
    return path;
}

int32_t EntryID(Node* entry) { return reinterpret_cast<AStarSearchNode*>(entry)->nNodeID; }

// The chase: the node nearest the human, the route to it, then the driving.
void Chase(QTask* driver) {
    CarAI* d = Get(driver);
    AIGraph* graph = GraphOf(d);
    // A target node is kept only while it is valid and not yet reached. Otherwise a new one is
    // taken from the human's current position.
    const bool keep = NodeOf(d, d->nTargetNode) && !CarAI_IsOnNode(driver, d->nTargetNode);
    if (keep) {
        // A search that failed for the kept node is asked again.
        if (d->nDestNode != d->nTargetNode) CarAI_MakePath(driver, d->nTargetNode);
    } else if (QTask* human = TargetHuman(d)) {
        GraphNodeData* node = nullptr;
        // When no node lies near the human, the previous target node and route stay as they were.
        if (AIGraph_GetClosestNode(&node, graph, &QObj_Get(human)->vPosition, 0) != 0 && node) {
            d->nTargetNode = node->nID;
            CarAI_MakePath(driver, d->nTargetNode);
        }
    }
    // On the target node the speed limit is zero, and that zero makes CarAI_UpdateAIStateCombat
    // turn toward the human instead of following the route.
    if (NodeOf(d, d->nTargetNode) && CarAI_IsOnNode(driver, d->nTargetNode)) {
        d->fSpeedLimit = 0.0f;
        d->fBrakeHold = 1.0f;
    } else {
        d->fSpeedLimit = CARAI_CHASE_SPEED;
        d->fBrakeHold = 0.0f;
    }
    CarAI_UpdateAIStateCombat(driver);
}

// One patrol step by the walker's current command; false ends the tick
// without handing the car its controls.
bool Patrol(QTask* driver) {
    CarAI* d = Get(driver);
    QTask* command = PatrolPath_GetCurrentCommand(&d->tWalker);
    const int32_t kind = PatrolPathCommand_GetCommand(command);
    const int32_t parameter = PatrolPathCommand_GetParameter(command);
    // A drive-to command whose node is reached steps the walker forward on the spot. The car then
    // gets the previous tick's controls again.
    if (CarAI_IsPatrolCommand(kind)) {
        if (CarAI_IsOnNode(driver, parameter)) {
            PatrolPath_StepPatrolPathForward(&d->tWalker);
            return true;
        }
        // A command naming a node outside the graph returns false, which skips the car update and
        // leaves nTime unchanged.
        if (!NodeOf(d, parameter)) return false;
        d->nTargetNode = parameter;
        CarAI_MakePath(driver, parameter);
        d->fSpeedLimit = d->fSetSpeed;
        d->fBrakeHold = 0.0f;
        CarAI_UpdateAIStatePatrol(driver);
        return true;
    }
    if (CarAI_IsStopCommand(kind)) {
        Stop(d);
        return true;
    }
    switch (kind) {
        case PATROLPATHCOMMAND_DELAY:
            d->fSpeedLimit = 0.0f;
            d->fBrakeHold = 1.0f;
            // The post-increment holds the car for parameter+2 ticks. With parameter 3 the counter
            // reads 0,1,2,3 without stepping, and on the fifth tick 4 > 3 steps forward and resets
            // it.
            if (d->nDelayCounter++ > parameter) {
                PatrolPath_StepPatrolPathForward(&d->tWalker);
                d->nDelayCounter = 0;
            }
            return true;
        case PATROLPATHCOMMAND_SETSPEED:
            // The parameter is taken as km/h. It becomes the speed limit at the next drive-to
            // command, not at once.
            d->fSetSpeed = static_cast<float>(parameter);
            d->fBrakeHold = 0.0f;
            PatrolPath_StepPatrolPathForward(&d->tWalker);
            return true;
        case PATROLPATHCOMMAND_WAIT_FOR_EXPRESSION:
            // The car stands until the expression holds, then steps forward on that same tick.
            if (PatrolPathCommand_isExpression(command))
                PatrolPath_StepPatrolPathForward(&d->tWalker);
            else
                Stop(d);
            return true;
        default:
            // Any other command is skipped without effect on the car.
            PatrolPath_StepPatrolPathForward(&d->tWalker);
            return true;
    }
}

// The wanted speed toward the position to drive to; combat reaches farther
// and slows harder for the turn at the next node.
float FindWantedSpeed(QTask* driver, bool combat) {
    CarAI* d = Get(driver);
    const float limit = d->fSpeedLimit;
    Real64x3 car, to;
    CarAI_GetCarPos(driver, &car);
    CarAI_GetPosFromPath(driver, &car, &to);
    const Real64x3 v = Offset(to, car);
    const double far = combat ? kFarCombat : kFarPatrol;
    // Far from the next position the speed depends only on the heading. It falls linearly from the
    // limit when dead ahead to CARAI_MIN_SPEED at 90 degrees or more. At 45 degrees it lies
    // halfway between them.
    if (Real64x3_SquaredLen(&v) > far * far) {
        float g = std::fabs(HeadingInCar(d, &v));
        if (g > REAL32_PI_HALF) g = REAL32_PI_HALF;
        return (REAL32_PI_HALF - g) / REAL32_PI_HALF * (limit - CARAI_MIN_SPEED) + CARAI_MIN_SPEED;
    }
    // The route may have moved on to its next node.
    CarAI_GetPosFromPath(driver, &car, &to);
    const Real64x3 next = Offset(to, car);
    // The angle between the leg being driven and the one after it measures the coming turn.
    const auto a = static_cast<float>(Real64x3_Angle(&v, &next));
    // A limit below the minimum, such as zero when standing, is returned as it is, so the car is
    // never pushed up to the minimum speed.
    if (limit < CARAI_MIN_SPEED) return limit;
    if (!combat) return (REAL32_PI_HALF - a) / REAL32_PI_HALF * (limit - CARAI_MIN_SPEED) + CARAI_MIN_SPEED;
    // In combat any turn of 10 degrees or more drops the speed straight to the minimum. Smaller
    // turns scale over the range from 0 to 80 degrees.
    if (a >= kTenDegrees) return CARAI_MIN_SPEED;
    const float b = REAL32_PI_HALF - kTenDegrees;
    return (b - a) / b * (limit - CARAI_MIN_SPEED) + CARAI_MIN_SPEED;
}

// Saves the walker's command references as level ids, with -1 for none, since the references
// themselves cannot be serialized.
void WriteWalkerIDs(CarAI* d) {
    PatrolPathWalker& w = d->tWalker;
    w.nSavedCurrentCommandID = LevelID(QReference_GetQTask(w.ptCurrentCommand));
    w.nSavedLastEndCommandID = LevelID(QReference_GetQTask(w.ptLastEndCommand));
}

}  // namespace

QTaskType CarAI_GetQTaskType() { return CarAI_t.eQTaskType; }
ParameterList* CarAI_GetParameterList() { return CarAI_t.ptParameterList; }
ParameterList* CarAI_GetSerializeParameterList() { return CarAI_t.ptSerializeList; }

// Walk and run are driven alike; both use the speed set by the last SETSPEED command.
int32_t CarAI_IsPatrolCommand(int32_t command) {
    return command == PATROLPATHCOMMAND_WALKTO || command == PATROLPATHCOMMAND_RUNTO ? 1 : 0;
}

int32_t CarAI_IsStopCommand(int32_t command) {
    return command == PATROLPATHCOMMAND_END || command == PATROLPATHCOMMAND_QUIT ? 1 : 0;
}

void CarAI_GetCarPos(QTask* driver, Real64x3* out) {
    // Without a car the driver's own position stands in, so position queries never dereference a
    // null car.
    QTask* car = Get(driver)->ptCar;
    *out = car ? QObj_Get(car)->vPosition : QObj_Get(driver)->vPosition;
}

// ---- The tick ----

void* CarAI_RunHandler(QTask* driver) {
    CarAI* d = Get(driver);
    // Children run before the driver decides anything this tick.
    QTask_TriggerQTaskEventChildrenNoContext(driver, QTASK_EVENT_RUN);
    // The patrol path starts once, on the first tick with a route id. Deserialization sets the
    // flag itself, so restored command references are not overwritten.
    if (!d->isRouteStarted && d->nRouteID != -1) {
        PatrolPath_InitPatrolPath(&d->tWalker, d->nRouteID, 0);
        d->isRouteStarted = 1;
    }
    // Called every tick even when not patrolling, because it also refreshes the target and counts
    // down the combat window.
    const int32_t combat = CarAI_IsCombat(driver);
    d->isCombat = static_cast<uint8_t>(combat);
    const bool patrol = QReference_GetQTask(d->tWalker.ptPatrolPath) != nullptr;
    if (!d->ptCar || !GraphOf(d) || (!combat && !patrol)) return nullptr;
    if (!d->isDead) {
        int32_t driving = 1;
        if (Level_LevelExpressionDefined(&d->tDriving)) {
            const double value = Level_RunLevelExpression(&d->tDriving, driver);
            // A non-finite expression value counts as not driving rather than reaching the integer
            // truncation.
            driving = std::isfinite(value) ? Level_TruncateToInt32(value) : 0;
        }
        const uint8_t now = driving != 0 ? 1 : 0;
        // The animation changes only when the driving state flips. The create handler sets
        // isDriving to 1 because the driving animation is already started when internal data is
        // updated.
        if (now != d->isDriving) StartAnimation(driver, now ? d->zDrivingAnimation : d->zIdleAnimation);
        d->isDriving = now;
    }
    if (d->isDead || !d->isDriving)
        Stop(d);
    else if (combat)
        Chase(driver);
    else if (!Patrol(driver))
        return nullptr;
    // nTime is the animation time sent with the controls and is saved with the driver.
    CarAI_UpdateCar(driver, d->nTime);
    ++d->nTime;
    return nullptr;
}

int32_t CarAI_IsCombat(QTask* driver) {
    CarAI* d = Get(driver);
    QTask* car = d->ptCar;
    if (!car) return 0;
    // A car that cannot fire never enters combat, and it forgets its target.
    if (!Car_Get(car)->isCanFire) {
        ClearTarget(d);
        return 0;
    }
    QTask* target = TargetHuman(d);
    // A dead target ends combat for this tick even if another human is in view. The cleared
    // reference lets a new one be taken on the next tick.
    if (target && Human_IsDead(target)) {
        ClearTarget(d);
        return 0;
    }
    // The last attacker takes precedence over whatever the detector sees. Either one restarts the
    // full combat countdown.
    QTask* seen = Car_GetLastAttacker(car);
    if (!seen) seen = FirstVisibleHuman(car);
    if (seen) {
        SetTargetHuman(d, seen);
        d->nCombatCountdown = CARAI_COMBAT_TICKS;
        return 1;
    }
    // After losing sight, combat lasts CARAI_COMBAT_TICKS more ticks, still aimed at the last
    // target.
    if (d->nCombatCountdown > 0) {
        --d->nCombatCountdown;
        return 1;
    }
    ClearTarget(d);
    return 0;
}

int32_t CarAI_IsOnNode(QTask* driver, int32_t node) {
    CarAI* d = Get(driver);
    GraphNodeData* n = NodeOf(d, node);
    if (!n || !d->ptCar) return 0;
    Real64x3 at, car;
    Graph_GetNodePos(&at, n);
    CarAI_GetCarPos(driver, &car);
    const Real64x3 offset = Offset(at, car);
    // In combat, reaching a node means being within a 3 m sphere around it.
    if (d->isCombat) return Real64x3_SquaredLen(&offset) < kNodeReach * kNodeReach ? 1 : 0;
    Real64x3 local;
    Real32x9_MulTransposedReal64x3(&local, CarOrientation(d), &offset);
    // When patrolling, the test runs in the car's frame: within 3 m along the forward axis and
    // within 8 m to the side. A node passed beside the car still counts as reached.
    return std::fabs(local.y) < kNodeReach && std::fabs(local.x) < kNodeReachAside ? 1 : 0;
}

int32_t CarAI_MakePath(QTask* driver, int32_t goal) {
    CarAI* d = Get(driver);
    AIGraph* graph = GraphOf(d);
    if (!graph) return 0;
    // An edge node the graph lacks (a save of another graph) restarts from the nearest node.
    if (d->nEdgeNode0 != -1 && !NodeOf(d, d->nEdgeNode0)) d->nEdgeNode0 = d->nEdgeNode1 = -1;
    int32_t start = d->nEdgeNode0;
    if (start == -1) {
        Real64x3 car;
        CarAI_GetCarPos(driver, &car);
        GraphNodeData* nearest = nullptr;
        if (AIGraph_GetClosestNode(&nearest, graph, &car, 0) == 0 || !nearest) return 0;
        start = nearest->nID;
    }
    // An unchanged held route returns success without resetting the path index, so calling this
    // every tick keeps the progress made.
    if (AIGraphAStarSearch_GetPath(&d->tSearch, d->nGraphID, d->nStartNode, goal)) return 1;
    if (d->nEdgeNode0 != -1) {
        GraphNodeData* g = NodeOf(d, goal);
        GraphNodeData* e0 = NodeOf(d, d->nEdgeNode0);
        GraphNodeData* e1 = NodeOf(d, d->nEdgeNode1);
        if (g && e0 && e1) {
            Real64x3 pg, p0, p1;
            Graph_GetNodePos(&pg, g);
            Graph_GetNodePos(&p0, e0);
            Graph_GetNodePos(&p1, e1);
            const Real64x3 o0 = Offset(p0, pg), o1 = Offset(p1, pg);
            const auto d0 = static_cast<float>(Real64x3_Len(&o0));
            const auto d1 = static_cast<float>(Real64x3_Len(&o1));
            // Of the two nodes of the edge being driven, the one nearer the goal becomes the
            // start. On a tie the second one is chosen.
            start = d1 > d0 ? d->nEdgeNode0 : d->nEdgeNode1;
        }
    }
    // Search with no budget: the whole route is found in this call, or the call fails and the old
    // route state is kept.
    if (!AIGraphAStarSearch_CreatePath(&d->tSearch, d->nGraphID, start, goal, ASTAR_NO_BUDGET)) return 0;
    // A new route collapses both edge nodes onto its start and restarts the index at its first
    // entry.
    d->nStartNode = d->nEdgeNode0 = d->nEdgeNode1 = start;
    d->nDestNode = goal;
    d->nPathIndex = 0;
    return 1;
}

void CarAI_GetPosFromPath(QTask* driver, const Real64x3* carPosition, Real64x3* out) {
    CarAI* d = Get(driver);
    int32_t count = 0;
    List* path = HeldRoute(d, &count);
    if (!path || count == 0) {
        *out = *carPosition;
        return;
    }
    // Past the last entry the index is clamped, so a finished route keeps aiming at its final
    // node.
    const int32_t index = d->nPathIndex < count ? d->nPathIndex : count - 1;
    Node* entry = List_First(path);
    for (int32_t i = 0; i < index && entry; ++i) entry = Node_Next(entry);
    const int32_t id = EntryID(entry);
    GraphNodeData* node = NodeOf(d, id);
    if (!node) {
        *out = *carPosition;
        return;
    }
    Graph_GetNodePos(out, node);
    // Reaching the aimed node records it and its successor as the edge now being driven, and moves
    // the index on. At the last node both edge nodes are that node, and the index stops at the
    // entry count.
    if (CarAI_IsOnNode(driver, id) && d->nPathIndex < count) {
        Node* next = Node_Next(entry);
        d->nEdgeNode0 = id;
        d->nEdgeNode1 = next ? EntryID(next) : id;
        ++d->nPathIndex;
    }
}

void CarAI_UpdateAIStatePatrol(QTask* driver) {
    CarAI* d = Get(driver);
    // The wanted speed is found before the steering, and its GetPosFromPath calls may already have
    // advanced the route.
    d->fWantedSpeed = CarAI_FindWantedSpeedPatrol(driver);
    CarAI_FindWantedThrust(driver);
    Real64x3 car, to;
    CarAI_GetCarPos(driver, &car);
    CarAI_GetPosFromPath(driver, &car, &to);
    const Real64x3 v = Offset(to, car);
    d->fSteering = SteeringFor(HeadingInCar(d, &v));
    // A car under full thrust keeps a fifth of the steering.
    d->fSteering *= (1.0f - d->fThrust) * 0.8f + 0.2f;
}

void CarAI_UpdateAIStateCombat(QTask* driver) {
    CarAI* d = Get(driver);
    // Standing, that is a zero speed limit set by Chase on its target node, aims at the human's
    // position instead of the route.
    const bool standing = d->fSpeedLimit == 0.0f;
    Real64x3 car, to;
    CarAI_GetCarPos(driver, &car);
    if (!standing) {
        CarAI_GetPosFromPath(driver, &car, &to);
    } else {
        QTask* human = TargetHuman(d);
        to = human ? QObj_Get(human)->vPosition : car;
    }
    const Real64x3 v = Offset(to, car);
    const float g = HeadingInCar(d, &v);
    d->fSteering = SteeringFor(g);
    const float turn = std::fabs(g);
    if (standing)
        // On the node the car turns on the spot toward the human.
        d->fWantedSpeed = turn > kTenDegrees ? CARAI_MIN_SPEED : turn / kTenDegrees * CARAI_MIN_SPEED;
    else
        d->fWantedSpeed = CarAI_FindWantedSpeedCombat(driver);
    CarAI_FindWantedThrust(driver);
    // This overrides the brake just set by FindWantedThrust: a standing car that still has to turn
    // gets no brake, so it can creep round.
    d->fBrake = standing && turn > kTenDegrees ? 0.0f : d->fBrakeHold;
}

float CarAI_FindWantedSpeedPatrol(QTask* driver) { return FindWantedSpeed(driver, false); }
float CarAI_FindWantedSpeedCombat(QTask* driver) { return FindWantedSpeed(driver, true); }

void CarAI_FindWantedThrust(QTask* driver) {
    CarAI* d = Get(driver);
    Car* c = Car_Get(d->ptCar);
    const Real32x3& velocity = c->tVehicle.tPhysicsObj.tPhysics.vVelocity;
    const Real32x9* o = CarOrientation(d);
    // The forward axis is the orientation's second column.
    const float forward = (velocity.x * o->m01 + velocity.y * o->m11 + velocity.z * o->m21) *
                          CARAI_UNITS_PER_TICK_TO_KMH;
    const float difference = d->fWantedSpeed - forward;
    // Each 100 km/h of shortfall adds full thrust to the vehicle's current afControl[0]. With a
    // wanted speed of 50 and a forward speed of 30, 0.2 is added.
    float thrust = difference / 100.0f + c->tVehicle.afControl[0];
    // The negated test also turns a NaN thrust into zero before the upper clamp.
    if (!(thrust > 0.0f)) thrust = 0.0f;
    if (thrust > 1.0f) thrust = 1.0f;
    d->fThrust = thrust;
    // The brake holds fully while the brake hold is set, or when forward speed is more than 3 km/h
    // over the wanted speed.
    d->fBrake = d->fBrakeHold != 0.0f || difference < -kBrakeMargin ? 1.0f : 0.0f;
}

void CarAI_UpdateCar(QTask* driver, int32_t time) {
    CarAI* d = Get(driver);
    if (!d->ptCar) return;
    // Channel 0 is steering, 1 is thrust, 3 is brake with -1 for released, and 4 is always -1.
    // Channel 2 and any others stay zero.
    float channels[ANIMTASK_CHANNELS] = {};
    channels[0] = d->fSteering;
    channels[1] = d->fThrust;
    channels[3] = d->fBrake != 0.0f ? d->fBrake : -1.0f;
    channels[4] = -1.0f;
    AnimDataUpdate update{time, channels};
    QTask_TriggerQTaskEvent(d->ptCar, AnimQTask_GetUpdateAnimDataQTaskEvent(), &update);
}

// ---- Handlers ----

void* CarAI_CreateHandler(QTask* driver, void* context) {
    CarAI* d = Get(driver);
    // Minus one marks every id and node as unset. NodeOf, MakePath and the run handler check for
    // it.
    d->nGraphID = d->nRouteID = -1;
    d->ptGraph = nullptr;
    d->tWalker = PatrolPathWalker{};
    d->tWalker.nSavedPatrolPathID = d->tWalker.nSavedCurrentCommandID = d->tWalker.nSavedLastEndCommandID = -1;
    d->tWalker.nCommandTimer = -1;
    d->ptCar = nullptr;
    d->nTime = 0;
    d->isDead = 0;
    // Starts as driving so that the first tick with a true expression does not restart the
    // animation that the internal-data update has already set.
    d->isDriving = 1;
    d->isSymbolsRegistered = 0;
    d->isRouteStarted = 0;
    d->fThrust = d->fSteering = d->fBrake = d->fWantedSpeed = 0.0f;
    d->nTargetNode = -1;
    d->fSpeedLimit = d->fBrakeHold = 0.0f;
    d->ptTargetHuman = nullptr;
    d->nCombatCountdown = d->nDelayCounter = 0;
    d->fSetSpeed = 0.0f;
    AIGraphAStarSearch_InitSearchData(&d->tSearch);
    d->nPathIndex = 0;
    d->nStartNode = d->nEdgeNode0 = d->nEdgeNode1 = d->nDestNode = -1;
    d->isCombat = 0;
    Level_InitLevelExpression(&d->tDriving);
    // Fields are reset before the base handler runs, so anything it triggers sees a consistent
    // driver.
    return QTask_TriggerBaseHandler(driver, CarAI_t.eQTaskType, QTASK_EVENT_CREATE, context);
}

void* CarAI_DeleteHandler(QTask* driver) {
    CarAI* d = Get(driver);
    AIGraphAStarSearch_Clear(&d->tSearch);
    HumanDamage_DeInit(&d->tDamage);
    Level_DeinitLevelExpression(&d->tDriving);
    // Script symbols are removed only for drivers that carry a level id.
    if (LevelID(driver) >= 0) CarAI_RemoveScriptSymbolsHandler(driver);
    PatrolPath_ReleasePatrolPathWalker(&d->tWalker);
    DropReference(&d->ptTargetHuman);
    DropReference(&d->ptGraph);
    d->ptCar = nullptr;
    return QTask_TriggerBaseHandlerNoContext(driver, CarAI_t.eQTaskType, QTASK_EVENT_DELETE);
}

void* CarAI_UpdateInternalDataHandler(QTask* driver, void* context) {
    CarAI* d = Get(driver);
    for (char* text : {d->zAIType, d->zDrivingAnimation, d->zIdleAnimation, d->zDeathAnimation})
        text[CARAI_NAME_SIZE - 1] = 0;
    // An empty AI type selects damage table 0. Otherwise the text is parsed as an integer.
    const int32_t type = d->zAIType[0] ? Script_ParseLineInt32(d->zAIType) : 0;
    // De-initializing first lets this handler run repeatedly without leaking the earlier damage
    // table.
    HumanDamage_DeInit(&d->tDamage);
    HumanDamage_Init(&d->tDamage, HumanSoldier_GetDamagePartTable(type), 1.0f);
    QTask_TriggerBaseHandler(driver, CarAI_t.eQTaskType, ParameterList_GetUpdateInternalDataQTaskEvent(), context);
    // The expression is compiled after the base handler, so it sees the parameters just updated.
    Level_CompileLevelExpression(&d->tDriving, driver);
    // Only a driver already placed in the world has its animation started and its world entry
    // moved with the current bone radius.
    if (DynCubeObj_IsRegistered(driver)) {
        StartAnimation(driver, d->zDrivingAnimation);
        if (World* world = ModelObj_Get(driver)->ptWorld)
            World_MoveDynCubeObjRadius(world, driver, &QObj_Get(driver)->vPosition, BoneDynCubeObj_GetRadius(driver));
    }
    return nullptr;
}

void* CarAI_UpdateInternalDataAfterLoadHandler(QTask* driver) {
    CarAI* d = Get(driver);
    QTask_TriggerBaseHandlerNoContext(driver, CarAI_t.eQTaskType, Level_GetUpdateInternalDataAfterLoadEvent());
    QTask* parent = driver->ptParent;
    // The driver controls only a parent that is a car; otherwise ptCar stays null and the run
    // handler does nothing.
    d->ptCar = parent && Car_IsCar(parent) ? parent : nullptr;
    DropReference(&d->ptGraph);
    QTask* graph = d->nGraphID >= 0 ? Level_GetQTaskFromLevelQTaskID(d->nGraphID) : nullptr;
    // The graph reference is rebuilt from the saved id and kept only when that task's type is
    // exactly the AI graph type.
    if (graph && graph->nType == AIGraph_GetQTaskType()) d->ptGraph = QTask_NewQTaskRef(graph);
    if (d->ptCar) {
        // Controls off: the car places itself anew and stands.
        const float thrust = d->fThrust, steering = d->fSteering, brake = d->fBrake;
        d->fThrust = -1.0f;
        d->fSteering = 0.0f;
        d->fBrake = 0.0f;
        CarAI_UpdateCar(driver, 0);
        d->fThrust = thrust;
        d->fSteering = steering;
        d->fBrake = brake;
    }
    return nullptr;
}

void* CarAI_WeaponHitHandler(QTask* driver, void* context) {
    CarAI* d = Get(driver);
    // A dead driver takes no more damage or effects, and a hit without data is ignored.
    if (d->isDead || !context) return nullptr;
    const auto* hit = static_cast<const WeaponHitInfo*>(context);
    HumanDamage& damage = d->tDamage;
    int32_t part = HumanDamage_GetDamagePartFromWeaponHit(&damage, driver, hit);
    // A hit that cannot be mapped to a body part counts as an upper-body hit, which keeps the
    // array index in range.
    if (part < 0 || part >= HUMANDAMAGE_NUM_PARTS) part = HUMANDAMAGE_PART_UPPER_BODY;
    damage.nLastPart = part;
    // A non-finite damage value adds nothing, which keeps the totals finite. Deserialization also
    // zeroes a non-finite total.
    const float amount = std::isfinite(hit->fDamage) ? hit->fDamage * damage.atPart[part].vMultiplier : 0.0f;
    damage.atPart[part].vDamage += amount;
    damage.vDamage += amount;
    const Real64x3 at = hit->ptHit ? hit->ptHit->vHitPoint : QObj_Get(driver)->vPosition;
    HumanDamage_CreateFleshEnterEffect(&damage, &hit->vLine, &at, driver);
    // Death follows the total damage, not any single part. isDead is visible to scripts through
    // the registered variable.
    if (damage.vDamage >= damage.vMaxDamage) {
        d->isDead = 1;
        StartAnimation(driver, d->zDeathAnimation);
    }
    const auto* ammo = static_cast<const AmmoType*>(hit->apWeaponData[1]);
    // The shooter is told of the hit only for ammunition marked as used for accuracy.
    if (hit->ptShooter && ammo && ammo->isUsedForAccuracy) {
        // The handler only reads the reference, so one on the stack will do.
        QReference self{};
        self.ptObject = driver;
        QReference* target = &self;
        QTask_TriggerQTaskEvent(hit->ptShooter, Human_GetHitByYouQTaskEvent(), &target);
    }
    return nullptr;
}

void* CarAI_WeaponCollisionEvaluateHandler(QTask* driver, void* context) {
    auto* filter = static_cast<WeaponCollisionFilter*>(context);
    // The driver's own task in any of the filter's three slots marks the collision as ignored;
    // anything else counts as a hit.
    const bool ignored = filter->aptQTask[0] == driver || filter->aptQTask[1] == driver || filter->aptQTask[2] == driver;
    filter->isHit = ignored ? 0 : 1;
    return nullptr;
}

void* CarAI_RegisterScriptSymbolsHandler(QTask* driver) {
    CarAI* d = Get(driver);
    // The flag makes both registering and removing idempotent. The delete handler relies on this
    // for its removal.
    if (d->isSymbolsRegistered) return nullptr;
    d->isSymbolsRegistered = 1;
    Level_RegisterLevelScriptVariable(driver, kDeadSymbol, LEVEL_VARIABLE_INT8, &d->isDead);
    return nullptr;
}

void* CarAI_RemoveScriptSymbolsHandler(QTask* driver) {
    CarAI* d = Get(driver);
    if (!d->isSymbolsRegistered) return nullptr;
    d->isSymbolsRegistered = 0;
    Level_RemoveLevelScriptVariable(driver, kDeadSymbol, &d->isDead);
    return nullptr;
}

void* CarAI_SerializeHandler(QTask* driver, void* writer) {
    // The walker ids must be current before the generic serializer writes the serialize parameter
    // list.
    WriteWalkerIDs(Get(driver));
    return Serialize_SerializeHandler(driver, writer);
}

void* CarAI_DeSerializeHandler(QTask* driver, void* reader) {
    CarAI* d = Get(driver);
    // The walker is initialized before the fields are read, and flagged as started, so the run
    // handler will not restart it and lose the command references restored below.
    if (d->nRouteID != -1) {
        PatrolPath_InitPatrolPath(&d->tWalker, d->nRouteID, 0);
        d->isRouteStarted = 1;
    }
    // The emptied search holds no route, so the next CarAI_MakePath builds a new one from the
    // restored edge nodes.
    AIGraphAStarSearch_Clear(&d->tSearch);
    Serialize_DeSerializeHandler(driver, reader);
    if (!std::isfinite(d->tDamage.vDamage)) d->tDamage.vDamage = 0.0f;
    if (!std::isfinite(d->fSetSpeed)) d->fSetSpeed = 0.0f;
    // No target survives a load. Combat resumes only once a human is seen or attacks again.
    ClearTarget(d);
    PatrolPathWalker& w = d->tWalker;
    SetWalkerReference(&w.ptCurrentCommand, w.nSavedCurrentCommandID);
    SetWalkerReference(&w.ptLastEndCommand, w.nSavedLastEndCommandID);
    return nullptr;
}

namespace {

// Type descriptor with EditBoneObj as its base and saved with the level. It binds the lifecycle
// and script-symbol handlers to the module's two parameter lists.
const LevelObjectType CarAI_tType = {
    "CarAI",
    sizeof(CarAI),
    EditBoneObj_GetQTaskType,
    LEVELOBJECT_SAVED,
    CarAI_CreateHandler,
    CarAI_RunHandler,
    CarAI_DeleteHandler,
    CarAI_UpdateInternalDataHandler,
    CarAI_RegisterScriptSymbolsHandler,
    CarAI_RemoveScriptSymbolsHandler,
    &CarAI_t.ptParameterList,
    &CarAI_t.ptSerializeList,
};

}  // namespace

void CarAI_Open() {
    CarAIModule& m = CarAI_t;
    using D = CarAI;
    const int32_t s32 = Level_GetParameterTypeString32();
    const int32_t i32 = Level_GetParameterTypeint32();
    // The list returned by each add is the one passed to the next, and only the final result is
    // stored.
    ParameterList* p = ParameterList_New(10);
    p = ParameterList_AddParameter(p, offsetof(D, tEditBoneObj.vPosition), Level_GetParameterTypeObjectPos(),
                                   "Position", 7, nullptr);
    p = ParameterList_AddParameter(p, offsetof(D, tEditBoneObj.mOrientation), Level_GetParameterTypeReal32x9(),
                                   "Orientation", 7, nullptr);
    p = ParameterList_AddParameter(p, offsetof(D, tEditBoneObj.zModel), Level_GetParameterTypeString16(),
                                   "Driver Model", 7, nullptr);
    p = ParameterList_AddParameter(p, offsetof(D, zDrivingAnimation), s32, "Driving animation", 7, nullptr);
    p = ParameterList_AddParameter(p, offsetof(D, zIdleAnimation), s32, "Idle animation", 7, nullptr);
    p = ParameterList_AddParameter(p, offsetof(D, zDeathAnimation), s32, "Death animation", 7, nullptr);
    p = ParameterList_AddParameter(p, offsetof(D, tDriving), Level_GetParameterTypeVarString(), "Driving expression",
                                   7, nullptr);
    p = ParameterList_AddParameter(p, offsetof(D, zAIType), s32, "AI Type", 7, nullptr);
    p = ParameterList_AddParameter(p, offsetof(D, nGraphID), i32, "Graph ID", 7, nullptr);
    m.ptParameterList = ParameterList_AddParameter(p, offsetof(D, nRouteID), i32, "Route ID", 7, nullptr);

    const int32_t real = Level_GetParameterTypeReal32();
    // Runtime state written on save. Together with the edited list it restores the walker, route
    // progress, damage and set speed.
    ParameterList* s = ParameterList_New(11);
    s = ParameterList_AddParameter(s, offsetof(D, tWalker.nSavedCurrentCommandID), i32, "nCurrentCommandQTaskID", 7,
                                   nullptr);
    s = ParameterList_AddParameter(s, offsetof(D, tWalker.nSavedLastEndCommandID), i32, "nLastEndCommandQTaskID", 7,
                                   nullptr);
    s = ParameterList_AddParameter(s, offsetof(D, isDead), Level_GetParameterTypebool8(), "isDead", 7, nullptr);
    s = ParameterList_AddParameter(s, offsetof(D, tDamage.vDamage), real, "Damage", 7, nullptr);
    const struct {
        size_t offset;
        const char* label;
    } ints[] = {{offsetof(D, nTime), "Time"},
                {offsetof(D, nPathIndex), "CurrentPathIndex"},
                {offsetof(D, nStartNode), "nCurrentStartNode"},
                {offsetof(D, nEdgeNode0), "nCurrentEdgeNode0"},
                {offsetof(D, nEdgeNode1), "nCurrentEdgeNode1"},
                {offsetof(D, nDestNode), "nCurrentDestNode"}};
    for (const auto& f : ints) s = ParameterList_AddParameter(s, int32_t(f.offset), i32, f.label, 7, nullptr);
    m.ptSerializeList = ParameterList_AddParameter(s, offsetof(D, fSetSpeed), real, "vCommandSetSpeed", 7, nullptr);

    // The weapon, serialization and after-load handlers are linked here rather than in the
    // descriptor.
    const QTaskType t = m.eQTaskType = LevelObject_NewType<CarAI_tType>();
    QTask_LinkQTaskEventHandlerNoContextFn(t, Level_GetUpdateInternalDataAfterLoadEvent(),
                                           CarAI_UpdateInternalDataAfterLoadHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetWeaponHitQTaskEvent(), CarAI_WeaponHitHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetWeaponCollisionEvaluateQTaskEvent(),
                                  CarAI_WeaponCollisionEvaluateHandler);
    QTask_LinkQTaskEventHandlerFn(t, Serialize_GetSerializeQTaskEvent(), CarAI_SerializeHandler);
    QTask_LinkQTaskEventHandlerFn(t, Serialize_GetDeSerializeQTaskEvent(), CarAI_DeSerializeHandler);
}

void CarAI_Close() {
    CarAIModule& m = CarAI_t;
    ParameterList_Delete(m.ptSerializeList);
    LevelObject_DeleteType(&m.eQTaskType, &m.ptParameterList, nullptr);
    // Resetting the module makes the getters report an undefined type and null lists again.
    m = CarAIModule{};
}
