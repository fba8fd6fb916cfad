// Pose-morphing objects: the point between two poses chosen by a value, the
// value's wrap into [0, 1], the morph expression and the script variable.
#include "levelobjects/moverigidobj.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "foundation/memory.h"
#include "levelobjects/placed_fixture.h"
#include "script/script.h"
#include "script/symbol.h"
#include "world/dyncubeobj.h"
#include "common/units.h"

namespace {

using vaq2test::BuildingWarnings;

// Builds the rotation matrix for the three angles through Real32x9_Create, so that expected
// orientations can be compared with ExpectNear element by element.
Real32x9 Angles(float alpha, float beta, float gamma) {
    Real32x9 m;
    Real32x9_Create(&m, alpha, beta, gamma);
    return m;
}

class MoveRigidObjTest : public vaq2test::PlacedObjectsTest {
protected:
    // Pose 0 at the origin unturned, pose 1 at (4, 8, 2) m turned by a radian.
    MoveRigidObj* NewMove(int32_t id) {
        // The object goes under the dynamic branch with a level id, and its script symbols are
        // registered there; this is what makes the name "MoveRigidObj_5.vValue" usable by the
        // later tests.
        auto* m = reinterpret_cast<MoveRigidObj*>(NewWithId(dynamic_, MoveRigidObj_GetQTaskType(), id));
        std::strcpy(m->zModel, "lamp");
        m->avPosition[1] = Real64x3{4 * M, 8 * M, 2 * M};
        m->afGamma[1] = 1.0f;
        // The edit event makes the object take up its poses and enter the world, which the next
        // test checks straight after construction.
        Update(&m->tRigid.tModelObj.tDynCubeObj.tQObj.tQTask);
        return m;
    }
    static QTask* TaskOf(MoveRigidObj* m) { return reinterpret_cast<QTask*>(m); }
    // Frees any earlier expression and stores a fresh heap copy, with strlen + 1 bytes so the
    // terminator is copied too. The Update then makes the object read the new source.
    static void SetMorph(MoveRigidObj* m, const char* text) {
        if (m->tMorph.zSource) Mem_DeAlloc(m->tMorph.zSource);
        m->tMorph.zSource = static_cast<char*>(Mem_Alloc(std::strlen(text) + 1));
        std::memcpy(m->tMorph.zSource, text, std::strlen(text) + 1);
        Update(TaskOf(m));
    }
};

// Every finite value lands in [0, 1], for example 7.25 to 0.25 and -0.25 to 0.75. Huge magnitudes
// go to an end, with 1e30 to 1 and -1e30 to 0, and infinities and NaN go to 0.
TEST_F(MoveRigidObjTest, AValueIsWrappedIntoZeroToOneAtOnceWhateverItIs) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double value, wrapped;
    } cases[] = {
        {0.0, 0.0},   {0.25, 0.25}, {1.0, 1.0},  {1.5, 0.5},   {2.0, 1.0},   {7.25, 0.25},
        {-0.25, 0.75}, {-1.0, 1.0}, {-2.0, 0.0}, {-3.5, 0.5},  {1e30, 1.0},  {-1e30, 0.0},
        {inf, 0.0},   {-inf, 0.0},  {std::nan(""), 0.0},
    };
    for (const auto& c : cases) {
        const double w = MoveRigidObj_WrapValue(c.value);
        EXPECT_EQ(w, c.wrapped) << c.value;
        // The sign check rules out a negative zero, for instance for -2.0, which must come back as
        // +0.0.
        EXPECT_FALSE(std::signbit(w)) << c.value;
    }
}

// Position and gamma are blended linearly by the value. At 0.25 the position is a quarter of (4,
// 8, 2) m, which is (1, 2, 0.5) m, and gamma is a quarter of 1 rad.
TEST_F(MoveRigidObjTest, TheValueChoosesThePointBetweenTheTwoPoses) {
    MoveRigidObj* m = NewMove(5);
    QTask* task = TaskOf(m);
    // Both poses were new: the object starts at pose 0.
    EXPECT_EQ(m->vValue, 0.0);
    EXPECT_TRUE(DynCubeObj_IsRegistered(task));
    vaq2test::ExpectNear(PositionOf(task), {0, 0, 0}, 0.0);
    EXPECT_FLOAT_EQ(RadiusOf(task), ModelRadius("lamp"));
    const struct {
        double value;
        Real64x3 at;
        float gamma;
    } cases[] = {{1.0, {4 * M, 8 * M, 2 * M}, 1.0f}, {0.25, {M, 2 * M, M / 2}, 0.25f}, {0.0, {0, 0, 0}, 0.0f}};
    for (const auto& c : cases) {
        m->vValue = c.value;
        Tick(task);
        vaq2test::ExpectNear(PositionOf(task), c.at, 1e-9);
        vaq2test::ExpectNear(ModelObj_Get(task)->mOrientation, Angles(0, 0, c.gamma));
        // vAppliedValue records the value that the last tick actually used.
        EXPECT_EQ(m->vAppliedValue, c.value);
    }
    // Scripts can name the task type by this constant.
    EXPECT_EQ(Script_ParseLineInt32("TASKTYPE_MOVERIGIDOBJ"), MoveRigidObj_GetQTaskType());
}

