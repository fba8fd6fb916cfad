// The binocular overlay: the infrared view, the forced and restored near
// distance of the game screen's camera, the ten tracking slots and the boxes
// that shrink and turn onto a newly seen human; the explicit projections.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/still_clock.h"
#include "foundation/timer.h"
#include "humans/human.h"
#include "presentation/viewportqtask.h"
#include "ui/menu/gamescreen.h"
#include "ui/overlays/binocularoverlay.h"
#include "ui/overlays/overlay_fixture.h"
#include "world/qcamera.h"
#include "world/world.h"

namespace {

using overlaytest::OverlayTest;
using striptest::gStrips;

// TearDown undoes the test state in order: the clock hook is reset, humans registered in the world
// are removed from it before any human is deleted, humans are deleted newest first, and the game
// screen is deleted if one was made.
class BinocularOverlayTest : public OverlayTest {
protected:
    void TearDown() override {
        Timer_SetReadFn(nullptr);
        for (QTask* h : registered_) World_RemoveDynCubeObj(overlaytest::gWorld, h);
        for (auto it = humans_.rbegin(); it != humans_.rend(); ++it) QTask_Delete(*it);
        if (screen_) QTask_Delete(screen_);
        OverlayTest::TearDown();
    }
    // The screen is kept in screen_ so TearDown deletes it. Its viewport camera is the one whose
    // near distance the overlay forces and restores.
    QCamera* ScreenCamera() {
        screen_ = GameScreen_New(holder_);
        return ViewportQTask_GetQCamera(GameScreen_GetViewportQTask(screen_));
    }
    // Humans are created without a parent and only with a team, which the slot test uses to tell
    // teams apart.
    QTask* NewHuman(int32_t team = 1) {
        QTask* h = QTask_NewFn(nullptr, Human_GetQTaskType(), nullptr);
        Human_Get(h)->eTeam = team;
        humans_.push_back(h);
        return h;
    }
    // Registers the body in the world with the given radius so the overlay's tracking can find it.
    // isDead is cleared first.
    QTask* PlaceHuman(const Real64x3& at, float radius) {
        QTask* h = NewHuman();
        Human_Get(h)->isDead = 0;  // a bare body has no health
        World_RegisterDynCubeObjFirstTimeRadius(overlaytest::gWorld, h, &at, radius, 2);
        registered_.push_back(h);
        return h;
    }
    static BinocularOverlay* B(QTask* t) { return reinterpret_cast<BinocularOverlay*>(t); }
    static void Run(QTask* t) { QTask_TriggerQTaskEventNoContext(t, QTASK_EVENT_RUN); }

