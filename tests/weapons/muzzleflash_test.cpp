// The muzzle flash: which of its two quads shows for where the camera looks
// along the barrel, and its fading over four drawn ticks.
#include <gtest/gtest.h>

#include <vector>

#include "common/chain_fixture.h"
#include "world/gamefunctions.h"
#include "presentation/transcontext.h"
#include "weapons/muzzleflash.h"
#include "weapons/weapon.h"

namespace {

// Each test gets a weapon handler under a fresh root, which is the flashes' parent, plus the two
// textures a flash draws with.
class MuzzleFlashTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        ChainFixture::SetUp();
        // The active camera is a global. It is saved here and restored in TearDown because Look
        // writes into it.
        savedCamera_ = TransContext_tActiveTransContext;
        root_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        handler_ = Weapon_New(root_);
        ASSERT_NE(handler_, nullptr);
        front_ = GameFunctions_RegisterGameTexture("flash_front");
        side_ = GameFunctions_RegisterGameTexture("flash_side");
    }
    void TearDown() override {
        TransContext_tActiveTransContext = savedCamera_;
        // The handler is deleted through its embedded task before the root.
        QTask_Delete(&handler_->tQTask);
        QTask_Delete(root_);
        ChainFixture::TearDown();
    }
    // The camera looks along the direction (the flash's barrel is +y).
    static void Look(float x, float y) {
        TransContext& c = TransContext_tActiveTransContext;
        // Only the camera's third row, its view direction, is set. The barrel is +y, so y is the
        // part along the barrel.
        c.mCamera.m20 = x;
        c.mCamera.m21 = y;
        c.mCamera.m22 = 0.0f;
    }
    // Draws the flash; answers the textures of its quads, front first.
    static std::vector<GameTextureItem*> Draw(QTask* flash) {
        // Entering the flash draws it, building its polygons for the current camera.
        QTask_TriggerQTaskEvent(flash, QTASK_EVENT_ENTER, nullptr);
        const MuzzleFlash* f = reinterpret_cast<MuzzleFlash*>(flash);
        std::vector<GameTextureItem*> quads;
        // Each quad is two polygons, so every second polygon is checked. A quad counts as front
        // when its texture is the front item's, otherwise as side.
        for (int32_t i = 0; i < f->tPolyList.nPolygons; i += 2)
            quads.push_back(f->atPolygon[i].ptTexture == &f->ptFront->tTexture ? f->ptFront : f->ptSide);
        return quads;
    }
    int32_t Flashes() const {
        int32_t n = 0;
        for (QTask* t = QTask_GetFirstChild(&handler_->tQTask); t; t = QTask_GetNextSibling(t))
            n += t->nType == MuzzleFlash_GetQTaskType();
        return n;
    }

    TransContext savedCamera_{};
    QTask* root_ = nullptr;
    WeaponHandler* handler_ = nullptr;
    GameTextureItem* front_ = nullptr;
    GameTextureItem* side_ = nullptr;
};

TEST_F(MuzzleFlashTest, TheQuadsShownFollowHowStraightDownTheBarrelTheCameraLooks) {
    // Null textures give no flash.
    EXPECT_EQ(MuzzleFlash_New(handler_, nullptr, nullptr, 0.1f, 0), nullptr) << "no textures, no flash";
    QTask* flash = MuzzleFlash_New(handler_, front_, side_, 0.1f, 0);
    ASSERT_NE(flash, nullptr);
    EXPECT_EQ(flash->ptParent, &handler_->tQTask);
    struct Case {
        float x, y;
        std::vector<GameTextureItem*> quads;
    } const cases[] = {
        {0.0f, 1.0f, {front_}},          // down the barrel
        {0.0f, -1.0f, {front_}},         // into it
        {1.0f, 0.0f, {side_}},           // from the side
        {0.6f, 0.8f, {front_, side_}},  // between
    };
    // Looking along or against the barrel shows only the front quad, and looking across it shows
    // only the side quad. A slant such as (0.6, 0.8) shows both, front first.
    for (const Case& c : cases) {
        Look(c.x, c.y);
        EXPECT_EQ(Draw(flash), c.quads) << c.x << ", " << c.y;
    }
    // A flash with no side texture shows its front quad even when seen from the side.
    QTask* frontOnly = MuzzleFlash_New(handler_, front_, nullptr, 0.1f, 1);
    Look(1.0f, 0.0f);
    EXPECT_EQ(Draw(frontOnly), std::vector<GameTextureItem*>{front_}) << "without a side texture the front shows";
}

TEST_F(MuzzleFlashTest, AFlashFadesOverFourDrawnTicks) {
    QTask* flash = MuzzleFlash_New(handler_, front_, side_, 0.1f, 0);
    ASSERT_NE(flash, nullptr);
    const MuzzleFlash* f = reinterpret_cast<MuzzleFlash*>(flash);
    // A run before any draw leaves the alpha at 1.
    QTask_TriggerQTaskEventNoContext(flash, QTASK_EVENT_RUN);
    EXPECT_FLOAT_EQ(f->afColour[3], 1.0f) << "nothing fades before it is drawn";
    Look(0.0f, 1.0f);
    // Each draw followed by a run takes 0.3 off the alpha: 1 to 0.7, then 0.4, then 0.1. The front
    // quad's colour, built at draw time, stays 0.3 above the new alpha.
    for (float brightness : {0.7f, 0.4f, 0.1f}) {
        Draw(flash);
        QTask_TriggerQTaskEventNoContext(flash, QTASK_EVENT_RUN);
        ASSERT_EQ(Flashes(), 1);
        EXPECT_NEAR(f->afColour[3], brightness, 1e-5f);
        EXPECT_NEAR(f->tFront.vColour.x, brightness + 0.3f, 1e-5f) << "drawn at the brightness before the tick";
    }
    // After a fourth draw and run, the flash is gone from the handler.
    Draw(flash);
    QTask_TriggerQTaskEventNoContext(flash, QTASK_EVENT_RUN);
    EXPECT_EQ(Flashes(), 0) << "gone after four drawn ticks";
}

}  // namespace
