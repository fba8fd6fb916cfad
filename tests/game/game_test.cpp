// The running game and the network game start: the flow's game event on a
// dedicated server, the game's creation and deletion roads, and the game
// module's state, fonts and script symbols. The services that are not built
// yet add their calls to the call trace, which these tests read; the network
// services are checked through their state.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "common/sample_data.h"
#include "common/test_support.h"
#include "foundation/app.h"
#include "foundation/random.h"
#include "foundation/resource.h"
#include "foundation/tasklist.h"
#include "foundation/timer.h"
#include "foundation/calltrace.h"
#include "game/app.h"
#include "game/flow.h"
#include "game/config.h"
#include "game/game.h"
#include "level/level.h"
#include "models/animsound.h"
#include "models/animtrigger.h"
#include "multiplayer/mapcontrol.h"
#include "models/mtp.h"
#include "multiplayer/teammanager.h"
#include "multiplayer/netmanagermaps.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/query/ase.h"
#include "multiplayer/query/consoled.h"
#include "multiplayer/query/gamespy.h"
#include "multiplayer/networkconfig.h"
#include "mkdata/packwriter.h"
#include "mkdata/spritewriter.h"
#include "ui/menu/loadingscreen.h"
#include "ui/menu/menumanager.h"
#include "presentation/display.h"
#include "presentation/fontmanager.h"
#include "presentation/palette.h"
#include "presentation/soundsys.h"
#include "script/script.h"
#include "ui/debug/debugconsoletask.h"
#include "world/world.h"

