// Directional lights: keyframe directions, interpolation over the time of day,
// the registry of three, the push to the render layer and the sky dome's sun.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/chain_fixture.h"
#include "common/terrain_fixture.h"
#include "environment/dirlighttask.h"
#include "foundation/pc_appcontext.h"
#include "foundation/qtask.h"
#include "level/parameterlist.h"
#include "presentation/lightsource.h"
#include "presentation/rendermode.h"
#include "presentation/skydome.h"
#include "presentation/viewportqtask.h"
#include "world/qcamera.h"
#include "world/world.h"

namespace {

// Multiplies degrees into radians.
constexpr float kDeg = REAL32_PI / 180.0f;

// Counts how many light records are announced to the render back end.
int32_t g_announced = 0;
void* CountLight(void*) {
    ++g_announced;
    return nullptr;
}

// Lights made with NewLight are recorded for TearDown. The draw flag is saved in SetUp because
// some tests switch it.
class DirlightTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        ChainFixture::SetUp();
        world_ = World_New(64);
        World_ptActiveWorld = world_;
        g_announced = 0;
        wasDraw_ = AppContext_IsDraw();
    }
    void TearDown() override {
        // Lights are deleted newest first. The announce hook is then cleared so that CountLight is
        // not called after the test.
        for (auto it = tasks_.rbegin(); it != tasks_.rend(); ++it) QTask_Delete(*it);
        RenderMode_tActiveRenderMode[Lightsource_GetAddLightsourceRenderModeMethod()] = nullptr;
        AppContext_SetDraw(wasDraw_);
        World_ptActiveWorld = nullptr;
        World_Delete(world_);
        ChainFixture::TearDown();
    }
    // The QTask is nested inside the Dirlight's object, and this is the address the task functions
    // take.
    static QTask* Task(Dirlight* d) { return &d->tDynCubeObj.tQObj.tQTask; }
    Dirlight* NewLight() {
        QTask* t = QTask_NewFn(nullptr, DirlightQTask_GetQTaskType(), nullptr);
        tasks_.push_back(t);
        vaq2test::UpdateLoaded(t);
        return reinterpret_cast<Dirlight*>(t);
    }
    // The back colour is half the front, so every test can check that back equals front / 2 after
    // blending.
    static DirlightKeyframe* NewKey(Dirlight* d, float beta, float gamma, Real32x3 front, float time) {
        QTask* t = QTask_NewFn(Task(d), DirlightKeyframeQTask_GetQTaskType(), nullptr);
        auto* k = reinterpret_cast<DirlightKeyframe*>(t);
        k->fBeta = beta;
        k->fGamma = gamma;
        k->vFrontColour = front;
        k->vBackColour = Real32x3{front.x * 0.5f, front.y * 0.5f, front.z * 0.5f};
        k->fTime = time;
        vaq2test::UpdateLoaded(t);
        return k;
    }
    // Each component may differ by at most 1e-5.
    static void ExpectVec(const Real32x3& v, Real32x3 want, const char* what) {
        EXPECT_NEAR(v.x, want.x, 1e-5f) << what;
        EXPECT_NEAR(v.y, want.y, 1e-5f) << what;
        EXPECT_NEAR(v.z, want.z, 1e-5f) << what;
    }
    World* world_ = nullptr;
    std::vector<QTask*> tasks_;
    int32_t wasDraw_ = 1;
};

TEST_F(DirlightTest, KeyframeDirectionFollowsElevationAndAzimuth) {
    Dirlight* d = NewLight();
    const float h = std::sqrt(0.5f);
    const struct {
        float beta, gamma;
        Real32x3 want;
    } cases[] = {
        {0, 0, {1, 0, 0}},
        {0, 90 * kDeg, {0, -1, 0}},
        {90 * kDeg, 30 * kDeg, {0, 0, 1}},
        {45 * kDeg, 0, {h, 0, h}},
    };
    // The four cases fit x = cos β cos γ, y = −cos β sin γ, z = sin β. For example, γ = 90° turns
    // +x into −y, and β = 90° points straight up whatever γ is.
    for (const auto& c : cases) {
        const DirlightKeyframe* k = NewKey(d, c.beta, c.gamma, {1, 1, 1}, 0);
        ExpectVec(k->vDirection, c.want, "keyframe direction");
    }
}

