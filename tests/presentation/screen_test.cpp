// The screen task: its run walk, its Draw pass and display-mode request, the
// manual redraw list, and what it does (nothing visible) on a dedicated server.
#include "presentation/screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "foundation/pc_appcontext.h"
#include "game/app.h"
#include "game/flow.h"
#include "presentation/display.h"
#include "presentation/microphone.h"
#include "presentation/rendermode.h"
#include "presentation/viewportqtask.h"
#include "world/qcamera.h"

namespace {

// This is a fake clock: the flow reads gNow, RunTicks advances it by 5 each cycle, and waits
// return at once.
int32_t gNow = 0;
int32_t Clock() { return gNow; }
void NoWait(int32_t /*ms*/) {}

// Counts every call to a render mode slot; the server test expects the count to stay 0.
int32_t gRenderCalls = 0;
void* CountRenderCall(void* /*argument*/) {
    ++gRenderCalls;
    return nullptr;
}

// A child of the screen that logs its runs and draws, and may delete tasks
// during its run.
struct Probe {
    // The task is the first member, so the QTask pointer the handlers receive can be cast back to
    // the Probe.
    QTask tQTask;
    int32_t nId;
    // Names the task to delete during this probe's run, or is null; it may be the probe itself or
    // a sibling.
    QTask* ptDeleteOnRun;
};
std::vector<std::string> gLog;
// Logs the run and then deletes the victim, so that a test can check that the screen's child walk
// survives deletions made during a run.
void* ProbeRun(QTask* task) {
    auto* p = reinterpret_cast<Probe*>(task);
    gLog.push_back("run" + std::to_string(p->nId));
    if (QTask* victim = p->ptDeleteOnRun) QTask_Delete(victim);
    return nullptr;
}
// Logs the draw and passes nothing on to the probe's own children.
void* ProbeDraw(QTask* task) {
    gLog.push_back("draw" + std::to_string(reinterpret_cast<Probe*>(task)->nId));
    return nullptr;
}

class ScreenTest : public vaq2test::ChainFixture {
protected:
    // The fake clock and wait are installed before the chain fixture starts. The draw flag is
    // saved so that TearDown can restore it. The probe type links its run event and the screen's
    // draw event to the handlers above.
    void SetUp() override {
        gNow = 0;
        gLog.clear();
        gRenderCalls = 0;
        FlowClock_SetClockFn(Clock);
        FlowClock_SetWaitFn(NoWait);
        ChainFixture::SetUp();
        wasDraw_ = AppContext_IsDraw();
        probeType_ = QTask_NewQTaskType("ScreenProbe", sizeof(Probe), QTask_GetBaseQTaskType(), 0);
        QTask_LinkQTaskEventHandlerNoContextFn(probeType_, QTASK_EVENT_RUN, ProbeRun);
        QTask_LinkQTaskEventHandlerNoContextFn(probeType_, Screen_GetDrawQTaskEvent(), ProbeDraw);
    }
    void TearDown() override {
        // The clock task that Flow_New creates and any screen the test built itself are deleted
        // before the probe type.
        if (FlowClock_GetQTask()) QTask_Delete(FlowClock_GetQTask());
        if (screen_) QTask_Delete(screen_);
        QTask_DeleteQTaskType(probeType_);
        ChainFixture::TearDown();
        FlowClock_SetClockFn(nullptr);
        FlowClock_SetWaitFn(nullptr);
        AppContext_SetDraw(wasDraw_);
    }
    Probe* NewProbe(QTask* parent, int32_t id) {
        auto* p = reinterpret_cast<Probe*>(QTask_NewFn(parent, probeType_, nullptr));
        p->nId = id;
        return p;
    }
    // Runs the flow's cycles until it has made `ticks` logic ticks.
    static void RunTicks(int32_t ticks) {
        // The continue status is set first so the app keeps running. Each cycle advances the clock
        // by 5 and runs the app once. The 100000 bound ends a stalled run, and the ASSERT then
        // fails instead of the test hanging.
        Main_SetContinueStatus(1);
        const int32_t target = FlowClock_GetTicks() + ticks;
        for (int32_t i = 0; i < 100000 && FlowClock_GetTicks() < target; ++i) {
            gNow += 5;
            App_Run();
        }
        ASSERT_EQ(FlowClock_GetTicks(), target);
    }
    static DisplayMode Mode(int32_t width, int32_t height) {
        DisplayMode m{};
        m.nWidth = width;
        m.nHeight = height;
        m.nBitsPerPixel = 32;
        std::strcpy(m.zDeviceName, "test");
        return m;
    }