namespace {

std::vector<std::string> g_calls;
// The network manager's state at each call: messages held back (depth of
// the buffering stack) and the game started.
struct NetState {
    int32_t nBuffered;
    int32_t isStarted;
    bool operator==(const NetState&) const = default;
};
std::vector<NetState> g_states;
std::vector<std::string> g_netLog;
int32_t g_now = 0;
std::vector<int32_t> g_sleeps;

int32_t FakeClock() { return g_now; }
void FakeWait(int32_t ms) { g_now += ms; }
void FakeSleep(int32_t ms) { g_sleeps.push_back(ms); }

int32_t Buffered() {
    const NetManagerQTask* m = NetManager_GetManager();
    return m ? m->nBufferingTop + 1 : -1;
}

void Note(std::string text) {
    g_calls.push_back(std::move(text));
    g_states.push_back({Buffered(), NetManager_IsShouldSendServerInfo()});
}

// Every stand-in call.
void Observe(const char* call) { Note(call); }

// What the loading screens showed, read from their records frame by frame: a
// new screen ("Loading <total> <mission>"), each new status line ("Shown
// <text>"), and the progress of the last frame drawn.
std::string g_shownStatus;
int32_t g_loadingProgress = -1;
void ObserveLoading(const LoadingScreen* screen) {
    if (screen->nFrames == 1) {
        Note("Loading " + std::to_string(screen->nTotal) + " " + std::to_string(screen->nMissionID));
        g_shownStatus.clear();
    }
    if (g_shownStatus != screen->zStatus) {
        g_shownStatus = screen->zStatus;
        Note("Shown " + g_shownStatus);
    }
    g_loadingProgress = screen->nProgress;
}

// The loaded model packages by file name, in list order.
std::string PackageFiles() {
    std::string out;
    for (int32_t i = 0; i < MTP_GetMTPCount(); ++i) {
        const char* file = Resource_GetFilenameByPointer(MTP_GetMTP(i)->pData);
        out += std::string(i ? "," : "") + (file ? file : "?");
    }
    return out;
}

// A package's free, seen by the packages left once it is unlinked, and
// whether the game's world still stood at that moment.
void NoteFree(const char* label) {
    if (std::string(label) == "Freeing .mtp data...")
        Note("MTP_Free, left: " + PackageFiles() + (World_ptActiveWorld ? " (world)" : ""));
}

// The game's keep-alive before each long loading step (the loaders it calls
// keep the network alive on their own as well, under their own labels).
void NoteKeepAlive(const char* label) {
    if (std::string(label) == "Game") Note("net");
}

void ClearTrace() {
    g_calls.clear();
    g_states.clear();
    g_shownStatus.clear();
    g_loadingProgress = -1;
}

// Lines of the multiplayer log without their time stamps.
void KeepNetLog(const char* line) {
    const std::string s(line);
    const size_t close = s.find("] ");
    g_netLog.push_back(close == std::string::npos ? s : s.substr(close + 2));
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The calls that begin with one of the prefixes, in order.
std::vector<std::string> Calls(std::initializer_list<const char*> prefixes) {
    std::vector<std::string> out;
    for (const std::string& c : g_calls)
        for (const char* p : prefixes)
            if (StartsWith(c, p)) {
                out.push_back(c);
                break;
            }
    return out;
}

// The network state at the calls that begin with the prefix, in order.
std::vector<NetState> StatesAt(const char* prefix) {
    std::vector<NetState> out;
    for (size_t i = 0; i < g_calls.size(); ++i)
        if (StartsWith(g_calls[i], prefix)) out.push_back(g_states[i]);
    return out;
}

// The reporters' tasks under the network manager, in the order ASE, GameSpy,
// console listener; null for one not running, and one of each at most.
std::vector<QTask*> Reporters() {
    std::vector<QTask*> out;
    const QTask* manager = NetManager_GetQTask();
    for (QTaskType type : {ASE_GetQTaskType(), GameSpy_GetQTaskType(), Consoled_GetQTaskType()}) {
        QTask* first = manager ? QTask_GetFirstChildOfType(manager, type) : nullptr;
        EXPECT_TRUE(!first || !QTask_GetNextSiblingOfType(first, type));
        out.push_back(first);
    }
    return out;
}

// Texts shown on the loading screen, and the keep-alives between them.
std::vector<std::string> ShownAndNet() {
    std::vector<std::string> out;
    for (const std::string& c : g_calls) {
        if (c == "net") out.push_back(c);
        if (StartsWith(c, "Shown ")) out.push_back(c.substr(6));
    }
    return out;
}

// The in-game menu's navigation switch, recorded in the call trace (with the
// network state at the call) on its way to the menu manager.
MenuManagerTable g_menuLink{};
void TraceNavigation(int32_t flag) {
    CallTrace_Add("MenuManager_EnableNavigation %d", flag);
    MenuManager_GetLinkTable()->pfEnableNavigation(flag);
}

// The start-up chain of a dedicated server hosting the sample mission, with
// the root task, the injected clock and the fixed waits recorded.
class GameTest : public vaq2test::ChainFixture {
protected:
    // The server binds a free port on loopback.
    std::vector<const char*> ChainArgs() const override {
        return {vaq2test::SAMPLE_LEVEL_OPTION, vaq2test::LOOPBACK_BIND_OPTION, port_.c_str()};
    }
    int32_t nPort_ = vaq2test::FreeLoopbackPort();
    std::string port_ = vaq2test::PortOption(nPort_);

    void SetUp() override {
        ClearTrace();
        g_netLog.clear();
        g_sleeps.clear();
        g_now = 0;
        FlowClock_SetClockFn(FakeClock);
        FlowClock_SetWaitFn(FakeWait);
        FlowClock_SetSleepFn(FakeSleep);
        ChainFixture::SetUp();
        g_menuLink = *MenuManager_GetLinkTable();
        g_menuLink.pfEnableNavigation = TraceNavigation;
        MenuManager_SetTable(&g_menuLink);
        Flow_New(nullptr);
        Main_SetContinueStatus(1);
        CallTrace_SetReader(Observe);
        LoadingScreen_SetObserver(ObserveLoading);
        NetManager_SetLogObserver(KeepNetLog);
    }

    void TearDown() override {
        NetManager_SetLogObserver(nullptr);
        LoadingScreen_SetObserver(nullptr);
        CallTrace_SetReader(nullptr);
        App_SetNetworkInterruptFns(nullptr, nullptr);
        QTask_Delete(FlowClock_GetQTask());
        FlowClock_SetSleepFn(nullptr);
        FlowClock_SetWaitFn(nullptr);
        FlowClock_SetClockFn(nullptr);
        ChainFixture::TearDown();
    }

    // Requests the game event and runs the cycle that handles it.
    static void RunGameEvent() {
        FlowClock_RequestEvent(FLOW_EVENT_GAME);
        App_Run();
    }
};

// ---- The network game start ----

TEST_F(GameTest, ADedicatedServerWithoutIPHostsTheLevelOptionsMission) {
    const int32_t buffered = Buffered();
    const int32_t before = Timer_Read();
    RunGameEvent();
    const int32_t after = Timer_Read();
    ASSERT_NE(GameState_GetGame(), nullptr);
    EXPECT_EQ(GameState_GetGameMission(), vaq2test::SAMPLE_MISSION_ID);
    EXPECT_EQ(GameState_GetGameMode(), GAME_GAMEMODE_MULTIPLAYER);
    // The host road: steps 3, 8 (server, on the port asked for), 9, 16, 17,
    // 19, 21 and 23 with the common steps, and no client step.
    NetManagerQTask* m = NetManager_GetManager();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(NetManager_GetActiveSettngs()->nMissionID, vaq2test::SAMPLE_MISSION_ID);  // 3
    EXPECT_NE(m->ptServer, nullptr);  // 8
    EXPECT_EQ(m->ptClient, nullptr);
    EXPECT_EQ(m->nLocalNetworkID, 0);
    EXPECT_EQ(NetManager_GetServerPort(), nPort_);
    EXPECT_EQ(NetManager_isSessionSelected(), 0);  // 9
    EXPECT_EQ(m->nSpectateTarget, -1);
    EXPECT_STREQ(NetManager_GetActiveSettngs()->zVersion, App_GetVersionNumberString());  // 13
    EXPECT_EQ(NetManager_GetNextClient(nullptr), nullptr);  // 16: a dedicated server has no client of its own
    EXPECT_EQ(MapControl_IsLoading(), 0);  // 19
    EXPECT_EQ(NetManager_IsShouldSendServerInfo(), 1);
    EXPECT_GE(m->nLastReceived, before);  // 21
    EXPECT_LE(m->nLastReceived, after);
    for (QTask* reporter : Reporters()) EXPECT_NE(reporter, nullptr);  // 23
    // Mode 10 is set while the game messages are held back and the game is not
    // started; the road ends with the hold undone and the game started.
    EXPECT_EQ(StatesAt("MenuManager_EnableNavigation"), (std::vector<NetState>{{buffered + 1, 0}}));
    EXPECT_EQ(Buffered(), buffered);
    EXPECT_EQ(NetManager_GetMode(), NETMANAGER_MODE_LOADED);
    // 17: the map clock runs from round 1 under the configured limits (the
    // default team score 3), and the scores start at 0.
    const MapControl* control = MapControl_GetControl();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->nRoundsPlayed, 1);
    EXPECT_EQ(control->isStateValid, 1);
    EXPECT_EQ(control->nScoreLimit, 3);
    EXPECT_EQ(control->nMapEndTime, -1);
    EXPECT_EQ(TeamManager_GetScore(0), 0);
    EXPECT_EQ(TeamManager_GetScore(1), 0);
    // The settling waits of step 10, and the level loaded under the game.
    EXPECT_EQ(g_sleeps, (std::vector<int32_t>{500, 500}));
    EXPECT_NE(Level_GetStaticQTask(), nullptr);
    EXPECT_NE(Level_GetDynamicQTask(), nullptr);
    // Every loading screen made on the road is gone at its end.
    EXPECT_FALSE(Calls({"Loading "}).empty());
    EXPECT_EQ(LoadingScreen_GetLiveCount(), 0);
}

TEST_F(GameTest, AMapChangeOnTheServerLeavesOutTheFirstTimeSteps) {
    RunGameEvent();
    ASSERT_NE(GameState_GetGame(), nullptr);
    QTask_Delete(GameState_GetGame());  // as the level change does before it asks for the next game
    MapControl_ServerRoundComplete();
    TeamManager_SetScore(1, 2);
    NetManagerQTask* m = NetManager_GetManager();
    ASSERT_NE(m, nullptr);
    NetworkContext* server = m->ptServer;
    const std::vector<QTask*> reporters = Reporters();
    // Marks that only the first-time steps would undo.
    NetManager_GetActiveSettngs()->nMissionID = 99;
    m->nClockBase = 1234;
    m->nLastReceived = -5;
    m->nSpectateTarget = 6;
    NetManager_GetActiveSettngs()->zVersion[0] = 0;
    const int32_t buffered = Buffered();
    ClearTrace();
    RunGameEvent();
    ASSERT_NE(GameState_GetGame(), nullptr);
    // Connected with the server's id: no session data, no set-up, no
    // first-time data, no new server client, no input reset, no reporters;
    // the common settings and the server's settings are refreshed, and the
    // humans come back and the scoreboard fills (15).
    ASSERT_EQ(NetManager_GetManager(), m);
    EXPECT_EQ(NetManager_GetActiveSettngs()->nMissionID, 99);
    EXPECT_EQ(m->ptServer, server);
    EXPECT_EQ(m->nClockBase, 1234);
    EXPECT_EQ(NetManager_GetNextClient(nullptr), nullptr);
    EXPECT_EQ(m->nLastReceived, -5);
    EXPECT_EQ(Reporters(), reporters);
    EXPECT_EQ(m->nSpectateTarget, -1);
    EXPECT_STREQ(NetManager_GetActiveSettngs()->zVersion, App_GetVersionNumberString());
    EXPECT_EQ(MapControl_IsLoading(), 0);
    EXPECT_EQ(NetManager_IsShouldSendServerInfo(), 1);
    // Mode 10 and again 15 (no client to resurrect or score) while held back.
    EXPECT_EQ(StatesAt("MenuManager_EnableNavigation"), (std::vector<NetState>{{buffered + 1, 0}, {buffered + 1, 0}}));
    EXPECT_EQ(Calls({"Client_CreateHuman", "StatusScreen_AddScoreClient"}), std::vector<std::string>{});
    EXPECT_EQ(Buffered(), buffered);
    EXPECT_EQ(NetManager_GetMode(), NETMANAGER_MODE_LOADED);
    // The new map starts again at round 1 with the scores cleared.
    ASSERT_NE(MapControl_GetControl(), nullptr);
    EXPECT_EQ(MapControl_GetControl()->nRoundsPlayed, 1);
    EXPECT_EQ(TeamManager_GetMaxScore(), 0);
}

// The server named on the command line is searched for 25 seconds; when it is
// not found the reason is shown for 5 seconds and the flow aborts to the menu,
// which ends a dedicated server.
class GameJoinTest : public GameTest {
protected:
    // Nobody listens at the port searched.
    std::vector<const char*> ChainArgs() const override {
        return {"IP127.0.0.1", port_.c_str(), "PlayerAnna", vaq2test::LOOPBACK_BIND_OPTION};
    }
};

TEST_F(GameJoinTest, AServerThatIsNotFoundEndsTheJoinWithTheMenuEvent) {
    FlowClock_RequestEvent(FLOW_EVENT_CLIENT_JOIN);
    App_Run();
    EXPECT_EQ(std::count(g_netLog.begin(), g_netLog.end(),
                         "Requesting 127.0.0.1:" + std::to_string(nPort_) + " for server info...\n"),
              1);
    // The search's pauses add up to its 25 seconds; then the reason shows for 5.
    ASSERT_FALSE(g_sleeps.empty());
    EXPECT_EQ(g_sleeps.back(), 5000);
    int32_t searched = 0;
    for (size_t i = 0; i + 1 < g_sleeps.size(); ++i) searched += g_sleeps[i];
    EXPECT_GE(searched, 25000);
    EXPECT_LT(searched, 25000 + 3800);
    EXPECT_EQ(Calls({"Loading "}), std::vector<std::string>{"Loading 10 0"});
    EXPECT_EQ(LoadingScreen_GetLiveCount(), 0);
    EXPECT_STREQ(ClientConfig_tClientConfig.zPlayerName, "Anna");
    EXPECT_EQ(GameState_GetGame(), nullptr);
    // The abort to the menu: a dedicated server has none, so it quits.
    App_Run();
    EXPECT_EQ(Flow_GetActiveEvent(), FLOW_EVENT_MAINMENU);  // where events 6 and 7 lead
    App_Run();
    EXPECT_EQ(Main_GetContinueStatus(), 0);
}

// A dedicated server that cannot open its port shuts down in order, with the
// reason in the warning log and status 1.
// Runs the whole process the way main does, in a fresh working directory,
// then shows the warning log and exits with the process's status.
[[noreturn]] void RunServerProcess(std::vector<const char*> argv) {
    int32_t status = -1;
    std::string log;
    {
        vaq2test::TempDir dir;
        vaq2test::ScopedCwd cwd(dir.path());
        if (!vaq2test::InstallSampleData(dir.path())) std::exit(2);
        FlowClock_SetSleepFn(FakeSleep);
        status = AppMain_Main(static_cast<int32_t>(argv.size()), argv.data());
        log = vaq2test::ReadFile(dir.file("warninglog.txt"));
    }
    std::fprintf(stderr, "[%s]\n", log.c_str());
    std::exit(status);
}

TEST(GameProcessDeathTest, AServerWhosePortCannotBeOpenedExitsWithStatus1) {
    EXPECT_EXIT(RunServerProcess({"vaq2server", vaq2test::SAMPLE_LEVEL_OPTION, "Port70000"}),
                testing::ExitedWithCode(1), "\\[The server could not open its port 70000\\.");
}

// ---- Creation and deletion ----

TEST_F(GameTest, CreationShowsEachStepWithAKeepAliveBeforeEachLongOneAndNoSoundStep) {
    App_SetNetworkInterruptFns(nullptr, NoteKeepAlive);
    SoundSys_EditorEnabled(1);  // a client's game would clear it
    RunGameEvent();
    ASSERT_NE(GameState_GetGame(), nullptr);
    std::vector<std::string> shown = ShownAndNet();
    // The game's own road: from its first text to its last.
    size_t first = 0;
    while (first < shown.size() && shown[first] != "Setting 3D Sound provider...") ++first;
    ASSERT_LT(first, shown.size());
    size_t last = first;
    while (last < shown.size() && shown[last] != "Game has been created...") ++last;
    ASSERT_LT(last, shown.size());
    const std::vector<std::string> road(shown.begin() + static_cast<std::ptrdiff_t>(first),
                                        shown.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    const std::vector<std::string> expected = {
        "Setting 3D Sound provider...",
        "Suspending timing...",
        "Finding mission...",
        "Initiating camera...",
        "Initiating weapon handlers...",
        "Creating new world...",
        "Registering game materials...",
        "Initiating LOD Virtual Model System...",
        "net", "Loading common resource archive...",
        "net", "Loading new resource archive...",
        "net", "Loading location resources...",
        "net", "Loading level resources...",
        "net", "Loading game sprites...",
        "net", "Loading fonts...",
        "net", "Loading computer menu resource...",
        "net", "Starting game screen task...",
        "net", "Starting level task...",
        "Lightmaps...",
        "net", "Updating LOD settings...",
        "net", "Loading objects...",
        "net", "Loading carry over...",
        "net", "Loading debugconsole task...",
        "Unloading Font Resource...",
        "Game has been created...",
    };
    EXPECT_EQ(road, expected);
    EXPECT_EQ(g_loadingProgress, 9);
    EXPECT_EQ(SoundSys_GetSoundResourceCount(), 0);
    EXPECT_EQ(SoundSys_IsEditorEnabled(), 1);
    EXPECT_EQ(QTaskList_GetCount(SoundSys_GetSoundDefList()), 0u);
    // The packages come from the package root, the location and the level.
    EXPECT_EQ(PackageFiles(), "LOCAL:common/common.mtp,LOCAL:common/new.mtp,LOCAL:missions/mp01/yard.mtp,"
                              "LOCAL:missions/mp01/mp01.mtp");
}

TEST_F(GameTest, DeletionFreesLocationNewAndCommonPackagesThenTheWorld) {
    RunGameEvent();
    ASSERT_NE(GameState_GetGame(), nullptr);
    ASSERT_NE(GameState_GetWorld(), nullptr);
    EXPECT_EQ(World_ptActiveWorld, GameState_GetWorld());
    EXPECT_EQ(SoundSys_GetActiveWorld(), GameState_GetWorld());
    const int32_t buffered = Buffered();
    ClearTrace();
    App_SetNetworkInterruptFns(nullptr, NoteFree);
    QTask_Delete(GameState_GetGame());
    const std::vector<std::string> expected = {
        // The level's, through the level module.
        "MTP_Free, left: LOCAL:common/common.mtp,LOCAL:common/new.mtp,LOCAL:missions/mp01/yard.mtp (world)",
        "MTP_Free, left: LOCAL:common/common.mtp,LOCAL:common/new.mtp (world)",
        "MTP_Free, left: LOCAL:common/common.mtp (world)",
        "MTP_Free, left:  (world)",
    };
    EXPECT_EQ(Calls({"MTP_Free"}), expected);
    EXPECT_EQ(GameState_GetGame(), nullptr);
    EXPECT_EQ(World_ptActiveWorld, nullptr);
    EXPECT_EQ(SoundSys_GetActiveWorld(), nullptr);
    // Deletion holds the network's game messages back while it runs.
    EXPECT_EQ(StatesAt("MTP_Free"), std::vector<NetState>(4, (NetState{buffered + 1, 1})));
    EXPECT_EQ(Buffered(), buffered);
}

TEST_F(GameTest, EachGameLoadsTheDebugConsoleUnderTheScreenAndDeletesItWithoutSaving) {
    for (int32_t game = 0; game < 2; ++game) {
        RunGameEvent();
        ASSERT_NE(GameState_GetGame(), nullptr);
        QTask* console = QTask_GetFirstChildOfType(Flow_GetScreenQTask(), DebugConsoleTask_GetQTaskType());
        ASSERT_NE(console, nullptr);
        EXPECT_EQ(&DebugConsoleTask_Get()->tQTask, console);
        EXPECT_NE(DebugConsoleTask_GetRootWindow(), nullptr);
        // No drawing on the server: no rows, hidden, inactive.
        EXPECT_EQ(DebugConsoleTask_Get()->isResourcesAllocated, 0);
        EXPECT_EQ(DebugConsoleTask_IsVisible(), 0);
        EXPECT_EQ(DebugConsoleTask_IsActive(), 0);
        QTask_Delete(GameState_GetGame());
        EXPECT_EQ(QTask_GetFirstChildOfType(Flow_GetScreenQTask(), DebugConsoleTask_GetQTaskType()), nullptr);
        EXPECT_EQ(DebugConsoleTask_Get(), nullptr);
        EXPECT_FALSE(vaq2test::FileExists(dir_.file("debugconsole.qsc")));
    }
}

TEST_F(GameTest, EveryLevelStartGivesTheSameRandomSequences) {
    struct Draws {
        std::vector<uint32_t> logic;
        std::vector<uint32_t> draw;
    };
    auto playLevel = [] {
        RunGameEvent();
        EXPECT_NE(GameState_GetGame(), nullptr);
        // Some draws before the level start must not matter.
        Random_GetRandomNumber(GameState_GetRandomState());
        GameState_RefreshAfterLevelLoad();
        Draws d;
        for (int i = 0; i < 8; ++i) {
            d.logic.push_back(Random_GetRandomNumber(GameState_GetRandomState()));
            d.draw.push_back(Random_GetRandomNumber(Game_GetDrawRandomState()));
        }
        GameState_RefreshAfterLevelDelete();
        QTask_Delete(GameState_GetGame());
        return d;
    };
    const Draws first = playLevel();
    const Draws second = playLevel();
    EXPECT_EQ(first.logic, second.logic);
    EXPECT_EQ(first.draw, second.draw);
    // Both states start from the same seed, so they draw alike.
    EXPECT_EQ(first.logic, first.draw);
    Random seeded;
    Random_InitState(&seeded);
    Random_RandomizeState(&seeded, GAME_RANDOM_LEVEL_SEED);
    EXPECT_EQ(first.logic[0], Random_GetRandomNumber(&seeded));
}

TEST_F(GameTest, TheGameRunsItsChildrenUnlessTheLevelIsComplete) {
    RunGameEvent();
    QTask* game = GameState_GetGame();
    ASSERT_NE(game, nullptr);
    const int32_t before = Level_GetTicks();
    QTask_TriggerQTaskEventNoContext(game, QTASK_EVENT_RUN);
    EXPECT_EQ(Level_GetTicks(), before + 1);
    // A network game cannot be paused.
    Game_SetPaused(1);
    EXPECT_EQ(Game_IsPaused(), 0);
    QTask_TriggerQTaskEventNoContext(game, QTASK_EVENT_RUN);
    EXPECT_EQ(Level_GetTicks(), before + 2);
    // A completed level is not run again: the network game changes the map,
    // which ends this game.
    GameState_SetGameStatus(GAME_STATUS_LEVEL_COMPLETE);
    QTask_TriggerQTaskEventNoContext(game, QTASK_EVENT_RUN);
    EXPECT_EQ(GameState_GetGame(), nullptr);
}

// ---- Sprites ----

// The slot a new palette is given now; given back at once.
int32_t FreePaletteSlot() {
    Palette probe{-1, 0, nullptr};
    const uint8_t colours[256 * 4] = {};
    Palette_Alloc(&probe, colours, 1);
    const int32_t slot = probe.nSlot;
    Palette_DeAlloc(&probe);
    return slot;
}

// The sample's paletted game sprite takes a palette slot with each game and
// gives it back with it, so games can be made again and again.
TEST_F(GameTest, TwelveGameCreationsHoldTheSamePaletteSlotsAfterwards) {
    const int32_t before = FreePaletteSlot();
    ASSERT_GT(before, 0);
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        RunGameEvent();
        ASSERT_NE(GameState_GetGame(), nullptr);
        EXPECT_GT(FreePaletteSlot(), before);
        QTask_Delete(GameState_GetGame());
        EXPECT_EQ(FreePaletteSlot(), before);
    }
}

// ---- Fonts ----

// The registry's fonts by name, each marked loaded (+) or not (-).
void NoteFont(const FontManagerItem* item, void* user) {
    static_cast<std::vector<std::string>*>(user)->push_back(std::string(item->zName) + (item->ptSprite ? "+" : "-"));
}

std::vector<std::string> RegisteredFonts() {
    std::vector<std::string> fonts;
    FontManager_EnumerateFonts(NoteFont, &fonts);
    return fonts;
}

TEST_F(GameTest, TheDisplayWidthChoosesTheGameFontsAndTheLoadFont) {
    // Stand-ins of the larger packs, each listing one font named after it.
    for (const char* size : {"med", "hi"}) {
        MkPack pack;
        pack.atMembers.push_back({true, "LOCAL:common/fonts", {}});
        MkPackMember font{false, std::string("LOCAL:common/fonts/") + size + ".fnt", {}};
        ASSERT_EQ(MkFont_FromText("height 1\nchar A\n#\n", &font.atBody), "");
        pack.atMembers.push_back(font);
        MkPack_FillLists(&pack);
        const std::vector<uint8_t> image = MkPack_Write(pack);
        vaq2test::WriteFile(dir_.file(std::string("common/fonts/fonts_") + size + ".res"),
                            std::string(image.begin(), image.end()));
    }
    struct Case {
        int32_t width;
        const char* pack;
        const char* loadFont;
        std::vector<std::string> fonts;
    };
    const std::vector<std::string> sample = {"LOCAL:common/fonts/font1.fnt+", "LOCAL:common/fonts/font3.fnt+",
                                             "LOCAL:common/fonts/fontmp.fnt+"};
    const Case cases[] = {
        {0, GAME_FONTS_LO, "common/fonts/loadfontbig640.fnt", sample},
        {800, GAME_FONTS_LO, "common/fonts/loadfontbig800.fnt", sample},
        {1279, GAME_FONTS_MED, "common/fonts/loadfontbig1024.fnt", {"LOCAL:common/fonts/med.fnt+"}},
        {1280, GAME_FONTS_HI, "common/fonts/loadfontbig1280.fnt", {"LOCAL:common/fonts/hi.fnt+"}},
    };
    // A game holds the sample's fonts already; they are released first.
    Game_UnloadFontResource();
    ASSERT_EQ(RegisteredFonts(), std::vector<std::string>{});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        DisplayMode mode{};
        mode.nWidth = c.width;
        Display_SetActiveModeForTest(&mode);
        Game_LoadFontResource(nullptr);
        EXPECT_TRUE(Resource_IsLoaded(c.pack));
        EXPECT_EQ(RegisteredFonts(), c.fonts);
        char name[GAME_LOAD_FONT_NAME_SIZE];
        Game_GetLoadFont(name, sizeof name, "big");
        EXPECT_STREQ(name, c.loadFont);
        Game_UnloadFontResource();
        EXPECT_FALSE(Resource_IsLoaded(c.pack));
        EXPECT_EQ(RegisteredFonts(), std::vector<std::string>{});
    }
    Display_SetActiveModeForTest(nullptr);
}

