// The laser designator's lock on the outermost model its beam touches and the
// script's question how long it has held, the laser-dot switch that flips on
// release, and the dot that draws only in front of the camera.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "common/chain_fixture.h"
#include "common/weapon_defs.h"
#include "foundation/qreference.h"
#include "level/level.h"
#include "levelobjects/levelflow.h"
#include "models/magicobjcontainer.h"
#include "models/modelobj.h"
#include "models/rigiddyncubeobj.h"
#include "presentation/polylistdyncubeobj.h"
#include "presentation/transcontext.h"
#include "script/script.h"
#include "weapons/laserdesignator.h"
#include "weapons/laserdot.h"
#include "weapons/laserdotswitch.h"
#include "weapons/weapon.h"
#include "world/world.h"
#include "world/worldquery.h"
#include "common/units.h"

namespace {


// A model object that answers line traces as an axis-aligned box.
struct BoxModel {
    // ModelObj comes first, so the task pointer can be cast to BoxModel and the box bounds read
    // after it.
    ModelObj tModelObj;
    Real64x3 vLo, vHi;
};

void* BoxCreate(QTask* task, void*) {
    World_InitDynCubeObj(task);
    return nullptr;
}
void* BoxDelete(QTask*) { return nullptr; }

// A slab test for each line, with the parameter running from 0 at ptFrom to 1 at ptTo. On an axis
// the line does not move along, it misses unless its start lies between the bounds. For example, a
// line from y 0 to y 100 m against a box from y 20 to y 22 m gives entry 0.2 and exit 0.22, so the
// hit is at y 20 m.
void* BoxTrace(QTask* task, void* context) {
    auto* r = static_cast<TraceLinesRequest*>(context);
    // A task the filter names (the shooter, say) answers nothing.
    if (!World_PassesFilter(task, r->eFilterEvent, r->pFilterArgument)) return nullptr;
    const BoxModel* b = reinterpret_cast<BoxModel*>(task);
    for (int32_t i = 0; i < r->nLines; ++i) {
        const Real64x3 a = r->ptFrom[i];
        const Real64x3 e = r->ptTo[i];
        const double from[3] = {a.x, a.y, a.z}, d[3] = {e.x - a.x, e.y - a.y, e.z - a.z};
        const double lo[3] = {b->vLo.x, b->vLo.y, b->vLo.z}, hi[3] = {b->vHi.x, b->vHi.y, b->vHi.z};
        double enter = 0.0, leave = 1.0;
        bool isMiss = false;
        for (int k = 0; k < 3 && !isMiss; ++k) {
            if (d[k] == 0.0) {
                isMiss = from[k] < lo[k] || from[k] > hi[k];
                continue;
            }
            double t0 = (lo[k] - from[k]) / d[k], t1 = (hi[k] - from[k]) / d[k];
            if (t0 > t1) std::swap(t0, t1);
            enter = std::max(enter, t0);
            leave = std::min(leave, t1);
            isMiss = enter > leave;
        }
        TraceLinesResult& res = r->ptResults[i];
        // An earlier result at the same or a nearer fraction is kept. This makes the nearest box
        // win whichever order the boxes are traced in.
        if (isMiss || (res.isHit && res.fDistance <= enter)) continue;
        res.ptHitObject = task;
        res.isHit = 1;
        // The distance stored is the fraction along the line, not a length.
        res.fDistance = enter;
        res.vHitPoint = Real64x3{a.x + d[0] * enter, a.y + d[1] * enter, a.z + d[2] * enter};
        // Every box reports a normal facing -y, back toward a beam fired along +y.
        res.vNormal = Real32x3{0.0f, -1.0f, 0.0f};
    }
    return nullptr;
}

// Where the owner fires from; it answers the handler's question.
WeaponParentParameters g_aim{};
void* OwnerParameters(QTask*, void* context) {
    *static_cast<WeaponParentParameters*>(context) = g_aim;
    return nullptr;
}

class LaserTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        ChainFixture::SetUp();
        // The box type is derived from ModelObj and put in the rigid-object group, so the
        // designator's line trace asks it.
        boxType_ = QTask_NewQTaskType("TestLaserBox", sizeof(BoxModel), ModelObj_GetQTaskType(), 0);
        QTask_SetQTaskTypeGroup(boxType_, RIGIDDYNCUBEOBJ_GROUP);
        QTask_LinkQTaskEventHandlerFn(boxType_, QTASK_EVENT_CREATE, BoxCreate);
        QTask_LinkQTaskEventHandlerNoContextFn(boxType_, QTASK_EVENT_DELETE, BoxDelete);
        QTask_LinkQTaskEventHandlerFn(boxType_, QTASK_EVENT_TRACE_LINES, BoxTrace);
        ownerType_ = QTask_NewQTaskType("TestLaserOwner", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(ownerType_, Weapon_GetGetParentParametersQTaskEvent(), OwnerParameters);
        world_ = World_New(3500);
        // The active world and level-flow globals are swapped for the test's own and restored in
        // TearDown.
        savedWorld_ = World_ptActiveWorld;
        World_ptActiveWorld = world_;
        savedFlow_ = LevelFlow_ptLevelFlow;
        LevelFlow_ptLevelFlow = &flow_;
        // Ticks start at 1000, so a first-hit tick of 0 can only mean there is no lock.
        flow_.nTick = 1000;
        root_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        defs_ = std::make_unique<vaq2test::WeaponDefs>();
        defs_->AddWeapon("WEAPON_ID_TESTLASER", "Laser", 0, 0);
        owner_ = QTask_NewFn(root_, ownerType_, nullptr);
        handler_ = Weapon_New(owner_);
        ASSERT_NE(handler_, nullptr);
        ASSERT_GT(handler_->nWeaponItems, 0);
        // The handler's current item is set to its last one, whose laser-dot flag DotOn reads.
        handler_->ptCurrent = &handler_->patWeapon[handler_->nWeaponItems - 1];
        designator_ = QTask_NewFn(root_, LaserDesignator_GetQTaskType(), nullptr);
        Aim({0, 0, 0});
    }
    void TearDown() override {
        // Boxes leave the world and level ids are cleared before their tasks are deleted. The
        // globals are restored before the world is deleted.
        for (QTask* b : boxes_) World_RemoveDynCubeObj(world_, b);
        for (int32_t id : ids_) Level_ClearQTaskID(id);
        QTask_Delete(&handler_->tQTask);
        QTask_Delete(root_);
        defs_.reset();
        World_ptActiveWorld = savedWorld_;
        LevelFlow_ptLevelFlow = savedFlow_;
        World_Delete(world_);
        QTask_DeleteQTaskType(ownerType_);
        QTask_DeleteQTaskType(boxType_);
        ChainFixture::TearDown();
    }

