// The level change of the running game: the campaign road of single player
// and the map change of a network game, the restart in place, the carry-over
// files of weapons, the save slots with their names, listing, saving and
// loading, and the texts the load menu shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "common/sound_pack.h"
#include "common/sample_data.h"
#include "common/test_support.h"
#include "foundation/pc_appcontext.h"
#include "foundation/app.h"
#include "game/app.h"
#include "foundation/file.h"
#include "foundation/qreference.h"
#include "foundation/random.h"
#include "foundation/calltrace.h"
#include "game/config.h"
#include "game/flow.h"
#include "game/game.h"
#include "level/input.h"
#include "level/inputport.h"
#include "level/level.h"
#include "levelobjects/leveltimer.h"
#include "game/missionscoresettings.h"
#include "game/savegame.h"
#include "ui/screens/introscreen.h"
#include "ui/screens/missionscorescreen.h"
#include "humans/human.h"
#include "humans/humancamera.h"
#include "humans/humanremote.h"
#include "humans/player/humanplayer.h"
#include "multiplayer/client.h"
#include "multiplayer/netmanager.h"
#include "presentation/microphone.h"
#include "presentation/soundsys.h"
#include "script/script.h"
#include "ui/computer/computerlog.h"
#include "ui/hud/statusmessage.h"
#include "ui/menu/loadingscreen.h"
#include "ui/widgets/scrolllistbox.h"

namespace {

std::vector<std::string> g_calls;
// The depth of the network manager's buffering stack at each call.
std::vector<int32_t> g_buffered;
int32_t g_now = 0;

int32_t FakeClock() { return g_now; }
void FakeWait(int32_t ms) { g_now += ms; }
void FakeSleep(int32_t) {}
int32_t Buffered() {
    const NetManagerQTask* m = NetManager_GetManager();
    return m ? m->nBufferingTop + 1 : -1;
}
void Observe(const char* call) {
    g_calls.emplace_back(call);
    g_buffered.push_back(Buffered());
}
// What the loading screens showed, read from their records frame by frame: a
// new screen ("Loading <total> <mission>"), each new status line ("Shown
// <text>"), and the progress of the last frame drawn.
std::string g_shownStatus;
int32_t g_loadingProgress = -1;
void ObserveLoading(const LoadingScreen* screen) {
    if (screen->nFrames == 1) {
        Observe(("Loading " + std::to_string(screen->nTotal) + " " + std::to_string(screen->nMissionID)).c_str());
        g_shownStatus.clear();
    }
    if (g_shownStatus != screen->zStatus) {
        g_shownStatus = screen->zStatus;
        Observe(("Shown " + g_shownStatus).c_str());
    }
    g_loadingProgress = screen->nProgress;
}
void NoteKeepAlive(const char* label) {
    if (std::string(label) == "Game") Observe("net");
}
void ClearTrace() {
    g_calls.clear();
    g_buffered.clear();
    g_shownStatus.clear();
    g_loadingProgress = -1;
}

// The buffering depths at the calls that begin with the prefix.
std::vector<int32_t> BufferedAt(const char* prefix) {
    std::vector<int32_t> out;
    for (size_t i = 0; i < g_calls.size(); ++i)
        if (g_calls[i].rfind(prefix, 0) == 0) out.push_back(g_buffered[i]);
    return out;
}

// The computer's log, oldest first.
std::vector<std::string> LogEntries() {
    std::vector<std::string> out;
    for (int32_t i = 0; i < ComputerLog_GetCount(); ++i) out.emplace_back(ComputerLog_GetEntry(i));
    return out;
}

std::vector<std::string> Calls(std::initializer_list<const char*> prefixes) {
    std::vector<std::string> out;
    for (const std::string& c : g_calls)
        for (const char* p : prefixes)
            if (c.rfind(p, 0) == 0) {
                out.push_back(c);
                break;
            }
    return out;
}

// A one-shot of a minute on an attached output: it plays across the ticks
// of a level change unless the play list is cleared.
void PlayLongSound(const std::string& directory) {
    SoundSys_AttachOutput(2);
    vaq2test::WriteSoundPack(directory + "/sounds/long.res", "LOCAL:sounds",
                             {{"LOCAL:sounds/long.wav", vaq2test::WaveBytes(6000)}});
    SoundSys_LoadSoundResource("LOCAL:sounds/long.res");
    SoundSys_PlaySimpleSoundFn("long", 0, nullptr);
}
int32_t OutputVoices() {
    int32_t count = 0, playing = 0;
    const SoundOutputVoice* voices = SoundSys_GetOutputVoices(&count);
    for (int32_t i = 0; i < count; ++i) playing += voices[i].nHandle ? 1 : 0;
    return playing;
}

constexpr char kQuickLoadSlotFile[] = "savegames/0-0-1-2.vaq2save";

class LevelChangeTest : public vaq2test::ChainFixture {
protected:
    // The server binds a free port on loopback.
    std::vector<const char*> ChainArgs() const override {
        return {vaq2test::SAMPLE_LEVEL_OPTION, vaq2test::LOOPBACK_BIND_OPTION, port_.c_str()};
    }
    std::string port_ = vaq2test::PortOption(vaq2test::FreeLoopbackPort());

