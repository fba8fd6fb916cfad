// The visual detection engine: the target list and type masks, view cones,
// which targets a detector accepts and in which list, the staggered view and
// sight tests, partial blockers, kept items and the limits of the pools.
#include "ai/aidetection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/world_modules.h"
#include "foundation/ldebug.h"
#include "foundation/qreference.h"
#include "foundation/tasklist.h"
#include "world/gamefunctions.h"
#include "world/dyncubeobj.h"
#include "world/qobj.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

// Tests for the detection engine, run against a live world. The fixture registers two task types.
// A target type answers the detection-information query by copying out its stored info. A wall
// type answers line-of-sight requests by cutting the view where the sight line crosses a plane.
// SetUp makes a forward-facing view and a detector for kTeam, and each test places targets, calls
// AIDetection_RunDetection and then reads the detector's list items. Every task a test creates is
// held by a reference in refs_, so TearDown can unregister and delete whatever still exists, in
// the reverse order of SetUp.
constexpr double kMetre = 4096.0;
constexpr double kDegree = 3.14159265358979 / 180.0;
// The detector's type mask and the default mask of every target, so targets match unless a test
// gives them another bit.
constexpr uint32_t kMask = 1u << 3;
// The detector belongs to kTeam and targets default to kEnemy, so an unchanged target goes to the
// other-team list.
constexpr int32_t kTeam = 1;
constexpr int32_t kEnemy = 2;

// SetUp installs Warn as the warning hook, so tests can count how many warnings a run produced.
std::vector<std::string> g_warnings;
void Warn(const char* text) { g_warnings.push_back(text); }

// A target: what it answers to the detection-information question.
struct Target {
    // The casts between QTask* and Target* rely on this object sitting at the start of Target,
    // since the type is registered with sizeof(Target) over the DynCubeObj type.
    DynCubeObj tObj;
    AIDetectionInfo tInfo;
};
// Handler for the get-detection-info event: it copies the whole stored info into the caller's
// context, so edits made through Info() take effect on the next query.
void* TargetInfo(QTask* task, void* context) {
    *static_cast<AIDetectionInfo*>(context) = reinterpret_cast<Target*>(task)->tInfo;
    return nullptr;
}

// A wall across the plane y = fY that leaves fVisibility of the view.
struct Wall {
    DynCubeObj tObj;
    double fY;
    float fVisibility;
};
// Line-of-sight handler: when the filter accepts this wall and the segment crosses the plane, it
// marks the request blocked, scales its visibility and records the wall as the blocker.
void* WallSight(QTask* task, void* context) {
    auto* rq = static_cast<LineOfSightRequest*>(context);
    const Wall* w = reinterpret_cast<Wall*>(task);
    if (!World_PassesFilter(task, rq->eFilterEvent, rq->pFilterArgument)) return nullptr;
    // The product is negative only when the endpoints lie on opposite sides of the plane. For
    // example, from y = 0 to a target at 5 m with the wall at 2 m gives (-2 m)(3 m) < 0, so the
    // wall blocks. An endpoint exactly on the plane gives zero and does not block.
    if ((rq->ptFrom->y - w->fY) * (rq->ptTo->y - w->fY) >= 0.0) return nullptr;
    rq->isBlocked = 1;
    // Multiplying lets several crossing walls compound, and the last wall handled overwrites
    // ptNearestObject.
    rq->fVisibility *= w->fVisibility;
    rq->ptNearestObject = task;
    return nullptr;
}

