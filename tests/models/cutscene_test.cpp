// Cut-scenes and their camera keys: the key table and its timing, the
// interpolation, link and target following, fades, filters, and what task
// files, scripts and save games see of them.
#include "models/cutscene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "common/test_support.h"
#include "models/pose_probe.h"
#include "foundation/memory.h"
#include "foundation/qtask.h"
#include "level/level.h"
#include "levelobjects/editvariable.h"
#include "level/parameterlist.h"
#include "level/serialize.h"
#include "models/animtask.h"
#include "models/editcamera.h"
#include "presentation/display.h"
#include "presentation/filter.h"
#include "presentation/screen.h"
#include "script/script.h"
#include "world/qcamera.h"
#include "world/qobj.h"

namespace {

using vaq2test::PoseProbe;

// Handed to QCamera_SetTickFn in SetUp so the camera's tick source gives one fixed value in every
// test; TearDown clears it with nullptr after the chain fixture has been torn down.
int32_t FixedTick() { return 7; }

// Replaces the heap text of an expression field. Any earlier text is released with Mem_DeAlloc, so
// setting the same field twice does not leak, and strlen + 1 bytes are taken from Mem_Alloc so
// that the terminator is copied too. The tests call Ready after setting a source, so the cut-scene
// picks the new text up.
void SetText(char** field, const char* text) {
    if (*field) Mem_DeAlloc(*field);
    *field = static_cast<char*>(Mem_Alloc(std::strlen(text) + 1));
    std::memcpy(*field, text, std::strlen(text) + 1);
}

// Sends the parameter-list update event with a zero int as its context. On a cut-scene this
// rebuilds the key table and sets nTick from fStartTime. On a key it clamps the view and resolves
// the target, link and filter name. The tests below check each of these.
void Update(QTask* task) {
    int32_t notLoading = 0;
    QTask_TriggerQTaskEvent(task, ParameterList_GetUpdateInternalDataQTaskEvent(), &notLoading);
}
// Each RUN event moves the task on by one tick; at the fixture's 30 ticks a second, n = 30 is one
// second of cut-scene time.
void Tick(QTask* task, int32_t n = 1) {
    for (int32_t i = 0; i < n; ++i) QTask_TriggerQTaskEventNoContext(task, QTASK_EVENT_RUN);
}

// The start orientation handed to the follow and link helpers, which write their result into it.
const Real32x9 kIdentity = vaq2test::kIdentityPose;

// Every test builds its tasks under the dynamic task of a new level. The fixture adds a probe type
// for objects that keys can target or link to, and one camera that the cut-scenes here drive.
class CutSceneTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        // Installed before the chain fixture starts and removed after it ends, so the fixed tick
        // covers everything the fixture sets up.
        QCamera_SetTickFn(FixedTick);
        ChainFixture::SetUp();
        level = Level_New(nullptr);
        dynamic = QTask_NewFn(level, Level_GetDynamicQTaskType(), nullptr);
        eProbe = vaq2test::PoseProbe_NewType();
        QCamera_Init(&tCamera);
        // The cut-scenes in these tests drive tCamera, and the tests read their results back from
        // it.
        CutScene_SetDefaultQCamera(&tCamera);
        // All tick numbers below assume 30 ticks a second: a 2 s key ends at tick 60, and a start
        // time of 1.5 s gives tick 45.
        CutScene_SetFrequency(30);
    }
    void TearDown() override {
        // Some tests set a display mode or a screen frame number; both are put back, so the next
        // test starts with no mode and frame 0.
        Display_SetActiveModeForTest(nullptr);
        Screen_SetFrameNumberForTest(0);
        // Deleting the level removes every task made under it before the probe type those tasks
        // use is deleted.
        QTask_Delete(level);
        QTask_DeleteQTaskType(eProbe);
        ChainFixture::TearDown();
        QCamera_SetTickFn(nullptr);
    }
    // A probe with a level ID, placed at the given point, which keys can name as their target or
    // link.
    PoseProbe* NewProbe(int32_t id, Real64x3 at) { return vaq2test::PoseProbe_New(dynamic, eProbe, id, at); }
    // With an id of 0 or more, the cut-scene gets that level ID and registers its script symbols,
    // so scripts can read its fields by its unique name. The default of -1 skips both.
    CutScene* NewCutScene(int32_t id = -1) {
        QTask* task = QTask_NewFn(dynamic, CutScene_GetQTaskType(), nullptr);
        if (id >= 0) {
            Level_DefineQTaskID(id, task);
            QTask_TriggerQTaskEventNoContext(task, Level_GetRegisterLevelScriptSymbolsEvent());
        }
        return CutScene_Get(task);
    }
    // Defined and registered so that expressions can name it as EditVariable_<id>. The cast treats
    // the task as the start of the EditVariable.
    EditVariable* NewVariable(int32_t id) {
        QTask* task = QTask_NewFn(dynamic, EditVariable_GetQTaskType(), nullptr);
        Level_DefineQTaskID(id, task);
        QTask_TriggerQTaskEventNoContext(task, Level_GetRegisterLevelScriptSymbolsEvent());
        return reinterpret_cast<EditVariable*>(task);
    }
    // Makes a camera key under parent, which is either a cut-scene or, when a sub-key is wanted,
    // another key. The key gets its duration in seconds, its position and its alpha angle.
    static EditCamera* NewKey(QTask* parent, float duration, Real64x3 at = {0, 0, 0}, float alpha = 0.0f) {
        EditCamera* k = EditCamera_Get(QTask_NewFn(parent, EditCamera_GetQTaskType(), nullptr));
        k->fDuration = duration;
        k->vPosition = at;
        k->fAlpha = alpha;
        return k;
    }
    // The cut-scene with its keys after a load.
    static void Ready(CutScene* c) { Update(&c->tQTask); }
    // The filters of a type below the viewport.
    static int32_t Children(QTask* viewport, const char* type) {
        int32_t n = 0;
        for (QTask* t = QTask_GetFirstChild(viewport); t; t = QTask_GetNextSibling(t))
            n += t->nType == QTask_GetQTaskType(type);
        return n;
    }

    QTask* level = nullptr;
    QTask* dynamic = nullptr;
    QTaskType eProbe = QTASK_TYPE_UNDEFINED;
    // The camera the cut-scene writes its position, orientation, velocity and priority into.
    QCamera tCamera{};
};