    void SetUp() override {
        AppContext_SetUseQVMOnly(0);  // the options file is checked as text; an earlier test may have left it on
        ClearTrace();
        g_now = 0;
        FlowClock_SetClockFn(FakeClock);
        FlowClock_SetWaitFn(FakeWait);
        FlowClock_SetSleepFn(FakeSleep);
        ChainFixture::SetUp();
        Flow_New(nullptr);
        Main_SetContinueStatus(1);
        // Two single-player missions on the sample level, a third outside
        // the campaign, and the campaign [1, 2].
        for (int id : {1, 2, 3}) {
            const std::string line = "DefineMission(" + std::to_string(id) +
                                     ", \"S\", \"I\", \"N\", \"G\", \"m\", \"\", \"\", \"missions/mp01\", "
                                     "\"missions/mp01\", \"missions/mp01\", \"yard\", \"mp01\", \"\")";
            ASSERT_EQ(Script_ParseLineInt32(line.c_str()), 1);
        }
        ASSERT_EQ(Script_ParseLineInt32("DefineMissionListItem(1)"), 1);
        ASSERT_EQ(Script_ParseLineInt32("DefineMissionListItem(2)"), 1);
        // The easy difficulty: profile 0's files are "...-0-..." and "co00...".
        Config_GetActivePlayerProfile()->eDifficulty = 0;
        CallTrace_SetReader(Observe);
        LoadingScreen_SetObserver(ObserveLoading);
    }

    void TearDown() override {
        SoundSys_DetachOutput();
        LoadingScreen_SetObserver(nullptr);
        CallTrace_SetReader(nullptr);
        App_SetNetworkInterruptFns(nullptr, nullptr);
        for (QReference* r : refs_) QTask_DeleteQTaskRef(r);
        QTask_Delete(FlowClock_GetQTask());
        Game_SetLoadFromSlot(-1);
        InputPort_atInputPort[0].tInput.uiPressed = 0;
        FlowClock_SetSleepFn(nullptr);
        FlowClock_SetWaitFn(nullptr);
        FlowClock_SetClockFn(nullptr);
        ChainFixture::TearDown();
    }

    static void RunGameEvent() {
        FlowClock_RequestEvent(FLOW_EVENT_GAME);
        App_Run();
    }

    // A single-player game of the mission.
    static void StartSinglePlayer(int32_t mission) {
        GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        GameState_SetGameMission(mission);
        RunGameEvent();
        ASSERT_NE(GameState_GetGame(), nullptr);
    }

    // A body of the type under the level's dynamic branch, with a weapon
    // inventory; with isLevelPlayer it is the level task with id 0. The
    // network bodies are remote ones: a bare human without a model would
    // delete itself on its first tick.
    QTask* NewBody(QTaskType type, bool isLevelPlayer) {
        QTask* body = QTask_NewFn(Level_GetDynamicQTask(), type, nullptr);
        QTask* weapons = QTask_NewFn(body, QTask_GetBaseQTaskType(), nullptr);
        Human_Get(body)->ptWeapon = reinterpret_cast<WeaponHandler*>(weapons);
        if (isLevelPlayer) Level_DefineQTaskID(0, body);
        return body;
    }

    NetworkClient* NewClient(int32_t networkID, QTask* body) {
        NetworkClientParams params{};
        params.nNetworkID = networkID;
        params.zName = "Bot";
        NetworkClient* client = Client_New(Flow_GetNetManagerQTask(), &params);
        // The body the record made, with its inventory, goes.
        if (QTask* made = Client_GetHuman(client)) QTask_Delete(made);
        GiveBody(client, body);
        return client;
    }

    // The client's own reference goes, and the body stays the test's: a
    // reference the client still counted as its own would be deleted twice,
    // by the client's next body or its deletion and by the tear-down.
    void GiveBody(NetworkClient* client, QTask* body) {
        if (client->ptHuman && client->isOwnHuman) QTask_DeleteQTaskRef(client->ptHuman);
        client->ptHuman = nullptr;
        client->isOwnHuman = 0;
        if (!body) return;
        client->ptHuman = QTask_NewQTaskRef(body);
        refs_.push_back(client->ptHuman);
    }

    // Ends the running game's level and runs its tick.
    static void CompleteLevel() {
        GameState_SetGameStatus(GAME_STATUS_LEVEL_COMPLETE);
        QTask_TriggerQTaskEventNoContext(GameState_GetGame(), QTASK_EVENT_RUN);
    }

