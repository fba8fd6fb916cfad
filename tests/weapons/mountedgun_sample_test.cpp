// Mounted guns in the sample game: the sample heavy machine gun shows its
// barrel on the mount's pivot and turns it, answers sounds where it stands,
// keeps its rotations orthonormal, and rides on the sample car.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "common/sample_game_fixture.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "models/modelobj.h"
#include "models/rigiddyncubeobj.h"
#include "vehicles/car.h"
#include "presentation/soundsys.h"
#include "weapons/stationarygun.h"
#include "weapons/weapon.h"
#include "world/qobj.h"
#include "world/world.h"

namespace vaq2test {
namespace {

constexpr double kBarrelLength = 4915.2;  // the sample barrel's muzzle, 1.2 m along it

// Runs on the loaded sample game, whose level supplies the dynamic root and the car with level id
// 207.
class SampleMountedGunTest : public SampleGameFixture {
protected:
    // A mount of the sample gun under the parent, standing at the point.
    static QTask* NewGun(QTask* parent, const Real64x3& at, const char* weaponID = "WEAPON_ID_M2HB") {
        QTask* gun = QTask_NewFn(parent, StationaryGun_GetQTaskType(), nullptr);
        StationaryGun* g = StationaryGun_Get(gun);
        g->vPosition = at;
        // Sets "box" as the mount's holder model and the weapon id chosen by the caller.
        std::strcpy(g->zHolderModel, "box");
        std::strcpy(g->zWeaponID, weaponID);
        int32_t loading = 0;
        // The parameter update, run while not loading, builds the barrel from the weapon, so it
        // must come after the ids are copied in.
        QTask_TriggerQTaskEvent(gun, ParameterList_GetUpdateInternalDataQTaskEvent(), &loading);
        return gun;
    }
    // Barrels are made as RigidDynCubeObj children of the gun, so a count above one would mean a
    // duplicate barrel.
    static int32_t Barrels(QTask* gun) {
        int32_t n = 0;
        for (QTask* t = QTask_GetFirstChild(gun); t; t = QTask_GetNextSibling(t))
            n += t->nType == RigidDynCubeObj_GetQTaskType();
        return n;
    }
    static void ExpectNear(const Real64x3& a, const Real64x3& b, double within) {
        EXPECT_NEAR(a.x, b.x, within);
        EXPECT_NEAR(a.y, b.y, within);
        EXPECT_NEAR(a.z, b.z, within);
    }
    // Each pair of rows must dot to 1 with itself and to 0 with the others, within 1e-5.
    static void ExpectOrthonormal(const Real32x9& m) {
        const float rows[3][3] = {{m.m00, m.m01, m.m02}, {m.m10, m.m11, m.m12}, {m.m20, m.m21, m.m22}};
        for (int32_t i = 0; i < 3; ++i)
            for (int32_t j = 0; j < 3; ++j) {
                const float dot = rows[i][0] * rows[j][0] + rows[i][1] * rows[j][1] + rows[i][2] * rows[j][2];
                EXPECT_NEAR(dot, i == j ? 1.0f : 0.0f, 1e-5f) << i << j;
            }
    }
};

TEST_F(SampleMountedGunTest, TheBarrelSitsOnThePivotAndTurnsWithTheGun) {
    QTask* gun = NewGun(Level_GetDynamicQTask(), Real64x3{4096.0, 8192.0, 8192.0});
    StationaryGun* g = StationaryGun_Get(gun);
    ASSERT_NE(g->ptBarrel, nullptr);
    // The M2HB's barrel uses model "700_02_1", and its origin sits on the mount's pivot.
    EXPECT_STREQ(RigidDynCubeObj_GetModelName(g->ptBarrel), "700_02_1");
    ExpectNear(QObj_Get(g->ptBarrel)->vPosition, g->vPivot, 1e-6);
    // Asked with the first-person flag set, the gun answers with its barrel and clears the flag.
    WeaponObjectRequest request{nullptr, 1, 7};
    QTask_TriggerQTaskEvent(gun, Weapon_GetGetWeaponObjectQTaskEvent(), &request);
    EXPECT_EQ(request.ptObject, g->ptBarrel);
    EXPECT_EQ(request.isFirstPerson, 0);

    // Turned 90 degrees to the left and up a little: the muzzle swings with it.
    g->fFinalYaw = REAL32_PI / 2.0f;
    g->fFinalPitch = 0.2f;
    // Positioning turns the barrel about the pivot by the final yaw and pitch, leaving its origin
    // on the pivot.
    StationaryGun_PositionWeapon(gun);
    ExpectNear(QObj_Get(g->ptBarrel)->vPosition, g->vPivot, 1e-6);
    Real64x3 muzzle;
    // Vertex 2 of the barrel is its muzzle. It must equal the pivot plus the barrel orientation
    // times the barrel length along +y.
    RigidDynCubeObj_GetMagicVertexPos(g->ptBarrel, 2, &muzzle);
    const Real64x3 along{0.0, kBarrelLength, 0.0};
    Real64x3 expected;
    Real32x9_MulReal64x3(&expected, &g->mBarrelOrientation, &along);
    ExpectNear(muzzle, Real64x3{g->vPivot.x + expected.x, g->vPivot.y + expected.y, g->vPivot.z + expected.z}, 1.0);
    // A quarter turn left takes +y to -x. With pitch 0.2 the horizontal part is cos 0.2 ≈ 0.980,
    // so x drops about 4817 below the pivot, past the bound of 0.9 × 4915.2 ≈ 4424.
    EXPECT_LT(muzzle.x, g->vPivot.x - 0.9 * kBarrelLength) << "a left turn points the barrel along -x";
    EXPECT_GT(muzzle.z, g->vPivot.z) << "and up";

    // Edited again, the gun makes a fresh barrel instead of a second one.
    int32_t loading = 0;
    // A second update replaces the barrel rather than adding another, and the after-load event
    // also leaves a barrel in place.
    QTask_TriggerQTaskEvent(gun, ParameterList_GetUpdateInternalDataQTaskEvent(), &loading);
    EXPECT_EQ(Barrels(gun), 1);
    QTask_TriggerQTaskEventNoContext(gun, Level_GetUpdateInternalDataAfterLoadEvent());
    EXPECT_NE(g->ptBarrel, nullptr);
    QTask_Delete(gun);
}

TEST_F(SampleMountedGunTest, AWeaponWithoutAModelLeavesTheGunWithoutABarrel) {
    // The Glock gives the gun no barrel, so the weapon-object request stays null.
    QTask* gun = NewGun(Level_GetDynamicQTask(), Real64x3{0.0, 0.0, 8192.0}, "WEAPON_ID_GLOCK");
    EXPECT_EQ(StationaryGun_Get(gun)->ptBarrel, nullptr);
    EXPECT_EQ(Barrels(gun), 0);
    WeaponObjectRequest request{nullptr, 1, 0};
    QTask_TriggerQTaskEvent(gun, Weapon_GetGetWeaponObjectQTaskEvent(), &request);
    EXPECT_EQ(request.ptObject, nullptr);
    QTask_Delete(gun);
}

TEST_F(SampleMountedGunTest, SoundsPlayWhereTheGunStandsWithoutChannels) {
    QTask* gun = NewGun(Level_GetDynamicQTask(), Real64x3{0.0, 0.0, 8192.0});
    SoundChannelList channels{};
    SoundParameterRequest request{nullptr, nullptr, &channels};
    // The gun fills the request with pointers into its own position and mount orientation, so the
    // sound origin follows the gun, and it clears the channel list.
    QTask_TriggerQTaskEvent(gun, SoundSys_GetUpdateParameterListQTaskEvent(), &request);
    EXPECT_EQ(request.pvOrigin, &QObj_Get(gun)->vPosition);
    EXPECT_EQ(request.ptOrientation, &ModelObj_Get(gun)->mOrientation);
    EXPECT_EQ(request.ptChannels, nullptr);
    QTask_Delete(gun);
}

TEST_F(SampleMountedGunTest, RotationsPastAThousandProductsAreMadeOrthonormalAgain) {
    QTask* gun = NewGun(Level_GetDynamicQTask(), Real64x3{0.0, 0.0, 8192.0});
    StationaryGun* g = StationaryGun_Get(gun);
    // A mount orientation worn by many products: slightly skewed and stretched.
    g->mOrientation = Real32x9{1.01f, 0.02f, 0.0f, 0.0f, 0.99f, 0.01f, 0.0f, 0.0f, 1.0f, 999};
    g->fFinalYaw = 0.3f;
    g->fFinalPitch = -0.1f;
    StationaryGun_PositionWeapon(gun);
    // Both the mount's and the barrel's matrices come back orthonormal, and the barrel's counter
    // restarts at 0.
    ExpectOrthonormal(ModelObj_Get(gun)->mOrientation);
    ExpectOrthonormal(g->mBarrelOrientation);
    EXPECT_EQ(g->mBarrelOrientation.nOperations, 0) << "the counter starts again";
    QTask_Delete(gun);
}

TEST_F(SampleMountedGunTest, TheSampleCarCarriesItsMountedGun) {
    // Level id 207 is the sample car. The gun is made inside its container, 1 m above the car.
    QTask* car = Level_GetQTaskFromLevelQTaskID(207);
    ASSERT_NE(car, nullptr);
    QTask* container = ModelObj_Get(car)->ptContainer;
    ASSERT_NE(container, nullptr);
    // The car has no gun at first. Attaching with a null parent ties the gun to the car, which
    // then reports it.
    EXPECT_EQ(Car_GetStationaryGunQTask(car), nullptr);
    const Real64x3 carAt = QObj_Get(car)->vPosition;
    QTask* gun = NewGun(container, Real64x3{carAt.x, carAt.y, carAt.z + 4096.0});
    ModelObj_AttachToParent(gun, nullptr);
    EXPECT_EQ(Car_GetStationaryGunQTask(car), gun);

    // The car moves 3 m along x: the gun, its pose and its barrel go with it.
    const Real64x3 moved{carAt.x + 3.0 * 4096.0, carAt.y, carAt.z};
    // The car is moved through the world and its attachments are updated, which carries the gun 3
    // m along x. The gun's own vPosition, its pivot and its barrel all follow, and the pivot
    // passes carAt.x + 2 m.
    World_MoveDynCubeObjRadius(ModelObj_Get(car)->ptWorld, car, &moved, RigidDynCubeObj_GetRadius(car));
    ModelObj_UpdateAttachments(car);
    StationaryGun* g = StationaryGun_Get(gun);
    ExpectNear(QObj_Get(gun)->vPosition, Real64x3{moved.x, moved.y, moved.z + 4096.0}, 1.0);
    ExpectNear(g->vPosition, QObj_Get(gun)->vPosition, 1e-6);
    ASSERT_NE(g->ptBarrel, nullptr);
    ExpectNear(QObj_Get(g->ptBarrel)->vPosition, g->vPivot, 1e-6);
    EXPECT_GT(g->vPivot.x, carAt.x + 2.0 * 4096.0);
    QTask_Delete(gun);
}

}  // namespace
}  // namespace vaq2test