// ---- Timing ----

TEST_F(CutSceneTest, KeysTakeTurnsAndTheEndHoldsTheLastTick) {
    CutScene* c = NewCutScene();
    // Keys of 2 s and 3 s start at ticks 0 and 60 and end together at tick 150.
    NewKey(&c->tQTask, 2.0f, {0, 0, 0});
    NewKey(&c->tQTask, 3.0f, {4096, 0, 0});
    Ready(c);
    // With fStartTime at 0, Ready leaves the tick at 0.
    EXPECT_EQ(c->nTick, 0);
    Tick(&c->tQTask);
    EXPECT_EQ(c->nCurrentKey, 0);
    // The first tick claims the camera at the cut-scene priority and marks a cut-scene as running.
    EXPECT_EQ(tCamera.fPriority, CUTSCENE_CAMERA_PRIORITY);
    EXPECT_EQ(CutScene_IsRunning(), 1);
    // Tick 60 is the exact start of the second key, so the camera sits on that key's position.
    c->nTick = 60;
    Tick(&c->tQTask);
    EXPECT_EQ(c->nCurrentKey, 1);
    EXPECT_EQ(tCamera.vPosition.x, 4096.0);
    // Tick 150 is the end itself: this tick plays it and moves on to 151 without finishing.
    c->nTick = 150;
    Tick(&c->tQTask);
    EXPECT_EQ(c->isFinished, 0);
    EXPECT_EQ(c->nTick, 151);
    Tick(&c->tQTask);
    EXPECT_EQ(c->isFinished, 1);
    EXPECT_EQ(c->nTick, 151);  // set back to 150, then run on
    // The end forgets the current key, so the last key starts anew every tick.
    EXPECT_EQ(c->nCurrentKey, 1);
    EXPECT_EQ(tCamera.vPosition.x, 4096.0);
}

TEST_F(CutSceneTest, TheTimeScaleStretchesEveryKey) {
    CutScene* c = NewCutScene();
    // A scale of 0.5 halves each duration here: the keys last 1 s and 1.5 s and end at ticks 30
    // and 75.
    c->fTimeScale = 0.5f;
    NewKey(&c->tQTask, 2.0f);
    NewKey(&c->tQTask, 3.0f);
    Ready(c);
    c->nTick = 30;  // one second
    Tick(&c->tQTask);
    EXPECT_EQ(c->nCurrentKey, 1);
    c->nTick = 76;  // past 2.5 s
    Tick(&c->tQTask);
    EXPECT_EQ(c->isFinished, 1);
    EXPECT_EQ(c->nTick, 76);  // 75 + 1
}