    // A box under the parent, registered in the world.
    QTask* Box(QTask* parent, Real64x3 lo, Real64x3 hi) {
        QTask* t = QTask_NewFn(parent, boxType_, nullptr);
        auto* b = reinterpret_cast<BoxModel*>(t);
        b->vLo = lo;
        b->vHi = hi;
        const Real64x3 centre{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
        // The box is registered at its centre with a 4 m radius, which covers the corners of the 2
        // m boxes the tests use, at about 1.73 m from the centre.
        World_RegisterDynCubeObjFirstTimeRadius(world_, t, &centre, float(4 * M), 2);
        boxes_.push_back(t);
        return t;
    }
    void Name(int32_t id, QTask* task) {
        Level_DefineQTaskID(id, task);
        ids_.push_back(id);
    }
    // Aims from the point along +y, or -y into the sky.
    static void Aim(Real64x3 from, bool isUp = false) {
        // Only the second column's y entry changes: +1 aims along +y toward the boxes, and -1 aims
        // along -y, where no box stands.
        g_aim = WeaponParentParameters{};
        g_aim.vPosition = from;
        g_aim.tOrientation = Real32x9{1, 0, 0, 0, isUp ? -1.0f : 1.0f, 0, 0, 0, 1, 0};
    }
    void Fire() {
        WeaponFireContext c{};
        c.ptHandler = handler_;
        c.ptOwner = owner_;
        // The designator is its own parameters task for the fire event.
        c.ptParameters = designator_;
        QTask_TriggerQTaskEvent(designator_, Weapon_GetFireQTaskEvent(), &c);
    }
    void Release(QTask* parameters) {
        WeaponReleaseContext c{};
        c.ptHandler = handler_;
        c.ptOwner = owner_;
        c.ptParameters = parameters;
        QTask_TriggerQTaskEvent(parameters, Weapon_GetReleaseQTaskEvent(), &c);
    }
    // Holds the beam for the ticks.
    void Hold(int32_t ticks) {
        // Each fire is followed by a tick advance, so n holds count as n ticks held.
        for (int32_t i = 0; i < ticks; ++i) {
            Fire();
            ++flow_.nTick;
        }
    }
    static int32_t HeldOn(int32_t id) {
        char line[64];
        // The count is asked the way a script asks, through a parsed line.
        std::snprintf(line, sizeof line, "LaserDesignator_GetTicksHeldOnTask(%d)", id);
        return Script_ParseLineInt32(line);
    }
    uint8_t DotOn() const { return handler_->ptCurrent->isLaserDotOn; }

    QTaskType boxType_ = QTASK_TYPE_UNDEFINED;
    QTaskType ownerType_ = QTASK_TYPE_UNDEFINED;
    World* world_ = nullptr;
    World* savedWorld_ = nullptr;
    LevelFlow flow_{};
    LevelFlow* savedFlow_ = nullptr;
    QTask* root_ = nullptr;
    std::unique_ptr<vaq2test::WeaponDefs> defs_;
    QTask* owner_ = nullptr;
    WeaponHandler* handler_ = nullptr;
    QTask* designator_ = nullptr;
    std::vector<QTask*> boxes_;
    std::vector<int32_t> ids_;
};

// A helicopter: the body ahead at x 0, its tail part at x 5 m and an attach
// object on the tail at x 10 m; a tank at x -5 m.
TEST_F(LaserTest, TheLockCountsOnTheWholeVehicleWhicheverPartTheBeamTouches) {
    // The tail box is a child of the helicopter, and the attach box sits in a container under the
    // tail. Aiming at x 0, 5 m and 10 m touches the body, the tail and the attach object in turn.
    QTask* heli = Box(root_, {-1 * M, 20 * M, -M}, {1 * M, 22 * M, M});
    QTask* tail = Box(heli, {4 * M, 20 * M, -M}, {6 * M, 22 * M, M});
    QTask* container = MagicObjContainer_New(tail, tail);
    ASSERT_NE(container, nullptr);
    Box(container, {9 * M, 20 * M, -M}, {11 * M, 22 * M, M});
    Name(125, heli);
    Name(126, tail);
    const int32_t start = flow_.nTick;
    for (double x : {0.0, 5.0, 10.0}) {
        Aim({x * M, 0, 0});
        Hold(30);
    }
    EXPECT_EQ(LaserDesignator_GetLockedQTask(), heli);
    // The lock stays on the helicopter through all 90 ticks, so the first-hit tick is still the
    // starting one.
    EXPECT_EQ(LaserDesignator_GetTickFirstHit(), start);
    EXPECT_EQ(HeldOn(125), 90);
    // The script answers only for the locked task itself. A part, an unnamed id or an empty
    // argument answers 0.
    EXPECT_EQ(HeldOn(126), 0) << "a part is not the locked vehicle";
    EXPECT_EQ(HeldOn(127), 0) << "an id naming no task";
    EXPECT_EQ(Script_ParseLineInt32("LaserDesignator_GetTicksHeldOnTask()"), 0);
    EXPECT_EQ(DotOn(), 1) << "the dot shows while the button is held";
}

TEST_F(LaserTest, SweepingToAnotherTargetRestartsAndIntoTheSkyOrLettingGoClears) {
    Name(125, Box(root_, {-1 * M, 20 * M, -M}, {1 * M, 22 * M, M}));
    Name(128, Box(root_, {-6 * M, 20 * M, -M}, {-4 * M, 22 * M, M}));
    Hold(40);
    // Moving the aim onto the tank at x -5 m restarts the count: the helicopter answers 0 and the
    // tank 10.
    Aim({-5 * M, 0, 0});
    Hold(10);
    EXPECT_EQ(HeldOn(125), 0);
    EXPECT_EQ(HeldOn(128), 10);

    // Aiming into the sky finds no box, so a single fire clears the lock and the first-hit tick.
    Aim({-5 * M, 0, 0}, true);
    Fire();
    EXPECT_EQ(LaserDesignator_GetLockedQTask(), nullptr);
    EXPECT_EQ(LaserDesignator_GetTickFirstHit(), 0);
    EXPECT_EQ(HeldOn(128), 0);
    EXPECT_EQ(HeldOn(127), 0) << "no lock and no task answer 0, not the level tick";

    Aim({-5 * M, 0, 0});
    Hold(5);
    ASSERT_EQ(HeldOn(128), 5);
    // Letting go clears the lock and switches the laser dot off.
    Release(designator_);
    EXPECT_EQ(LaserDesignator_GetLockedQTask(), nullptr);
    EXPECT_EQ(HeldOn(128), 0);
    EXPECT_EQ(DotOn(), 0);
}

TEST_F(LaserTest, ARangeShortOfTheTargetFindsNothingAndANewDesignatorDropsTheLock) {
    Name(125, Box(root_, {-1 * M, 20 * M, -M}, {1 * M, 22 * M, M}));
    // A range of 15 m falls short of the box face at 20 m, so nothing locks. At 100 m three holds
    // give 3.
    reinterpret_cast<LaserDesignator*>(designator_)->fRange = 15.0f;
    Hold(3);
    EXPECT_EQ(HeldOn(125), 0);
    reinterpret_cast<LaserDesignator*>(designator_)->fRange = 100.0f;
    EXPECT_FLOAT_EQ(LaserDesignator_GetRange(designator_), 100.0f);
    Hold(3);
    ASSERT_EQ(HeldOn(125), 3);
    // Making a second designator drops the lock held through the first, because the lock is read
    // without naming any designator.
    QTask_NewFn(root_, LaserDesignator_GetQTaskType(), nullptr);
    EXPECT_EQ(HeldOn(125), 0);
}

TEST_F(LaserTest, TheDotSwitchFlipsOnlyWhenLetGo) {
    QTask* sw = QTask_NewFn(root_, LaserDotSwitch_GetQTaskType(), nullptr);
    ASSERT_NE(sw, nullptr);
    // The flag starts at 0. Each release flips it, giving 1, 0, 1 in turn, while five fires in
    // between leave it unchanged.
    for (uint8_t expected : {1, 0, 1}) {
        const uint8_t before = DotOn();
        WeaponFireContext c{};
        c.ptHandler = handler_;
        c.ptOwner = owner_;
        c.ptParameters = sw;
        for (int32_t i = 0; i < 5; ++i) QTask_TriggerQTaskEvent(sw, Weapon_GetFireQTaskEvent(), &c);
        EXPECT_EQ(DotOn(), before) << "holding changes nothing";
        Release(sw);
        EXPECT_EQ(DotOn(), expected);
    }
}

class LaserDotTest : public LaserTest {
protected:
    void SetUp() override {
        LaserTest::SetUp();
        savedContext_ = TransContext_tActiveTransContext;
        TransContext c{};
        // An identity camera looks along +z, so a dot at positive z is in front of it and one at
        // negative z is behind.
        c.mCamera = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};  // looking along +z
        c.fZoom = 1.0f;
        c.fScaleX = c.fScaleY = 100.0f;
        TransContext_tActiveTransContext = c;
        // The dot is found through the handler's reference to it, so it exists only if the handler
        // made one.
        QTask* dot = handler_->ptLaserDot ? QReference_GetQTask(handler_->ptLaserDot) : nullptr;
        ASSERT_NE(dot, nullptr) << "every handler makes its dot";
        dot_ = reinterpret_cast<LaserDot*>(dot);
        ASSERT_NE(dot_->ptPolyList, nullptr);
    }
    void TearDown() override {
        TransContext_tActiveTransContext = savedContext_;
        LaserTest::TearDown();
    }
    // Where the square was last put to be drawn.
    Real64x3 SquarePos() const { return *PolyListDynCubeObj_GetPos(dot_->ptPolyList); }
    TransContext savedContext_{};
    LaserDot* dot_ = nullptr;
};