class AIDetectionTest : public ::testing::Test {
protected:
    // The engine and world are opened before any task type is registered. The view's identity
    // orientation makes local +y the forward axis, as the cone cases show, with 30° half-angles
    // and a 10 m length.
    void SetUp() override {
        g_warnings.clear();
        LDebug_SetWarning(Warn);
        vaq2test::OpenWorldModules();
        AIDetection_Open();
        world_ = World_New(3500);
        // TearDown clears this pointer before deleting the world, so no active-world pointer
        // outlives it.
        World_ptActiveWorld = world_;
        eTarget_ = QTask_NewQTaskType("TestTarget", sizeof(Target), DynCubeObj_GetQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(eTarget_, AIDetection_GetGetDetectionInfoQTaskEvent(), TargetInfo);
        eWall_ = QTask_NewQTaskType("TestWall", sizeof(Wall), DynCubeObj_GetQTaskType(), 0);
        QTask_SetQTaskTypeGroup(eWall_, 0x10000000u);
        QTask_LinkQTaskEventHandlerFn(eWall_, QTaskEvent(QTASK_EVENT_LINE_OF_SIGHT), WallSight);
        view_.vPosition = {0, 0, 0};
        view_.mOrientation = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
        view_.fAlpha = view_.fGamma = 30 * kDegree;
        view_.fLength = 10 * kMetre;
        // Value-initialised with {} so the detector starts zeroed before AIDetection_InitDetection
        // fills it.
        detection_ = new AIDetection{};
        AIDetection_InitDetection(detection_, kTeam, 4, kMask, 4, 8);
    }
    // Detector items are cleared before any target is deleted. Each target is removed from the
    // detection list before QTask_Delete, and only objects still in a cube are removed from the
    // world.
    void TearDown() override {
        AIDetection_ClearDetection(detection_);
        delete detection_;
        for (QReference* r : refs_) {
            // The reference can yield null when a test deleted the task itself, as the vanishing
            // test does, and then only the reference is freed.
            if (QTask* t = QReference_GetQTask(r)) {
                AIDetection_RemoveQTaskFromDetectionList(t);
                if (DynCubeObj_Get(t)->ptCube) World_RemoveDynCubeObj(world_, t);
                QTask_Delete(t);
            }
            QTask_DeleteQTaskRef(r);
        }
        World_ptActiveWorld = nullptr;
        World_Delete(world_);
        QTask_DeleteQTaskType(eWall_);
        QTask_DeleteQTaskType(eTarget_);
        AIDetection_Close();
        vaq2test::CloseWorldModules();
        LDebug_SetWarning(nullptr);
    }
    // A living, detectable enemy whose three sample points are at, 1 m above
    // and 1 m below the position, registered as a target.
    QTask* NewTarget(Real64x3 at, int32_t team = kEnemy, uint32_t mask = kMask) {
        QTask* t = QTask_NewFn(nullptr, eTarget_, nullptr);
        refs_.push_back(QTask_NewQTaskRef(t));
        Target* p = reinterpret_cast<Target*>(t);
        p->tInfo.bTypeMask = mask;
        p->tInfo.eTeam = team;
        p->tInfo.isAlive = 1;
        p->tInfo.isActive = 1;
        Place(t, at);
        // Registration comes last, after the info and sample points are filled in.
        AIDetection_AddQTaskToDetectionList(t);
        return t;
    }
    // Moves the object and all three sample points together: centre 1 m above (z + kMetre) and
    // feet 1 m below the eye. Tests that want a single sample point overwrite centre and feet
    // afterwards.
    static void Place(QTask* t, Real64x3 at) {
        QObj_Get(t)->vPosition = at;
        Target* p = reinterpret_cast<Target*>(t);
        p->tInfo.vEye = at;
        p->tInfo.vCentre = {at.x, at.y, at.z + kMetre};
        p->tInfo.vFeet = {at.x, at.y, at.z - kMetre};
    }
    static AIDetectionInfo& Info(QTask* t) { return reinterpret_cast<Target*>(t)->tInfo; }
    // The wall is set up as a cube object and registered with a 100 m radius around (0, y, 0); its
    // sight test only compares y.
    Wall* NewWall(double y, float visibility) {
        QTask* t = QTask_NewFn(nullptr, eWall_, nullptr);
        refs_.push_back(QTask_NewQTaskRef(t));
        World_InitDynCubeObj(t);
        Wall* w = reinterpret_cast<Wall*>(t);
        w->fY = y;
        w->fVisibility = visibility;
        const Real64x3 at{0, y, 0};
        World_RegisterDynCubeObjFirstTimeRadius(world_, t, &at, 100 * kMetre, DYNCUBEOBJ_REGISTRATION_CLASS);
        return w;
    }
    // Each call is one detection pass for kTeam with no watcher to exclude. Whether the pass does
    // its work depends on the detector's stagger slot and intervals.
    void Run(int32_t passes = 1) {
        for (int32_t i = 0; i < passes; ++i) AIDetection_RunDetection(detection_, &view_, nullptr, kTeam);
    }
    AIDetectionListItem* Item(QTask* t) { return AIDetection_GetListItemFromQTask(detection_, t); }
    // Items are walked as list nodes, so this checks membership of one specific list, not just the
    // existence of an item.
    static bool InList(List* list, const AIDetectionListItem* item) {
        for (Node* n = List_First(list); n; n = Node_Next(n))
            if (reinterpret_cast<AIDetectionListItem*>(n) == item) return true;
        return false;
    }

    World* world_ = nullptr;
    QTaskType eTarget_ = QTASK_TYPE_UNDEFINED;
    QTaskType eWall_ = QTASK_TYPE_UNDEFINED;
    AIDetectionView view_{};
    AIDetection* detection_ = nullptr;
    // One reference per created task, freed in TearDown whether or not the task survived.
    std::vector<QReference*> refs_;
};

TEST_F(AIDetectionTest, ConesIncludeTheirLengthAndExcludeTheirHalfAngles) {
    // The half-angle of cone 1 set to exactly the angle of a point 45° right.
    const Real64x3 right45 = {kMetre, kMetre, 0};
    Real64x3 local = right45;
    // The half-angle is set to the exact angle of the 45° point, so that point lies on the
    // boundary. The cases expect angles to exclude their boundary (strict <) but lengths to
    // include theirs (<=).
    view_.fGamma = std::fabs(GameFunctions_CalcGamma(&local));
    const Real64x3 up45 = {0, kMetre, kMetre};
    local = up45;
    view_.fAlpha = std::fabs(GameFunctions_CalcAlpha(&local));
    // The second cone is 10° wide and 40 m long, and it counts only while AIDETECTION_VIEW_CONE2
    // is set in nFlags.
    view_.fAlpha2 = view_.fGamma2 = 10 * kDegree;
    view_.fLength2 = 40 * kMetre;
    struct Case {
        Real64x3 at;
        uint8_t isCone2;
        int32_t isInside;
    };
    const Case cases[] = {
        {{0, 10 * kMetre, 0}, 0, 1},                 // exactly at the length
        {{0, 10 * kMetre + 1, 0}, 0, 0},             // just beyond it
        {right45, 0, 0},                             // exactly at the horizontal half-angle
        {{kMetre * 0.99, kMetre, 0}, 0, 1},          // just inside it
        {up45, 0, 0},                                // exactly at the vertical half-angle
        {{0, -kMetre, 0}, 0, 0},                     // behind
        {{0, 40 * kMetre, 0}, 0, 0},                 // in cone 2 only, which is off
        {{0, 40 * kMetre, 0}, 1, 1},                 // cone 2 on: at its length
        {{0, 40 * kMetre + 1, 0}, 1, 0},             // beyond both
        {{8 * kMetre, 30 * kMetre, 0}, 1, 0},        // 15° right: outside cone 2's 10°
    };
    for (const Case& c : cases) {
        view_.nFlags = c.isCone2 ? AIDETECTION_VIEW_CONE2 : 0;
        EXPECT_EQ(AIDetection_IsPositionInsideView(&view_, &c.at), c.isInside)
            << c.at.x << ", " << c.at.y << ", " << c.at.z << " cone 2 " << int(c.isCone2);
    }
    // A turned viewer: its forward axis is world +x.
    view_.nFlags = 0;
    view_.mOrientation = {0, 1, 0, -1, 0, 0, 0, 0, 1, 0};
    const Real64x3 ahead = {5 * kMetre, 0, 0};
    const Real64x3 worldForward = {0, 5 * kMetre, 0};
    EXPECT_EQ(AIDetection_IsPositionInsideView(&view_, &ahead), 1);
    EXPECT_EQ(AIDetection_IsPositionInsideView(&view_, &worldForward), 0);
}

TEST_F(AIDetectionTest, ATargetAtExactlyTheConeLengthIsSeen) {
    QTask* t = NewTarget({0, 10 * kMetre, 0});
    // All three sample points are placed at the eye, so each sight line ends exactly 10 m ahead,
    // on the cone's inclusive length.
    Info(t).vCentre = Info(t).vFeet = Info(t).vEye;
    Run();
    AIDetectionListItem* item = Item(t);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(AIDetection_IsConeVisible(item), 1);
    EXPECT_EQ(AIDetection_IsFullVisible(item), 1);
    EXPECT_EQ(item->isSeen, 1);
    // The distance is measured to the target's position, exactly 10 m straight ahead.
    EXPECT_DOUBLE_EQ(item->fDistance, 10 * kMetre);
    EXPECT_EQ(item->vLastSeenPosition.y, 10 * kMetre);
}

TEST_F(AIDetectionTest, TeamsActivityMasksAndRelationsChooseTheList) {
    struct Case {
        int32_t relations;
        int32_t team;
        uint8_t isAlive;
        uint8_t isActive;
        uint32_t mask;
        int32_t list;  // 0 none, 1 other team, 2 same team
    };
    const Case cases[] = {
        {4, kEnemy, 1, 1, kMask, 1},      // a living enemy
        {4, kEnemy, 0, 1, kMask, 0},      // a dead enemy needs bit 3
        {8, kEnemy, 0, 1, kMask, 1},
        {4, kTeam, 1, 1, kMask, 0},       // a friend needs bit 0
        {1, kTeam, 1, 1, kMask, 2},
        {6, kTeam, 0, 1, kMask, 2},       // the soldiers' 6: dead friends are seen
        {6, kTeam, 1, 1, kMask, 0},       // living friends are not
        {4, kEnemy, 1, 0, kMask, 0},      // not detectable
        {4, kEnemy, 1, 1, kMask << 1, 0}, // another type
    };
    for (const Case& c : cases) {
        AIDetection_ClearDetection(detection_);
        AIDetection_InitDetection(detection_, kTeam, c.relations, kMask, 4, 8);
        // Re-initialising takes the next stagger slot, as the slot test shows. Resetting it to 0
        // makes the single Run a real pass on the current tick.
        detection_->nStaggerSlot = 0;
        QTask* t = NewTarget({0, 5 * kMetre, 0}, c.team, c.mask);
        Info(t).isAlive = c.isAlive;
        Info(t).isActive = c.isActive;
        Run();
        AIDetectionListItem* item = Item(t);
        // 0 means no item, 1 the other-team list, and any other item is taken to be in the
        // same-team list.
        const int32_t list = !item ? 0 : InList(&detection_->tOtherTeamList, item) ? 1 : 2;
        EXPECT_EQ(list, c.list) << "relations " << c.relations << " team " << c.team << " alive "
                                << int(c.isAlive) << " active " << int(c.isActive);
        if (item) {
            EXPECT_EQ(AIDetection_FindMatchingListItem(detection_, t), item);
        }
        // Unregistering keeps the next case's new target the only one the detector can accept.
        AIDetection_RemoveQTaskFromDetectionList(t);
    }
}

TEST_F(AIDetectionTest, SoldierIntervalsTestConesEverySecondPassAndOnePointEveryThird) {
    // One pass every 4 ticks: sight tests on passes 1, 4, 7 (every 12 ticks),
    // each on the next sample point.
    QTask* t = NewTarget({0, 5 * kMetre, 0});
    std::vector<int32_t> sampleIndex;
    for (int32_t pass = 1; pass <= 7; ++pass) {
        Run();
        sampleIndex.push_back(Item(t)->nSampleIndex);
    }
    // Each sight test uses one point and advances the index, cycling over three points. Pass 1
    // tests point 0 and leaves 1, pass 4 leaves 2, and pass 7 wraps to 0.
    EXPECT_EQ(sampleIndex, (std::vector<int32_t>{1, 1, 1, 2, 2, 2, 0}));
    // Cone tests on passes 1, 3, 5, 7 (every 8 ticks): a target out of view
    // from pass 2 and back from pass 4 is noticed on passes 3 and 5.
    AIDetection_ClearDetection(detection_);
    std::vector<int32_t> inView;
    for (int32_t pass = 1; pass <= 7; ++pass) {
        if (pass == 2) Place(t, {0, -5 * kMetre, 0});
        if (pass == 4) Place(t, {0, 5 * kMetre, 0});
        Run();
        inView.push_back(AIDetection_IsConeVisible(Item(t)));
    }
    // Flags keep their last tested value between cone tests. Pass 2 still shows 1, pass 3 tests
    // the moved target (0), pass 4 still shows 0, and pass 5 tests again (1).
    EXPECT_EQ(inView, (std::vector<int32_t>{1, 1, 0, 0, 1, 1, 1}));
    EXPECT_EQ(Item(t)->nSampleIndex, 2) << "out of view the sight countdown stands still: tests on 1 and 6";
}

TEST_F(AIDetectionTest, EveryPassFlagTestsConesAndOneSightLineEachPass) {
    QTask* t = NewTarget({0, 5 * kMetre, 0});
    // With this flag every pass runs a cone test and one sight test.
    detection_->bFlags |= AIDETECTION_FLAG_EVERY_PASS;
    std::vector<int32_t> sampleIndex;
    std::vector<int32_t> inView;
    for (int32_t pass = 1; pass <= 4; ++pass) {
        Place(t, pass == 3 ? Real64x3{0, -5 * kMetre, 0} : Real64x3{0, 5 * kMetre, 0});
        Run();
        sampleIndex.push_back(Item(t)->nSampleIndex);
        inView.push_back(AIDetection_IsConeVisible(Item(t)));
    }
    EXPECT_EQ(inView, (std::vector<int32_t>{1, 1, 0, 1}));
    // The index advances on passes 1 and 2 (to 1, then 2). Pass 3 is out of view, so it stays at
    // 2, and pass 4 wraps it to 0.
    EXPECT_EQ(sampleIndex, (std::vector<int32_t>{1, 2, 2, 0}));
}

TEST_F(AIDetectionTest, ATargetBeyondBothLengthsIsOnlyFollowedWhenAlreadyWatched) {
    // At 30 m with cone 2 off, this target lies beyond every length.
    QTask* far = NewTarget({0, 30 * kMetre, 0});
    QTask* near = NewTarget({0, 5 * kMetre, 0});
    Run();
    EXPECT_EQ(Item(far), nullptr) << "never watched: skipped before being asked";
    ASSERT_NE(Item(near), nullptr);
    ASSERT_EQ(AIDetection_IsConeVisible(Item(near)), 1);
    Place(near, {0, 30 * kMetre, 0});
    // Two passes make sure a cone test falls among them, because cone tests run only every second
    // pass here.
    Run(2);
    AIDetectionListItem* item = Item(near);
    ASSERT_NE(item, nullptr) << "still acceptable, so still tested";
    EXPECT_EQ(AIDetection_IsConeVisible(item), 0) << "its flags refreshed";
    // The distance is refreshed even though the target is out of view.
    EXPECT_DOUBLE_EQ(item->fDistance, 30 * kMetre);
}

TEST_F(AIDetectionTest, APartialBlockerLeavingHalfTheViewStillShowsTheTarget) {
    struct Case {
        float visibility;
        int32_t isVisible;
    };
    // Visibility of one half or more still counts as visible; below that the target is hidden.
    const Case cases[] = {{0.5f, 1}, {0.8f, 1}, {0.49f, 0}, {0.0f, 0}};
    for (const Case& c : cases) {
        AIDetection_ClearDetection(detection_);
        // The wall at 2 m lies between the eye at y = 0 and the target at 5 m. All three sample
        // points share y = 5 m, so every sight line crosses it.
        Wall* wall = NewWall(2 * kMetre, c.visibility);
        QTask* t = NewTarget({0, 5 * kMetre, 0});
        Run();
        AIDetectionListItem* item = Item(t);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->aisVisible[0], c.isVisible) << c.visibility;
        EXPECT_EQ(item->isSeen, c.isVisible);
        // A partially seen target keeps the wall as its blocker, while a hidden one has none
        // recorded.
        EXPECT_EQ(item->aptBlocker[0], c.isVisible ? &wall->tObj.tQObj.tQTask : nullptr) << c.visibility;
        AIDetection_RemoveQTaskFromDetectionList(t);
        // The wall leaves the world each round so the next case sees only its own wall; its task
        // stays in refs_ for TearDown.
        World_RemoveDynCubeObj(world_, &wall->tObj.tQObj.tQTask);
    }
}

