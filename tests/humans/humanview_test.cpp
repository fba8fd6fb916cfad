// The view body: view angles from the look input, zoom channels, shake, the
// eye by pose, the peek offset and the weapon's retraction in front of a wall;
// and the game camera: its list of humans, mode changes, the orbit step and
// its fatal errors.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/stream_world.h"
#include "ai/aidetection.h"
#include "world/gamefunctions.h"
#include "level/inputport.h"
#include "humans/human.h"
#include "humans/humancamera.h"
#include "humans/humanview.h"
#include "foundation/ldebug.h"
#include "world/dyncubeobj.h"
#include "world/qobj.h"

namespace {


// A wall across the world at y = Y: every line crossing it hits it, facing -y.
struct Wall {
    // The wall's task while it is in the world, else nullptr; TearDown removes it from the world
    // only when set.
    QTask* ptTask = nullptr;
    double fY = 0.0;
};
// Shared by AddWall, which sets it, and WallTrace, which reads the plane's y; TearDown resets it
// to an empty Wall after each test.
Wall g_wall;
// Counts calls of the trace handler, one per request batch however many lines it holds; SetUp
// zeroes it and the camera tests compare it before and after a tick.
int32_t g_traceCalls = 0;
// Above 0: every line hits at this distance, more the steeper it runs.
double g_hitEverywhere = 0.0;

// Answers a trace request for the test wall: a wall that spans all x and z at g_wall.fY, or, while
// g_hitEverywhere is above 0, a hit on every line with an upward normal. Results are written only
// for lines that hit, so a line's earlier result from another task is left as it was unless this
// one is nearer. It always returns nullptr.
void* WallTrace(QTask* task, void* context) {
    // Counted before the filter, so a request this task is filtered out of still counts.
    ++g_traceCalls;
    auto* r = static_cast<TraceLinesRequest*>(context);
    // A filtered-out request leaves every result untouched.
    if (!World_PassesFilter(task, r->eFilterEvent, r->pFilterArgument)) return nullptr;
    for (int32_t i = 0; i < r->nLines; ++i) {
        const Real64x3 &a = r->ptFrom[i], &b = r->ptTo[i];
        if (g_hitEverywhere > 0.0) {
            const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
            TraceLinesResult& res = r->ptResults[i];
            res = TraceLinesResult{};
            res.ptHitObject = task;
            res.isHit = 1;
            // The extra distance is 1000 times the sine of the line's slope: a flat line adds 0, a
            // line whose rise is half its length adds 500, so steeper lines come out longer.
            res.fDistance = g_hitEverywhere + std::round(1000.0 * std::fabs(dz) / std::sqrt(dx * dx + dy * dy + dz * dz));
            res.vNormal = Real32x3{0, 0, 1};
            continue;
        }
        // Skips lines with both ends strictly on one side of the plane, and lines parallel to it,
        // which would divide by zero below; an end lying on the plane gives a product of 0 and is
        // still tested.
        if ((a.y - g_wall.fY) * (b.y - g_wall.fY) > 0 || a.y == b.y) continue;
        const double s = (g_wall.fY - a.y) / (b.y - a.y);
        const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
        // The hit lies the share s along the line. For example, from y = 0 to y = 819.2 with the
        // wall at 409.6, s is 0.5 and the distance is half the line's length.
        const double distance = s * std::sqrt(dx * dx + dy * dy + dz * dz);
        TraceLinesResult& res = r->ptResults[i];
        // A hit already recorded at the same or a nearer distance wins, so the nearest object
        // along each line is kept.
        if (res.isHit && res.fDistance <= distance) continue;
        res = TraceLinesResult{};
        res.ptHitObject = task;
        res.isHit = 1;
        res.fDistance = distance;
        res.vHitPoint = Real64x3{a.x + dx * s, g_wall.fY, a.z + dz * s};
        res.vNormal = Real32x3{0, -1, 0};
    }
    return nullptr;
}

// The info a test human gives the camera.
HumanCameraInfo g_info;
// Copies g_info into the request for every asking task, so every eLooker_ body reports the same
// camera info and a test steers the camera by changing g_info between ticks.
void* AnswerInfo(QTask* /*task*/, void* context) {
    *static_cast<HumanCameraInfo*>(context) = g_info;
    return nullptr;
}

class HumanViewTest : public testing::Test {
protected:
    // Order matters: the world opens before the camera list. The wall type derives from DynCubeObj
    // with WallTrace as its trace-lines handler, and the looker type derives from Human with
    // AnswerInfo as its camera-info handler. g_info starts in first-person defaults with
    // field-of-view values of 1.0 and 0.5.
    void SetUp() override {
        world_.Open();
        HumanCamera_Open();
        eWall_ = QTask_NewQTaskType("TestWall", sizeof(DynCubeObj), DynCubeObj_GetQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(eWall_, QTASK_EVENT_TRACE_LINES, WallTrace);
        eLooker_ = QTask_NewQTaskType("TestLooker", sizeof(Human), Human_GetQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(eLooker_, HumanCamera_GetGetHumanCameraInfoQTaskEvent(), AnswerInfo);
        g_traceCalls = 0;
        g_info = HumanCameraInfo{};
        g_info.tViewOrientation = g_info.tOrbitOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
        g_info.vFOV = 1.0f;
        g_info.vObjectFOV = 0.5f;
    }
    // The wall leaves the world before its task is deleted. Types are deleted only after their
    // tasks. Children go before HumanCamera_Close, which stops the program while a listed human
    // remains.
    void TearDown() override {
        if (g_wall.ptTask) World_RemoveDynCubeObj(world_.ptWorld, g_wall.ptTask);
        g_wall = Wall{};
        g_hitEverywhere = 0.0;
        // The spectate test sets axis 0 of port 0; clearing it keeps that input out of later
        // tests.
        InputPort_atInputPort[0].tInput = Input{};
        QTask_DeleteChildren(world_.ptRoot);
        QTask_DeleteQTaskType(eLooker_);
        QTask_DeleteQTaskType(eWall_);
        HumanCamera_Close();
        world_.Close();
    }
    // A body with its view at the origin, both in the world.
    QTask* NewHuman(QTaskType type = QTASK_TYPE_UNDEFINED) {
        // Plain Human bodies are not answered by AnswerInfo; tests that drive the camera pass
        // eLooker_. The body is registered through its register event with the registration class,
        // and its view is enabled first so it can enter the world with it.
        QTask* h = QTask_NewFn(world_.ptRoot, type == QTASK_TYPE_UNDEFINED ? Human_GetQTaskType() : type, nullptr);
        Human_Get(h)->ptHumanView = HumanView_New(h, nullptr);
        HumanView_EnableObject(Human_Get(h)->ptHumanView);
        DynCubeObjRegisterRequest request{0, world_.ptWorld, DYNCUBEOBJ_REGISTRATION_CLASS};
        QTask_TriggerQTaskEvent(h, DynCubeObj_GetRegisterQTaskEvent(), &request);
        return h;
    }
    // Registers the wall at (0, y, 0) with a 200000-unit radius; the tests depend on lines near
    // the origin reaching WallTrace.
    void AddWall(double y) {
        g_wall.fY = y;
        g_wall.ptTask = QTask_NewFn(world_.ptRoot, eWall_, nullptr);
        const Real64x3 at{0, y, 0};
        World_RegisterDynCubeObjFirstTimeRadius(world_.ptWorld, g_wall.ptTask, &at, 200000.0f, 2);
    }
    // Reaches a body's view data through the view task kept on the Human.
    static HumanView* View(QTask* h) { return HumanView_Get(Human_Get(h)->ptHumanView); }

    vaq2test::StreamWorld world_;
    QTaskType eWall_ = QTASK_TYPE_UNDEFINED;
    QTaskType eLooker_ = QTASK_TYPE_UNDEFINED;
};

// ---- View angles and zoom ----

TEST_F(HumanViewTest, ASteadyLookInputTurnsByItsDampedShareScaledByTheZoom) {
    QTask* h = NewHuman();
    QTask* view = Human_Get(h)->ptHumanView;
    // Channel 1 is the look input; with the current and last values equal, any averaging of the
    // two leaves 0.03 unchanged.
    Human_Get(h)->avChannel[1] = Human_Get(h)->avLastChannel[1] = 0.03f;
    HumanView_UpdateView(view, h);
    EXPECT_NEAR(View(h)->vIdealViewAlpha, 0.03f * REAL32_PI / 1.5f, 1e-6f);
    // Zoomed to 0.5: half as far, and this tick's input alone counts.
    View(h)->vIdealViewAlpha = 0.0f;
    View(h)->vFOV = 0.5f;
    Human_Get(h)->avLastChannel[1] = 0.0f;
    HumanView_UpdateView(view, h);
    EXPECT_NEAR(View(h)->vIdealViewAlpha, 0.03f * REAL32_PI * 0.5f / 1.5f, 1e-6f);
    // Unzoomed, a single tick's input is averaged with the last.
    View(h)->vIdealViewAlpha = 0.0f;
    View(h)->vFOV = HUMANVIEW_FOV;
    Human_Get(h)->avChannel[1] = 0.2f;
    HumanView_UpdateView(view, h);
    EXPECT_NEAR(View(h)->vIdealViewAlpha, 0.1f * REAL32_PI, 1e-6f);
    // A locked view does not turn.
    HumanView_LockOrientation(view);
    HumanView_UpdateView(view, h);
    EXPECT_NEAR(View(h)->vIdealViewAlpha, 0.1f * REAL32_PI, 1e-6f);
}

TEST_F(HumanViewTest, ThePitchStopsAt85DegreesAndTheBreathCannotPushPastIt) {
    QTask* h = NewHuman();
    QTask* view = Human_Get(h)->ptHumanView;
    Human_Get(h)->avChannel[1] = Human_Get(h)->avLastChannel[1] = 1.0f;
    // 100 ticks at full input go well past the limit, so the ideal pitch must be held at
    // HUMANVIEW_MAX_ALPHA.
    for (int32_t i = 0; i < 100; ++i) HumanView_UpdateView(view, h);
    EXPECT_FLOAT_EQ(View(h)->vIdealViewAlpha, HUMANVIEW_MAX_ALPHA);
    View(h)->vBreathOffset = 0.1f;
    HumanView_UpdateView(view, h);
    EXPECT_FLOAT_EQ(View(h)->vViewAlpha, HUMANVIEW_MAX_ALPHA);
    // An ideal gamma of 3.0 rad shows only as π/2.
    View(h)->vIdealViewGamma = 3.0f;
    HumanView_UpdateView(view, h);
    EXPECT_FLOAT_EQ(View(h)->vViewGamma, REAL32_PI_HALF);
}

TEST_F(HumanViewTest, ZoomChannelsScaleBothFieldsOfViewAndResetThem) {
    QTask* h = NewHuman();
    QTask* view = Human_Get(h)->ptHumanView;
    Human_Get(h)->avChannel[HUMANVIEW_CHANNEL_ZOOM_IN] = 1.0f;
    // vFOV starts at 1.0, so after n zoom-in ticks it is 0.96 to the n; after 10 ticks that is
    // about 0.665.
    float expected = 1.0f;
    for (int32_t i = 0; i < 10; ++i) {
        HumanView_UpdateView(view, h);
        expected *= 0.96f;
    }
    EXPECT_FLOAT_EQ(View(h)->vFOV, expected);
    EXPECT_NEAR(View(h)->vFOV, std::pow(0.96, 10), 1e-5);
    EXPECT_NEAR(View(h)->vObjectFOV, HUMANVIEW_OBJECT_FOV * std::pow(0.96, 10), 1e-5);
    Human_Get(h)->avChannel[HUMANVIEW_CHANNEL_ZOOM_RESET] = 1.0f;
    HumanView_UpdateView(view, h);
    EXPECT_EQ(View(h)->vFOV, HUMANVIEW_FOV);
    EXPECT_EQ(View(h)->vObjectFOV, HUMANVIEW_OBJECT_FOV);
    // While zoomed the run eases toward the weapon's target.
    HumanView_EnableZoomMode(view);
    View(h)->vTargetFOV = 0.5f;
    View(h)->vStepFOV = 0.2f;
    // From 1.0, a step of 0.2 toward 0.5 gives 0.8, then 0.6, then stops at 0.5 instead of going
    // past to 0.4, and stays there.
    for (float want : {0.8f, 0.6f, 0.5f, 0.5f}) {
        HumanView_RunHandler(view);
        EXPECT_FLOAT_EQ(View(h)->vFOV, want);
    }
    HumanView_DisableZoomMode(view);
    EXPECT_EQ(View(h)->vFOV, HUMANVIEW_FOV);
    EXPECT_EQ(View(h)->isZoomMode, 0);
}

// ---- Body: eye, shake, peek, retraction ----

TEST_F(HumanViewTest, TheEyeStandsAtTheHeightOfThePose) {
    QTask* h = NewHuman();
    DynCubeObj_Get(h)->tQObj.vPosition = Real64x3{100, 200, 300};
    const struct {
        int32_t pose;
        double z;
    } cases[] = {{0, 300 + 6922.24}, {1, 300 + 4096.0}, {2, 300 + 1228.8}, {3, -1.0}};
    for (const auto& c : cases) {
        Human_Get(h)->ePose = c.pose;
        Real64x3 eye{-1, -1, -1};
        HumanView_GetOriginalViewPosition(&eye, h);
        EXPECT_DOUBLE_EQ(eye.z, c.z) << c.pose;
    }
}

TEST_F(HumanViewTest, AShakeFadesOverItsDurationAndStaysOff) {
    QTask* h = NewHuman();
    QTask* view = Human_Get(h)->ptHumanView;
    HumanView_ApplyShake(view, 204.8f, 0.01f, 30);
    int32_t ticks = 0;
    while (View(h)->vShakeFactor > 0.0f && ticks < 100) {
        HumanView_UpdateBody(view, h, 0);
        ++ticks;
    }
    // A 30-tick shake fades out within 29 to 31 ticks, with room for rounding in the fading
    // factor.
    EXPECT_GE(ticks, 29);
    EXPECT_LE(ticks, 31);
    HumanView_UpdateBody(view, h, 0);
    EXPECT_EQ(View(h)->vShakeFactor, 0.0f);
    const Real64x3 eye = View(h)->tPos;
    // With no shake left, the eye sits at the standing height above a body at the origin.
    EXPECT_DOUBLE_EQ(eye.z, 6922.24) << "no shake left in the eye";
    // A duration below a tick lasts one.
    HumanView_ApplyShake(view, 1.0f, 0.0f, 0);
    EXPECT_EQ(View(h)->vShakeTime, 1.0f);
    HumanView_UpdateBody(view, h, 0);
    EXPECT_EQ(View(h)->vShakeFactor, 0.0f);
}

TEST_F(HumanViewTest, APeekTowardAWallStopsTheEyeFiveCentimetresShort) {
    AddWall(409.6);  // 10 cm ahead of the eye
    QTask* h = NewHuman();
    QTask* view = Human_Get(h)->ptHumanView;
    // A 0.5 m peek toward a wall 0.1 m ahead ends at 0.05 m, leaving 0.05 m between the eye and
    // the wall.
    View(h)->tPeekOffset = Real32x3{0, 2048.0f, 0};
    HumanView_UpdateBody(view, h, 0);
    EXPECT_NEAR(View(h)->tPos.y, 204.8, 1e-3);
    EXPECT_NEAR(g_wall.fY - View(h)->tPos.y, 204.8, 1e-3);
    // Away from the wall the whole offset is taken.
    View(h)->tPeekOffset = Real32x3{0, -2048.0f, 0};
    HumanView_UpdateBody(view, h, 0);
    EXPECT_NEAR(View(h)->tPos.y, -2048.0, 1e-3);
}

TEST_F(HumanViewTest, TheWeaponPullsBackFromAWallAndReturnsWhenTurnedAway) {
    AddWall(819.2);  // 0.2 m ahead
    QTask* h = NewHuman();
    QTask* view = Human_Get(h)->ptHumanView;
    HumanView_UpdateBody(view, h, 0);
    // A wall 0.2 m ahead sets the ideal retraction to 0.3 m back at once. The shown value moves
    // only about one tenth of that toward it on the first tick, then reaches it within 20 more
    // ticks.
    EXPECT_NEAR(View(h)->vRetractIdeal, -1228.8f, 1e-2f);
    EXPECT_NEAR(View(h)->vRetractReal, -113.77778f, 1e-3f);
    for (int32_t i = 0; i < 20; ++i) HumanView_UpdateBody(view, h, 0);
    EXPECT_NEAR(View(h)->vRetractReal, -1228.8f, 1e-2f);
    Human_Get(h)->vGamma = REAL32_PI;  // facing away
    HumanView_UpdateBody(view, h, 0);
    EXPECT_EQ(View(h)->vRetractIdeal, 0.0f);
    // Facing away sets the ideal back to 0 at once, but the shown value returns by only 75.85
    // units in that tick.
    EXPECT_NEAR(View(h)->vRetractReal, -1228.8f + 75.85185f, 1e-2f);
}

TEST_F(HumanViewTest, TheViewBlocksADetectorsSightUnlessItOrItsHumanIsAnEnd) {
    QTask* h = NewHuman();
    QTask* view = Human_Get(h)->ptHumanView;
    QTask* other = QTask_NewFn(world_.ptRoot, QTask_GetBaseQTaskType(), nullptr);
    const struct {
        QTask* looker;
        QTask* target;
        uint8_t isBlocking;
    } cases[] = {{other, other, 1}, {view, other, 0}, {other, view, 0}, {h, other, 0}, {other, h, 0}};
    for (const auto& c : cases) {
        // In these cases the view blocks the sight only when neither end of the line is the view
        // or its body.
        AIDetectionLineOfSightFilter filter{9, other, c.looker, c.target};
        HumanView_AILineOfSightHandler(view, &filter);
        EXPECT_EQ(filter.isBlocking, c.isBlocking);
    }
}

// ---- Camera ----

TEST_F(HumanViewTest, WithoutHumansTheCameraSearchesEveryTickAndFindsTheFirstListedOne) {
    QTask* camera = HumanCamera_New(world_.ptRoot, nullptr);
    for (int32_t i = 0; i < 3; ++i) {
        HumanCamera_RunHandler(camera);
        EXPECT_EQ(HumanCamera_GetFollowedHuman(camera), nullptr);
    }
    QTask* h = NewHuman(eLooker_);
    // One tick after a listed human appears, the camera follows it; before that, each tick finds
    // nothing.
    HumanCamera_RunHandler(camera);
    EXPECT_EQ(HumanCamera_GetFollowedHuman(camera), h);
    QTask_Delete(h);
    EXPECT_EQ(HumanCamera_GetFollowedHuman(camera), nullptr) << "a deleted human leaves the list";
}

TEST_F(HumanViewTest, OnlyAModeChangeRunsTheStartSearch) {
    QTask* h = NewHuman(eLooker_);
    QTask* camera = HumanCamera_New(world_.ptRoot, nullptr);
    HumanCamera_SetHumanQTask(camera, h);
    // At y = 50000 every trace request reaches WallTrace and counts, but no line crosses the wall,
    // so every search line is clear.
    AddWall(50000.0);  // asked about every line, crossed by none
    g_info.eMode = HUMANCAMERA_MODE_FIRST_PERSON;
    HumanCamera_RunHandler(camera);
    EXPECT_EQ(g_traceCalls, 0);
    g_info.eMode = HUMANCAMERA_MODE_MOVEMENT;
    HumanCamera_RunHandler(camera);
    const int32_t afterChange = g_traceCalls;
    // First person traces nothing; the change into movement mode runs the start search, which
    // stops at its first clear line, and then the orbit's batch: two requests.
    EXPECT_EQ(afterChange, 2) << "the search's first clear line, then the orbit's batch of 12";
    // 3 -> 3: only the orbit step's batch.
    HumanCamera_RunHandler(camera);
    EXPECT_EQ(g_traceCalls, afterChange + 1);
    EXPECT_EQ(HumanCamera_GetMode(camera), HUMANCAMERA_MODE_MOVEMENT);
}

TEST_F(HumanViewTest, TheOrbitTurnsAtMostSixDegreesATickAndStopsAtItsElevationLimits) {
    QTask* h = NewHuman(eLooker_);
    QTask* camera = HumanCamera_New(world_.ptRoot, nullptr);
    HumanCamera_SetHumanQTask(camera, h);
    HumanCamera* c = HumanCamera_Get(camera);
    c->tInfo = g_info;
    c->vDistance = c->vMaxDistance = 4096.0f;
    // An input of 10 is capped to 6 degrees, 0.10471976 rad, in one call.
    HumanCamera_UpdateAlphaAndGammaWithCollisions(camera, 0.0f, 10.0f);
    EXPECT_NEAR(c->vGamma, 0.10471976f, 1e-5f);
    // 40 calls of 6 degrees is 240 degrees, far past the elevation limit, so the pitch must stop
    // at it; the same holds for the 60 calls the other way.
    for (int32_t i = 0; i < 40; ++i) HumanCamera_UpdateAlphaAndGammaWithCollisions(camera, -10.0f, 0.0f);
    EXPECT_NEAR(c->vAlpha, 1.553343f, 1e-4f);
    for (int32_t i = 0; i < 60; ++i) HumanCamera_UpdateAlphaAndGammaWithCollisions(camera, 10.0f, 0.0f);
    EXPECT_NEAR(c->vAlpha, -1.2426745f, 1e-4f);
}

TEST_F(HumanViewTest, TheStartSearchTakesTheFirstClearGuessElseTheLongestLineLessHalfAMetre) {
    QTask* h = NewHuman(eLooker_);
    QTask* camera = HumanCamera_New(world_.ptRoot, nullptr);
    HumanCamera_SetHumanQTask(camera, h);
    HumanCamera* c = HumanCamera_Get(camera);
    c->tInfo = g_info;
    // A wall behind (-y): the guesses toward it hit; the first sideways one is clear.
    AddWall(-1500.0);
    c->vDistance = 1024.0f;
    HumanCamera_FindStartPosition(camera, 0);
    EXPECT_FLOAT_EQ(c->vAlpha, 0.5825037f);
    EXPECT_FLOAT_EQ(c->vGamma, 0.0f);
    EXPECT_FLOAT_EQ(c->vDistance, 1024.0f);
    // Every line hits: the steepest guess (the first of equal ones) is the longest.
    g_hitEverywhere = 3000.0;
    c->vDistance = 1024.0f;
    HumanCamera_FindStartPosition(camera, 0);
    EXPECT_FLOAT_EQ(c->vAlpha, 1.3591752f);
    EXPECT_FLOAT_EQ(c->vGamma, -REAL32_PI / 2.0f);
    EXPECT_NEAR(c->vDistance, 3000.0 + std::round(1000.0 * std::sin(1.3591752)) - 2048.0, 1e-2);
}

TEST_F(HumanViewTest, SpectatingALivingPlayerDriftsBehindItADeadOneTurnsOnlyByInput) {
    QTask* h = NewHuman(eLooker_);
    Human_Get(h)->isDead = 0;
    QTask* camera = HumanCamera_New(world_.ptRoot, nullptr);
    HumanCamera_SetHumanQTask(camera, h);
    HumanCamera* c = HumanCamera_Get(camera);
    g_info.eMode = HUMANCAMERA_MODE_SPECTATE_ORBIT;
    HumanCamera_RunHandler(camera);
    // A small gap closes by a quarter, a large one by at most 6°.
    const struct {
        float gamma, turn;
    } cases[] = {{-1.4f, (1.4f - REAL32_PI / 2.0f) * 0.25f}, {0.0f, -0.10471976f}, {-REAL32_PI + 0.1f, 0.10471976f}};
    for (const auto& k : cases) {
        c->vGamma = k.gamma;
        HumanCamera_RunHandler(camera);
        EXPECT_NEAR(c->vGamma, k.gamma + k.turn, 1e-3f) << k.gamma;
    }
    Human_Get(h)->isDead = 1;
    c->vGamma = 0.0f;
    HumanCamera_RunHandler(camera);
    EXPECT_NEAR(c->vGamma, 0.0f, 1e-3f) << "no input, no turn";
    InputPort_atInputPort[0].tInput.afAxis[0] = 0.1f;
    HumanCamera_RunHandler(camera);
    // For a dead player only input turns the camera: 0.1 on axis 0 gives 0.0698 rad.
    EXPECT_NEAR(c->vGamma, 0.069813174f, 1e-3f);
}

TEST_F(HumanViewTest, FollowingAnUnlistedHumanOrClosingWithAListedOneStops) {
    QTask* camera = HumanCamera_New(world_.ptRoot, nullptr);
    QTask* stranger = QTask_NewFn(world_.ptRoot, QTask_GetBaseQTaskType(), nullptr);
    // EXPECT_EXIT runs the call in a child process, so in this process the camera list keeps the
    // human made below and TearDown deletes it before closing the camera.
    EXPECT_EXIT(HumanCamera_SetHumanQTask(camera, stranger), testing::ExitedWithCode(1),
                "ERROR IN HUMANCAMERA HUMANLIST");
    HumanCamera_SetHumanQTask(nullptr, stranger);  // no camera: nothing
    NewHuman();
    EXPECT_EXIT(HumanCamera_Close(), testing::ExitedWithCode(1), "HumanCamera humanlist not empty");
}

}  // namespace

namespace {

// A body deleted while in the world takes its view out with it: the view, a
// child, goes first and must not be left in the world's cells.
std::string g_viewDeleteWarnings;
// Appends each warning so the test can search every warning given during the delete.
void RecordViewDeleteWarning(const char* text) { g_viewDeleteWarnings += text; }

TEST_F(HumanViewTest, DeletingABodyInTheWorldLeavesNoViewBehindAndNoWarning) {
    QTask* h = NewHuman();
    ASSERT_TRUE(DynCubeObj_IsRegistered(Human_Get(h)->ptHumanView));
    g_viewDeleteWarnings.clear();
    // The sink is set only around the delete, so only warnings from deleting the body and its view
    // are checked.
    LDebug_SetWarning(RecordViewDeleteWarning);
    QTask_Delete(h);
    LDebug_SetWarning(nullptr);
    EXPECT_EQ(g_viewDeleteWarnings.find("HumanView"), std::string::npos) << g_viewDeleteWarnings;
}

}  // namespace