    QTaskType probeType_ = QTASK_TYPE_UNDEFINED;
    QTask* screen_ = nullptr;
    int32_t wasDraw_ = 0;
};

// On the server, no slot of the active recording mode is ever called and no frame is counted,
// while the probe under the flow's screen runs once per tick for 100 ticks. The display mode
// request is accepted but stays pending, so a second request is refused and the current width
// stays 0.
TEST_F(ScreenTest, OnTheServerItOnlyRunsItsChildrenAndNothingIsDrawn) {
    // Every slot of a recording render mode counts its calls.
    const int32_t recording = RenderMode_New("Recording");
    for (int32_t id = 0; id < RENDERMODE_MAX_METHODS; ++id) RenderMode_SetMethod(recording, id, CountRenderCall);
    RenderMode_SetActiveRenderMode(recording);

    Flow_New(nullptr);
    QTask* screen = Flow_GetScreenQTask();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->nType, Screen_GetQTaskType());
    EXPECT_EQ(QTask_GetQTaskType("Screen"), Screen_GetQTaskType());
    NewProbe(screen, 1);
    const DisplayMode wanted = Mode(640, 480);
    EXPECT_EQ(Screen_RequestDisplayMode(&wanted, 1), 1);

    RunTicks(100);
    EXPECT_EQ(gLog, std::vector<std::string>(100, "run1"));
    EXPECT_EQ(Screen_GetFrameNumber(), 0);
    EXPECT_EQ(Display_GetFrameCount(), 0);
    EXPECT_EQ(gRenderCalls, 0);
    // The request still waits; a second one is refused.
    EXPECT_EQ(Screen_IsDisplayModeRequested(), 1);
    const DisplayMode other = Mode(800, 600);
    EXPECT_EQ(Screen_RequestDisplayMode(&other, 0), 0);
    EXPECT_EQ(Screen_GetCurrentDisplayMode()->nWidth, 0);

    // The recording mode is deactivated before it is deleted.
    RenderMode_InvalidateActiveRenderMode();
    RenderMode_Delete(recording);
}

// A viewport under the flow's screen gets id 0. After three ticks, the attached microphone holds
// the camera's x and z and reports being inside nothing. The viewport count reads 0.
TEST_F(ScreenTest, AViewportUnderTheFlowsScreenGetsAnIdAndAMicrophone) {
    Flow_New(nullptr);
    QCamera camera{};
    QCamera_Init(&camera);
    camera.vPosition = Real64x3{10, 20, 30};
    QTask* viewport =
        ViewportQTask_New(Flow_GetScreenQTask(), 0, 0, 1, 1, nullptr, &camera, 0, 0, 0, 0, 1.0f);
    ASSERT_NE(viewport, nullptr);
    EXPECT_EQ(ViewportQTask_GetID(viewport), 0);
    QTask* microphone = ViewportQTask_AttachMicrophone(FlowClock_GetQTask(), viewport, nullptr);
    ASSERT_NE(microphone, nullptr);
    EXPECT_EQ(microphone->nType, Microphone_GetQTaskType());
    EXPECT_EQ(ViewportQTask_GetMicrophone(viewport), microphone);

    RunTicks(3);
    // The microphone follows the viewport's camera; no room is ever looked up.
    const Real64x3* at = Microphone_GetPos(microphone);
    EXPECT_EQ(at->x, 10.0);
    EXPECT_EQ(at->z, 30.0);
    EXPECT_EQ(Microphone_IsInside(microphone), 0);
    EXPECT_EQ(ViewportQTask_GetNumberOfViewports(), 0);
}

// Probe 1 deletes probe 2 before probe 2 runs, and probe 4 deletes itself, yet the walk still
// reaches probes 3 and 4. The second run shows that both deleted probes are gone.
TEST_F(ScreenTest, TheRunWalkSurvivesAChildDeletingItselfOrItsNextSibling) {
    screen_ = Screen_New(nullptr);
    Probe* a = NewProbe(screen_, 1);
    Probe* b = NewProbe(screen_, 2);
    NewProbe(screen_, 3);
    Probe* d = NewProbe(screen_, 4);
    a->ptDeleteOnRun = &b->tQTask;  // the next sibling: never run
    d->ptDeleteOnRun = &d->tQTask;  // itself
    QTask_TriggerQTaskEventNoContext(screen_, QTASK_EVENT_RUN);
    EXPECT_EQ(gLog, (std::vector<std::string>{"run1", "run3", "run4"}));
    // Probe 2 is already deleted, so the pointer is cleared to keep the next run from deleting it
    // again.
    a->ptDeleteOnRun = nullptr;
    gLog.clear();
    QTask_TriggerQTaskEventNoContext(screen_, QTASK_EVENT_RUN);
    EXPECT_EQ(gLog, (std::vector<std::string>{"run1", "run3"}));
}

