// The root flow task: the fixed-rate scheduler and the flow events, driven by
// an injected clock. Every TEST opens the start-up chain and closes it.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "common/sample_data.h"
#include "common/test_support.h"
#include "game/app.h"
#include "foundation/pc_appcontext.h"
#include "foundation/qtask.h"
#include "foundation/tasklist.h"
#include "game/flow.h"
#include "game/library.h"
#include "level/configtext.h"
#include "script/script.h"
#include "ui/menu/menumanager.h"

namespace {

// ---- Injected clock and wait ----

int32_t g_now = 0;
bool g_isWaitSleeping = false;  // a wait moves the clock to the end of the wait
std::vector<int32_t> g_waits;

int32_t FakeClock() { return g_now; }

void FakeWait(int32_t ms) {
    g_waits.push_back(ms);
    if (g_isWaitSleeping) g_now += ms;
}

// ---- A task type whose handlers record what happened to them ----

struct ProbeQTask {
    QTask tQTask;
    int32_t nId;
    int32_t nStallMs;  // the run handler advances the clock this much, once
    QTask* ptDeleteOnRun[2];  // deleted by the run handler (the task itself allowed)
    uint8_t isLeaveList;  // the draw-interpolate handler removes the task from the list
};

QTaskType g_probeType = QTASK_TYPE_UNDEFINED;
std::vector<std::string> g_log;

ProbeQTask* AsProbe(QTask* t) { return reinterpret_cast<ProbeQTask*>(t); }

void* ProbeRun(QTask* t) {
    ProbeQTask* p = AsProbe(t);
    g_log.push_back("run" + std::to_string(p->nId));
    g_now += p->nStallMs;
    p->nStallMs = 0;
    QTask* victims[2] = {p->ptDeleteOnRun[0], p->ptDeleteOnRun[1]};
    for (QTask* v : victims) QTask_Delete(v);
    return nullptr;
}

void* ProbeInterpolate(QTask* t) {
    ProbeQTask* p = AsProbe(t);
    g_log.push_back("interp" + std::to_string(p->nId));
    if (p->isLeaveList) QTaskList_Remove(FlowClock_GetDrawInterpolateQTaskList(), t);
    return nullptr;
}

ProbeQTask* NewProbe(QTask* parent, int32_t id) {
    auto* p = AsProbe(QTask_NewFn(parent, g_probeType, nullptr));
    p->nId = id;
    return p;
}

// Opens the chain as a dedicated server's start-up does, with the injected
// clock, and creates the root task at clock 0.
class FlowTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        g_now = nStartClock_;
        g_isWaitSleeping = false;
        g_waits.clear();
        g_log.clear();
        FlowClock_SetClockFn(FakeClock);
        FlowClock_SetWaitFn(FakeWait);
        ChainFixture::SetUp();
        g_probeType = QTask_NewQTaskType("FlowProbe", sizeof(ProbeQTask), QTask_GetBaseQTaskType(), 0);
        QTask_LinkQTaskEventHandlerNoContextFn(g_probeType, QTASK_EVENT_RUN, ProbeRun);
        QTask_LinkQTaskEventHandlerNoContextFn(g_probeType, FlowClock_GetDrawInterpolateQTaskEvent(), ProbeInterpolate);
        Flow_New(nullptr);
        Main_SetContinueStatus(1);
    }

    void TearDown() override {
        QTask_Delete(FlowClock_GetQTask());
        QTask_DeleteQTaskType(g_probeType);
        ChainFixture::TearDown();
    }

    // One cycle at the clock reading; whether a logic tick ran in it.
    static bool CycleAt(int32_t now) {
        g_now = now;
        const int32_t before = FlowClock_GetTicks();
        App_Run();
        return FlowClock_GetTicks() != before;
    }

    int32_t nStartClock_ = 0;  // the injected clock's reading when the flow task is made
};

// ---- The language texts ----