// The angles blend as a plain average: halfway between 0.1 and 6.2 is 3.15, not the short way
// across 0.
TEST_F(MoveRigidObjTest, AnglesBlendTheLongWayAboutTheCircle) {
    MoveRigidObj* m = NewMove(5);
    m->afAlpha[0] = 0.1f;
    m->afAlpha[1] = 6.2f;
    m->afGamma[1] = 0.0f;
    Update(TaskOf(m));  // both poses edited: back to pose 0
    m->vValue = 0.5;
    Tick(TaskOf(m));
    vaq2test::ExpectNear(ModelObj_Get(TaskOf(m))->mOrientation, Angles(3.15f, 0, 0));
}

// Each expression's result is wrapped on the tick, so "0 - 0.25" gives 0.75 and "0 - 1" gives 1.
// The last case leaves 0.25, which puts the object at (1, 2, 0.5) m.
TEST_F(MoveRigidObjTest, TheMorphExpressionDrivesTheValueWrappedEachTick) {
    MoveRigidObj* m = NewMove(5);
    const struct {
        const char* expression;
        double value;
    } cases[] = {{"1.5", 0.5}, {"0 - 0.25", 0.75}, {"0 - 1", 1.0}, {"0.125 * 2", 0.25}};
    for (const auto& c : cases) {
        SetMorph(m, c.expression);
        Tick(TaskOf(m));
        EXPECT_DOUBLE_EQ(m->vValue, c.value) << c.expression;
        // The script variable reads back the same wrapped value as the field.
        EXPECT_DOUBLE_EQ(Script_ParseLineFloat("MoveRigidObj_5.vValue"), c.value) << c.expression;
    }
    vaq2test::ExpectNear(PositionOf(TaskOf(m)), {M, 2 * M, M / 2}, 1e-9);
}

TEST_F(MoveRigidObjTest, WithoutAnExpressionTheValueStaysAndAScriptsValueIsWrapped) {
    MoveRigidObj* m = NewMove(5);
    // With no morph expression, three ticks leave the value and the pose untouched.
    Tick(TaskOf(m), 3);
    EXPECT_EQ(m->vValue, 0.0);
    vaq2test::ExpectNear(PositionOf(TaskOf(m)), {0, 0, 0}, 0.0);
    // What a script writes through "%s.vValue" is wrapped at the next tick.
    m->vValue = 3.5;
    Tick(TaskOf(m));
    // 3.5 wraps to 0.5, which is halfway along, at (2, 4, 1) m.
    EXPECT_EQ(m->vValue, 0.5);
    vaq2test::ExpectNear(PositionOf(TaskOf(m)), {2 * M, 4 * M, M}, 1e-9);
    // A value from a file outside the poses is wrapped before it is used.
    m->vValue = -7.75;
    // An Update on its own also wraps the value: -7.75 becomes 0.25.
    Update(TaskOf(m));
    EXPECT_EQ(m->vValue, 0.25);
}

// Changing only pose 1's z sets the value to 1 and puts the object exactly on pose 1. Changing
// beta in both poses resets the value to 0.
TEST_F(MoveRigidObjTest, EditingOnePoseJumpsToItAndEditingBothGoesToPoseZero) {
    MoveRigidObj* m = NewMove(5);
    m->avPosition[1].z = 3 * M;
    Update(TaskOf(m));
    EXPECT_EQ(m->vValue, 1.0);
    vaq2test::ExpectNear(PositionOf(TaskOf(m)), {4 * M, 8 * M, 3 * M}, 0.0);
    m->afBeta[0] = 0.5f;
    m->afBeta[1] = 0.5f;
    Update(TaskOf(m));
    EXPECT_EQ(m->vValue, 0.0);
    vaq2test::ExpectNear(ModelObj_Get(TaskOf(m))->mOrientation, Angles(0, 0.5f, 0));
}

TEST_F(MoveRigidObjTest, ThePreviewStepsTheValueRoundAndDeletionWithdrawsTheVariable) {
    MoveRigidObj* m = NewMove(5);
    m->vValue = 0.998;
    // The editor run handler steps the value only while isAnimate is set.
    MoveRigidObj_EditorRunHandler(TaskOf(m));
    EXPECT_EQ(m->vValue, 0.998) << "no preview without Animate";
    m->isAnimate = 1;
    MoveRigidObj_EditorRunHandler(TaskOf(m));
    // The result, 0.998 to 0.003, fits a step of 0.005 that wraps past 1.
    EXPECT_NEAR(m->vValue, 0.003, 1e-12);
    Symbol* symbol = nullptr;
    EXPECT_NE(Symbol_Find("MoveRigidObj_5.vValue", &symbol), nullptr);
    BuildingWarnings().clear();
    QTask_Delete(TaskOf(m));
    // Deleting the object withdraws its script variable.
    EXPECT_EQ(Symbol_Find("MoveRigidObj_5.vValue", &symbol), nullptr);
    // The check confirms that the deletion raised no building warning.
    EXPECT_TRUE(BuildingWarnings().empty()) << "deleted while still in the world";
}

}  // namespace