// A Draw pass applies a pending mode request, counts a frame in both the screen and the display,
// and sends Draw only to the direct children. Probe 2, under probe 1, never draws because
// ProbeDraw passes nothing on.
TEST_F(ScreenTest, ADrawPassAppliesTheRequestCountsTheFrameAndDrawsTheChildren) {
    screen_ = Screen_New(nullptr);
    QTask* child = &NewProbe(screen_, 1)->tQTask;
    NewProbe(child, 2);  // the child passes Draw on itself, or not at all
    const DisplayMode wanted = Mode(640, 480);
    ASSERT_EQ(Screen_RequestDisplayMode(&wanted, 0), 1);
    AppContext_SetDraw(1);  // a drawing client

    QTask_TriggerQTaskEventNoContext(screen_, Screen_GetDrawQTaskEvent());
    EXPECT_EQ(Screen_GetFrameNumber(), 1);
    EXPECT_EQ(Display_GetFrameCount(), 1);
    EXPECT_EQ(Screen_IsDisplayModeRequested(), 0);
    EXPECT_EQ(Screen_GetCurrentDisplayMode()->nWidth, 640);
    EXPECT_STREQ(Screen_GetCurrentDisplayMode()->zDeviceName, "test");
    EXPECT_EQ(gLog, std::vector<std::string>{"draw1"});
    const DisplayMode next = Mode(800, 600);
    // Once the first request has been applied, a new one is accepted.
    EXPECT_EQ(Screen_RequestDisplayMode(&next, 0), 1);

    // With drawing off the frame still counts, but the children are left alone.
    gLog.clear();
    // The 800-wide request is applied even with drawing off.
    AppContext_SetDraw(0);
    QTask_TriggerQTaskEventNoContext(screen_, Screen_GetDrawQTaskEvent());
    EXPECT_EQ(Screen_GetFrameNumber(), 2);
    EXPECT_EQ(Screen_GetCurrentDisplayMode()->nWidth, 800);
    EXPECT_TRUE(gLog.empty());
}

// Registration keeps the list sorted by priority: 5, 1 and 3 go in and come out as 1, 3 and 5.
// Removing the head moves the rest down, and an index at or past the count gives null.
TEST_F(ScreenTest, TheRedrawListStaysSortedByPriority) {
    QTask* tasks[3] = {};
    const int32_t priorities[3] = {5, 1, 3};
    for (int32_t i = 0; i < 3; ++i) {
        tasks[i] = &NewProbe(nullptr, i)->tQTask;
        Screen_RegisterRedrawQTask(tasks[i], priorities[i]);
    }
    auto order = [] {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < Screen_GetRedrawQTaskCount(); ++i) out.push_back(Screen_GetRedrawQTaskPriority(i));
        return out;
    };
    EXPECT_EQ(order(), (std::vector<int32_t>{1, 3, 5}));
    EXPECT_EQ(Screen_GetRedrawQTask(0), tasks[1]);
    Screen_RemoveRedrawQTask(tasks[1]);
    EXPECT_EQ(order(), (std::vector<int32_t>{3, 5}));
    EXPECT_EQ(Screen_GetRedrawQTask(0), tasks[2]);
    EXPECT_EQ(Screen_GetRedrawQTask(2), nullptr);
    Screen_RemoveRedrawQTask(tasks[0]);
    Screen_RemoveRedrawQTask(tasks[2]);
    EXPECT_EQ(Screen_GetRedrawQTaskCount(), 0);
    // The probes have no parent, so the test deletes them itself.
    for (QTask* t : tasks) QTask_Delete(t);
}

using ScreenDeathTest = ScreenTest;

// Removing a task that was never registered exits with code 1. Registering the same task
// SCREEN_MAX_REDRAW_QTASKS + 1 times exits once the list is full. Each EXPECT_EXIT runs in a child
// process, so the probe is still unlisted here and can be deleted.
TEST_F(ScreenDeathTest, RemovingAnUnlistedTaskOrListingA65thIsFatal) {
    QTask* task = &NewProbe(nullptr, 1)->tQTask;
    EXPECT_EXIT(Screen_RemoveRedrawQTask(task), testing::ExitedWithCode(1),
                "Trying to remove unregisted task from screen manual redraw list");
    EXPECT_EXIT(
        {
            for (int32_t i = 0; i <= SCREEN_MAX_REDRAW_QTASKS; ++i) Screen_RegisterRedrawQTask(task, i);
        },
        testing::ExitedWithCode(1), "redraw list is full");
    QTask_Delete(task);
}

}  // namespace