// No menu is made here, as on a headless client; the session's phrases read
// as texts all the same, until the run's flow goes (the leaves at shutdown
// come before).
TEST_F(FlowTest, TheSessionsPhrasesReadAsTextsWhileTheFlowLivesWithoutAnyMenu) {
    ASSERT_EQ(MenuManager_GetQTask(), nullptr);
    char line[64];
    Config_SetLocalizedPhrase(line, sizeof line, "mp/shutdown", "[1][Bot1]", nullptr, nullptr);
    EXPECT_STREQ(line, "[1][Bot1] left at shutdown");
    QTask_Delete(FlowClock_GetQTask());
    Config_SetLocalizedPhrase(line, sizeof line, "mp/shutdown", "[1][Bot1]", nullptr, nullptr);
    EXPECT_STREQ(line, "mp/shutdown [1][Bot1]");
    Flow_New(nullptr);  // for the fixture to delete
}

// ---- The schedule ----

// The millisecond timer is 32 bits and wraps; the schedule runs on across the
// wrap as if nothing happened. Started just below each wrap point: the signed
// one (0x7FFFFFFF to 0x80000000) and the unsigned one (0xFFFFFFFF to 0).
class FlowClockWrapTest : public FlowTest, public testing::WithParamInterface<uint32_t> {
protected:
    FlowClockWrapTest() { nStartClock_ = static_cast<int32_t>(GetParam()); }
    // The reading `ms` after the start, wrapping as the timer does.
    static int32_t At(uint32_t ms) { return static_cast<int32_t>(GetParam() + ms); }
};

TEST_P(FlowClockWrapTest, TicksKeepTheirDeadlinesAcrossTheTimerWrap) {
    std::vector<uint32_t> ranAt;
    for (uint32_t ms = 0; ms <= 1010; ++ms)
        if (CycleAt(At(ms))) ranAt.push_back(ms);
    ASSERT_EQ(ranAt.size(), 31u);
    for (uint32_t k = 0; k < 31; ++k) EXPECT_EQ(ranAt[k], k * 1000 / 30) << "tick " << k;
    // An idle wait across the wrap is as long as the time to the next tick.
    g_waits.clear();
    g_now = At(1010);
    App_Run();
    ASSERT_FALSE(g_waits.empty());
    EXPECT_EQ(g_waits.back(), 1033 - 1010);
}

INSTANTIATE_TEST_SUITE_P(WrapPoints, FlowClockWrapTest, testing::Values(0x7FFFFFFFu - 500u, 0xFFFFFFFFu - 500u));

TEST_F(FlowTest, TickKRunsInTheFirstCycleAtOrAfterItsDeadline) {
    // Cycles every millisecond; record the clock at which each tick ran.
    std::vector<int32_t> ranAt;
    for (int32_t now = 0; now <= 1010; ++now)
        if (CycleAt(now)) ranAt.push_back(now);
    struct Case {
        int32_t k;
        int32_t at;  // trunc(k x 1000 / 30)
    };
    for (const Case c : {Case{0, 0}, {1, 33}, {2, 66}, {3, 100}, {29, 966}, {30, 1000}}) {
        ASSERT_LT(c.k, static_cast<int32_t>(ranAt.size()));
        EXPECT_EQ(ranAt[c.k], c.at) << "tick " << c.k;
    }
    EXPECT_EQ(ranAt.size(), 31u);
}

TEST_F(FlowTest, ACycleLateForTwoDeadlinesRunsOneTickAndTheNextCycleTheOther) {
    EXPECT_TRUE(CycleAt(0));
    EXPECT_TRUE(CycleAt(70));  // ticks 1 (33) and 2 (66) are both due
    EXPECT_EQ(FlowClock_GetTicks(), 2);
    EXPECT_TRUE(CycleAt(70));
    EXPECT_EQ(FlowClock_GetTicks(), 3);
    EXPECT_FALSE(CycleAt(70));
}

TEST_F(FlowTest, AfterAStallElevenTicksRunBackToBackThenTheBacklogIsDropped) {
    EXPECT_TRUE(CycleAt(0));
    EXPECT_FALSE(CycleAt(10));  // a draw pass
    NewProbe(FlowClock_GetQTask(), 1)->nStallMs = 5000;
    EXPECT_TRUE(CycleAt(33));  // tick 1 stalls: the clock is now 5033
    ASSERT_EQ(g_now, 5033);
    // Back to back, one per cycle, until 11 have run since the last draw pass.
    int32_t backToBack = 0;
    while (CycleAt(5033)) ++backToBack;
    EXPECT_EQ(backToBack, 10);
    EXPECT_EQ(FlowClock_GetTicks(), 12);
    // That cycle dropped the backlog and drew: the next tick is due at once,
    // and the ones after it at 30 per second from there.
    EXPECT_TRUE(CycleAt(5033));
    EXPECT_FALSE(CycleAt(5065));
    EXPECT_TRUE(CycleAt(5066));  // tick 13: 433 ms of schedule, 33 after tick 12's 400
    EXPECT_FALSE(CycleAt(5098));
    EXPECT_TRUE(CycleAt(5100));
}