TEST_F(AIDetectionTest, KeptItemsOutliveUnacceptableTargetsWithTheirLastPosition) {
    QTask* kept = NewTarget({0, 5 * kMetre, 0});
    QTask* dropped = NewTarget({kMetre, 5 * kMetre, 0});
    Run();
    // Marked only after the first pass, when both targets are fully visible.
    Item(kept)->isKeep = 1;
    ASSERT_EQ(AIDetection_IsFullVisible(Item(kept)), 1);
    ASSERT_EQ(AIDetection_IsFullVisible(Item(dropped)), 1);
    // Both turn undetectable, far away.
    for (QTask* t : {kept, dropped}) {
        Place(t, {0, 8 * kMetre, 0});
        // Inactive targets are no longer acceptable, so only an item marked isKeep survives the
        // next pass.
        Info(t).isActive = 0;
    }
    Run();
    EXPECT_EQ(Item(dropped), nullptr);
    AIDetectionListItem* item = Item(kept);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(AIDetection_IsConeVisible(item), 0);
    EXPECT_EQ(AIDetection_IsFullVisible(item), 0);
    EXPECT_EQ(item->vLastSeenPosition.y, 5 * kMetre) << "the last seen position stays";
    EXPECT_EQ(item->isSeen, 1);
}

TEST_F(AIDetectionTest, VanishedTargetsLoseTheirItemsOnEveryTick) {
    QTask* t = NewTarget({0, 5 * kMetre, 0});
    Run();
    ASSERT_NE(AIDetection_GetFirstListItem(detection_), nullptr);
    // Off its stagger tick the pass itself does not run, the clean-up does.
    detection_->nStaggerSlot = 2;
    AIDetection_RemoveQTaskFromDetectionList(t);
    QTask_Delete(t);
    Run();
    EXPECT_EQ(AIDetection_GetFirstListItem(detection_), nullptr);
}