TEST_F(GameTest, SoundsOfTheActiveLanguageAreTakenOnlyWhereTheyExist) {
    vaq2test::WriteFile(dir_.file("common/sounds/GERMAN/sounds.res"), "x");
    Config_GetActivePlayerProfile()->eLanguage = 2;  // GERMAN
    EXPECT_STREQ(Game_GetLocalizedSoundDir("LOCAL:common/sounds"), "LOCAL:common/sounds/GERMAN");
    EXPECT_STREQ(Game_GetLocalizedSoundDir("MISSION:sounds"), "MISSION:sounds/ENGLISH");
    Config_GetActivePlayerProfile()->eLanguage = 3;  // FRENCH, not there
    EXPECT_STREQ(Game_GetLocalizedSoundDir("LOCAL:common/sounds"), "LOCAL:common/sounds/ENGLISH");
}

// ---- Script symbols ----

TEST_F(GameTest, ScriptsSeeTheGamesConstantsAndItsOwnPi) {
    EXPECT_EQ(Script_ParseLineInt32("GAME_FREQUENCY"), 30);
    EXPECT_EQ(Script_ParseLineInt32("GAME_GAMEMODE_MULTIPLAYER"), 1);
    EXPECT_EQ(Script_ParseLineFloat("WORLD_METER"), 4096.0);
    EXPECT_EQ(std::bit_cast<uint64_t>(Script_ParseLineFloat("MATH_PI")), 0x400921FB54442D1Bull);
    EXPECT_EQ(Script_ParseLineInt32("Game_GetGameMode()"), 1);
}