TEST_F(FlowTest, AnIdleServerSleepsOncePerTickUntilExactlyItsDeadline) {
    g_isWaitSleeping = true;
    std::vector<int32_t> ranAt;
    for (int32_t cycle = 0; cycle < 1000 && FlowClock_GetTicks() < 31; ++cycle)
        if (CycleAt(g_now)) ranAt.push_back(g_now);
    ASSERT_EQ(ranAt.size(), 31u);
    for (int32_t k = 0; k < 31; ++k) EXPECT_EQ(ranAt[k], k * 1000 / 30) << "tick " << k;
    // One wait between consecutive ticks, never a zero or oversleeping one.
    EXPECT_EQ(g_waits.size(), 30u);
    for (const int32_t ms : g_waits) EXPECT_TRUE(ms == 33 || ms == 34) << ms;
}

TEST_F(FlowTest, TheDrawSideRunsItsPassesBeforeTheServerWaits) {
    const std::vector<int32_t> lists = {1, 2};
    for (const int32_t id : lists)
        QTaskList_Register(FlowClock_GetDrawInterpolateQTaskList(), &NewProbe(nullptr, id)->tQTask);
    EXPECT_TRUE(CycleAt(0));
    // Clock frozen: draw passes (the first right after the tick without
    // interpolation) until the draw clock is a period ahead, then a wait for
    // the rest of the period.
    int32_t cycles = 0;
    while (g_waits.empty() && cycles < 10) {
        EXPECT_FALSE(CycleAt(0));
        ++cycles;
    }
    EXPECT_EQ(cycles, 4);
    EXPECT_EQ(g_log, (std::vector<std::string>{"interp1", "interp2", "interp1", "interp2"}));
    EXPECT_EQ(g_waits, std::vector<int32_t>{33});
    EXPECT_EQ(FlowClock_GetDrawDeltaTime(), 83 - 33);
    QTaskList* list = FlowClock_GetDrawInterpolateQTaskList();
    while (QTaskList_GetCount(list)) {
        QTask* t = QTaskList_Get(list, 0);
        QTaskList_Remove(list, t);
        QTask_Delete(t);
    }
}

TEST_F(FlowTest, AListedTaskMayLeaveTheDrawInterpolateListDuringThePass) {
    QTaskList* list = FlowClock_GetDrawInterpolateQTaskList();
    ProbeQTask* probes[3] = {NewProbe(nullptr, 1), NewProbe(nullptr, 2), NewProbe(nullptr, 3)};
    for (ProbeQTask* p : probes) QTaskList_Register(list, &p->tQTask);
    probes[0]->isLeaveList = 1;
    EXPECT_TRUE(CycleAt(0));
    EXPECT_FALSE(CycleAt(0));  // the draw pass right after a tick does not interpolate
    EXPECT_FALSE(CycleAt(0));
    EXPECT_EQ(g_log, (std::vector<std::string>{"interp1", "interp3", "interp2"}));
    EXPECT_EQ(QTaskList_GetCount(list), 2u);
    for (ProbeQTask* p : probes) QTask_Delete(&p->tQTask);
    while (QTaskList_GetCount(list)) QTaskList_Remove(list, QTaskList_Get(list, 0));
}

TEST_F(FlowTest, ATickRunsTheFlowChildrenThenTheAlwaysRunChildrenInListOrder) {
    QTask* flow = FlowClock_GetQTask();
    QTask* always = QTask_GetAlwaysRunQTask();
    ASSERT_NE(always, nullptr);
    NewProbe(flow, 1);
    NewProbe(always, 3);
    NewProbe(flow, 2);
    NewProbe(always, 4);
    EXPECT_TRUE(CycleAt(0));
    EXPECT_EQ(g_log, (std::vector<std::string>{"run1", "run2", "run3", "run4"}));
}