TEST_F(AIDetectionTest, DetectorsTakeStaggerSlotsInTurnAndPassOnlyOnTheirTick) {
    // The fixture's detector took slot 0.
    std::vector<int32_t> slots;
    auto* more = new AIDetection[5]{};
    for (int32_t i = 0; i < 5; ++i) {
        AIDetection_InitDetection(&more[i], kTeam, 4, kMask, 4, 8);
        slots.push_back(more[i].nStaggerSlot);
    }
    // Slots follow on from the fixture's 0 and wrap after 3, so the fifth new detector gets slot 1
    // again.
    EXPECT_EQ(slots, (std::vector<int32_t>{1, 2, 3, 0, 1}));
    EXPECT_EQ(more[0].nViewInterval, 1);
    EXPECT_EQ(more[0].nSightInterval, 2);
    QTask* t = NewTarget({0, 5 * kMetre, 0});
    // The flow's tick count is 0 here: slot 0 passes, slot 1 does not.
    AIDetection_RunDetection(&more[0], &view_, nullptr, kTeam);
    AIDetection_RunDetection(&more[3], &view_, nullptr, kTeam);
    EXPECT_EQ(AIDetection_GetListItemFromQTask(&more[0], t), nullptr);
    EXPECT_NE(AIDetection_GetListItemFromQTask(&more[3], t), nullptr);
    // The items are cleared before the array that holds the detectors is freed.
    for (int32_t i = 0; i < 5; ++i) AIDetection_ClearDetection(&more[i]);
    delete[] more;
}