TEST_F(GameTest, SetMissionTakesOnlyADefinedMission) {
    EXPECT_EQ(Script_ParseLineInt32("Game_SetMission(99)"), 0);
    EXPECT_EQ(GameState_GetGameMission(), vaq2test::SAMPLE_MISSION_ID);
    GameState_SetGameMission(0);
    EXPECT_EQ(Script_ParseLineInt32("Game_SetMission(101)"), 1);
    EXPECT_EQ(GameState_GetGameMission(), 101);
}

TEST_F(GameTest, MusicStaysOffOnADedicatedServer) {
    EXPECT_EQ(Script_ParseLineInt32("Game_EnableMusic()"), 1);
    EXPECT_EQ(Game_IsMusicEnabled(), 0);
}

}  // namespace

namespace {

// The flow's start-up ran the sample trigger script of the data root.
TEST_F(GameTest, TheHostingServerKnowsTheSampleAnimationTriggers) {
    RunGameEvent();
    ASSERT_NE(GameState_GetGame(), nullptr);
    const AnimTriggerType* footstep = nullptr;
    for (int32_t i = 0; i < AnimTrigger_nTrigger && !footstep; ++i)
        if (AnimTrigger_atTrigger[i].nID == 1) footstep = &AnimTrigger_atTrigger[i];
    ASSERT_NE(footstep, nullptr);
    EXPECT_EQ(footstep->nQTaskType, AnimSound_GetQTaskType());
    ASSERT_NE(footstep->pParameters, nullptr);
    EXPECT_STREQ(static_cast<const AnimSoundParameters*>(footstep->pParameters)->zSound, "footstep");
    EXPECT_EQ(static_cast<const AnimSoundParameters*>(footstep->pParameters)->isAttached, 0);
}

}  // namespace