    QTask* screen_ = nullptr;
    std::vector<QTask*> humans_;
    std::vector<QTask*> registered_;
};

TEST_F(BinocularOverlayTest, InfraredDrawsOnlyTheMaskAndRestoresTheNearDistance) {
    LoadSprite(BINOCULAROVERLAY_SPRITE);
    LoadSprite(BINOCULAROVERLAY_INFRA_SPRITE);
    QCamera* camera = ScreenCamera();
    ASSERT_NE(camera, nullptr);
    const float saved = camera->fDistance;
    QTask* overlay = BinocularOverlay_New(holder_);
    ASSERT_NE(overlay, nullptr);
    // The camera's distance is saved when the overlay is created.
    EXPECT_FLOAT_EQ(BinocularOverlay_GetOldNearClip(), saved);
    // 10 × 4096 is well above the 4096 threshold that forces the near distance.
    B(overlay)->fRange = 10 * 4096.0;
    Run(overlay);
    EXPECT_FLOAT_EQ(camera->fDistance, BINOCULAROVERLAY_FORCED_NEAR);

    BinocularOverlay_EnableInfra(1);
    gStrips.clear();
    Draw(overlay);
    // With infrared on, only the two sprite halves are drawn, and the next run puts the saved
    // distance back.
    EXPECT_EQ(gStrips.size(), 2u) << "the two halves of the infrared mask, nothing else";
    EXPECT_EQ(SpriteStrips(), 2);
    Run(overlay);
    EXPECT_FLOAT_EQ(camera->fDistance, saved);

    BinocularOverlay_EnableInfra(0);
    gStrips.clear();
    Draw(overlay);
    EXPECT_GT(gStrips.size(), 2u) << "readout and heading strip";
    // After a draw in normal view with nothing hit, the range is 1000 × 4096.
    EXPECT_DOUBLE_EQ(B(overlay)->fRange, 4096000.0) << "nothing hit";
    Run(overlay);
    EXPECT_FLOAT_EQ(camera->fDistance, BINOCULAROVERLAY_FORCED_NEAR);
    QTask_Delete(overlay);
    EXPECT_FLOAT_EQ(camera->fDistance, saved) << "deletion restores it";
}

// The threshold is inclusive at 4096: 4095.9 and 0 restore the saved distance, while 4096 and
// above force 1228.8.
TEST_F(BinocularOverlayTest, ARangeOfAMetreOrMoreForcesTheNearDistance) {
    QCamera* camera = ScreenCamera();
    const float saved = camera->fDistance;
    QTask* overlay = BinocularOverlay_New(holder_);
    const struct {
        double range;
        float near;
    } cases[] = {{4096.0, 1228.8f}, {4095.9, saved}, {0.0, saved}, {100000.0, 1228.8f}};
    for (const auto& c : cases) {
        B(overlay)->fRange = c.range;
        Run(overlay);
        EXPECT_FLOAT_EQ(camera->fDistance, c.near) << c.range;
    }
    QTask_Delete(overlay);
}

// The overlay is created before any game screen exists, so it saved no distance. Later runs with a
// screen leave the camera alone, and so does deleting the overlay.
TEST_F(BinocularOverlayTest, WithoutAGameScreenNoNearDistanceIsSavedOrForced) {
    QTask* overlay = BinocularOverlay_New(holder_);
    B(overlay)->fRange = 10000.0;
    Run(overlay);
    QCamera* camera = ScreenCamera();
    const float before = camera->fDistance;
    Run(overlay);
    EXPECT_FLOAT_EQ(camera->fDistance, before) << "no distance was saved to restore later";
    QTask_Delete(overlay);
    EXPECT_FLOAT_EQ(camera->fDistance, before);
}

TEST_F(BinocularOverlayTest, AnEleventhNearerHumanTakesTheFirstFartherSlot) {
    QTask* overlay = BinocularOverlay_New(holder_);
    BinocularOverlay* b = B(overlay);
    const Real32x2 at{100.0f, 100.0f};
    for (int32_t i = 0; i < BINOCULAROVERLAY_SLOTS; ++i)
        EXPECT_EQ(BinocularOverlay_RegisterObservedTask(b, NewHuman(), float(i + 1) * 100.0f, 10.0f, 1.0f, at, 0), i);
    QTask* seen = b->atSlot[3].ptHuman;
    // Registering a human that is already tracked returns its slot and keeps its first-seen time
    // of 0, even though the time passed is 10.
    EXPECT_EQ(BinocularOverlay_RegisterObservedTask(b, seen, 50.0f, 10.0f, 1.0f, at, 10), 3) << "keeps its slot";
    EXPECT_EQ(b->atSlot[3].nFirstSeen, 0);
    QTask* nearer = NewHuman(2);
    // At 550, the new human goes into slot 5, whose human is at 600. It is marked hidden because
    // it was registered with 0.0f where the others had 1.0f, and it is on a different team from
    // the first ten.
    EXPECT_EQ(BinocularOverlay_RegisterObservedTask(b, nearer, 550.0f, 10.0f, 0.0f, at, 20), 5)
        << "the first slot whose human is farther (600)";
    EXPECT_EQ(b->atSlot[5].ptHuman, nearer);
    EXPECT_EQ(b->atSlot[5].nFirstSeen, 20);
    EXPECT_EQ(b->atSlot[5].isHidden, 1);
    EXPECT_EQ(b->atSlot[5].isOtherTeam, 1);
    EXPECT_EQ(BinocularOverlay_RegisterObservedTask(b, NewHuman(), 2000.0f, 10.0f, 1.0f, at, 30), -1)
        << "a farther one is not tracked";
    QTask_Delete(overlay);
}

TEST_F(BinocularOverlayTest, ABoxAQuarterOfItsAnimationInIsSixTimesTheRadiusTurnedAnEighth) {
    // The clock stands still: the box is drawn exactly 125 ms into its
    // animation, where a millisecond more already moves a corner by 0.18 px.
    vaq2test::HoldClockStill();
    QTask* holderHuman = NewHuman();
    QTask* overlay = BinocularOverlay_New(holderHuman);
    // 10 m ahead with a radius of 0.1 m: 3.2 pixels at this scale.
    QTask* target = PlaceHuman({0, 0, 40960}, 409.6f);
    LookAlongZ();
    BinocularOverlay* b = B(overlay);
    // The first tracking pass finds the one placed human, gives it slot 0 and a box, and projects
    // it to the screen centre (320, 240).
    BinocularOverlay_TrackMovement(b);
    EXPECT_EQ(b->nCandidates, 1);
    EXPECT_EQ(b->nBoxes, 1);
    ASSERT_EQ(b->atSlot[0].ptHuman, target);
    EXPECT_FLOAT_EQ(b->atSlot[0].fScreenX, 320.0f);
    EXPECT_FLOAT_EQ(b->atSlot[0].fScreenY, 240.0f);

    // Back-dates the first sighting so the box is drawn 125 ms into its animation.
    b->atSlot[0].nFirstSeen = Timer_Read() - 125;
    gStrips.clear();
    BinocularOverlay_TrackMovement(b);
    ASSERT_EQ(gStrips.size(), 4u) << "the square's four sides";
    // The corners' middle is the screen point; a corner of the 6 x 3.2 square
    // turned by a quarter of a right angle lies on an axis.
    float cx = 0, cy = 0;
    for (const auto& s : gStrips) {
        cx += s.atVertex[0].fX / 4;
        cy += s.atVertex[0].fY / 4;
    }
    const float dx = gStrips[0].atVertex[0].fX - cx, dy = gStrips[0].atVertex[0].fY - cy;
    // The centre-to-corner distance is √2 × 6 × 3.2, so the half side is 6 × 3.2 = 19.2. A corner
    // within 0.5 px of an axis shows the square has turned.
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 6 * 3.2f * std::sqrt(2.0f), 0.3f);
    EXPECT_LT(std::fmin(std::fabs(dx), std::fabs(dy)), 0.5f);