TEST_F(FlowTest, ARunHandlerMayDeleteItsOwnTaskAndTheNextOne) {
    QTask* flow = FlowClock_GetQTask();
    ProbeQTask* a = NewProbe(flow, 1);
    ProbeQTask* b = NewProbe(flow, 2);
    NewProbe(flow, 3);
    a->ptDeleteOnRun[0] = &b->tQTask;
    a->ptDeleteOnRun[1] = &a->tQTask;
    EXPECT_TRUE(CycleAt(0));
    EXPECT_EQ(g_log, (std::vector<std::string>{"run1", "run3"}));
    g_log.clear();
    EXPECT_TRUE(CycleAt(33));
    EXPECT_EQ(g_log, std::vector<std::string>{"run3"});
}

TEST_F(FlowTest, OnlyTheOutermostSuspendPairTakesTimeOutOfTheSchedule) {
    EXPECT_TRUE(CycleAt(0));
    FlowClock_SuspendTiming();
    g_now = 400;
    FlowClock_SuspendTiming();
    g_now = 700;
    FlowClock_ResumeTiming();  // inner: nothing yet
    g_now = 1000;
    FlowClock_ResumeTiming();  // outer: the whole 1000 ms leave the schedule
    FlowClock_ResumeTiming();  // unmatched: ignored
    EXPECT_FALSE(CycleAt(1032));
    EXPECT_TRUE(CycleAt(1033));
    EXPECT_FALSE(CycleAt(1065));
    EXPECT_TRUE(CycleAt(1066));
}

TEST_F(FlowTest, SetFrequencyRestartsTheSchedule) {
    EXPECT_TRUE(CycleAt(0));
    EXPECT_TRUE(CycleAt(33));
    g_now = 500;
    Flow_SetFrequency(10);
    EXPECT_EQ(FlowClock_GetTicks(), 0);
    EXPECT_EQ(FlowClock_GetFrequency(), 10);
    EXPECT_TRUE(CycleAt(500));
    EXPECT_FALSE(CycleAt(599));
    EXPECT_TRUE(CycleAt(600));
}

// The flow's own names, as the running game calls them: each answers what
// the clock door passes on to the layers below.
TEST_F(FlowTest, TheFlowsOwnNamesAnswerWhatTheClockDoorPassesOn) {
    QTask* flow = Flow_GetQTask();
    ASSERT_NE(flow, nullptr);
    EXPECT_EQ(flow->nType, Flow_GetQTaskType());
    EXPECT_EQ(flow, FlowClock_GetQTask());
    EXPECT_EQ(Flow_GetFrequency(), FLOW_FREQUENCY);
    EXPECT_EQ(FlowClock_GetFrequency(), FLOW_FREQUENCY);
    // The draw-interpolate list is the one the draw passes serve.
    QTaskList* list = Flow_GetDrawInterpolateQTaskList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list, FlowClock_GetDrawInterpolateQTaskList());
    EXPECT_NE(Flow_GetDrawInterpolateQTaskEvent(), QTASK_EVENT_NULL);
    EXPECT_EQ(Flow_GetDrawInterpolateQTaskEvent(), FlowClock_GetDrawInterpolateQTaskEvent());
    ProbeQTask* probe = NewProbe(nullptr, 1);
    QTaskList_Register(list, &probe->tQTask);
    // One tick, then draw passes on a frozen clock until the draw side is a
    // period ahead.
    EXPECT_TRUE(CycleAt(0));
    for (int32_t cycle = 0; cycle < 10 && g_waits.empty(); ++cycle) EXPECT_FALSE(CycleAt(0));
    EXPECT_EQ(Flow_GetTicks(), 1);
    EXPECT_EQ(FlowClock_GetTicks(), 1);
    EXPECT_EQ(Flow_GetDrawDeltaTime(), 83 - 33);
    EXPECT_EQ(FlowClock_GetDrawDeltaTime(), Flow_GetDrawDeltaTime());
    EXPECT_EQ(g_log, (std::vector<std::string>{"interp1", "interp1"}));
    QTaskList_Remove(list, &probe->tQTask);
    QTask_Delete(&probe->tQTask);
    // A suspended second leaves the schedule: tick 1 falls due at 1033.
    Flow_SuspendTiming();
    g_now = 1000;
    Flow_ResumeTiming();
    EXPECT_FALSE(CycleAt(1032));
    EXPECT_TRUE(CycleAt(1033));
    // A requested event is the one handled at the end of the cycle.
    Flow_RequestEvent(12);
    App_Run();
    EXPECT_EQ(Flow_GetActiveEvent(), 12);
}

