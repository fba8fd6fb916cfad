// A weapon part under an animated model with more attach points than the
// disabled-attach list holds: the walk fills the list and stops there instead
// of running into the list's fatal limit.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "models/animcontroller.h"
#include "models/model_chain_fixture.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "models/mtp_samples.h"
#include "models/rigiddyncubeobj.h"
#include "weapons/weaponmagicobj.h"

namespace {

class AttachLimitTest : public vaq2test::ModelChainTest {
protected:
    void SetUp() override {
        ModelChainTest::SetUp();
        MkModel m = vaq2test::BoxModel();
        m.atAttachPoints.clear();
        for (int32_t i = 0; i < 20; ++i) {
            char name[8];
            std::snprintf(name, sizeof name, "P%02d", i);
            m.atAttachPoints.push_back({name, {1, 2, 3}});
        }
        Model("many_points", m);
        ASSERT_NE(Package("points", vaq2test::PackageOf({"many_points"})), nullptr);
        ModelObj_ClearDisabledAttachObjects();
    }
    void TearDown() override {
        ModelObj_ClearDisabledAttachObjects();
        if (owner_) QTask_Delete(owner_);
        ModelChainTest::TearDown();
    }
    QTask* owner_ = nullptr;
};

TEST_F(AttachLimitTest, TheWalkDisablesOnlyWhileTheListHasRoom) {
    owner_ = QTask_NewFn(nullptr, RigidDynCubeObj_GetQTaskType(), nullptr);
    RigidDynCubeObj_SetLODVirModel(owner_, MTP_GetLODVirModelExists("many_points"));
    ASSERT_NE(ModelObj_Get(owner_)->ptLODVirModel, nullptr);
    QTask* controller = AnimController_New(owner_, nullptr);
    ASSERT_NE(controller, nullptr);
    ASSERT_EQ(AnimController_Get(controller)->tSource.ptObject, owner_);
    QTask* part = QTask_NewFn(controller, WeaponMagicObj_GetQTaskType(), nullptr);
    EXPECT_STREQ(WeaponMagicObj_GetModelName(part), "none") << "nobody holds it";
    ASSERT_EQ(ModelObj_nDisabledAttachObjects, MODELOBJ_MAX_DISABLED_ATTACH_OBJECTS);
    EXPECT_STREQ(ModelObj_apzDisabledAttachObjects[0], "P00");
    EXPECT_STREQ(ModelObj_apzDisabledAttachObjects[MODELOBJ_MAX_DISABLED_ATTACH_OBJECTS - 1], "P15");
    // A second walk with the list full changes nothing and does not stop the program.
    WeaponMagicObj_GetModelName(part);
    EXPECT_EQ(ModelObj_nDisabledAttachObjects, MODELOBJ_MAX_DISABLED_ATTACH_OBJECTS);
}

}  // namespace