TEST_F(AIDetectionTest, TheWatcherNeverSeesItself) {
    QTask* self = NewTarget({0, 5 * kMetre, 0});
    // Passing the target as the watcher excludes it, even though it is in view and acceptable.
    AIDetection_RunDetection(detection_, &view_, self, kTeam);
    EXPECT_EQ(Item(self), nullptr);
}

TEST_F(AIDetectionTest, TheTargetListTakesOneHundredNinetyTwoAndWarnsOnce) {
    std::vector<QTask*> targets;
    // The x offsets of one unit keep the targets at distinct positions.
    for (int32_t i = 0; i < AIDETECTION_MAX_TARGETS + 2; ++i)
        targets.push_back(NewTarget({double(i), 5 * kMetre, 0}));
    EXPECT_EQ(QTaskList_GetCount(AIDetection_GetDetectionList()), uint32_t(AIDETECTION_MAX_TARGETS));
    EXPECT_EQ(AIDetection_IsQTaskInDetectionList(targets[AIDETECTION_MAX_TARGETS - 1]), 1);
    EXPECT_EQ(AIDetection_IsQTaskInDetectionList(targets[AIDETECTION_MAX_TARGETS]), 0);
    // Both rejected targets together raised only one warning.
    EXPECT_EQ(g_warnings.size(), 1u);
    // Registering twice keeps one entry; removing frees the place.
    AIDetection_AddQTaskToDetectionList(targets[0]);
    AIDetection_RemoveQTaskFromDetectionList(targets[0]);
    EXPECT_EQ(AIDetection_IsQTaskInDetectionList(targets[0]), 0);
    AIDetection_AddQTaskToDetectionList(targets[AIDETECTION_MAX_TARGETS]);
    EXPECT_EQ(AIDetection_IsQTaskInDetectionList(targets[AIDETECTION_MAX_TARGETS]), 1);
}

