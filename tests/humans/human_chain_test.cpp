// The body in the running chain: the answers it gives other modules' queries
// through their events, and the blob shadow it carries, made with the body,
// following its fields and turned into a spreading blood pool once a dead
// body lies still.
#include <gtest/gtest.h>

#include "ai/aidetection.h"
#include "ai/humanai.h"
#include "common/post_model.h"
#include "game/config.h"
#include "game/game.h"
#include "humans/human.h"
#include "models/bonedyncubeobj.h"
#include "models/model_chain_fixture.h"
#include "models/mtp_samples.h"
#include "vehicles/deathzone.h"
#include "presentation/shadow.h"
#include "weapons/grenade.h"
#include "world/qobj.h"

namespace {

// Each test here runs in single-player mode with a "post" body model and a "bodies" package
// holding it, so a body can be given a level-of-detail model before it runs.
class HumanChainTest : public vaq2test::ModelChainTest {
protected:
    void SetUp() override {
        ModelChainTest::SetUp();
        GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        Model("post", vaq2test::PostBodyModel());
        // ASSERT stops the set-up when the package cannot be made, since every later step needs
        // its model.
        ASSERT_NE(Package("bodies", vaq2test::PackageOf({"post"})), nullptr);
    }
};

TEST_F(HumanChainTest, ABodyCarriesABlobThatBecomesABloodPoolWhenItLiesDead) {
    QTask* body = QTask_NewFn(nullptr, Human_GetQTaskType(), nullptr);
    Human* h = Human_Get(body);
    ASSERT_NE(h->ptShadow, nullptr);
    EXPECT_EQ(h->ptShadow->nType, Shadow_GetQTaskType());
    EXPECT_EQ(h->ptShadow->ptParent, body) << "it goes with the body";
    const Shadow* s = Shadow_Get(h->ptShadow);
    // Each pointer the shadow reads is a field of the body itself, so the shadow sees whatever the
    // body's run writes there.
    EXPECT_EQ(s->ptPosition, &h->tShadowPos);
    EXPECT_EQ(s->ptVelocity, &h->tMoveDelta);
    EXPECT_EQ(s->pisVisible1, &h->isShadowVisible);
    EXPECT_EQ(s->pisVisible2, &h->isShadowPosValid);
    EXPECT_EQ(s->pfHeight, &h->vShadowDistance);
    EXPECT_EQ(s->ptGroundNormal, &h->tShadowNormal);
    // At 40960 to 10 m, 4096 units make a metre, so 0.45 m gives 1843.2, and the shadow starts at
    // that full size.
    EXPECT_FLOAT_EQ(s->fMaxHeight, 40960.0f) << "10 m";
    EXPECT_FLOAT_EQ(s->fFullSize, 1843.2f) << "0.45 m";
    EXPECT_FLOAT_EQ(s->fSize, 1843.2f);
    const Texture* blob = s->ptTexture;
    EXPECT_NE(blob, nullptr);

    PlayerProfile* profile = Config_GetActivePlayerProfile();
    ASSERT_NE(profile, nullptr);
    // The profile is shared by the whole run, so its blood setting is kept here and put back at
    // the end; the pool needs it switched on.
    const uint8_t wasBlood = profile->isBlood;
    profile->isBlood = 1;
    // A body with no model deletes itself on its run, so it gets the post model before
    // Human_RunHandler is called.
    BoneDynCubeObj_SetLODVirModel(body, MTP_GetLODVirModelExists("post"));
    h->vLightLevel = 0.5f;
    Human_RunHandler(body);
    EXPECT_EQ(s->ptTexture, blob) << "alive: still the blob";
    // The pool appears on the first run where the body is both dead and at rest, and
    // isBloodPoolDone records that it was made.
    h->isDead = 1;
    h->isBodyAtRest = 1;
    Human_RunHandler(body);
    EXPECT_EQ(h->isBloodPoolDone, 1);
    EXPECT_NE(s->ptTexture, blob) << "the blood pool's texture";
    EXPECT_NE(s->ptTexture, nullptr);
    // It grows back to full size over five seconds of ticks.
    EXPECT_NEAR(s->fGrowthStep, 1843.2f / 150.0f, 1e-3f);
    // Five seconds at 150 steps gives 1843.2 / 150, about 12.29 a step, and the pool starts no
    // larger than one step.
    EXPECT_LE(s->fSize, s->fGrowthStep);
    // The pool is drawn grey at the body's light level, 0.5 here.
    EXPECT_EQ(s->isGrey, 1);
    EXPECT_FLOAT_EQ(s->fGrey, 0.5f) << "lit as the body is";
    profile->isBlood = wasBlood;
    QTask_Delete(body);
}

// Each row pairs an event another module triggers with the Human function that must be linked to
// it for the Human type.
TEST_F(HumanChainTest, EachQueryOfTheOtherModulesReachesItsAnswer) {
    const struct {
        QTaskEvent event;
        QTaskEventFn answer;
        const char* what;
    } links[] = {
        {DeathZone_GetDeathZoneHitTestEvent(), Human_DeathZoneHitTestHandler, "death zone hit test"},
        {Grenade_GetSmokeAreaQTaskEvent(), Human_SmokeAreaHandler, "smoke area"},
        {Grenade_GetGetGrenadeHeldTimeQTaskEvent(), Human_GetGrenadeHeldTimeHandler, "grenade held time"},
        {AIDetection_GetGetDetectionInfoQTaskEvent(), Human_AIDetectionGetInfoHandler, "detection information"},
        {AIDetection_GetLineOfSightQTaskEvent(), Human_AIDetectionLineOfSightHandler, "detection sight"},
        {HumanAI_GetCheckFirePathQTaskEvent(), Human_AICheckFirePathHandler, "fire path"},
        {HumanAI_GetSendEventQTaskEvent(), Human_AISendEventHandler, "AI events"},
    };
    for (const auto& l : links) {
        ASSERT_NE(l.event, QTASK_EVENT_NULL) << l.what;
        EXPECT_EQ(QTask_GetHandler(l.event, Human_GetQTaskType()).pfContext, l.answer) << l.what;
    }
    // Through the events, as the smoke grenade and the detectors send them.
    QTask* body = QTask_NewFn(nullptr, Human_GetQTaskType(), nullptr);
    // The body stands 4096 from the smoke's centre, within the 8192 the area carries, so it counts
    // as in smoke.
    QObj_Get(body)->vPosition = {4096, 0, 0};
    GrenadeSmokeArea smoke{{0, 0, 0}, 2.0f * 4096};
    QTask_TriggerQTaskEvent(body, Grenade_GetSmokeAreaQTaskEvent(), &smoke);
    EXPECT_EQ(Human_Get(body)->isInSmoke, 1);
    // The info starts zeroed, so each field checked afterwards was written by the body's answer:
    // alive, its detection mask and its feet at its own x.
    AIDetectionInfo info{};
    QTask_TriggerQTaskEvent(body, AIDetection_GetGetDetectionInfoQTaskEvent(), &info);
    EXPECT_EQ(info.isAlive, 1);
    EXPECT_EQ(info.bTypeMask, Human_GetAIDetectionQTaskMask());
    EXPECT_DOUBLE_EQ(info.vFeet.x, 4096);
    QTask_Delete(body);
}

}  // namespace