TEST_F(CutSceneTest, SubKeysPlayRightAfterTheirKeyAndOtherChildrenEndABranch) {
    CutScene* c = NewCutScene();
    EditCamera* a = NewKey(&c->tQTask, 1.0f);
    EditCamera* b = NewKey(&c->tQTask, 1.0f);
    EditCamera* a1 = NewKey(&a->tQTask, 1.0f);
    EditCamera* a2 = NewKey(&a->tQTask, 1.0f);
    EditCamera* a11 = NewKey(&a1->tQTask, 1.0f);
    QTask_NewFn(&b->tQTask, eProbe, nullptr);  // not a key: nothing below it counts
    CutSceneCamera table[CUTSCENE_MAX_KEYS];
    int32_t count = 0;
    // Registers the keys from a onwards into the table, starting at time 0. The last argument
    // multiplies each duration, so each 1 s key takes 2 s and the five keys total 10.
    const float total = CutScene_RegisterCutSceneCamera(table, &count, &a->tQTask, 0.0f, 2.0f);
    // Depth first: each key comes before its sub-keys and their sub-keys, and all of them come
    // before the key's next sibling.
    const std::vector<EditCamera*> order = {a, a1, a11, a2, b};
    ASSERT_EQ(count, 5);
    for (int32_t i = 0; i < count; ++i) {
        EXPECT_EQ(table[i].ptKey, &order[static_cast<size_t>(i)]->tQTask) << i;
        EXPECT_EQ(table[i].fStartTime, 2.0f * static_cast<float>(i)) << i;
    }
    EXPECT_EQ(total, 10.0f);
    // With 0 the call answers the last key among a's siblings; with 1 it answers the last of the
    // task's own children.
    EXPECT_EQ(EditCamera_GetLastQTask(&a->tQTask, 0), &b->tQTask);
    EXPECT_EQ(EditCamera_GetLastQTask(&a->tQTask, 1), &a2->tQTask);
    EXPECT_EQ(EditCamera_GetLastQTask(&a1->tQTask, 1), &a11->tQTask);
    // A sub-key at any depth reaches the cut-scene's camera, which here is the default one.
    EXPECT_EQ(EditCamera_GetQCamera(&a11->tQTask), &tCamera);
}

TEST_F(CutSceneTest, KeysPastTheTableAreLeftOut) {
    CutScene* c = NewCutScene();
    // Four keys more than the table holds, each of them 1 s long.
    for (int32_t i = 0; i < CUTSCENE_MAX_KEYS + 4; ++i) NewKey(&c->tQTask, 1.0f);
    Ready(c);
    // Two seconds past the end of the keys that were kept, so the run is over.
    c->nTick = 30 * (CUTSCENE_MAX_KEYS + 2);
    Tick(&c->tQTask);
    EXPECT_EQ(c->isKeysWarned, 1);
    EXPECT_EQ(c->isFinished, 1);
    // Set back to the end of the kept keys, 30 × CUTSCENE_MAX_KEYS, then run on by one tick.
    EXPECT_EQ(c->nTick, 30 * CUTSCENE_MAX_KEYS + 1);
}

TEST_F(CutSceneTest, ANegativeTimeDeltaRewindsToZeroAndResetRestarts) {
    CutScene* c = NewCutScene();
    NewKey(&c->tQTask, 10.0f);
    // A time delta of -1 s a tick runs the cut-scene backwards by 30 ticks at a time.
    SetText(&c->tTimeDelta.zSource, "-1");
    c->fStartTime = 1.5f;
    Ready(c);
    // 1.5 s at 30 ticks a second.
    EXPECT_EQ(c->nTick, 45);
    std::vector<int32_t> ticks;
    for (int32_t i = 0; i < 3; ++i) {
        Tick(&c->tQTask);
        ticks.push_back(c->nTick);
    }
    // 45 − 30 = 15; then 15 − 30 stops at 0 and stays there.
    EXPECT_EQ(ticks, (std::vector<int32_t>{15, 0, 0}));

    CutScene* r = NewCutScene();
    NewKey(&r->tQTask, 1.0f);
    // A reset expression that is true sends a finished cut-scene back to the start.
    SetText(&r->tReset.zSource, "1");
    Ready(r);
    r->nTick = 100;
    r->isFinished = 1;
    Tick(&r->tQTask);
    EXPECT_EQ(r->isFinished, 0);
    // Restarted at 0, then moved on by the tick itself.
    EXPECT_EQ(r->nTick, 1);
}