TEST_F(AIDetectionTest, AUsedUpItemPoolSkipsATargetThatChangedTeam) {
    std::vector<QTask*> targets;
    for (int32_t i = 0; i < AIDETECTION_MAX_ITEMS; ++i) targets.push_back(NewTarget({double(i), 5 * kMetre, 0}));
    // Relations 1 | 4 accept both same-team targets and living enemies. Re-initialising takes a
    // new slot, so it is reset to 0.
    AIDetection_InitDetection(detection_, kTeam, 1 | 4, kMask, 4, 8);
    detection_->nStaggerSlot = 0;
    Run();
    ASSERT_NE(Item(targets.back()), nullptr);
    // Every one of the AIDETECTION_MAX_ITEMS enemies got an item without a warning, so the pool is
    // now full.
    EXPECT_TRUE(g_warnings.empty());
    // One enemy joins the team: its other-team item stays while a same-team
    // one is needed.
    Info(targets[0]).eTeam = kTeam;
    Run();
    Run();
    EXPECT_EQ(g_warnings.size(), 1u) << "one warning however often";
    EXPECT_EQ(AIDetection_FindMatchingListItem(detection_, targets[0])->aisInView[0], 1);
}

TEST_F(AIDetectionTest, TypeMasksHandOutThirtyTwoBits) {
    std::vector<uint32_t> bits;
    // Type i is given bit i while slots last; one more type than there are slots gets 0.
    for (int32_t i = 0; i < AIDETECTION_MASK_SLOTS + 1; ++i) bits.push_back(AIDetection_AllocateQTaskMask(QTaskType(i)));
    for (int32_t i = 0; i < AIDETECTION_MASK_SLOTS; ++i) EXPECT_EQ(bits[i], 1u << i);
    EXPECT_EQ(bits[AIDETECTION_MASK_SLOTS], 0u) << "a 33rd type gets none";
    EXPECT_EQ(AIDetection_GetQTaskMask(QTaskType(5)), 1u << 5);
    AIDetection_FreeQTaskMask(QTaskType(5));
    EXPECT_EQ(AIDetection_GetQTaskMask(QTaskType(5)), 0u);
    // Allocation takes the lowest free slot, so type 40 receives the bit that type 5 just
    // released.
    EXPECT_EQ(AIDetection_AllocateQTaskMask(QTaskType(40)), 1u << 5) << "the freed slot is the first free";
}

TEST_F(AIDetectionTest, NewListItemReusesTheTargetsItemAndDeleteFreesIt) {
    QTask* t = NewTarget({0, 5 * kMetre, 0});
    AIDetectionListItem* a = AIDetection_NewListItem(detection_, &detection_->tOtherTeamList, t);
    ASSERT_NE(a, nullptr);
    // Asking again for the same list and target returns the existing item rather than a second
    // one.
    EXPECT_EQ(AIDetection_NewListItem(detection_, &detection_->tOtherTeamList, t), a);
    AIDetectionListItem* b = AIDetection_NewListItem(detection_, &detection_->tSameTeamList, t);
    EXPECT_NE(b, a) << "the other list has its own item";
    // Iteration yields a and then b, and ends with null after the last item.
    EXPECT_EQ(AIDetection_GetFirstListItem(detection_), a);
    EXPECT_EQ(AIDetection_GetNextListItem(detection_, a), b);
    EXPECT_EQ(AIDetection_GetNextListItem(detection_, b), nullptr);
    AIDetection_DeleteListItem(a);
    EXPECT_EQ(AIDetection_FindMatchingListItem(detection_, t), b);
    // Deleting only marks the item as unused; its storage remains readable.
    EXPECT_EQ(a->isInUse, 0);
}