    bool Exists(const std::string& relative) const { return vaq2test::FileExists(dir_.file(relative)); }

    std::vector<QReference*> refs_;
};

// ---- Names and texts ----

TEST_F(LevelChangeTest, FileNamesCarryProfileDifficultyMissionAndSlot) {
    Config_GetActivePlayerProfile()->eDifficulty = 1;
    char name[GAME_SAVE_NAME_SIZE];
    Game_GetCarryoverFilename(name, sizeof name, 2);
    EXPECT_STREQ(name, "SESSION:savegames/missions/co000102.qsc");
    Game_GetCarryoverFilenameMP(name, sizeof name, 3, 7);
    EXPECT_STREQ(name, "SESSION:savegames/missions/comp0307.qsc");
    Game_CreateSaveFilenameForSlotEx(name, sizeof name, 2, 0, 5);
    EXPECT_STREQ(name, "SESSION:savegames/0-1-5-2.vaq2save");
    int32_t v[4] = {-1, -1, -1, -1};
    EXPECT_EQ(Game_ParseSaveGameFilename(&v[0], &v[1], &v[2], &v[3], name + 18), 1);
    EXPECT_EQ(std::vector<int32_t>(v, v + 4), (std::vector<int32_t>{0, 1, 5, 2}));
    EXPECT_EQ(Game_ParseSaveGameFilename(nullptr, nullptr, nullptr, nullptr, "3-0-101-5.vaq2save"), 1);
    // Names that are not four numbers, or numbers beyond 32 bits, are refused.
    for (const char* bad : {"0-1-5", "a-1-5-2", "0-1-5-x", "", "99999999999-1-5-2", "0--1-5"})
        EXPECT_EQ(Game_ParseSaveGameFilename(&v[0], &v[1], &v[2], &v[3], bad), 0) << bad;
    // A name that does not fit the caller's buffer names nothing.
    char small[20] = "unchanged";
    Game_CreateSaveFilenameForSlotEx(small, sizeof small, 2, 0, 5);
    EXPECT_STREQ(small, "");
    Game_GetCarryoverFilename(small, sizeof small, 2);
    EXPECT_STREQ(small, "");
}

TEST_F(LevelChangeTest, PlayTimeIsHoursMinutesAndSeconds) {
    struct Case {
        int32_t ticks;
        const char* text;
    };
    const Case cases[] = {{0, "0:00:00"}, {29, "0:00:00"}, {30 * 61, "0:01:01"}, {107999, "0:59:59"},
                          {108000, "1:00:00"}, {108000 * 12 + 30 * 3599, "12:59:59"}};
    for (const Case& c : cases) {
        char text[32];
        Game_GetTimeStringFromGameTicks(text, sizeof text, c.ticks);
        EXPECT_STREQ(text, c.text) << c.ticks;
    }
    char small[5] = "xxxx";
    Game_GetTimeStringFromGameTicks(small, sizeof small, 108000);
    EXPECT_STREQ(small, "");
}

TEST_F(LevelChangeTest, TheDifficultyGivesTheSlotsOnOffer) {
    const int32_t slots[] = {3, 2, 0, 0};
    for (int32_t difficulty = 0; difficulty < 4; ++difficulty) {
        Config_GetActivePlayerProfile()->eDifficulty = difficulty;
        EXPECT_EQ(Game_GetAvailableSaveGameSlots(), slots[difficulty]) << difficulty;
    }
}

// ---- The campaign road ----

TEST_F(LevelChangeTest, FinishingAMissionLeadsToTheNextOneOrToTheCredits) {
    PlayerProfile* profile = Config_GetActivePlayerProfile();
    profile->aiActiveMission[profile->eDifficulty] = 0;
    StartSinglePlayer(1);
    QTask* player = NewBody(HumanPlayer_GetQTaskType(), true);
    CompleteLevel();
    EXPECT_EQ(GameState_GetGame(), nullptr);
    EXPECT_EQ(GameState_GetGameMission(), 2);
    EXPECT_EQ(profile->aiActiveMission[profile->eDifficulty], 1);
    EXPECT_TRUE(Exists("config.qsc"));
    // The weapons go to the next mission's carry-over.
    EXPECT_TRUE(Exists("savegames/missions/co000002.qsc"));
    (void)player;
    App_Run();
    EXPECT_EQ(Flow_GetActiveEvent(), FLOW_EVENT_GAME);
    ASSERT_NE(GameState_GetGame(), nullptr);

    // The last mission of the campaign leads to the credits, with no carry-over.
    NewBody(HumanPlayer_GetQTaskType(), true);
    CompleteLevel();
    EXPECT_EQ(GameState_GetGame(), nullptr);
    App_Run();
    EXPECT_EQ(Flow_GetActiveEvent(), FLOW_EVENT_CREDITS);
    EXPECT_FALSE(Exists("savegames/missions/co000003.qsc"));
    // The credits show the outro; it would go on to the main menu, which the
    // sample data has none of.
    ASSERT_NE(IntroScreen_GetQTask(), nullptr);
    EXPECT_EQ(reinterpret_cast<IntroScreen*>(IntroScreen_GetQTask())->eMode, INTROSCREEN_MODE_OUTRO);
    QTask_Delete(IntroScreen_GetQTask());

    // So does a mission outside the campaign.
    StartSinglePlayer(3);
    CompleteLevel();
    App_Run();
    EXPECT_EQ(Flow_GetActiveEvent(), FLOW_EVENT_CREDITS);
    EXPECT_EQ(GameState_GetGameMission(), 3);
    QTask_Delete(IntroScreen_GetQTask());
}

TEST_F(LevelChangeTest, ADeadPlayerOrABodyThatIsNoPlayerCarriesNothing) {
    StartSinglePlayer(1);
    Human_Get(NewBody(HumanPlayer_GetQTaskType(), true))->isDead = 1;
    CompleteLevel();
    EXPECT_FALSE(Exists("savegames/missions/co000002.qsc"));
    App_Run();
    ASSERT_NE(GameState_GetGame(), nullptr);
    GameState_SetGameMission(1);
    NewBody(Human_GetQTaskType(), true);  // a human, not a player
    Game_SaveCarryover(2);
    EXPECT_FALSE(Exists("savegames/missions/co000002.qsc"));
}

TEST_F(LevelChangeTest, TheCarryOverIsReadOnlyByAPlayerThatAsksForIt) {
    StartSinglePlayer(1);
    QTask* player = NewBody(HumanPlayer_GetQTaskType(), true);
    Game_SaveCarryover(1);
    ASSERT_TRUE(Exists("savegames/missions/co000001.qsc"));
    SaveGameInfo info{};
    EXPECT_EQ(SaveGame_Check(&info, "SESSION:savegames/missions/co000001.qsc"), 1);
    EXPECT_EQ(info.nVersion, SAVEGAME_VERSION);
    EXPECT_EQ(info.nMission, 1);
    EXPECT_EQ(info.nTime, 0);
    // A broken carry-over file is left alone: the level's own inventory stays.
    vaq2test::WriteFile(dir_.file("savegames/missions/co000001.qsc"), "not a save at all");
    HumanPlayer_Get(player)->isWeaponsCarryOver = 1;
    Game_LoadCarryOver(1);
    EXPECT_NE(GameState_GetGame(), nullptr);
}

// ---- Network games ----

TEST_F(LevelChangeTest, ANetworkLevelEndSavesEachClientsWeaponsAndChangesTheMap) {
    RunGameEvent();
    ASSERT_NE(GameState_GetGame(), nullptr);
    NewClient(3, nullptr);  // no body yet
    NewClient(7, NewBody(HumanRemote_GetQTaskType(), false));
    std::vector<std::string> log;
    PlayLongSound(dir_.path());
    ASSERT_EQ(OutputVoices(), 1);
    const int32_t buffered = Buffered();
    ClearTrace();
    CompleteLevel();
    EXPECT_EQ(GameState_GetGame(), nullptr);
    const int32_t mission = vaq2test::SAMPLE_MISSION_ID;
    EXPECT_TRUE(Exists("savegames/missions/comp" + std::to_string(mission) + "07.qsc"));
    EXPECT_FALSE(Exists("savegames/missions/comp" + std::to_string(mission) + "03.qsc"));
    EXPECT_TRUE(Exists("config.qsc"));
    // The road holds the network's game messages back from its first step to
    // its last, and the game's deletion holds them once more while it runs.
    EXPECT_EQ(Calls({"Shown "}), (std::vector<std::string>{"Shown Saving config...", "Shown Saving network config...",
                                                          "Shown Deleting game..."}));
    EXPECT_EQ(BufferedAt("Shown "), std::vector<int32_t>(3, buffered + 1));
    EXPECT_EQ(LoadingScreen_GetLiveCount(), 0);
    EXPECT_EQ(OutputVoices(), 0) << "the game's deletion clears the play list";
    EXPECT_EQ(Buffered(), buffered);
    App_Run();
    EXPECT_EQ(Flow_GetActiveEvent(), FLOW_EVENT_GAME);
    EXPECT_NE(GameState_GetGame(), nullptr);
}

TEST_F(LevelChangeTest, ANetworkCarryOverGoesToTheClientOfItsNetworkIdOnce) {
    RunGameEvent();
    ASSERT_NE(GameState_GetGame(), nullptr);
    const int32_t mission = vaq2test::SAMPLE_MISSION_ID;
    const std::string seven = "savegames/missions/comp" + std::to_string(mission) + "07.qsc";
    const std::string three = "savegames/missions/comp" + std::to_string(mission) + "03.qsc";
    NetworkClient* a = NewClient(3, nullptr);
    NewClient(7, NewBody(HumanRemote_GetQTaskType(), false));
    Game_SaveCarryoverMP(mission);
    ASSERT_TRUE(Exists(seven));
    // Client 3 gets a body before the load; it has no file of its own and
    // must not be given client 7's.
    GiveBody(a, NewBody(HumanPlayer_GetQTaskType(), false));
    GameState_LoadCarryOverMP(mission);
    EXPECT_FALSE(Exists(seven)) << "a carry-over is removed once read";
    EXPECT_FALSE(Exists(three));
    // A broken file is removed as well, and the game goes on.
    vaq2test::WriteFile(dir_.file(three), "garbage");
    GameState_LoadCarryOverMP(mission);
    EXPECT_FALSE(Exists(three));
    EXPECT_NE(GameState_GetGame(), nullptr);
}

// Each inventory holds a saved task whose value tells the bodies apart.
TEST_F(LevelChangeTest, EachClientGetsBackItsOwnWeaponsWhoeverLacksABody) {
    RunGameEvent();
    ASSERT_NE(GameState_GetGame(), nullptr);
    const int32_t mission = vaq2test::SAMPLE_MISSION_ID;
    auto withMark = [this](int32_t mark) {
        QTask* body = NewBody(HumanRemote_GetQTaskType(), false);
        Level_AutoAllocateQTaskID(body);  // as every body of a level has
        QTask* item = QTask_NewFn(reinterpret_cast<QTask*>(Human_Get(body)->ptWeapon), LevelTimer_GetQTaskType(),
                                  nullptr);
        LevelTimer_SetTime(item, mark);
        return item;
    };
    NetworkClient* first = NewClient(2, nullptr);  // joins without a body
    QTask* b = withMark(222);
    QTask* c = withMark(333);
    NewClient(5, b->ptParent->ptParent);
    NewClient(9, c->ptParent->ptParent);
    Game_SaveCarryoverMP(mission);
    LevelTimer_SetTime(b, 0);
    LevelTimer_SetTime(c, 0);
    // By the time of the load the first client has a body too.
    QTask* a = withMark(111);
    GiveBody(first, a->ptParent->ptParent);
    GameState_LoadCarryOverMP(mission);
    EXPECT_EQ(LevelTimer_GetTime(a), 111);
    EXPECT_EQ(LevelTimer_GetTime(b), 222);
    EXPECT_EQ(LevelTimer_GetTime(c), 333);
}

TEST_F(LevelChangeTest, ANetworkRestartSavesTheCarryOverAndReloadsTheLevelObjects) {
    RunGameEvent();
    ASSERT_NE(GameState_GetGame(), nullptr);
    NewClient(7, NewBody(HumanRemote_GetQTaskType(), false));
    QReference* marker = QTask_NewQTaskRef(QTask_NewFn(Level_GetStaticQTask(), QTask_GetBaseQTaskType(), nullptr));
    refs_.push_back(marker);
    PlayLongSound(dir_.path());
    App_SetNetworkInterruptFns(nullptr, NoteKeepAlive);
    ClearTrace();
    ComputerLog_RegisterLog("before the restart");
    FlowClock_RequestEvent(FLOW_EVENT_RESTART_GAME);
    App_Run();
    EXPECT_EQ(QReference_GetQTask(marker), nullptr);
    EXPECT_NE(Level_GetStaticQTask(), nullptr) << "objects.qsc is read again";
    EXPECT_NE(Level_GetDynamicQTask(), nullptr);
    EXPECT_TRUE(Exists("savegames/missions/comp" + std::to_string(vaq2test::SAMPLE_MISSION_ID) + "07.qsc"));
    std::vector<std::string> shown;
    for (const std::string& c : Calls({"net", "Shown ", "Loading "}))
        shown.push_back(c.rfind("Shown ", 0) == 0 ? c.substr(6) : c);
    const std::vector<std::string> expected = {
        "net",  // the carry-over's
        "Loading 5 " + std::to_string(vaq2test::SAMPLE_MISSION_ID),
        "net", "Clearing sounds...",
        "net", "Removing status messages...",
        "net", "Clearing computer log...",
        "net", "Freeing objects...",
        "net", "Updating LOD settings...",
        "net", "Loading level objects...",
        "net", "Deleting loading picture...",
    };
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(LoadingScreen_GetLiveCount(), 0);
    EXPECT_EQ(g_loadingProgress, 5);
    EXPECT_EQ(OutputVoices(), 0) << "the restart clears the play list";
    EXPECT_EQ(LogEntries(), std::vector<std::string>{}) << "the restart empties the computer's log";
}

// ---- Save slots ----

class SaveSlotTest : public LevelChangeTest {
protected:
    // The texts of the live status messages of the level's dynamic branch.
    static std::vector<std::string> Messages() {
        std::vector<std::string> out;
        const QTaskType type = StatusMessage_GetQTaskType();
        QTask* branch = Level_GetDynamicQTask();
        for (QTask* t = branch ? QTask_GetFirstChildOfType(branch, type) : nullptr; t;
             t = QTask_GetNextSiblingOfType(t, type)) {
            const auto* m = reinterpret_cast<const StatusMessage*>(t);
            out.emplace_back(m->zText ? m->zText : "");
        }
        return out;
    }
    void SetUp() override {
        LevelChangeTest::SetUp();
        StartSinglePlayer(1);
        player_ = NewBody(HumanPlayer_GetQTaskType(), true);
        Human_Get(player_)->tMissionStats.nTime = 4500;
        ClearTrace();
    }
    QTask* player_ = nullptr;
};

TEST_F(SaveSlotTest, ASaveIsListedCountedAndLoadedBack) {
    GameState_SaveToSlot(2);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Saving complete"});
    ASSERT_TRUE(Exists(kQuickLoadSlotFile));
    SaveGameInfo info{};
    EXPECT_EQ(SaveGame_Check(&info, "SESSION:savegames/0-0-1-2.vaq2save"), 1);
    EXPECT_EQ(info.nMission, 1);
    EXPECT_EQ(info.nTime, 4500);
    // The quick save is listed but never counted.
    GameState_SaveToSlot(GAME_QUICKSAVE_SLOT);
    EXPECT_EQ(Script_ParseLineInt32("Game_GetNumberOfValidSaveGames(1)"), 1);
    EXPECT_EQ(Script_ParseLineInt32("Game_GetNumberOfValidSaveGames(2)"), 0);
    const int32_t newest = Script_ParseLineInt32("Game_GetNewestSaveGameSlot()");
    EXPECT_TRUE(newest == 2 || newest == GAME_QUICKSAVE_SLOT) << newest;
    // The save menu's list, filled by its collect script.
    vaq2test::WriteFile(dir_.file("savelist.qsc"),
                        "Task_DeclareParameters(\"ScrollListBox\", \"Collect Items Script\", \"VarString\");\n"
                        "Task_New(-1, \"ScrollListBox\", \"\", \"Game_FillSaveGameScrollListBox()\");\n");
    QTask* holder = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    auto* list = reinterpret_cast<ScrollListBox*>(Level_LoadQTask(holder, "savelist.qsc", 0));
    ASSERT_NE(list, nullptr);
    QTask_TriggerQTaskEventNoContext(&list->tWindow.tQTask, MenuWindow_GetInitDataEvent());
    std::vector<std::string> entries;
    for (int32_t i = 0; i < list->nLines; ++i) {
        const ScrollListBoxLine& line = list->atLine[i];
        entries.push_back(std::string(line.zText) + "|" + std::to_string(line.nKey) + "|" +
                          std::to_string(line.isLocalise));
    }
    QTask_Delete(holder);
    ASSERT_EQ(entries.size(), 3u);
    // "(dd.mm.yyyy hh:mm:ss) <Mission Time>: 0:02:30"
    EXPECT_EQ(entries[0].find("("), 0u) << entries[0];
    EXPECT_NE(entries[0].find(") "), std::string::npos);
    EXPECT_NE(entries[0].find(": 0:02:30|2|0"), std::string::npos) << entries[0];
    EXPECT_NE(entries[1].find(") ["), std::string::npos) << entries[1];
    EXPECT_NE(entries[1].find("] "), std::string::npos) << entries[1];
    EXPECT_NE(entries[1].find("|5|0"), std::string::npos) << entries[1];
    EXPECT_EQ(entries[2], "menusystem/Restart Mission|12345678|1");
    // Loading it back.
    ClearTrace();
    ComputerLog_RegisterLog("before the load");
    EXPECT_EQ(GameState_LoadFromSlot(2), 1);
    // The run-time "Saving complete" is cleaned up before the load, and the log with it.
    for (const std::string& entry : LogEntries()) EXPECT_NE(entry, "before the load");
    EXPECT_EQ(Messages(), std::vector<std::string>{"Loading complete"});
    EXPECT_NE(GameState_GetGame(), nullptr);
}

TEST_F(SaveSlotTest, MissingOrBrokenSavesLoadNothingAndSayNothing) {
    ComputerLog_ClearLog();
    ComputerLog_RegisterLog("kept");
    EXPECT_EQ(GameState_LoadFromSlot(3), 0);
    vaq2test::WriteFile(dir_.file("savegames/0-0-1-4.vaq2save"), "SaveGameInfo(63, 1, 3");
    EXPECT_EQ(GameState_LoadFromSlot(4), 0);
    EXPECT_EQ(Script_ParseLineInt32("Game_GetNumberOfValidSaveGames(1)"), 0);
    EXPECT_EQ(Script_ParseLineInt32("Game_GetNewestSaveGameSlot()"), GAME_NO_SAVE_SLOT);
    EXPECT_EQ(LogEntries(), std::vector<std::string>{"kept"}) << "a failed load keeps the log";
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    char text[64] = "x";
    EXPECT_EQ(Game_GetSaveGameTimeDateString(nullptr, text, sizeof text, "SESSION:savegames/0-0-1-4.vaq2save"), 0);
    EXPECT_STREQ(text, "");
}

TEST_F(SaveSlotTest, SavingCompleteIsShownOnlyWhenTheSaveWasWritten) {
    // The save is written beside its target first; a directory in that place
    // makes the write fail.
    vaq2test::WriteFile(dir_.file("savegames/0-0-1-3.vaq2save.new/x"), "x");
    GameState_SaveToSlot(3);
    EXPECT_FALSE(Exists("savegames/0-0-1-3.vaq2save"));
    // Without a player there is nothing to save.
    QTask_Delete(player_);
    GameState_SaveToSlot(1);
    EXPECT_FALSE(Exists("savegames/0-0-1-1.vaq2save"));
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Saving failed", "Saving failed"}));
}

TEST_F(SaveSlotTest, TheMenuChoosesASlotForTheNextRestartAndTheRestartEntryChoosesNone) {
    GameState_SaveToSlot(2);
    EXPECT_EQ(Script_ParseLineInt32("Game_SetMenuLoadFromSlot(12345678)"), 0);
    EXPECT_EQ(Game_GetLoadFromSlot(), -1);
    EXPECT_EQ(Script_ParseLineInt32("Game_SetMenuLoadFromSlot(2)"), 0);
    EXPECT_EQ(Game_GetLoadFromSlot(), 2);
    // The single-player restart loads the chosen save instead of the level.
    ClearTrace();
    GameState_Restart();
    EXPECT_EQ(Game_GetLoadFromSlot(), -1);
    EXPECT_EQ(Calls({"Loading "}), std::vector<std::string>{});
    EXPECT_EQ(Messages(), std::vector<std::string>{"Loading complete"});
    // With none chosen it reloads the level and the player's carry-over.
    ClearTrace();
    GameState_Restart();
    EXPECT_EQ(Calls({"Loading "}), std::vector<std::string>{"Loading 5 1"});
    EXPECT_EQ(Level_GetQTaskFromLevelQTaskID(0), nullptr);
}

TEST_F(SaveSlotTest, QuickLoadFollowsTheButtonOfItsAction) {
    GameState_SaveToSlot(2);
    EXPECT_EQ(GameState_CheckQuickLoad(2), 0);
    InputPort_atInputPort[0].tInput.uiPressed = Input_GetButtonFromButtonID(GAME_QUICKLOAD_BUTTON);
    EXPECT_EQ(GameState_CheckQuickLoad(2), 1);
    EXPECT_EQ(GameState_CheckQuickLoad(3), 0);
    EXPECT_EQ(GameState_CheckQuickSave(), 0);
}

TEST_F(SaveSlotTest, TheScoreScreenIsMadeForAHumanPlayerInSinglePlayerOnly) {
    // Without the level's score settings there is nothing to rate.
    GameState_CreateMissionScoreScreen();
    EXPECT_EQ(Game_GetMissionScoreScreen(), nullptr);
    QTask_NewFn(Level_GetLevelQTask(), MissionScoreSettings_GetQTaskType(), nullptr);
    GameState_CreateMissionScoreScreen();
    QTask* screen = Game_GetMissionScoreScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->nType, MissionScoreScreen_GetQTaskType());
    EXPECT_EQ(screen->ptParent, nullptr);
    // The next call replaces it; without a human player it makes none.
    QReference* old = QTask_NewQTaskRef(screen);
    QTask_Delete(player_);
    GameState_CreateMissionScoreScreen();
    EXPECT_EQ(QReference_GetQTask(old), nullptr);
    QTask_DeleteQTaskRef(old);
    EXPECT_EQ(Game_GetMissionScoreScreen(), nullptr);
}