TEST_F(CutSceneTest, StartAndStopExpressionsRunOnTheChangesOfTheRunFlag) {
    EditVariable* go = NewVariable(1);
    EditVariable* starts = NewVariable(2);
    EditVariable* stops = NewVariable(3);
    // Given an ID so that its fields can be read by script further down.
    CutScene* c = NewCutScene(12);
    NewKey(&c->tQTask, 10.0f);
    // The run flag follows variable 1, and each start or stop expression adds 1 to its own
    // counter, so the counters show how often each edge fired.
    SetText(&c->tRun.zSource, "EditVariable_1.nValue");
    SetText(&c->tStart.zSource, "EditVariable_2.nValue = EditVariable_2.nValue + 1");
    SetText(&c->tStop.zSource, "EditVariable_3.nValue = EditVariable_3.nValue + 1");
    Ready(c);
    Tick(&c->tQTask);  // was running at creation: the first idle tick stops it
    EXPECT_EQ(stops->nValue, 1);
    EXPECT_EQ(c->nTick, 0);
    go->nValue = 1;
    // One start edge, then three ticks of play.
    Tick(&c->tQTask, 3);
    EXPECT_EQ(starts->nValue, 1);
    EXPECT_EQ(c->nTick, 3);
    go->nValue = 256;  // the low byte: not running
    Tick(&c->tQTask);
    EXPECT_EQ(stops->nValue, 2);
    EXPECT_EQ(c->isRun, 0);

    char name[LEVEL_UNIQUE_NAME_SIZE];
    // The unique name is the script prefix for the cut-scene's fields.
    const std::string unique = Level_GetUniqueQTaskNameFromTask(name, &c->tQTask);
    EXPECT_EQ(Script_ParseLineInt32((unique + ".nTick").c_str()), 3);
    EXPECT_EQ(Script_ParseLineInt32((unique + ".isFinished").c_str()), 0);
    // Removing the symbols clears the flag that records they were registered.
    QTask_TriggerQTaskEventNoContext(&c->tQTask, Level_GetRemoveLevelScriptSymbolsEvent());
    EXPECT_EQ(c->isSymbolsRegistered, 0);
}

TEST_F(CutSceneTest, AnAnimationTaskSetsTheTickAndPlacesTheCamera) {
    CutScene* c = NewCutScene();
    NewKey(&c->tQTask, 1.0f, {0, 0, 0});
    NewKey(&c->tQTask, 1.0f, {8192, 0, 0});
    Ready(c);
    float channels[ANIMTASK_CHANNELS] = {};
    // Tick 45 is 1.5 s. The animation sets the time directly, and this event does not add a tick
    // on top.
    AnimDataUpdate update{45, channels};
    QTask_TriggerQTaskEvent(&c->tQTask, AnimQTask_GetUpdateAnimDataQTaskEvent(), &update);
    EXPECT_EQ(c->nTick, 45);
    EXPECT_EQ(c->isDrivenByAnimation, 1);
    EXPECT_EQ(c->nCurrentKey, 1);
    EXPECT_EQ(tCamera.vPosition.x, 8192.0 * 1.0);  // 1.5 s: half-way along the last key, which holds
    int32_t size = -1;
    // The cut-scene reports a keyframe size of 0 to the animation task.
    QTask_TriggerQTaskEvent(&c->tQTask, AnimQTask_GetGetKeyframeSizeQTaskEvent(), &size);
    EXPECT_EQ(size, 0);
}

// ---- Interpolation ----

TEST_F(CutSceneTest, ScalarsFollowHermiteSegmentsWithDurationScaledTangents) {
    // Each case gives four key values p at times t, and a time inside the middle segment from t[1]
    // to t[2].
    struct Case {
        const char* zWhat;
        double p[4];
        double t[4];
        double time;
        double expected;
    };
    // At s = 0.5 the Hermite weights are 0.5, 0.125, 0.5 and −0.125 for the start value, start
    // tangent, end value and end tangent; for the first case that gives 0.5 + 0.25 + 2 − 0.5 =
    // 2.25. In the uneven case both raw tangents are 3 and are scaled to 2 and 4.
    const Case cases[] = {
        // Equal spacing: Catmull-Rom tangents (2 and 4), s = 0.5.
        {"catmull-rom", {0, 1, 4, 9}, {0, 1, 2, 3}, 1.5, 0.5 + 0.125 * 2 + 0.5 * 4 - 0.125 * 4},
        {"segment start", {0, 1, 4, 9}, {0, 1, 2, 3}, 1.0, 1.0},
        {"segment end", {0, 1, 4, 9}, {0, 1, 2, 3}, 2.0, 4.0},
        // The first tangent scaled by 2 × 1 / 3, the second by 2 × 2 / 3.
        {"uneven", {0, 3, 6, 9}, {0, 1, 3, 4}, 2.0, 0.5 * 3 + 0.125 * 2 + 0.5 * 6 - 0.125 * 4},
        {"one key", {5, 5, 5, 5}, {0, 0, 0, 0}, 3.0, 5.0},
        {"held key", {1, 2, 2, 7}, {0, 1, 1, 1}, 1.7, 2.0},
    };
    // The tolerance only covers rounding in the cubic.
    for (const Case& c : cases) EXPECT_NEAR(CutScene_InterpolateScalar(c.p, c.t, c.time), c.expected, 1e-12) << c.zWhat;
}