// The dot starts disabled and overridden. Of the cases, only enabled, overridden and in front of
// the camera is drawn.
TEST_F(LaserDotTest, TheDotDrawsOnlyEnabledNotOverriddenAndInFrontOfTheCamera) {
    EXPECT_EQ(dot_->isDrawingEnabled, 0);
    EXPECT_EQ(dot_->isDrawOverride, 1);
    const Real32x3 normal{0.0f, 0.0f, -1.0f};
    struct Case {
        double z;
        int32_t enabled, override_;
        bool isDrawn;
    } const cases[] = {
        {10 * M, 1, 1, true}, {-10 * M, 1, 1, false}, {10 * M, 0, 1, false}, {10 * M, 1, 0, false},
    };
    // Each case moves the dot to a new x (1 m, 2 m, 3 m, …). A square that kept its last x was not
    // redrawn, and one at the new x was.
    double stamp = 1.0;
    for (const Case& c : cases) {
        const Real64x3 at{stamp * M, 0, c.z};
        stamp += 1.0;
        LaserDot_SetPosAndNormal(&dot_->tDynCubeObj.tQObj.tQTask, &at, &normal);
        LaserDot_EnableDrawing(&dot_->tDynCubeObj.tQObj.tQTask, c.enabled);
        LaserDot_OverrideDraw(&dot_->tDynCubeObj.tQObj.tQTask, c.override_);
        const Real64x3 before = SquarePos();
        // The enter event is what places the square for drawing.
        QTask_TriggerQTaskEvent(&dot_->tDynCubeObj.tQObj.tQTask, QTASK_EVENT_ENTER, nullptr);
        const Real64x3 after = SquarePos();
        if (c.isDrawn) {
            EXPECT_EQ(after.x, at.x) << "z " << c.z;
            EXPECT_EQ(after.z, at.z);
        } else {
            EXPECT_EQ(after.x, before.x) << "z " << c.z << " enabled " << c.enabled << " override " << c.override_;
        }
        for (const Real32x3& n : dot_->avNormal) EXPECT_EQ(n.z, -1.0f);
        // The orientation's third column dotted with the normal gives 1, so the square's facing
        // axis lies along the normal.
        EXPECT_FLOAT_EQ(dot_->mOrientation.m02 * normal.x + dot_->mOrientation.m12 * normal.y +
                            dot_->mOrientation.m22 * normal.z,
                        1.0f)
            << "the square faces along the normal";
    }
}

}  // namespace