TEST_F(DirlightTest, WithoutKeyframesTheLightIsBlackAndPointsUp) {
    Dirlight* d = NewLight();
    d->vFrontColour = Real32x3{1, 1, 1};
    // The time is set for every light at once.
    DirlightQTask_SetTime(7.0f);
    ExpectVec(d->vDirection, {0, 0, 1}, "direction");
    ExpectVec(d->vFrontColour, {0, 0, 0}, "front");
    ExpectVec(d->vBackColour, {0, 0, 0}, "back");
    EXPECT_FLOAT_EQ(d->fSunSize, 32.0f);
    EXPECT_STREQ(d->zTextureName, "sun.tex");
    EXPECT_EQ(d->isTextureLoaded, 0);  // no such texture: no error, off the manual list
    EXPECT_EQ(world_->ptFirstManualObj, nullptr);
}

TEST_F(DirlightTest, InterpolatesBetweenKeyframesAndHoldsTheEndsWithoutWrapping) {
    Dirlight* d = NewLight();
    NewKey(d, 0, 0, {1, 0, 0}, 6.0f);           // along +x, red
    NewKey(d, 90 * kDeg, 0, {0, 0, 1}, 18.0f);  // straight up, blue
    // Applying the light after its keyframes records the first and last keyframe times.
    vaq2test::UpdateLoaded(Task(d));
    EXPECT_FLOAT_EQ(d->fFirstKeyframeTime, 6.0f);
    EXPECT_FLOAT_EQ(d->fLastKeyframeTime, 18.0f);
    const float h = std::sqrt(0.5f);
    const struct {
        float t;
        Real32x3 direction, front;
    } cases[] = {
        {2.0f, {1, 0, 0}, {1, 0, 0}},   // before the first: the first holds
        {6.0f, {1, 0, 0}, {1, 0, 0}},   // exactly a keyframe
        {12.0f, {h, 0, h}, {0.5f, 0, 0.5f}},  // half-way on the great circle
        {15.0f, {std::cos(67.5f * kDeg), 0, std::sin(67.5f * kDeg)}, {0.25f, 0, 0.75f}},
        {18.0f, {0, 0, 1}, {0, 0, 1}},
        {23.0f, {0, 0, 1}, {0, 0, 1}},  // after the last: no way back to the first
    };
    // Take t = 15, which is (15 − 6) / 12 = 0.75 of the way. The direction turns 0.75 × 90° =
    // 67.5° up the circle, and the colour is 0.25 red and 0.75 blue.
    for (const auto& c : cases) {
        DirlightQTask_SetTime(c.t);
        EXPECT_FLOAT_EQ(d->fCurrentTime, c.t);
        ExpectVec(d->vDirection, c.direction, "direction");
        ExpectVec(d->vFrontColour, c.front, "front");
        ExpectVec(d->vBackColour, Real32x3{c.front.x * 0.5f, c.front.y * 0.5f, c.front.z * 0.5f}, "back");
    }
}

TEST_F(DirlightTest, ParallelOrSharedTimeKeyframesTakeOneKeyframe) {
    Dirlight* d = NewLight();
    NewKey(d, 30 * kDeg, 0, {1, 0, 0}, 4.0f);
    NewKey(d, 30 * kDeg, 0, {0, 1, 0}, 8.0f);
    vaq2test::UpdateLoaded(Task(d));
    DirlightQTask_SetTime(6.0f);
    // Equal directions give no arc to follow, so the direction stays put while the colour still
    // blends half-way at t = 6.
    ExpectVec(d->vDirection, {std::cos(30 * kDeg), 0, std::sin(30 * kDeg)}, "parallel: unchanged");
    ExpectVec(d->vFrontColour, {0.5f, 0.5f, 0}, "colours still blend");

    Dirlight* e = NewLight();
    NewKey(e, 0, 0, {1, 0, 0}, 5.0f);
    NewKey(e, 0, 90 * kDeg, {0, 1, 0}, 5.0f);
    vaq2test::UpdateLoaded(Task(e));
    // When both keyframes share one time, any time before, at or after it takes the first
    // keyframe.
    for (float t : {0.0f, 5.0f, 12.0f}) {
        DirlightQTask_SetTime(t);
        ExpectVec(e->vFrontColour, {1, 0, 0}, "one time: the first keyframe");
    }
}

