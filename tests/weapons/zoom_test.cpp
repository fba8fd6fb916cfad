// Scopes and binoculars: the trigger toggles the zoom, zoom requests step the
// field of view between the limits, the overlay is shown for this machine's
// own player only, and the thermal sight's vision follows the scope.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "common/chain_fixture.h"
#include "common/weapon_defs.h"
#include "foundation/qreference.h"
#include "game/game.h"
#include "humans/human.h"
#include "humans/humanremote.h"
#include "humans/humanview.h"
#include "multiplayer/client.h"
#include "multiplayer/netmanager.h"
#include "weapons/ammotype.h"
#include "weapons/thermosight.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "weapons/zoom.h"

namespace {

// Registered per test and set as the scope's overlay type, so every overlay the scope makes is
// counted.
QTaskType g_overlayType = QTASK_TYPE_UNDEFINED;
int32_t g_overlays = 0;  // overlay tasks alive
// Counts creations; the delete handler counts back down.
void* OverlayCreate(QTask*, void*) {
    ++g_overlays;
    return nullptr;
}
void* OverlayDelete(QTask*) {
    --g_overlays;
    return nullptr;
}

class ZoomTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        ChainFixture::SetUp();
        // A plain task type the size of a QTask, with no state of its own.
        g_overlayType = QTask_NewQTaskType("TestZoomOverlay", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(g_overlayType, QTASK_EVENT_CREATE, OverlayCreate);
        QTask_LinkQTaskEventHandlerNoContextFn(g_overlayType, QTASK_EVENT_DELETE, OverlayDelete);
        g_overlays = 0;
        // As the game loads them: the guns name their ammunition.
        ammo_ = AmmoType_LoadConfig();
        weapons_ = WeaponType_LoadConfig();
        ASSERT_NE(weapons_, nullptr);
        binoculars_ = WeaponType_GetWeaponTypeScriptID("WEAPON_ID_BINOCULARS");
        ASSERT_NE(binoculars_, nullptr);
        // Every body is made under this root, so deleting it in TearDown removes them all.
        root_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        // Handlers are set up after the game mode, here and in TearDown, because some tests switch
        // to multiplayer.
        Weapon_InitHandlers();
    }
    void TearDown() override {
        QTask_Delete(root_);
        GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        Weapon_InitHandlers();
        QTask_Delete(weapons_->ptParent);
        if (ammo_) QTask_Delete(ammo_->ptParent);
        QTask_DeleteQTaskType(g_overlayType);
        ChainFixture::TearDown();
    }
    // A body with its view holding the weapon in hand.
    QTask* Body(const WeaponType* weapon) {
        // A remote human body, given a view of its own so zoom changes have somewhere to land.
        QTask* body = QTask_NewFn(root_, HumanRemote_GetQTaskType(), nullptr);
        Human* h = Human_Get(body);
        h->ptHumanView = HumanView_New(body, nullptr);
        Weapon_SetHumanOperator(h->ptWeapon, body);
        Weapon_EnableWeaponType(h->ptWeapon, weapon->zWeaponID, 1);
        Weapon_Activate(h->ptWeapon, weapon->zWeaponID, 1);
        return body;
    }
    static HumanView* View(QTask* body) { return HumanView_Get(Human_Get(body)->ptHumanView); }
    static WeaponHandler* Weapons(QTask* body) { return Human_Get(body)->ptWeapon; }
    // One pull and release of the trigger.
    static void Pull(QTask* body, int32_t slot) {
        Weapon_Fire(Weapons(body), slot);
        Weapon_ReleaseFire(Weapons(body), slot);
        Weapon_UpdateStatus(Weapons(body));
    }
    static void ViewTicks(QTask* body, int32_t n) {
        for (int32_t i = 0; i < n; ++i) HumanView_RunHandler(Human_Get(body)->ptHumanView);
    }
    Zoom* Scope(const WeaponType* w, int32_t slot) {
        // The slot's parameter object, read as the Zoom it is for a zoom fire type.
        return reinterpret_cast<Zoom*>(QReference_GetQTask(w->atSlot[slot].ptParameters));
    }

    QTask* weapons_ = nullptr;
    QTask* ammo_ = nullptr;
    QTask* root_ = nullptr;
    WeaponType* binoculars_ = nullptr;
};