// The cone test as plainly stated, both angles always worked out.
int32_t InsideViewUnculled(const AIDetectionView* view, const Real64x3* position) {
    // A reference cone test that always works out both angles and skips every shortcut. It uses
    // the same inclusive lengths and strict angles that are compared against.
    const Real64x3 offset = {position->x - view->vPosition.x, position->y - view->vPosition.y,
                             position->z - view->vPosition.z};
    Real64x3 v;
    // The transposed orientation maps a world offset into the view's local axes. This is the
    // inverse of the Real32x9_MulReal64x3 calls below, because the orientation is a rotation.
    Real32x9_MulTransposedReal64x3(&v, &view->mOrientation, &offset);
    const double length = Real64x3_FastLen(&v);
    const double a = std::fabs(GameFunctions_CalcAlpha(&v));
    const double g = std::fabs(GameFunctions_CalcGamma(&v));
    if (length <= view->fLength && a < view->fAlpha && g < view->fGamma) return 1;
    return (view->nFlags & AIDETECTION_VIEW_CONE2) && length <= view->fLength2 && a < view->fAlpha2 &&
                   g < view->fGamma2
               ? 1
               : 0;
}

TEST_F(AIDetectionTest, TheCulledConeTestAnswersAsTheUnculledOneEverywhere) {
    // Narrow and wide first cones, a second cone longer or shorter than the
    // first, on and off, and viewers turned and raised: every point of a grid
    // around the eye (on the cones' edges too) answers the same.
    struct Setup {
        double alpha1, gamma1, length1, alpha2, gamma2, length2;
        uint8_t flags;
        Real32x9 orientation;
    };
    // "ahead" looks along world +y, "turned" looks along world +x, and "raised" rotates the view
    // by 20° about the x axis.
    const Real32x9 ahead = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    const Real32x9 turned = {0, 1, 0, -1, 0, 0, 0, 0, 1, 0};
    const float c = std::cos(float(20 * kDegree)), s = std::sin(float(20 * kDegree));
    const Real32x9 raised = {1, 0, 0, 0, c, s, 0, -s, c, 0};
    // The setups cover a narrow and a wide first cone, and a second cone both longer and shorter
    // than the first. The last setup has a zero second cone and its flag off.
    const Setup setups[] = {
        {30, 30, 10, 10, 10, 40, AIDETECTION_VIEW_CONE2, ahead},
        {30, 30, 10, 10, 10, 40, 0, ahead},
        {45, 60, 20, 80, 100, 5, AIDETECTION_VIEW_CONE2, turned},
        {15, 80, 12, 40, 20, 25, AIDETECTION_VIEW_CONE2, raised},
        {90, 180, 8, 0, 0, 0, 0, raised},
    };
    int32_t inside = 0, outside = 0;
    for (const Setup& setup : setups) {
        view_.fAlpha = float(setup.alpha1 * kDegree);
        view_.fGamma = float(setup.gamma1 * kDegree);
        view_.fLength = float(setup.length1 * kMetre);
        view_.fAlpha2 = float(setup.alpha2 * kDegree);
        view_.fGamma2 = float(setup.gamma2 * kDegree);
        view_.fLength2 = float(setup.length2 * kMetre);
        view_.nFlags = setup.flags;
        view_.mOrientation = setup.orientation;
        // Moving the viewer off the origin exercises the subtraction of the eye position.
        view_.vPosition = {kMetre, -2 * kMetre, 1.5 * kMetre};
        // Each setup checks 37 × 37 × 9 = 12321 grid points at 2.5 m spacing, 61605 points over
        // five setups. ASSERT stops at the first disagreement.
        for (double x = -45; x <= 45; x += 2.5)
            for (double y = -45; y <= 45; y += 2.5)
                for (double z = -10; z <= 10; z += 2.5) {
                    const Real64x3 at = {view_.vPosition.x + x * kMetre, view_.vPosition.y + y * kMetre,
                                         view_.vPosition.z + z * kMetre};
                    const int32_t expected = InsideViewUnculled(&view_, &at);
                    ASSERT_EQ(AIDetection_IsPositionInsideView(&view_, &at), expected)
                        << x << ", " << y << ", " << z << " alpha " << setup.alpha1;
                    (expected ? inside : outside) += 1;
                }
        // Points a hair either side of each half-angle, across and up, where
        // the cosine alone cannot tell.
        for (double limit : {setup.alpha1, setup.gamma1, setup.alpha2, setup.gamma2})
            for (double hair : {-3e-6, -1e-6, -4e-7, -1e-7, 0.0, 1e-7, 4e-7, 1e-6, 3e-6})
                for (int32_t isUp = 0; isUp < 2; ++isUp) {
                    // The offsets are in radians around each half-angle, at a radius of 4 m. They
                    // are built in view space and turned into world space, so the test sits
                    // exactly on the cone's edge.
                    const double angle = limit * kDegree + hair, r = 4 * kMetre;
                    const Real64x3 local = {isUp ? 0 : r * std::sin(angle), r * std::cos(angle),
                                            isUp ? r * std::sin(angle) : 0};
                    Real64x3 offset;
                    Real32x9_MulReal64x3(&offset, &view_.mOrientation, &local);
                    const Real64x3 at = {view_.vPosition.x + offset.x, view_.vPosition.y + offset.y,
                                         view_.vPosition.z + offset.z};
                    ASSERT_EQ(AIDetection_IsPositionInsideView(&view_, &at), InsideViewUnculled(&view_, &at))
                        << "half-angle " << limit << " off by " << hair << (isUp ? " up" : " across");
                }
        // The eye itself, and points on each cone's length straight ahead
        // and a hair either side of it, where the square alone cannot tell.
        for (double length : {0.0, setup.length1, setup.length2})
            for (double hair : {-1e-8, -1e-10, -1e-12, 0.0, 1e-12, 1e-10, 1e-8}) {
                // Scaling by 1 + hair places a point just short of or past each length along the
                // forward axis; a length of 0 gives the eye itself.
                Real64x3 forward, local = {0, length * kMetre * (1.0 + hair), 0};
                Real32x9_MulReal64x3(&forward, &view_.mOrientation, &local);
                const Real64x3 at = {view_.vPosition.x + forward.x, view_.vPosition.y + forward.y,
                                     view_.vPosition.z + forward.z};
                EXPECT_EQ(AIDetection_IsPositionInsideView(&view_, &at), InsideViewUnculled(&view_, &at))
                    << length << " off by " << hair;
            }
    }
    // These counts show that the grid lands both inside and outside the cones, so agreement is not
    // trivial.
    EXPECT_GT(inside, 500) << "the grid reaches into the cones";
    EXPECT_GT(outside, 1000);
}