    // Out of the view's front: kept, no box.
    const Real64x3 behind{0, 0, -40960};
    World_MoveDynCubeObjRadius(overlaytest::gWorld, target, &behind, 409.6f);
    gStrips.clear();
    BinocularOverlay_TrackMovement(b);
    EXPECT_EQ(b->nBoxes, 0);
    EXPECT_EQ(b->atSlot[0].ptHuman, target) << "kept for three seconds";
    // Back-dating the last sighting by 3001 ms takes it past the three-second hold, and the next
    // pass frees the slot.
    b->atSlot[0].nLastSeen -= 3001;
    BinocularOverlay_TrackMovement(b);
    EXPECT_EQ(b->atSlot[0].ptHuman, nullptr);
    QTask_Delete(overlay);
}

TEST_F(BinocularOverlayTest, TheWeaponsReachTheSwitchOnlyWhileTheModuleIsOpen) {
    BinocularOverlay_EnableInfra(1);
    EXPECT_EQ(BinocularOverlay_InfraEnabled(), 1);
    BinocularOverlay_Close();
    BinocularOverlay_EnableInfra(1);  // the door's neutral entry: dropped
    // Reopening leaves the switch off, since the call made while closed did nothing.
    BinocularOverlay_Open();
    EXPECT_EQ(BinocularOverlay_InfraEnabled(), 0);
    BinocularOverlay_EnableInfra(1);
    EXPECT_EQ(BinocularOverlay_InfraEnabled(), 1);
}

TEST_F(BinocularOverlayTest, ProjectionsThroughAGivenContext) {
    LookAlongZ();
    // LookAlongZ sets up the active context so that depth is z and the focal scale is 320 around
    // the centre (320, 240).
    const TransContext& c = TransContext_tActiveTransContext;
    Real32x2 screen{-1, -1};
    float depth = 0;
    const Real64x3 ahead{4096, -2048, 8192};
    EXPECT_EQ(TransContext_ProjectWorldPosEx(&c, &screen, &depth, &ahead), 1);
    EXPECT_FLOAT_EQ(depth, 8192);
    // x = 320 + 4096 / 8192 × 320 = 480 and y = 240 − 0.25 × 320 = 160.
    EXPECT_FLOAT_EQ(screen.x, 320 + 0.5f * 320);
    EXPECT_FLOAT_EQ(screen.y, 240 - 0.25f * 320);
    const Real64x3 behind{0, 0, -10};
    screen = Real32x2{-1, -1};
    // A point behind the camera returns 0 and writes only the depth, leaving the screen point at
    // its old value.
    EXPECT_EQ(TransContext_ProjectWorldPosEx(&c, &screen, &depth, &behind), 0);
    EXPECT_FLOAT_EQ(depth, -10);
    EXPECT_FLOAT_EQ(screen.x, -1) << "only the depth is written";
    Real32x2 size{};
    const Real32x2 in{2, 4};
    TransContext_ProjectSizeEx(&c, &size, &in, 8);
    // At depth 8 the size scales by 320 / 8 = 40, so (2, 4) becomes (80, 160).
    EXPECT_FLOAT_EQ(size.x, 80);
    EXPECT_FLOAT_EQ(size.y, 160);
}

TEST_F(BinocularOverlayTest, VectorTextMovesEachGlyphTowardsItsTargetInItsSteps) {
    QTask* overlay = BinocularOverlay_New(holder_);
    VectorText& t = B(overlay)->tVectorText;
    EXPECT_EQ(t.nSteps, 9);
    VectorText_SetString(&t, "a");
    EXPECT_EQ(t.nStep, 0);
    // Ten updates, one more than nSteps, leave nStep stopped at 9.
    for (int32_t i = 0; i <= 9; ++i) VectorText_Update(&t);
    EXPECT_EQ(t.nStep, 9);
    // "A" starts at (0, 4), (0, 0); the second glyph stays a space.
    EXPECT_FLOAT_EQ(t.atShown[0].atPoint[0].y, 4.0f);
    EXPECT_FLOAT_EQ(t.atShown[0].atPoint[1].y, 0.0f);
    EXPECT_FLOAT_EQ(t.atShown[1].atPoint[0].x, 1.5f);
    QTask_Delete(overlay);
}

}  // namespace
