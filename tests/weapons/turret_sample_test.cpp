// An AI turret in the sample game: its gun shows the sample barrel as an
// interior object on the pivot, fires from the barrel's muzzle, plays its
// sounds at the pivot, and its holder answers the map computer.
#include <gtest/gtest.h>

#include <cstring>

#include "common/sample_game_fixture.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "models/modelobj.h"
#include "models/rigiddyncubeobj.h"
#include "presentation/soundsys.h"
#include "ui/computer/computerobject.h"
#include "weapons/aistationarygun.h"
#include "weapons/aistationarygunholder.h"
#include "weapons/turret_fixture.h"
#include "weapons/weapon.h"
#include "world/buildings/sectorobject.h"
#include "world/qobj.h"

namespace vaq2test {
namespace {

class SampleTurretTest : public SampleGameFixture {
protected:
    // A holder with the default settings (the sample barrel and gun) at the
    // point, its gun on it, both brought up to date.
    QTask* NewTurret(const Real64x3& at) {
        holder_ = QTask_NewFn(Level_GetDynamicQTask(), AIStationaryGunHolder_GetQTaskType(), nullptr);
        AIStationaryGunHolder* h = AIStationaryGunHolder_Get(holder_);
        h->vPosition = at;
        std::strcpy(h->zHolderModel, "box");
        QTask* gun = NewTurretGun(holder_, Real64x3{at.x, at.y, at.z + 2048.0});
        int32_t loading = 0;
        QTask_TriggerQTaskEvent(holder_, ParameterList_GetUpdateInternalDataQTaskEvent(), &loading);
        return gun;
    }
    void TearDown() override {
        if (holder_) QTask_Delete(holder_);
        SampleGameFixture::TearDown();
    }

    QTask* holder_ = nullptr;
};

TEST_F(SampleTurretTest, TheGunShowsTheSampleBarrelAndFiresFromItsMuzzle) {
    QTask* gun = NewTurret(Real64x3{8192.0, 8192.0, 4096.0});
    AIStationaryGun* g = AIStationaryGun_Get(gun);
    ASSERT_NE(g->ptBarrel, nullptr);
    EXPECT_TRUE(QTask_IsQTaskTypeDerived(g->ptBarrel->nType, SectorInteriorObject_GetQTaskType()));
    EXPECT_STREQ(RigidDynCubeObj_GetModelName(g->ptBarrel), "700_02_1");
    const Real64x3& barrelAt = QObj_Get(g->ptBarrel)->vPosition;
    EXPECT_NEAR(barrelAt.x, g->vPivotPosition.x, 1e-6);
    EXPECT_NEAR(barrelAt.z, g->vPivotPosition.z, 1e-6);
    Real64x3 muzzle;
    AIStationaryGun_GetMuzzlePosition(gun, &muzzle);
    EXPECT_NEAR(muzzle.y - g->vPivotPosition.y, 4915.2, 1.0) << "1.2 m out along the barrel";
    WeaponParentParameters p{};
    QTask_TriggerQTaskEvent(gun, Weapon_GetGetParentParametersQTaskEvent(), &p);
    EXPECT_NEAR(p.vPosition.y, muzzle.y, 1e-6);

    // Updated again, it keeps one barrel.
    int32_t loading = 0;
    QTask_TriggerQTaskEvent(holder_, ParameterList_GetUpdateInternalDataQTaskEvent(), &loading);
    int32_t barrels = 0;
    for (QTask* t = QTask_GetFirstChild(gun); t; t = QTask_GetNextSibling(t))
        barrels += QTask_IsQTaskTypeDerived(t->nType, SectorInteriorObject_GetQTaskType()) ? 1 : 0;
    EXPECT_EQ(barrels, 1);
}

TEST_F(SampleTurretTest, SoundsPlayAtThePivotAndTheMapComputerSeesTheHolder) {
    QTask* gun = NewTurret(Real64x3{0.0, -8192.0, 4096.0});
    AIStationaryGun* g = AIStationaryGun_Get(gun);
    SoundChannelList channels{};
    SoundParameterRequest sound{nullptr, nullptr, &channels};
    QTask_TriggerQTaskEvent(gun, SoundSys_GetUpdateParameterListQTaskEvent(), &sound);
    EXPECT_EQ(sound.pvOrigin, &g->vPivotPosition);
    EXPECT_EQ(sound.ptOrientation, &g->mGunOrientation);
    EXPECT_EQ(sound.ptChannels, nullptr);

    ComputerObjectInfo info{};
    info.eMarker = -1;
    AIStationaryGunHolder_DrawComputerObjectHandler(holder_, &info);
    EXPECT_EQ(info.ptPos, &QObj_Get(holder_)->vPosition);
    EXPECT_EQ(info.ptOrientation, &ModelObj_Get(holder_)->mOrientation);
    EXPECT_FLOAT_EQ(info.vSize, RigidDynCubeObj_GetRadius(holder_));
    EXPECT_GT(info.vSize, 0.0f);
}

}  // namespace
}  // namespace vaq2test