// The running game's own names, as its own layer calls them: each answers
// what the level core's doors pass on to the layers below.
TEST_F(SaveSlotTest, TheGamesOwnNamesAnswerWhatItsDoorsPassOn) {
    QTask* game = Game_GetGame();
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->nType, Game_GetQTaskType());
    EXPECT_EQ(game, GameState_GetGame());
    EXPECT_EQ(Game_IsGame(), 1);
    ASSERT_NE(Game_GetWorld(), nullptr);
    EXPECT_EQ(Game_GetWorld(), GameState_GetWorld());
    EXPECT_EQ(Game_GetRandomState(), GameState_GetRandomState());
    EXPECT_NE(Game_GetRandomState(), GameState_GetIdleRandomState());
    EXPECT_NE(Game_GetRandomState(), Game_GetDrawRandomState());

    // Mode and mission are the level core's.
    EXPECT_EQ(Game_GetGameMode(), GAME_GAMEMODE_SINGLEPLAYER);
    EXPECT_EQ(Game_GetGameMission(), 1);
    Game_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    Game_SetGameMission(2);
    EXPECT_EQ(GameState_GetGameMode(), GAME_GAMEMODE_MULTIPLAYER);
    EXPECT_EQ(GameState_GetGameMission(), 2);
    GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
    GameState_SetGameMission(1);
    EXPECT_EQ(Game_GetGameMode(), GAME_GAMEMODE_SINGLEPLAYER);
    EXPECT_EQ(Game_GetGameMission(), 1);
    Game_SetGameStatus(GAME_STATUS_LEVEL_FAILED);
    EXPECT_EQ(Game_GetGameStatus(), GAME_STATUS_LEVEL_FAILED);
    Game_SetGameStatus(GAME_STATUS_RUNNING);
    EXPECT_EQ(Game_GetGameStatus(), GAME_STATUS_RUNNING);

    // The level refresh takes the level's player into slot 0, with a camera
    // and the random states from the level seed.
    Game_RefreshAfterLevelLoad();
    EXPECT_EQ(Game_GetPlayerQTask(0), player_);
    EXPECT_EQ(GameState_GetPlayerQTask(0), player_);
    for (const int32_t slot : {-1, 1, GAME_NUM_PLAYER_SLOTS}) EXPECT_EQ(Game_GetPlayerQTask(slot), nullptr) << slot;
    QTask* camera = Game_GetHumanCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->nType, HumanCamera_GetQTaskType());
    EXPECT_EQ(camera, GameState_GetHumanCamera());
    Random seeded;
    Random_InitState(&seeded);
    Random_RandomizeState(&seeded, GAME_RANDOM_LEVEL_SEED);
    EXPECT_EQ(Random_GetRandomNumber(Game_GetRandomState()), Random_GetRandomNumber(&seeded));
    QTask* microphone = GameState_GetMicrophone();
    ASSERT_NE(microphone, nullptr);
    Game_LockMicrophone(player_);
    EXPECT_EQ(Microphone_GetLockedTarget(microphone), player_);
    Game_LockMicrophone(nullptr);
    EXPECT_EQ(Microphone_GetLockedTarget(microphone), nullptr);
    Game_RefreshAfterLevelDelete();
    EXPECT_EQ(Game_GetPlayerQTask(0), nullptr);
    EXPECT_EQ(Game_GetHumanCamera(), nullptr);
    Game_RefreshAfterLevelLoad();

    // The score screen, made for the level's human player.
    QTask_NewFn(Level_GetLevelQTask(), MissionScoreSettings_GetQTaskType(), nullptr);
    Game_CreateMissionScoreScreen();
    ASSERT_NE(Game_GetMissionScoreScreen(), nullptr);
    EXPECT_EQ(Game_GetMissionScoreScreen()->nType, MissionScoreScreen_GetQTaskType());

    // A client's carry-over file is read once.
    const std::string carried = "savegames/missions/comp0107.qsc";
    NewClient(7, NewBody(HumanRemote_GetQTaskType(), false));
    Game_SaveCarryoverMP(1);
    ASSERT_TRUE(Exists(carried));
    Game_LoadCarryOverMP(1);
    EXPECT_FALSE(Exists(carried));

    // Save slots.
    int32_t newest = -1;
    EXPECT_EQ(Game_FindNewestSaveGame(&newest), 0);
    Game_SaveToSlot(2);
    EXPECT_TRUE(Exists(kQuickLoadSlotFile));
    EXPECT_EQ(Game_FindNewestSaveGame(&newest), 1);
    EXPECT_EQ(newest, 2);
    EXPECT_EQ(Game_CheckQuickSave(), 0);
    EXPECT_EQ(Game_CheckQuickLoad(2), 0);
    InputPort_atInputPort[0].tInput.uiPressed = Input_GetButtonFromButtonID(GAME_QUICKLOAD_BUTTON);
    EXPECT_EQ(Game_CheckQuickLoad(2), 1);
    InputPort_atInputPort[0].tInput.uiPressed = 0;
    EXPECT_EQ(Game_LoadFromSlot(3), 0);
    EXPECT_EQ(Game_LoadFromSlot(2), 1);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Loading complete"});

    // The restart reloads the level in place.
    ClearTrace();
    Game_Restart();
    EXPECT_EQ(Calls({"Loading "}), std::vector<std::string>{"Loading 5 1"});
    EXPECT_EQ(Game_GetGame(), game);
}

}  // namespace