TEST_F(DirlightTest, LoadingEvaluatesAtTimeZeroAndOnlyADrawnCameraMovesIt) {
    Dirlight* d = NewLight();
    NewKey(d, 0, 0, {1, 0, 0}, 0.0f);
    NewKey(d, 90 * kDeg, 0, {0, 0, 1}, 12.0f);
    vaq2test::UpdateLoaded(Task(d));
    EXPECT_EQ(d->fCurrentTime, 0.0f);
    ExpectVec(d->vFrontColour, {1, 0, 0}, "at time 0");
    // Deleting a keyframe asks for evaluation at the next time set.
    QTask_Delete(QTask_GetLastChild(Task(d)));
    // This very low time matches no time that is set, so the next SetTime evaluates the light even
    // at 0.
    EXPECT_LT(d->fCurrentTime, -1e38f);
    DirlightQTask_SetTime(0.0f);
    EXPECT_EQ(d->fCurrentTime, 0.0f);

    // A viewport's camera carries its time of day to every Dirlight.
    NewKey(d, 90 * kDeg, 0, {0, 0, 1}, 12.0f);
    vaq2test::UpdateLoaded(Task(d));
    QCamera camera{};
    camera.fTime = 6.0f;
    // Time 6 is half of 0 to 12, so the colour is half red and half blue.
    ViewportQTask_CallDrawCallbacks(&camera);
    EXPECT_FLOAT_EQ(d->fCurrentTime, 6.0f);
    ExpectVec(d->vFrontColour, {0.5f, 0, 0.5f}, "at the camera's time");
}

TEST_F(DirlightTest, RegistryHoldsThreeAndTheLastPushedIsTheSun) {
    Dirlight* a = NewLight();
    Dirlight* b = NewLight();
    Dirlight* c = NewLight();
    Dirlight* extra = NewLight();  // a fourth stays out, inert
    // Only the first three lights register.
    EXPECT_EQ(DirlightQTask_GetNumDirlights(), 3);
    EXPECT_EQ(DirlightQTask_GetDirlight(0), a);
    EXPECT_EQ(DirlightQTask_GetDirlight(2), c);
    // An index past the count answers null.
    EXPECT_EQ(DirlightQTask_GetDirlight(3), nullptr);
    EXPECT_EQ(extra->isRegistered, 0);

    // Drawing off (the server): no light record and no sun.
    AppContext_SetDraw(0);
    QCamera camera{};
    DirlightQTask_DrawCallback(&camera);
    EXPECT_EQ(a->ptLightsource, nullptr);
    EXPECT_EQ(SkyDome_GetDirlight(), nullptr);

    // Drawing on: each gets a record announced to the back end, the last is the sun.
    AppContext_SetDraw(1);
    // Installing CountLight in the add-light slot lets the test count announcements.
    RenderMode_tActiveRenderMode[Lightsource_GetAddLightsourceRenderModeMethod()] = CountLight;
    DirlightQTask_DrawCallback(&camera);
    ASSERT_NE(c->ptLightsource, nullptr);
    EXPECT_EQ(SkyDome_GetDirlight(), &c->tSun);
    // The pushed record takes its direction from the sun's, compared here by z.
    EXPECT_EQ(c->ptLightsource->vDirection.z, c->tSun.vDirection.z);
    EXPECT_EQ(g_announced, 3);
    DirlightQTask_DrawCallback(&camera);  // updates re-announce the same records
    EXPECT_EQ(g_announced, 6);

    // Deleting any Dirlight clears the sun; later entries move up.
    std::erase(tasks_, Task(a));
    QTask_Delete(Task(a));
    EXPECT_EQ(SkyDome_GetDirlight(), nullptr);
    EXPECT_EQ(DirlightQTask_GetNumDirlights(), 2);
    EXPECT_EQ(DirlightQTask_GetDirlight(0), b);
    // The freed record serves a later request.
    Dirlight* d = NewLight();
    DirlightQTask_DrawCallback(&camera);
    EXPECT_NE(d->ptLightsource, nullptr);
    // The newest light is last in the registry, so it becomes the sun.
    EXPECT_EQ(SkyDome_GetDirlight(), &d->tSun);
}

}  // namespace