TEST_F(CutSceneTest, AKeyWithoutSmoothToNextHoldsItsView) {
    for (const uint8_t smooth : {uint8_t{0}, uint8_t{1}}) {
        CutScene* c = NewCutScene();
        EditCamera* k = NewKey(&c->tQTask, 2.0f, {0, 0, 0}, 0.0f);
        NewKey(&c->tQTask, 2.0f, {40960, 0, 0}, 1.0f);
        // Only the first key's flag decides how the stretch from it to the next key is played.
        k->isSmoothToNext = smooth;
        Ready(c);
        // Half-way through the first 2 s key.
        c->nTick = 30;
        Tick(&c->tQTask);
        if (smooth) {
            EXPECT_GT(tCamera.vPosition.x, 0.0);
            EXPECT_LT(tCamera.vPosition.x, 40960.0);
        } else {
            EXPECT_EQ(tCamera.vPosition.x, 0.0);
            EXPECT_EQ(tCamera.mOrientation.m11, 1.0f);
        }
        // Deleted so that the second pass starts from a new cut-scene.
        QTask_Delete(&c->tQTask);
    }
}

TEST_F(CutSceneTest, AnglesUnwrapTheShortWayRound) {
    CutScene* c = NewCutScene();
    NewKey(&c->tQTask, 1.0f, {0, 0, 0}, 3.0f);
    EditCamera* b = NewKey(&c->tQTask, 1.0f, {0, 0, 0}, -3.0f);
    EditCamera* far = NewKey(&c->tQTask, 1.0f, {0, 0, 0}, 1e30f);
    EditCamera* nan = NewKey(&c->tQTask, 1.0f, {0, 0, 0}, std::nanf(""));
    // Ready rewrites each key's alpha to within half a turn of the key before it, so −3.0 after
    // 3.0 becomes −3.0 + 2π, about 3.28.
    Ready(c);
    c->nTick = 15;  // half-way from 3.0 to 3.28: near π
    Tick(&c->tQTask);
    EXPECT_EQ(b->fAlpha, -3.0f + REAL32_2PI);
    // The camera's alpha near π turns its second axis to about (0, −1, 0).
    EXPECT_LT(tCamera.mOrientation.m11, -0.99f);
    // Huge and non-finite angles end within half a turn of the key before.
    EXPECT_TRUE(std::isfinite(far->fAlpha));
    EXPECT_LE(std::fabs(static_cast<double>(far->fAlpha) - static_cast<double>(b->fAlpha)), 3.2);
    EXPECT_LE(std::fabs(static_cast<double>(nan->fAlpha) - static_cast<double>(far->fAlpha)), 3.2);
}

TEST_F(CutSceneTest, TheFadeNarrowsTheViewportBehindWideScreenBars) {
    QTask* viewport = QTask_NewFn(dynamic, QTask_GetBaseQTaskType(), nullptr);
    CutScene_SetDefaultQViewportQTask(viewport);
    // A 640 × 480 mode; the bars are sized one more in each dimension, 641 × 481.
    DisplayMode mode{};
    mode.nWidth = 640;
    mode.nHeight = 480;
    Display_SetActiveModeForTest(&mode);
    CutScene* c = NewCutScene();
    c->fFadeInTime = 2.0f;
    // The view narrows to half its height over the 2 s fade-in.
    c->fViewportHeightFactor = 0.5f;
    NewKey(&c->tQTask, 10.0f);
    Ready(c);
    c->nTick = 30;  // one second in: height 0.5 × 0.5 + 0.5
    Tick(&c->tQTask);
    ASSERT_EQ(Children(viewport, "WideScreenFilter"), 1);
    const auto* bars = reinterpret_cast<const WideScreenFilter*>(QReference_GetQTask(c->ptWideScreenFilter));
    ASSERT_NE(bars, nullptr);
    EXPECT_EQ(bars->tQTask.ptParent, viewport);
    EXPECT_EQ(bars->fDepth, CUTSCENE_WIDESCREEN_DEPTH);
    EXPECT_EQ(bars->fX, 0.0f);
    EXPECT_EQ(bars->fY, 0.0f);
    EXPECT_EQ(bars->fWidth, 641.0f);
    EXPECT_EQ(bars->fHeight, 481.0f);
    // 1 − 0.75 leaves a quarter of 481, which is shared by two bars, plus 1.
    EXPECT_EQ(bars->fBarHeight, 0.25f * 481.0f / 2.0f + 1.0f);
    // The bars keep the height they were made with.
    Tick(&c->tQTask, 5);
    EXPECT_EQ(Children(viewport, "WideScreenFilter"), 1);
    // A factor of 1 takes them away.
    c->fViewportHeightFactor = 1.0f;
    // The bars are removed as soon as the factor reaches 1.
    Tick(&c->tQTask);
    EXPECT_EQ(QReference_GetQTask(c->ptWideScreenFilter), nullptr);
    EXPECT_EQ(QTask_GetFirstChild(viewport), nullptr);
    // Put back to none before TearDown deletes the level and this viewport.
    CutScene_SetDefaultQViewportQTask(nullptr);
}