TEST(FlowDeathTest, SetFrequencyRefusesAFrequencyBelowOne) {
    EXPECT_EXIT(Flow_SetFrequency(0), testing::ExitedWithCode(1), "0 ticks per second is not a frequency");
}

TEST_F(FlowTest, TheTickCountIsCopiedAtTheEndOfEveryCycle) {
    for (int32_t now = 0; now <= 100; now += 10) CycleAt(now);
    EXPECT_EQ(Timer_nTicks, FlowClock_GetTicks());
    EXPECT_EQ(Timer_nTicks, 4);
}

// ---- Flow events ----

struct EventCase {
    std::vector<int32_t> requests;  // in one cycle
    int32_t active;  // afterwards
    bool isQuit;
};

TEST_F(FlowTest, TheLastRequestOfACycleIsTheOneHandled) {
    const EventCase cases[] = {
        {{12, FLOW_EVENT_QUIT}, FLOW_EVENT_QUIT, true},
        {{FLOW_EVENT_QUIT, 12}, 12, false},
        {{FLOW_EVENT_QUIT, FLOW_EVENT_NONE}, 12, false},  // 0 withdraws the request
    };
    for (const EventCase& c : cases) {
        for (const int32_t e : c.requests) FlowClock_RequestEvent(e);
        App_Run();
        EXPECT_EQ(Flow_GetActiveEvent(), c.active);
        EXPECT_EQ(Main_GetContinueStatus(), c.isQuit ? 0 : 1);
        Main_SetContinueStatus(1);
    }
}

TEST_F(FlowTest, AnUnknownEventBecomesActiveAndDoesNothingElse) {
    FlowClock_RequestEvent(12);
    App_Run();
    App_Run();
    EXPECT_EQ(Flow_GetActiveEvent(), 12);
    EXPECT_EQ(Main_GetContinueStatus(), 1);
}

TEST_F(FlowTest, QuitEventsEndTheRunAtTheEndOfTheirCycle) {
    for (const int32_t event : {FLOW_EVENT_QUIT, FLOW_EVENT_QUIT_NOW}) {
        FlowClock_RequestEvent(event);
        App_Run();
        EXPECT_EQ(Main_GetContinueStatus(), 0) << event;
        EXPECT_EQ(Flow_GetActiveEvent(), event);
        Main_SetContinueStatus(1);
    }
}

TEST_F(FlowTest, MenuEventsOnADedicatedServerQuitOneCycleLater) {
    for (const int32_t event : {FLOW_EVENT_MAINMENU, FLOW_EVENT_ABORT_TO_MENU, FLOW_EVENT_ABORT_TO_MENU_ALT}) {
        FlowClock_RequestEvent(event);
        App_Run();
        EXPECT_EQ(Flow_GetActiveEvent(), FLOW_EVENT_MAINMENU) << event;
        EXPECT_EQ(Main_GetContinueStatus(), 1) << event;
        App_Run();
        EXPECT_EQ(Flow_GetActiveEvent(), FLOW_EVENT_QUIT) << event;
        EXPECT_EQ(Main_GetContinueStatus(), 0) << event;
        Main_SetContinueStatus(1);
    }
}

TEST_F(FlowTest, RestartBecomesTheGameEventAndRestartsTheSchedule) {
    for (int32_t now = 0; now <= 100; now += 10) CycleAt(now);
    g_now = 200;
    FlowClock_RequestEvent(FLOW_EVENT_RESTART_GAME);
    App_Run();
    EXPECT_EQ(Flow_GetActiveEvent(), FLOW_EVENT_GAME);
    EXPECT_EQ(FlowClock_GetTicks(), 0);
    EXPECT_TRUE(CycleAt(200));
}

