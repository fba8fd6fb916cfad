// The laser designator overlay: the readout rounded up to whole metres that
// breaks a lock beyond the player's designator range, the lock countdown, and
// the script's locked-on flag.
#include <gtest/gtest.h>

#include <memory>

#include "common/weapon_defs.h"
#include "foundation/qreference.h"
#include "humans/human.h"
#include "levelobjects/levelflow.h"
#include "models/modelobj.h"
#include "models/rigiddyncubeobj.h"
#include "script/script.h"
#include "ui/overlays/laserdesignatoroverlay.h"
#include "ui/overlays/overlay_fixture.h"
#include "ui/overlays/sniperoverlay.h"
#include "weapons/laserdesignator.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "world/worldquery.h"
#include "common/units.h"

namespace {

using overlaytest::OverlayTest;


// A model the designator's beam can lock onto: a box across the +y axis from
// `near` on.
struct Target {
    // First member, so the task's memory opens with the ModelObj part. SetUp registers the type
    // with sizeof(Target) under ModelObj's type, and TargetTrace and PlaceTarget rely on that
    // layout when they cast the task to Target.
    ModelObj tModelObj;
    // The y of the face the beam stops at, set by PlaceTarget before the box is registered with
    // the world.
    double fNear;
};

// Create handler: readies the new task's dynamic-cube state so that PlaceTarget can register it
// with the world. The context is ignored.
void* TargetCreate(QTask* task, void*) {
    World_InitDynCubeObj(task);
    return nullptr;
}
// Nothing to free here. TearDown removes the target from the world before it deletes the task.
void* TargetDelete(QTask*) { return nullptr; }
// Answers a world line trace for every requested line that runs in +y and crosses the plane y =
// fNear. Distance is measured only along y, so it is exact for the designator's beam along +y.
// Example: a line from y 0 to y 10000 with fNear 8193 hits at distance 8193, point (0, 8193, 0).
void* TargetTrace(QTask* task, void* context) {
    auto* r = static_cast<TraceLinesRequest*>(context);
    // Lines whose filter excludes this task are left untouched, whether they hit something else or
    // nothing.
    if (!World_PassesFilter(task, r->eFilterEvent, r->pFilterArgument)) return nullptr;
    const double near = reinterpret_cast<Target*>(task)->fNear;
    for (int32_t i = 0; i < r->nLines; ++i) {
        const Real64x3 a = r->ptFrom[i], b = r->ptTo[i];
        // Skips lines that do not move toward +y or that end before, or start past, the face. A
        // start exactly on the face still counts, at distance 0.
        if (b.y <= a.y || a.y > near || b.y < near) continue;
        TraceLinesResult& res = r->ptResults[i];
        const double d = near - a.y;
        // An existing hit at the same or a nearer distance wins, so overlapping boxes report the
        // closest one.
        if (res.isHit && res.fDistance <= d) continue;
        res.ptHitObject = task;
        res.isHit = 1;
        res.fDistance = d;
        // Keeps the start's x and z, which is only the true crossing point for a line parallel to
        // y.
        res.vHitPoint = Real64x3{a.x, near, a.z};
    }
    return nullptr;
}

// What the owner reports when the weapon asks for its parent's parameters. Lock rewrites it before
// every shot.
WeaponParentParameters g_aim{};
// Owner event handler: copies g_aim into the request, so the shot's aim comes only from the test.
void* OwnerParameters(QTask*, void* context) {
    *static_cast<WeaponParentParameters*>(context) = g_aim;
    return nullptr;
}

// Identity orientation. Its second column, the direction the sniper tests aim with, is +y, the
// axis TargetTrace answers along.
constexpr Real32x9 kAlongY{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};

class LaserDesignatorOverlayTest : public OverlayTest {
protected:
    // Order matters: the types exist before any task of them is made, the fixture's world and
    // level flow are installed before the weapon is built, and the designator task exists before
    // SetRange writes to it.
    void SetUp() override {
        OverlayTest::SetUp();
        // Sized for Target, under ModelObj's type, so each task of this type has room for fNear
        // after the model part.
        targetType_ = QTask_NewQTaskType("TestDesignatorTarget", sizeof(Target), ModelObj_GetQTaskType(), 0);
        QTask_SetQTaskTypeGroup(targetType_, RIGIDDYNCUBEOBJ_GROUP);
        QTask_LinkQTaskEventHandlerFn(targetType_, QTASK_EVENT_CREATE, TargetCreate);
        QTask_LinkQTaskEventHandlerNoContextFn(targetType_, QTASK_EVENT_DELETE, TargetDelete);
        QTask_LinkQTaskEventHandlerFn(targetType_, QTASK_EVENT_TRACE_LINES, TargetTrace);
        ownerType_ = QTask_NewQTaskType("TestDesignatorOwner", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
        // Lets the owner answer the weapon's parent-parameters query with g_aim.
        QTask_LinkQTaskEventHandlerFn(ownerType_, Weapon_GetGetParentParametersQTaskEvent(), OwnerParameters);
        // Saved so TearDown can put back the globals that this fixture replaces.
        savedWorld_ = World_ptActiveWorld;
        World_ptActiveWorld = overlaytest::gWorld;
        savedFlow_ = LevelFlow_ptLevelFlow;
        LevelFlow_ptLevelFlow = &flow_;
        // The clock starts at 1000 so that a lock's first-hit tick is nonzero. The tests read 0 as
        // "no lock".
        flow_.nTick = 1000;
        defs_ = std::make_unique<vaq2test::WeaponDefs>();
        weapon_ = defs_->AddWeapon("WEAPON_ID_TESTDESIGNATOR", "Designator", LASERDESIGNATOROVERLAY_CATEGORY, 0);
        // Primary fire makes a LaserDesignator parameters task. Update rebuilds the weapon, after
        // which slot 0's reference holds that task.
        vaq2test::WeaponDefs::SetInt(&weapon_->tQTask, "Primary Fire TaskType", LaserDesignator_GetQTaskType());
        vaq2test::WeaponDefs::Update(&weapon_->tQTask);
        designator_ = QReference_GetQTask(weapon_->atSlot[0].ptParameters);
        ASSERT_NE(designator_, nullptr);
        // Default reach of 1000, the figure the "1000+m" readout shows when nothing is hit.
        SetRange(1000.0f);
        owner_ = QTask_NewFn(holder_, ownerType_, nullptr);
        handler_ = Weapon_New(owner_);
        ASSERT_NE(handler_, nullptr);
    }
    // Undoes SetUp in reverse. The target leaves the world before it is deleted, and the globals
    // go back before the base fixture deletes the world.
    void TearDown() override {
        if (target_) World_RemoveDynCubeObj(overlaytest::gWorld, target_);
        if (target_) QTask_Delete(target_);
        if (player_) QTask_Delete(player_);
        QTask_Delete(&handler_->tQTask);
        defs_.reset();
        World_ptActiveWorld = savedWorld_;
        LevelFlow_ptLevelFlow = savedFlow_;
        QTask_DeleteQTaskType(ownerType_);
        QTask_DeleteQTaskType(targetType_);
        OverlayTest::TearDown();
    }
    // The world is handed a sphere of radius 4 * M centred 2 * M past the face, so the face lies
    // inside it. The exact hit still comes from TargetTrace.
    void PlaceTarget(double nearUnits) {
        target_ = QTask_NewFn(nullptr, targetType_, nullptr);
        reinterpret_cast<Target*>(target_)->fNear = nearUnits;
        // Centre on +y, beyond the face the beam meets.
        const Real64x3 centre{0, nearUnits + 2 * M, 0};
        World_RegisterDynCubeObjFirstTimeRadius(overlaytest::gWorld, target_, &centre, float(4 * M), 2);
    }
    // Player 0 carrying the designator weapon.
    void MakePlayer() {
        player_ = QTask_NewFn(nullptr, Human_GetQTaskType(), nullptr);
        // A new Human already has a weapon handler. Only items of the designator type are switched
        // active.
        WeaponHandler* h = Human_Get(player_)->ptWeapon;
        ASSERT_NE(h, nullptr);
        for (int32_t i = 0; i < h->nWeaponItems; ++i)
            if (h->patWeapon[i].ptWeaponType == weapon_) h->patWeapon[i].isActive = 1;
        // The fixture's game-state table returns gPlayer for slot 0. Without it the overlay sees
        // no player.
        overlaytest::gPlayer = player_;
    }
    // One tick of the beam from the origin along +y.
    void Lock() {
        // Zeroing first keeps the shot's position at the origin. Only the orientation is set.
        g_aim = WeaponParentParameters{};
        g_aim.tOrientation = kAlongY;
        WeaponFireContext c{};
        c.ptHandler = handler_;
        c.ptOwner = owner_;
        c.ptParameters = designator_;
        // One fire event on the designator task, with the handler and owner that answer its
        // queries, as a single tick of the beam.
        QTask_TriggerQTaskEvent(designator_, Weapon_GetFireQTaskEvent(), &c);
    }
    QTask* Overlay() {
        // The overlay is a child of the fixture's holder task, so it is made outside any viewport.
        QTask* overlay = LaserDesignatorOverlay_New(holder_);
        const Real64x3 origin{0, 0, 0};
        SniperOverlayPosition p{&origin, &kAlongY};
        // Places the overlay at the origin along +y, the same line Lock fired down, so its range
        // trace finds the same target.
        QTask_TriggerQTaskEvent(overlay, Weapon_GetPositionOverlayQTaskEvent(), &p);
        return overlay;
    }
    static void Show(QTask* overlay) {
        // The status-display event is what these tests use to refresh the overlay's texts and to
        // recheck the lock against the range.
        QTask_TriggerQTaskEvent(overlay, StatusScreen_GetStatusDisplayQTaskEvent(), nullptr);
    }
    // Writes the range straight into the designator task, so a test can change it between Show
    // calls without firing again.
    void SetRange(float metres) { reinterpret_cast<LaserDesignator*>(designator_)->fRange = metres; }
    static LaserDesignatorOverlay* L(QTask* t) { return reinterpret_cast<LaserDesignatorOverlay*>(t); }

    QTaskType targetType_ = QTASK_TYPE_UNDEFINED;
    QTaskType ownerType_ = QTASK_TYPE_UNDEFINED;
    World* savedWorld_ = nullptr;
    // Owned by the fixture and installed as the active level flow. Tests step nTick to move time.
    LevelFlow flow_{};
    LevelFlow* savedFlow_ = nullptr;
    std::unique_ptr<vaq2test::WeaponDefs> defs_;
    WeaponType* weapon_ = nullptr;
    QTask* designator_ = nullptr;
    QTask* owner_ = nullptr;
    WeaponHandler* handler_ = nullptr;
    QTask* target_ = nullptr;
    QTask* player_ = nullptr;
};

TEST_F(LaserDesignatorOverlayTest, AHitJustOverTwoMetresReadsThreeAndBreaksARangeTwoLock) {
    // The face at 8193 units is the hit "just over two metres" of the test name. The readout
    // rounds it up to 3.
    PlaceTarget(8193.0);
    Lock();
    ASSERT_EQ(LaserDesignator_GetLockedQTask(), target_);
    // Shrinking the range after the lock tests whether Show breaks the lock, not whether Lock
    // refuses it.
    SetRange(2.0f);
    QTask* overlay = Overlay();
    Show(overlay);
    EXPECT_EQ(Cells(L(overlay)->ptRangeText), Cells("Range: 3m"));
    // The range check only runs against a player, so with no player 0 the lock survives a range of
    // 2.
    EXPECT_EQ(LaserDesignator_GetLockedQTask(), target_) << "without a player nothing is broken";

    MakePlayer();
    SetRange(3.0f);
    Show(overlay);
    // A whole-metre reading equal to the range keeps the lock: 3 is not beyond 3.
    EXPECT_EQ(LaserDesignator_GetLockedQTask(), target_) << "3 m is within a range of 3";
    SetRange(2.0f);
    Show(overlay);
    // With a range of 2 the 3 m reading breaks the lock. The locked task, the first-hit tick and
    // the status text are all reset.
    EXPECT_EQ(LaserDesignator_GetLockedQTask(), nullptr);
    EXPECT_EQ(LaserDesignator_GetTickFirstHit(), 0);
    EXPECT_EQ(Cells(L(overlay)->ptStatusText), Cells("NO_LOCK"));
    QTask_Delete(overlay);
}

TEST_F(LaserDesignatorOverlayTest, NothingInReachShowsThePlusFormAndBreaksNoLock) {
    MakePlayer();
    QTask* overlay = Overlay();
    Show(overlay);
    // No target is placed, so the trace finds nothing and the readout shows the designator range
    // with a plus.
    EXPECT_EQ(Cells(L(overlay)->ptRangeText), Cells("Range: 1000+m"));
    QTask_Delete(overlay);
}

TEST_F(LaserDesignatorOverlayTest, TheStatusLineCountsTheLockDown) {
    PlaceTarget(4 * M);
    Lock();
    // The countdown is measured from this tick. A nonzero value shows that Lock actually locked.
    const int32_t start = LaserDesignator_GetTickFirstHit();
    ASSERT_NE(start, 0);
    QTask* overlay = Overlay();
    const struct {
        int32_t ticks;
        const char* text;
    } cases[] = {{0, "L: 20.000"}, {150, "L: 15.000"}, {600, "L: 0.000"}, {900, "L: 0.000"}};
    for (const auto& c : cases) {
        // Moves the level clock to the case's offset from the first hit, then redraws.
        flow_.nTick = start + c.ticks;
        Show(overlay);
        EXPECT_EQ(Cells(L(overlay)->ptStatusText), Cells(c.text)) << c.text;
    }
    // The status line's x on the 640-wide display: trunc(320 - 102.4) = 217.
    const float x = std::trunc(320.0f - 0.16f * 640.0f);
    EXPECT_FLOAT_EQ(L(overlay)->ptStatusText->fX, x);
    // Its y is two range-text heights below the screen's middle row, 240, truncated.
    EXPECT_FLOAT_EQ(L(overlay)->ptStatusText->fY, std::trunc(240.0f + 2.0f * float(Text_GetHeight(L(overlay)->ptRangeText))));
    QTask_Delete(overlay);
}

TEST_F(LaserDesignatorOverlayTest, TheScriptFlagShowsTheLockedTextOnTheNextDraw) {
    QTask* overlay = Overlay();
    Show(overlay);
    EXPECT_EQ(Cells(L(overlay)->ptStatusText), Cells("NO_LOCK"));
    // The script call itself returns 1. The module flag changes at once.
    EXPECT_EQ(Script_ParseLineInt32("LaserDesignatorOverlay_SetLockedOnStatus(1)"), 1);
    EXPECT_EQ(LaserDesignatorOverlay_IsLockedOn(), 1);
    // Only a draw rebuilds the status text, so it still shows the old state.
    EXPECT_EQ(Cells(L(overlay)->ptStatusText), Cells("NO_LOCK")) << "until the next draw";
    Show(overlay);
    EXPECT_EQ(Cells(L(overlay)->ptStatusText), Cells("BOMB_LOCKED_ON"));
    // A second overlay made after the call also shows the locked text, so the flag is not kept per
    // overlay.
    QTask* second = Overlay();
    Show(second);
    EXPECT_EQ(Cells(L(second)->ptStatusText), Cells("BOMB_LOCKED_ON")) << "the flag is module-wide";
    // Calls with no argument or with two arguments leave the flag as it was.
    EXPECT_EQ(Script_ParseLineInt32("LaserDesignatorOverlay_SetLockedOnStatus()"), 1);
    EXPECT_EQ(Script_ParseLineInt32("LaserDesignatorOverlay_SetLockedOnStatus(0, 0)"), 1);
    EXPECT_EQ(LaserDesignatorOverlay_IsLockedOn(), 1) << "another argument count changes nothing";
    // Only a one-argument call sets the flag, here back to 0.
    EXPECT_EQ(Script_ParseLineInt32("LaserDesignatorOverlay_SetLockedOnStatus(0)"), 1);
    EXPECT_EQ(LaserDesignatorOverlay_IsLockedOn(), 0);
    QTask_Delete(second);
    QTask_Delete(overlay);
}

TEST_F(LaserDesignatorOverlayTest, UnderAViewportItFollowsTheCameraAndDrawsNothing) {
    // Made directly under the holder, with no positioning event, so the only view it gets is the
    // active camera.
    QTask* overlay = LaserDesignatorOverlay_New(holder_);
    TransContext& tc = TransContext_tActiveTransContext;
    // Per the fixture's rows x, y and depth, the depth row here is (0, 1, 0), so the camera looks
    // along +y from (5, 6, 7).
    tc.mCamera = Real32x9{1, 0, 0, 0, 0, 1, 0, 1, 0, 0};
    tc.vCamera = Real64x3{5, 6, 7};
    striptest::gStrips.clear();
    // The draw event records the camera's position and depth row into the overlay but adds no
    // strips to the recorder.
    Draw(overlay);
    EXPECT_TRUE(striptest::gStrips.empty());
    EXPECT_DOUBLE_EQ(L(overlay)->vViewPosition.y, 6.0);
    EXPECT_FLOAT_EQ(L(overlay)->vViewDirection.y, 1.0f);
    QTask_Delete(overlay);
}

}  // namespace