TEST_F(CutSceneTest, AKeysFilterIsMadeOnItsFirstTickAndGoesAtTheNextKey) {
    QTask* viewport = QTask_NewFn(dynamic, QTask_GetBaseQTaskType(), nullptr);
    CutScene_SetDefaultQViewportQTask(viewport);
    CutScene* c = NewCutScene();
    EditCamera* band = NewKey(&c->tQTask, 1.0f);
    // Filters are named by text on the key; Ready turns the name into nFilter.
    std::strcpy(band->zFilter, "CAMERAFILTER_TYPE_BAND");
    band->vFilterColour = {1.0f, 0.5f, 0.0f};
    band->fNoise = 0.25f;
    EditCamera* line = NewKey(&c->tQTask, 1.0f);
    std::strcpy(line->zFilter, "CAMERAFILTER_TYPE_LINE");
    NewKey(&c->tQTask, 1.0f);
    Ready(c);
    EXPECT_EQ(band->nFilter, CAMERAFILTER_TYPE_BAND);
    EXPECT_EQ(line->nFilter, CAMERAFILTER_TYPE_LINE);

    // Three ticks into the band key.
    Tick(&c->tQTask, 3);
    EXPECT_EQ(Children(viewport, "BandFilter"), 1);
    QTask* made = QReference_GetQTask(c->ptBandFilter);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->ptParent, viewport);
    const auto* b = reinterpret_cast<const BandFilter*>(made);
    const std::vector<float> args = {b->fDepth, static_cast<float>(b->nPeriod), static_cast<float>(b->nBurstPeriod),
                                     b->fNoise};
    // The depth comes from the cut-scene constant and the noise is copied from the key.
    EXPECT_EQ(args, (std::vector<float>{CUTSCENE_FILTER_DEPTH, 60.0f, 90.0f, 0.25f}));
    // Each step sets the key's colour as the fade leaves it.
    EXPECT_GT(b->fRed, 0.0f);
    EXPECT_NEAR(b->fGreen, b->fRed * 0.5f, 1e-5f);
    EXPECT_EQ(b->fBlue, 0.0f);

    // Tick 30 starts the line key: the band filter goes and a line filter takes its place.
    c->nTick = 30;
    Tick(&c->tQTask);
    EXPECT_EQ(QReference_GetQTask(c->ptBandFilter), nullptr);
    EXPECT_EQ(Children(viewport, "BandFilter"), 0);
    EXPECT_EQ(Children(viewport, "LineFilter"), 1);
    ASSERT_NE(QReference_GetQTask(c->ptLineFilter), nullptr);

    // Stopped, the filters stay until a later screen frame.
    SetText(&c->tRun.zSource, "0");
    Ready(c);
    Tick(&c->tQTask);
    EXPECT_NE(QReference_GetQTask(c->ptLineFilter), nullptr);
    // A later screen frame lets the stopped cut-scene remove its filters.
    Screen_SetFrameNumberForTest(1);
    Tick(&c->tQTask);
    EXPECT_EQ(QReference_GetQTask(c->ptLineFilter), nullptr);
    EXPECT_EQ(QTask_GetFirstChild(viewport), nullptr);
    CutScene_SetDefaultQViewportQTask(nullptr);
}

TEST_F(CutSceneTest, ShakeMovesAndTurnsTheCameraWithinItsBounds) {
    CutScene* c = NewCutScene();
    EditCamera* k = NewKey(&c->tQTask, 10.0f, {1000, 2000, 3000});
    // Shake adds offsets every tick; the checks keep them within 2048 along x and z and keep the
    // turn small.
    k->fShake = 1.0f;
    Ready(c);
    for (int32_t i = 0; i < 20; ++i) {
        Tick(&c->tQTask);
        EXPECT_LE(std::fabs(tCamera.vPosition.x - 1000.0), 2048.0);
        EXPECT_LE(std::fabs(tCamera.vPosition.z - 3000.0), 2048.0);
        EXPECT_GT(tCamera.mOrientation.m22, 0.9f);  // at most about 15 degrees a turn
    }
    // After twenty ticks the shake has moved the camera off the key's position.
    EXPECT_NE(tCamera.vPosition.x, 1000.0);
    // The velocity is the step from the last position.
    const Real64x3 before = c->vLastCameraPosition;
    Tick(&c->tQTask);
    EXPECT_EQ(tCamera.vVelocity.x, static_cast<float>(tCamera.vPosition.x - before.x));
}

TEST_F(CutSceneTest, TheFrequencyRefusesLessThanOneTickASecond) {
    CutScene* c = NewCutScene();
    NewKey(&c->tQTask, 10.0f);
    c->fStartTime = 2.0f;
    // Zero, negative and NaN are all refused, so the rate stays at 30.
    CutScene_SetFrequency(0.0);
    CutScene_SetFrequency(-5.0);
    CutScene_SetFrequency(std::nan(""));
    Ready(c);
    // 2 s × 30.
    EXPECT_EQ(c->nTick, 60);
}