TEST_F(AIDetectionTest, ACrowdKeepsOneItemPerWatchedTargetInTheTargetListsOrder) {
    // Enemies and friends all round the eye, near and far; the detector
    // watches living enemies only. Friends never get an item; enemies in reach
    // get theirs in the order the target list holds them.
    view_.fAlpha = view_.fGamma = 80 * kDegree;
    view_.fLength = 20 * kMetre;
    std::vector<QTask*> all, watched;
    for (int32_t i = 0; i < 60; ++i) {
        // The angle steps 0.7 rad and the distance cycles in 1 m steps from 2.5 to 31.5 m. For
        // example, i = 1 is an enemy 9.5 m away and i = 3 a friend 23.5 m away.
        const double angle = i * 0.7, distance = (2.5 + (i * 7) % 30) * kMetre;
        const bool isEnemy = i % 3 != 0;
        QTask* t = NewTarget({std::sin(angle) * distance, std::cos(angle) * distance, 0}, isEnemy ? kEnemy : kTeam);
        all.push_back(t);
        // The expected list is built from team and distance alone, in creation order, so any enemy
        // within 20 m is expected to have an item whatever its direction.
        if (isEnemy && distance <= view_.fLength) watched.push_back(t);
    }
    auto items = [&](List* list) {
        std::vector<QTask*> out;
        for (Node* n = List_First(list); n; n = Node_Next(n))
            out.push_back(QReference_GetQTask(reinterpret_cast<AIDetectionListItem*>(n)->ptTarget));
        return out;
    };
    Run();
    EXPECT_EQ(items(&detection_->tOtherTeamList), watched);
    EXPECT_TRUE(items(&detection_->tSameTeamList).empty());
    // Two enemies change side and a friend becomes an enemy: the turncoats
    // lose their items, the newcomer's goes to the end, and a watched enemy
    // that walks out of reach keeps its item.
    Info(watched[0]).eTeam = kTeam;
    Info(watched[3]).eTeam = kTeam;
    Info(all[0]).eTeam = kEnemy;
    // Moved beyond reach, this enemy keeps its item, which then shows the new 60 m distance.
    Place(watched[5], {0, 60 * kMetre, 0});
    Run();
    std::vector<QTask*> expected;
    for (QTask* t : watched)
        if (t != watched[0] && t != watched[3]) expected.push_back(t);
    // The newcomer's item comes after every surviving item, and the survivors keep their order.
    expected.push_back(all[0]);
    EXPECT_EQ(items(&detection_->tOtherTeamList), expected);
    EXPECT_EQ(Item(watched[0]), nullptr);
    EXPECT_EQ(Item(watched[3]), nullptr);
    ASSERT_NE(Item(watched[5]), nullptr);
    EXPECT_DOUBLE_EQ(Item(watched[5])->fDistance, 60 * kMetre);
}

}  // namespace