// ---- Script functions and constants ----

TEST_F(FlowTest, ScriptsNameTheFirstFiveEventsAndRequestAnyEvent) {
    const struct {
        const char* zName;
        int32_t nEvent;
    } constants[] = {
        {"FLOW_EVENT_QUIT", FLOW_EVENT_QUIT},       {"FLOW_EVENT_INTRO", FLOW_EVENT_INTRO},
        {"FLOW_EVENT_MAINMENU", FLOW_EVENT_MAINMENU}, {"FLOW_EVENT_GAME", FLOW_EVENT_GAME},
        {"FLOW_EVENT_RESTART_GAME", FLOW_EVENT_RESTART_GAME},
    };
    for (const auto& c : constants) EXPECT_EQ(Script_ParseLineInt32(c.zName), c.nEvent) << c.zName;
    // The request answers 1 as integer and real; the script's event is handled at the end of the cycle.
    EXPECT_EQ(Script_ParseLineInt32("Flow_RequestEvent(12)"), 1);
    EXPECT_EQ(Script_ParseLineFloat("Flow_RequestEvent(FLOW_EVENT_INTRO)"), 1.0);
    App_Run();
    EXPECT_EQ(Flow_GetActiveEvent(), FLOW_EVENT_INTRO);
}

TEST_F(FlowTest, TheCreditsFlagIsReadOnceByScripts) {
    EXPECT_EQ(Script_ParseLineInt32("Flow_IsPlayCredits()"), 0);
    FlowClock_RequestEvent(FLOW_EVENT_CREDITS);
    App_Run();
    EXPECT_EQ(Flow_GetActiveEvent(), FLOW_EVENT_CREDITS);
    EXPECT_EQ(Script_ParseLineFloat("Flow_IsPlayCredits()"), 1.0);
    EXPECT_EQ(Script_ParseLineInt32("Flow_IsPlayCredits()"), 0);
}

// ---- The whole process ----

// Runs the process the way main does, in a fresh working directory; the test
// hook `drive` is called on every idle wait.
[[noreturn]] void RunServerProcess(void (*drive)(int32_t)) {
    int32_t status = -1;
    std::string log = "missing";
    {
        vaq2test::TempDir dir;
        vaq2test::ScopedCwd cwd(dir.path());
        if (!vaq2test::InstallSampleData(dir.path())) std::exit(2);
        // An operator's own console password: the built-in one would warn.
        vaq2test::WriteFile(dir.file("networkconfig.cfg"), "lo rconpass(\"fl0wTest\");\n");
        FlowClock_SetClockFn(FakeClock);
        FlowClock_SetWaitFn(drive);
        const std::string port = vaq2test::PortOption(vaq2test::FreeLoopbackPort());
        const char* argv[] = {"vaq2server", vaq2test::SAMPLE_LEVEL_OPTION, vaq2test::LOOPBACK_BIND_OPTION,
                              port.c_str()};
        status = AppMain_Main(4, argv);
        if (vaq2test::FileExists(dir.file("warninglog.txt"))) log = "[" + vaq2test::ReadFile(dir.file("warninglog.txt")) + "]";
    }
    std::fprintf(stderr, "warninglog.txt %s\n", log.c_str());
    std::exit(status);
}

// The main-menu event, which a dedicated server turns into the quit event.
void RequestMainMenuOnce(int32_t) {
    static bool isRequested = false;
    if (!isRequested) FlowClock_RequestEvent(FLOW_EVENT_MAINMENU);
    isRequested = true;
}

void SendStopSignal(int32_t) { std::raise(SIGTERM); }

TEST(FlowProcessDeathTest, TheQuitEventEndsTheProcessWithStatus0AfterClosingEverything) {
    EXPECT_EXIT(RunServerProcess(RequestMainMenuOnce), testing::ExitedWithCode(0), "warninglog.txt \\[\\]");
}

TEST(FlowProcessDeathTest, ATerminationSignalTakesTheQuitEventsRoad) {
    EXPECT_EXIT(RunServerProcess(SendStopSignal), testing::ExitedWithCode(0), "warninglog.txt \\[\\]");
}

}  // namespace