TEST_F(ZoomTest, TheBinocularsStepBetweenTheirLimits) {
    ASSERT_EQ(binoculars_->atSlot[0].eFireType, int32_t(Zoom_GetQTaskType()));
    Zoom* z = Scope(binoculars_, 0);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->fMinimumFOV, 5.0f);
    EXPECT_EQ(z->fMaximumFOV, 90.0f);
    EXPECT_EQ(z->fZoomStepFactor, 2.0f);
    // Without an overlay type the scope shows none, as the next test shows.
    z->eOverlayType = z->eOverlayInUse = g_overlayType;
    QTask* body = Body(binoculars_);
    HumanView* v = View(body);

    Pull(body, 0);
    EXPECT_EQ(Weapon_GetOverlayStatus(Weapons(body)), 2) << "single player shows the overlay";
    EXPECT_EQ(g_overlays, 1);
    EXPECT_EQ(v->isZoomMode, 1);
    // 1.0 is tan 45 degrees, half of the 90-degree maximum field of view.
    EXPECT_FLOAT_EQ(v->vTargetFOV, 1.0f);
    // Each zoom-in halves the target by the step factor of 2. The 5-degree minimum gives tan 2.5 ≈
    // 0.0437, so halving 0.0625 to 0.03125 would pass it and is refused.
    for (const float target : {0.5f, 0.25f, 0.125f, 0.0625f, 0.0625f}) {
        Weapon_Zoom(Weapons(body), 1.0f);
        EXPECT_FLOAT_EQ(v->vTargetFOV, target) << "below tan 2.5 degrees is ignored";
    }
    ViewTicks(body, 2);
    EXPECT_GT(v->vFOV, 0.0625f);
    ViewTicks(body, 1);
    EXPECT_NEAR(v->vFOV, 0.0625f, 1e-6f) << "three ticks to the target";
    // Zooming out doubles the target back up to 1.0, where a further doubling is refused.
    for (const float target : {0.125f, 0.25f, 0.5f, 1.0f, 1.0f}) {
        Weapon_Zoom(Weapons(body), 0.0f);
        EXPECT_FLOAT_EQ(v->vTargetFOV, target) << "above tan 45 degrees is ignored";
    }
    ViewTicks(body, 3);
    EXPECT_NEAR(v->vFOV, 1.0f, 1e-6f);

    // A second press turns the zoom off and deletes the overlay.
    Pull(body, 0);
    EXPECT_EQ(Weapon_GetOverlayStatus(Weapons(body)), 0);
    EXPECT_EQ(v->isZoomMode, 0);
    EXPECT_EQ(g_overlays, 0);
    EXPECT_EQ(Weapon_GetOverlayQTask(Weapons(body)), nullptr);
}

TEST_F(ZoomTest, WithoutAnOverlayTheViewStaysButTheTargetMoves) {
    QTask* body = Body(binoculars_);
    HumanView* v = View(body);
    // Set apart from 1.0 so that any change would show.
    v->vFOV = 0.8f;
    Pull(body, 0);
    // Status 1 means zoomed without an overlay, and the view does not enter zoom mode.
    EXPECT_EQ(Weapon_GetOverlayStatus(Weapons(body)), 1);
    EXPECT_EQ(v->isZoomMode, 0);
    EXPECT_FLOAT_EQ(v->vTargetFOV, 1.0f);
    Weapon_Zoom(Weapons(body), 1.0f);
    EXPECT_FLOAT_EQ(v->vTargetFOV, 0.5f);
    ViewTicks(body, 3);
    EXPECT_EQ(v->vFOV, 0.8f) << "the view is not in zoom mode";
    EXPECT_EQ(Weapon_GetStatus(Weapons(body)), WEAPON_STATUS_READY) << "released";
}