// ---- Camera keys ----

TEST_F(CutSceneTest, KeysClampTheirViewAndDropSelfTargetsAndDeadLinks) {
    PoseProbe* probe = NewProbe(40, {0, 0, 0});
    CutScene* c = NewCutScene();
    struct Case {
        float fFOV;
        float fLoaded;
    };
    // FOV is clamped to the range 0.001 to 3.0 on update, and NaN becomes the lower bound.
    const Case cases[] = {{0.0f, 0.001f}, {5.0f, 3.0f}, {1.5f, 1.5f}, {std::nanf(""), 0.001f}};
    for (const Case& k : cases) {
        EditCamera* key = NewKey(&c->tQTask, 1.0f);
        key->fFOV = k.fFOV;
        Update(&key->tQTask);
        EXPECT_EQ(key->fFOV, k.fLoaded) << k.fFOV;
    }
    EditCamera* self = NewKey(&c->tQTask, 1.0f);
    // The key's own ID, so a target of 41 would point at the key itself.
    Level_DefineQTaskID(41, &self->tQTask);
    self->nTargetID = 41;
    self->nLinkID = 12;  // names no task: kept
    std::strcpy(self->zFilter, "no such name");
    // A target equal to the key's own ID is dropped, and an unknown filter name gives 0.
    Update(&self->tQTask);
    EXPECT_EQ(self->nTargetID, -1);
    EXPECT_EQ(self->nLinkID, 12);
    EXPECT_EQ(self->nFilter, 0);
    self->nLinkID = 41;  // a key answers no camera-target query
    Update(&self->tQTask);
    EXPECT_EQ(self->nLinkID, -1);
    // The probe answers as a link, so this link is kept.
    self->nLinkID = 40;
    Update(&self->tQTask);
    EXPECT_EQ(self->nLinkID, 40);
    EXPECT_EQ(probe->nUpdates, 1);
}

TEST_F(CutSceneTest, ATargetOneUnitAlongXGivesTheDownwardFrame) {
    NewProbe(40, {1, 0, 0});
    Real32x9 o = kIdentity;
    o.nOperations = 9;
    const Real64x3 at = {0, 0, 0};
    // Turns the frame so that its third column points from the camera at target 40; the first two
    // columns become (0, −1, 0) and (0, 0, −1).
    EditCamera_FollowTarget(&at, &o, 40);
    const std::vector<float> columns = {o.m00, o.m10, o.m20, o.m01, o.m11, o.m21, o.m02, o.m12, o.m22};
    EXPECT_EQ(columns, (std::vector<float>{0, -1, 0, 0, 0, -1, 1, 0, 0}));
    // The operation count passed in is left as it was.
    EXPECT_EQ(o.nOperations, 9);
    // No such target: unchanged.
    Real32x9 same = kIdentity;
    EditCamera_FollowTarget(&at, &same, 99);
    EXPECT_EQ(same.m00, 1.0f);
}

TEST_F(CutSceneTest, ALinkedCameraMovesAndTurnsWithItsLink) {
    PoseProbe* link = NewProbe(40, {1000, 0, 0});
    CutScene* c = NewCutScene();
    EditCamera* key = NewKey(&c->tQTask, 1.0f, {1000 + 4096, 0, 0});
    key->nLinkID = 40;
    Ready(c);
    // Ready stores where the link was, so later link moves are measured from there.
    EXPECT_EQ(key->vLinkPosition.x, 1000.0);

    // The link moves 4096 along x, and the camera moves with it.
    link->vPosition.x += 4096;
    Real64x3 p = key->vPosition;
    Real32x9 o = kIdentity;
    EditCamera_TransformRelativeToLinkQTask(&p, &o, &key->vLinkPosition, &key->mLinkOrientation, 40);
    EXPECT_EQ(p.x, 1000.0 + 2 * 4096);
    EXPECT_EQ(p.y, 0.0);
    EXPECT_EQ(o.m00, 1.0f);
    EXPECT_EQ(o.m11, 1.0f);

    link->vPosition.x = 1000;
    // Back in place but given a quarter turn by a gamma rotation: the key's 4096 offset along x
    // swings onto y.
    Real32x9_CreateGamma(&link->mOrientation, REAL32_PI_HALF);
    p = key->vPosition;
    o = kIdentity;
    EditCamera_TransformRelativeToLinkQTask(&p, &o, &key->vLinkPosition, &key->mLinkOrientation, 40);
    EXPECT_NEAR(p.x, 1000.0, 1e-3);
    EXPECT_NEAR(p.y, 4096.0, 1e-3);
    EXPECT_NEAR(o.m10, 1.0f, 1e-6);  // the first axis turned onto y
    EXPECT_EQ(o.nOperations, 2);

    // Through the cut-scene: the camera rides along.
    Tick(&c->tQTask);
    EXPECT_NEAR(tCamera.vPosition.y, 4096.0, 1e-3);
}

