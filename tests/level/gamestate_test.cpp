// The game state and clock the layers below the running game read: the
// answers with nothing installed (a game or flow module that is not open),
// the installed table's answers, and the state kept in the level core.
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/random.h"
#include "level/flowclock.h"
#include "level/gamestate.h"
#include "level/missionstats.h"

namespace {

// Each test starts and ends with no game, save, view or flow table and no difficulty hook
// installed, so no table from one test can answer in the next. Mode and mission are not held by
// any table: they are saved here and put back in TearDown.
class GameStateDoor : public testing::Test {
protected:
    void SetUp() override {
        // All three game tables are cleared, because each one answers only its own queries.
        RemoveGame();
        FlowClock_InstallTable(nullptr);
        MissionStats_InstallDifficultyFn(nullptr);
        // Mode and mission are read after the tables are gone. Tests that set them or call
        // GameState_Reset therefore leave no trace.
        mode_ = GameState_GetGameMode();
        mission_ = GameState_GetGameMission();
    }
    void TearDown() override {
        // Tables are removed before mode and mission are restored, so the restore goes to the
        // level core alone.
        RemoveGame();
        FlowClock_InstallTable(nullptr);
        MissionStats_InstallDifficultyFn(nullptr);
        GameState_SetGameMode(mode_);
        GameState_SetGameMission(mission_);
    }
    // Clears the game, save and view tables together, which is the same as a game module that was
    // never opened.
    static void RemoveGame() {
        GameState_InstallTable(nullptr);
        GameState_InstallSaveTable(nullptr);
        GameState_InstallViewTable(nullptr);
    }
    // Mode and mission as found at SetUp, written back in TearDown.
    int32_t mode_ = 0;
    int32_t mission_ = 0;
};

// With nothing installed, every pointer query answers null and every count or flag answers 0.
// String outputs are emptied, and both random-state queries answer the idle state. The actions are
// called only to show they return without a table.
TEST_F(GameStateDoor, WithoutAGameEveryQueryAnswersNoneAndEveryActionDoesNothing) {
    EXPECT_EQ(GameState_GetGame(), nullptr);
    EXPECT_EQ(GameState_IsGame(), 0);
    EXPECT_EQ(GameState_GetWorld(), nullptr);
    EXPECT_EQ(GameState_GetHumanCamera(), nullptr);
    EXPECT_EQ(GameState_GetMicrophone(), nullptr);
    EXPECT_EQ(GameState_GetPlayerQTask(0), nullptr);
    EXPECT_EQ(GameState_GetRandomState(), GameState_GetIdleRandomState()) << "draws never meet a missing state";
    GameState_SetGameStatus(GAME_STATUS_LEVEL_FAILED);
    GameState_LockMicrophone(nullptr);
    GameState_RefreshAfterLevelLoad();
    GameState_RefreshAfterLevelDelete();
    GameState_CreateMissionScoreScreen();
    GameState_Restart();
    GameState_LoadCarryOverMP(1);
    GameState_SaveToSlot(0);
    EXPECT_EQ(GameState_LoadFromSlot(0), 0);
    EXPECT_EQ(GameState_CheckQuickLoad(0), 0);
    EXPECT_EQ(GameState_CheckQuickSave(), 0);
    // -7 is a value no query could write, so an untouched slot can be told apart from a written
    // one.
    int32_t slot = -7;
    EXPECT_EQ(GameState_FindNewestSaveGame(&slot), 0);
    EXPECT_EQ(slot, -7) << "no newest save leaves the slot alone";
    // Each buffer starts as "x", so the empty-string checks below fail if a call leaves its buffer
    // alone instead of clearing it.
    char name[8] = "x";
    char date[8] = "x";
    char info[8] = "x";
    GameState_CreateSaveFilenameForSlot(name, sizeof name, 1);
    EXPECT_EQ(GameState_GetSaveSlotStrings("save", date, sizeof date, info, sizeof info), 0);
    EXPECT_STREQ(name, "");
    EXPECT_STREQ(date, "");
    EXPECT_STREQ(info, "");
    // The buffer is refilled so that GetLoadFont has to clear it itself.
    std::strcpy(name, "x");
    GameState_GetLoadFont(name, sizeof name, "font");
    EXPECT_STREQ(name, "") << "no font without a game module";
    EXPECT_EQ(GameState_GetQCamera(), nullptr);
    EXPECT_EQ(GameState_GetMissionScoreScreen(), nullptr);
    EXPECT_EQ(GameState_GetDrawRandomState(), GameState_GetIdleRandomState());
}

// Mode and mission are answered from state in the level core, not from a table. Reset returns them
// to single-player and mission 0.
TEST_F(GameStateDoor, ModeAndMissionAnswerWhatWasSetWithoutAnyTable) {
    GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    GameState_SetGameMission(42);
    EXPECT_EQ(GameState_GetGameMode(), GAME_GAMEMODE_MULTIPLAYER);
    EXPECT_EQ(GameState_GetGameMission(), 42);
    GameState_Reset();
    EXPECT_EQ(GameState_GetGameMode(), GAME_GAMEMODE_SINGLEPLAYER);
    EXPECT_EQ(GameState_GetGameMission(), 0);
}

// Reset reseeds the idle state from RANDOM_SEED0..2. So the first draw after any Reset is the
// same, however many draws came before.
TEST_F(GameStateDoor, ResetReseedsTheIdleRandomState) {
    GameState_Reset();
    const uint32_t first = Random_GetRandomNumber(GameState_GetRandomState());
    // A second draw moves the state on. Only a reseed can bring the first value back.
    Random_GetRandomNumber(GameState_GetRandomState());
    GameState_Reset();
    EXPECT_EQ(Random_GetRandomNumber(GameState_GetRandomState()), first);
    // A Random built from the three seed constants must draw what the reset idle state draws,
    // which pins the seed values Reset uses.
    Random fresh{RANDOM_SEED0, RANDOM_SEED1, RANDOM_SEED2};
    GameState_Reset();
    EXPECT_EQ(Random_GetRandomNumber(GameState_GetRandomState()), Random_GetRandomNumber(&fresh));
}

// A running game of the test's own: each entry records that it was asked.
int32_t g_asked = 0;
// The last integer argument an entry received, to check that the wrapper forwards its argument
// unchanged.
int32_t g_lastArgument = 0;
// The task whose address every pointer-returning entry gives back, so answers can be compared by
// address.
QTask g_game{};
// Seeded apart from the idle state, so the test can tell which state GetRandomState returned.
Random g_random{1, 2, 3};

// Sets bit `bit` of g_asked.
void Ask(int32_t bit) { g_asked |= 1 << bit; }

// Game actions use bits 0, 2, 3, 5, 6 and 8. Entries not named here are value-initialized to null,
// and the wrappers then answer as if no game were installed.
constexpr GameStateTable kTestGame = {
    .pfGetGame = [] { return &g_game; },
    .pfGetWorld = [] { return static_cast<World*>(nullptr); },
    .pfGetRandomState = [] { return &g_random; },
    .pfGetDrawRandomState = [] { return GameState_GetIdleRandomState(); },
    .pfGetPlayerQTask = [](int32_t slot) { g_lastArgument = slot; return &g_game; },
    .pfSetGameStatus = [](int32_t status) { g_lastArgument = status; Ask(0); },
    .pfRefreshAfterLevelLoad = [] { Ask(2); },
    .pfRefreshAfterLevelDelete = [] { Ask(3); },
    .pfRestart = [] { Ask(5); },
    .pfLoadCarryOverMP = [](int32_t mission) { g_lastArgument = mission; Ask(6); },
    .pfIsPaused = [] { return 7; },
    .pfSetPaused = [](int32_t flag) { g_lastArgument = flag; Ask(8); },
};
// Save actions use bit 7. Load and quick-load return their slot plus 100 or 200, so a result also
// proves which slot went through.
constexpr GameSaveTable kTestSaves = {
    .pfSaveToSlot = [](int32_t slot) { g_lastArgument = slot; Ask(7); },
    .pfLoadFromSlot = [](int32_t slot) { return slot + 100; },
    .pfCheckQuickLoad = [](int32_t slot) { return slot + 200; },
    .pfCheckQuickSave = [] { return 3; },
    .pfFindNewestSaveGame = [](int32_t* slot) { *slot = 4; return 1; },
};
// View actions use bits 1, 4 and 9. These entries answer for camera, microphone and score screen,
// not for the game table.
constexpr GameViewTable kTestView = {
    .pfGetHumanCamera = [] { return &g_game; },
    .pfGetMicrophone = [] { return &g_game; },
    .pfLockMicrophone = [](QTask*) { Ask(1); },
    .pfApplyPerformanceLevel = [] { Ask(9); },
    .pfCreateMissionScoreScreen = [] { Ask(4); },
};

// With all three tables installed, every wrapper reaches its entry. After removal, the same
// queries fall back to the empty answers again.
TEST_F(GameStateDoor, AnInstalledGameAnswersUntilItIsRemoved) {
    g_asked = 0;
    GameState_InstallTable(&kTestGame);
    GameState_InstallSaveTable(&kTestSaves);
    GameState_InstallViewTable(&kTestView);
    EXPECT_EQ(GameState_GetGame(), &g_game);
    EXPECT_EQ(GameState_IsGame(), 1);
    EXPECT_EQ(GameState_GetRandomState(), &g_random);
    EXPECT_EQ(GameState_GetPlayerQTask(2), &g_game);
    EXPECT_EQ(g_lastArgument, 2);
    GameState_SetGameStatus(GAME_STATUS_LEVEL_COMPLETE);
    EXPECT_EQ(g_lastArgument, GAME_STATUS_LEVEL_COMPLETE);
    GameState_LockMicrophone(nullptr);
    GameState_RefreshAfterLevelLoad();
    GameState_RefreshAfterLevelDelete();
    GameState_CreateMissionScoreScreen();
    GameState_Restart();
    GameState_LoadCarryOverMP(17);
    EXPECT_EQ(g_lastArgument, 17);
    GameState_SaveToSlot(5);
    EXPECT_EQ(g_lastArgument, 5);
    GameState_SetPaused(1);
    EXPECT_EQ(g_lastArgument, 1);
    GameState_ApplyPerformanceLevel();
    EXPECT_EQ(GameState_IsPaused(), 7);
    EXPECT_EQ(g_asked, 0x3FF) << "every action reached the game";
    // Slot 1 goes through pfLoadFromSlot, which returns 1 + 100 = 101.
    EXPECT_EQ(GameState_LoadFromSlot(1), 101);
    EXPECT_EQ(GameState_CheckQuickLoad(1), 201);
    EXPECT_EQ(GameState_CheckQuickSave(), 3);
    int32_t slot = 0;
    EXPECT_EQ(GameState_FindNewestSaveGame(&slot), 1);
    EXPECT_EQ(slot, 4);
    EXPECT_EQ(GameState_GetHumanCamera(), &g_game);
    EXPECT_EQ(GameState_GetMicrophone(), &g_game);
    // Entries a table leaves null answer as no game does.
    char name[8] = "x";
    // No table shown sets a save-filename or QCamera entry, so these answer as the empty case
    // does.
    GameState_CreateSaveFilenameForSlot(name, sizeof name, 1);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(GameState_GetQCamera(), nullptr);
    // Removal alone is enough: no other reset is needed before the empty answers come back.
    RemoveGame();
    EXPECT_EQ(GameState_GetGame(), nullptr);
    EXPECT_EQ(GameState_GetRandomState(), GameState_GetIdleRandomState());
    EXPECT_EQ(GameState_GetHumanCamera(), nullptr);
    EXPECT_EQ(GameState_LoadFromSlot(1), 0);
}

// Each table answers only its own wrappers. A save table alone does not make IsGame true, and a
// view table does not route Restart.
TEST_F(GameStateDoor, EachTableAnswersOnlyItsOwnConcern) {
    g_asked = 0;
    GameState_InstallSaveTable(&kTestSaves);
    EXPECT_EQ(GameState_IsGame(), 0) << "saves installed alone make no game";
    EXPECT_EQ(GameState_GetHumanCamera(), nullptr);
    EXPECT_EQ(GameState_CheckQuickSave(), 3);
    // Removing only the save table makes CheckQuickSave drop to 0, while the view table keeps
    // answering.
    GameState_InstallSaveTable(nullptr);
    GameState_InstallViewTable(&kTestView);
    EXPECT_EQ(GameState_GetMicrophone(), &g_game);
    EXPECT_EQ(GameState_CheckQuickSave(), 0);
    GameState_Restart();
    EXPECT_EQ(g_asked, 0) << "the view table answers no game action";
}

// With no flow table, clock queries read 0 or null. SetFrequency is dropped rather than stored, so
// GetFrequency stays 0.
TEST_F(GameStateDoor, WithoutAFlowTheClockStandsAndRequestsAreDropped) {
    EXPECT_EQ(FlowClock_GetQTask(), nullptr);
    EXPECT_EQ(FlowClock_GetTicks(), 0);
    EXPECT_EQ(FlowClock_GetFrequency(), 0);
    EXPECT_EQ(FlowClock_GetDrawDeltaTime(), 0);
    EXPECT_EQ(FlowClock_GetDrawInterpolateQTaskEvent(), QTASK_EVENT_NULL);
    EXPECT_EQ(FlowClock_GetDrawInterpolateQTaskList(), nullptr);
    FlowClock_SuspendTiming();
    FlowClock_ResumeTiming();
    FlowClock_RequestEvent(FLOW_EVENT_QUIT);
    FlowClock_SetFrequency(60);
    EXPECT_EQ(FlowClock_GetFrequency(), 0);
}

// Suspend adds one and Resume takes one away, so a matched pair leaves 0.
int32_t g_suspends = 0;
// The last event requested. SetFrequency writes 100 + frequency, so it can be told apart from an
// event number.
int32_t g_requested = 0;

constexpr FlowClockTable kTestFlow = {
    .pfGetQTask = [] { return &g_game; },
    .pfRequestEvent = [](int32_t event) { g_requested = event; },
    .pfGetFrequency = [] { return 30; },
    .pfGetTicks = [] { return 1234; },
    .pfGetDrawDeltaTime = [] { return -16; },
    .pfSuspendTiming = [] { ++g_suspends; },
    .pfResumeTiming = [] { --g_suspends; },
    .pfGetDrawInterpolateQTaskEvent = [] { return static_cast<QTaskEvent>(9); },
    .pfGetDrawInterpolateQTaskList = [] { return static_cast<QTaskList*>(nullptr); },
    .pfSetFrequency = [](int32_t frequency) { g_requested = 100 + frequency; },
};

// Each FlowClock wrapper forwards to the installed table. Removing the table stops the clock at 0
// again.
TEST_F(GameStateDoor, AnInstalledFlowAnswersTheClock) {
    g_suspends = 0;
    FlowClock_InstallTable(&kTestFlow);
    EXPECT_EQ(FlowClock_GetQTask(), &g_game);
    EXPECT_EQ(FlowClock_GetTicks(), 1234);
    EXPECT_EQ(FlowClock_GetFrequency(), 30);
    EXPECT_EQ(FlowClock_GetDrawDeltaTime(), -16);
    EXPECT_EQ(FlowClock_GetDrawInterpolateQTaskEvent(), static_cast<QTaskEvent>(9));
    FlowClock_SuspendTiming();
    EXPECT_EQ(g_suspends, 1);
    FlowClock_ResumeTiming();
    EXPECT_EQ(g_suspends, 0);
    FlowClock_RequestEvent(FLOW_EVENT_ABORT_TO_MENU);
    EXPECT_EQ(g_requested, FLOW_EVENT_ABORT_TO_MENU);
    FlowClock_SetFrequency(60);
    // SetFrequency(60) arrives as 100 + 60 = 160.
    EXPECT_EQ(g_requested, 160);
    FlowClock_InstallTable(nullptr);
    EXPECT_EQ(FlowClock_GetTicks(), 0);
}

// Kept global because a captureless lambda, which the table needs, can only read state that is not
// local.
int32_t g_ownTicks = 0;

// GetTable returns the installed table by address and never returns null. A copy with one entry
// swapped overrides that one answer and keeps the rest.
TEST_F(GameStateDoor, ACopyOfTheInstalledTableCanStandInForOneAnswer) {
    EXPECT_EQ(FlowClock_GetTable()->pfGetTicks(), 0) << "the neutral table, not null, with nothing installed";
    FlowClock_InstallTable(&kTestFlow);
    ASSERT_EQ(FlowClock_GetTable(), &kTestFlow);
    FlowClockTable own = *FlowClock_GetTable();
    own.pfGetTicks = [] { return g_ownTicks; };
    g_ownTicks = 7;
    FlowClock_InstallTable(&own);
    EXPECT_EQ(FlowClock_GetTicks(), 7);
    EXPECT_EQ(FlowClock_GetQTask(), &g_game) << "every other answer is still the flow's";
    EXPECT_EQ(FlowClock_GetFrequency(), 30);
    FlowClock_InstallTable(&kTestFlow);
    EXPECT_EQ(FlowClock_GetTicks(), 1234);
}

// Sums of the milliseconds passed to the sleep and wait hooks.
int32_t g_slept = 0;
int32_t g_waited = 0;

// Sleep and WaitMilliseconds go to whichever hook is set. GetWaitFn returns the hook, and setting
// null clears it.
TEST_F(GameStateDoor, SleepsAndWaitsGoThroughTheirHooksWhoeverOpened) {
    g_slept = 0;
    g_waited = 0;
    FlowClock_SetSleepFn([](int32_t ms) { g_slept += ms; });
    FlowClock_SetWaitFn([](int32_t ms) { g_waited += ms; });
    FlowClock_Sleep(500);
    FlowClock_WaitMilliseconds(20);
    EXPECT_EQ(g_slept, 500);
    EXPECT_EQ(g_waited, 20);
    EXPECT_NE(FlowClock_GetWaitFn(), nullptr);
    FlowClock_SetSleepFn(nullptr);
    FlowClock_SetWaitFn(nullptr);
    EXPECT_EQ(FlowClock_GetWaitFn(), nullptr);
}

// ReadClock widens a 32-bit source into 64 bits across its wrap. A reading of INT32_MAX - 5
// followed by one of INT32_MAX + 10 (negative as int32) must differ by 15.
TEST_F(GameStateDoor, TheClockExtendsItsSourceAcrossTheWrap) {
    // Static so the captureless lambda can read it.
    static int32_t reading;
    reading = INT32_MAX - 5;
    FlowClock_SetClockFn([] { return reading; });
    const int64_t before = FlowClock_ReadClock();
    reading = static_cast<int32_t>(static_cast<uint32_t>(INT32_MAX) + 10u);  // wraps to negative
    EXPECT_EQ(FlowClock_ReadClock() - before, 15);
    FlowClock_SetClockFn(nullptr);
}

// Init clears the stats and takes the mission ID from the game mission. Difficulty comes from the
// installed hook, or 0 without one.
TEST_F(GameStateDoor, MissionStatsStartAtTheDifficultyAndMissionOfTheGame) {
    GameState_SetGameMission(12);
    MissionStats stats{};
    // A nonzero kill count shows that Init clears fields it does not set from the game.
    stats.nKills = 5;
    MissionScoreSettings_Init(&stats);
    EXPECT_EQ(stats.nKills, 0);
    EXPECT_EQ(stats.iMissionID, 12);
    EXPECT_EQ(stats.eGameDifficulty, 0) << "no settings open: the closed profile's difficulty";
    MissionStats_InstallDifficultyFn([] { return 2; });
    MissionScoreSettings_Init(&stats);
    EXPECT_EQ(stats.eGameDifficulty, 2);
    // Init is given null to show that it returns without writing.
    MissionScoreSettings_Init(nullptr);
}

}  // namespace