TEST_F(ZoomTest, OnlyThisMachinesOwnPlayerGetsTheOverlay) {
    Zoom* z = Scope(binoculars_, 0);
    z->eOverlayType = z->eOverlayInUse = g_overlayType;
    QTask* manager = NetManager_New(root_);
    // This machine is network id 5; the client bound to mine has 5 and theirs has 6.
    NetManager_SetLocalNetworkID(5);
    GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    Weapon_InitHandlers();
    QTask* mine = Body(binoculars_);
    QTask* theirs = Body(binoculars_);
    NetworkClientParams params{};
    params.zName = "P";
    params.nNetworkID = 5;
    Client_New(manager, &params)->ptHuman = QTask_NewQTaskRef(mine);
    params.nNetworkID = 6;
    Client_New(manager, &params)->ptHuman = QTask_NewQTaskRef(theirs);
    for (QTask* body : {mine, theirs}) {
        WeaponFireContext c{};
        c.ptHandler = Weapons(body);
        c.ptOwner = body;
        c.ptParameters = &z->tQTask;
        // The fire handler is called directly on each body, and both views zoom.
        Zoom_FireHandler(&z->tQTask, &c);
        EXPECT_EQ(View(body)->isZoomMode, 1);
    }
    EXPECT_EQ(Weapon_GetOverlayStatus(Weapons(mine)), 2);
    EXPECT_NE(Weapon_GetOverlayQTask(Weapons(mine)), nullptr);
    EXPECT_EQ(Weapon_GetOverlayStatus(Weapons(theirs)), 1);
    EXPECT_EQ(Weapon_GetOverlayQTask(Weapons(theirs)), nullptr);
    // Only one overlay was made, for the local player.
    EXPECT_EQ(g_overlays, 1);
}

TEST_F(ZoomTest, AReloadUnzoomsButKeepsTheStatus) {
    Zoom* z = Scope(binoculars_, 0);
    z->eOverlayType = z->eOverlayInUse = g_overlayType;
    QTask* body = Body(binoculars_);
    Pull(body, 0);
    // The reload event goes to the zoom type, with the zoom context.
    WeaponZoomContext c{Weapons(body), body, &z->tQTask, 0.0f};
    QTask_QTaskTypeTriggerQTaskEvent(Zoom_GetQTaskType(), Weapon_GetReloadQTaskEvent(), &c);
    EXPECT_EQ(View(body)->isZoomMode, 0);
    // The overlay status is unchanged by the reload.
    EXPECT_EQ(Weapon_GetOverlayStatus(Weapons(body)), 2);
    Pull(body, 0);
    EXPECT_EQ(View(body)->isZoomMode, 1) << "the next pull zooms again";
}

TEST_F(ZoomTest, ThermalVisionFollowsTheSightAndEndsWhenPutAway) {
    // The binoculars made a thermal sight.
    WeaponType* sight = binoculars_;
    // The binoculars' primary fire type becomes the thermal sight, whose parameter object replaces
    // the zoom.
    vaq2test::WeaponDefs::SetInt(&sight->tQTask, "Primary Fire TaskType", ThermoSight_GetQTaskType());
    vaq2test::WeaponDefs::Update(&sight->tQTask);
    Zoom* z = Scope(sight, 0);
    ASSERT_NE(z, nullptr);
    ASSERT_EQ(z->tQTask.nType, ThermoSight_GetQTaskType());
    EXPECT_EQ(z->fMaximumFOV, 90.0f) << "the zoom's settings";
    z->eOverlayType = z->eOverlayInUse = g_overlayType;
    QTask* body = Body(sight);
    // Enabled but not activated, so the sight stays in hand.
    Weapon_EnableWeaponType(Weapons(body), "WEAPON_ID_KNIFE", 1);
    Pull(body, 0);
    EXPECT_EQ(Weapon_GetOverlayStatus(Weapons(body)), 2);
    EXPECT_EQ(Weapon_IsThermoVisionActive(Weapons(body)), 1);
    // Switching to the knife puts the sight away.
    Weapon_Activate(Weapons(body), "WEAPON_ID_KNIFE", 1);
    EXPECT_EQ(Weapon_GetOverlayStatus(Weapons(body)), 0);
    EXPECT_EQ(Weapon_IsThermoVisionActive(Weapons(body)), 0) << "put away";
    EXPECT_EQ(View(body)->isZoomMode, 0);
    Weapon_Activate(Weapons(body), sight->zWeaponID, 1);
    Pull(body, 0);
    EXPECT_EQ(Weapon_IsThermoVisionActive(Weapons(body)), 1);
    Pull(body, 0);
    EXPECT_EQ(Weapon_IsThermoVisionActive(Weapons(body)), 0) << "off with the scope";
}

}  // namespace