TEST_F(CutSceneTest, ALinkOrTargetWithoutContinuousUpdateKeepsTheFirstTicksPose) {
    PoseProbe* probe = NewProbe(40, {4096, 0, 0});
    CutScene* c = NewCutScene();
    EditCamera* key = NewKey(&c->tQTask, 10.0f, {0, 0, 0});
    key->nTargetID = 40;
    // With continuous update off, the key keeps looking where the target was at the first tick.
    key->isUpdateTarget = 0;
    Ready(c);
    Tick(&c->tQTask);
    // Third column along +x: looking at the probe at (4096, 0, 0).
    EXPECT_EQ(tCamera.mOrientation.m02, 1.0f);
    probe->vPosition = {0, 4096, 0};
    Tick(&c->tQTask);
    EXPECT_EQ(tCamera.mOrientation.m02, 1.0f);
    // Turned back on, the next tick turns towards the probe's new place on y.
    key->isUpdateTarget = 1;
    Tick(&c->tQTask);
    EXPECT_EQ(tCamera.mOrientation.m12, 1.0f);
}

// ---- Files and save games ----

TEST_F(CutSceneTest, ATaskFileKeepsTheCutSceneAndItsKeys) {
    CutScene* c = NewCutScene();
    c->fTimeScale = 0.5f;
    SetText(&c->tRun.zSource, "1");
    EditCamera* key = NewKey(&c->tQTask, 2.5f, {4096, 8192, 0}, 0.5f);
    std::strcpy(key->zFilter, "CAMERAFILTER_TYPE_HANDICAM");
    key->vFilterColour = {0.25f, 0.5f, 1.0f};
    key->fFOV = 0.75f;
    NewKey(&key->tQTask, 1.0f);
    // Saves a task file of the cut-scene with its key and that key's sub-key.
    ASSERT_EQ(Level_SaveQTask("cut.qsc", &c->tQTask, 1, 0), 1);
    const std::string text = vaq2test::ReadFile(dir_.file("cut.qsc"));
    // Filter names and parameter labels are written as quoted text.
    EXPECT_NE(text.find("\"CAMERAFILTER_TYPE_HANDICAM\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"Update link continously\""), std::string::npos) << text;

    // Loading rebuilds the cut-scene, its key and the key's sub-key, and turns the filter name
    // back into its value.
    QTask* loaded = Level_LoadQTask(dynamic, "cut.qsc", 0);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->nType, CutScene_GetQTaskType());
    EXPECT_EQ(CutScene_Get(loaded)->fTimeScale, 0.5f);
    QTask* first = QTask_GetFirstChildOfType(loaded, EditCamera_GetQTaskType());
    ASSERT_NE(first, nullptr);
    const EditCamera* k = EditCamera_Get(first);
    EXPECT_EQ(k->fDuration, 2.5f);
    EXPECT_EQ(k->vPosition.y, 8192.0);
    EXPECT_EQ(k->fFOV, 0.75f);
    EXPECT_EQ(k->nFilter, CAMERAFILTER_TYPE_HANDICAM);
    EXPECT_EQ(k->vFilterColour.z, 1.0f);
    EXPECT_NE(QTask_GetFirstChildOfType(first, EditCamera_GetQTaskType()), nullptr);
    // Both types are also known to scripts by name.
    EXPECT_EQ(Script_ParseLineInt32("TASKTYPE_EDITCAMERA"), EditCamera_GetQTaskType());
    EXPECT_EQ(Script_ParseLineInt32("TASKTYPE_CUTSCENE"), CutScene_GetQTaskType());
}

TEST_F(CutSceneTest, ASaveGameKeepsTheRunFinishedAndTick) {
    CutScene* c = NewCutScene(12);
    NewKey(&c->tQTask, 1.0f);
    Ready(c);
    // 40 ticks of a 1 s key: the run ends at tick 30, so the tick stays at 31 with the cut-scene
    // finished.
    Tick(&c->tQTask, 40);
    EXPECT_EQ(c->isFinished, 1);
    Serialize_Serialize("save.qsc", dynamic);
    const std::string first = vaq2test::ReadFile(dir_.file("save.qsc"));
    // Overwritten so that only the save game can bring the values back.
    c->nTick = 0;
    c->isFinished = 0;
    c->isRun = 0;
    Serialize_DeSerialize("save.qsc", dynamic);
    EXPECT_EQ(c->nTick, 31);
    EXPECT_EQ(c->isFinished, 1);
    EXPECT_EQ(c->isRun, 1);
    // Writing again gives the same bytes, so a load loses nothing that the save writes.
    Serialize_Serialize("save.qsc", dynamic);
    EXPECT_EQ(vaq2test::ReadFile(dir_.file("save.qsc")), first);
}

}  // namespace
