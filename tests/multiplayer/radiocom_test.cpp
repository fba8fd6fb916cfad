// Radio messages: what a receiver shows and plays, and what the server sends
// to which team. Texts are resources the test adds.
#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "common/sound_pack.h"
#include "common/test_support.h"
#include "foundation/pc_appcontext.h"
#include "foundation/qtask.h"
#include "foundation/resource.h"
#include "foundation/calltrace.h"
#include "game/game.h"
#include "multiplayer/client.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/networkcommand.h"
#include "multiplayer/radiocom.h"
#include "presentation/soundsys.h"
#include "presentation/uilink.h"
#include "script/script.h"

namespace {

// Every call that the observers and the status-screen recorders report, as text, in order. SetUp
// empties it, and tests empty it again before the step they check.
std::vector<std::string> g_calls;
void ObserveCall(const char* call) { g_calls.emplace_back(call); }

// Registers the text as the resource "GLOBAL:" + key, with a length that counts the terminating
// zero. For example, "Follow me" under "radio/TEXT_2_3" becomes the 10-byte resource
// "GLOBAL:radio/TEXT_2_3".
void AddText(const char* key, const char* text) {
    static std::list<std::string> keep;  // resources keep the pointer; a list never moves it
    keep.emplace_back(text);
    Resource_NewROMResource((std::string("GLOBAL:") + key).c_str(), int32_t(std::strlen(text)) + 1,
                            keep.back().c_str());
}

// The heads-up display's door, recording the lines the radio shows and how.
void RecordMessage(const char* text, int32_t colour) {
    // Colour and text go into one string, so a test compares a shown line whole, e.g.
    // "StatusScreen_ShowMessage 7 Ann: Follow me".
    g_calls.push_back("StatusScreen_ShowMessage " + std::to_string(colour) + " " + text);
}
void RecordCritical(const char* text, int32_t colour) {
    g_calls.push_back("StatusScreen_ShowCritical " + std::to_string(colour) + " " + text);
}
// The array is static, so its STATUSSCREEN_ACTIVATE_ICONS null pointers outlive the call.
const char* const* NoIcons() {
    static const char* const kNone[STATUSSCREEN_ACTIVATE_ICONS] = {};
    return kNone;
}
// Only the message slot and the two critical slots record. Both critical slots share
// RecordCritical, so either one is logged as ShowCritical. Every other entry does nothing or
// returns null or QTASK_EVENT_NULL.
constexpr StatusScreenTable kFeedRecorder = {
    [] { return static_cast<QTask*>(nullptr); },
    [] { return QTASK_EVENT_NULL; },
    RecordMessage,
    RecordCritical,
    RecordCritical,
    [](int32_t) {},
    [](void*) {},
    [](void*) {},
    [](const char*) {},
    [](int32_t, int32_t, int32_t) {},
    [](const int32_t*) {},
    [](QTask*, float, float, float, float, int32_t, int32_t, int32_t, const char*) {},
    NoIcons,
};

class RadioComTest : public testing::Test {
protected:
    // The logs and the warning log the chain writes stay in a directory of the test's own.
    vaq2test::TempDir dir_;
    // Declared after dir_, so it is built once the directory exists and is destroyed before dir_
    // is.
    vaq2test::ScopedCwd cwd_{dir_.path()};

    // The observers and the status table are installed after OpenChain. The network manager hangs
    // off a fresh root task, and the local network id is 0.
    void SetUp() override {
        AppContext_SetUseQVMOnly(0);
        g_calls.clear();
        vaq2test::OpenChain();
        CallTrace_SetReader(ObserveCall);
        NetworkCommand_SetCallObserver(ObserveCall);
        StatusScreen_SetTable(&kFeedRecorder);
        GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
        root_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        manager_ = NetManager_New(root_);
        NetManager_SetLocalNetworkID(0);
        // The voices the messages play, known to an attached output.
        SoundSys_AttachOutput(4);
        // Three 10-byte samples under LOCAL:radio, named by the lower-case keys that the SOUND_
        // texts give. Test 1 expects the MPR2_ sample to play for a model-1 sender.
        vaq2test::WriteSoundPack(dir_.file("radio/voices.res"), "LOCAL:radio",
                                 {{"LOCAL:radio/mpr2_7_9.wav", vaq2test::WaveBytes(10)},
                                  {"LOCAL:radio/mpr_6_3.wav", vaq2test::WaveBytes(10)},
                                  {"LOCAL:radio/mpr_7_9.wav", vaq2test::WaveBytes(10)}});
        SoundSys_LoadSoundResource("LOCAL:radio/voices.res");
    }
    // Undoes SetUp: the remote-eval id goes back to -1 after test 4 sets it, and the game mode
    // goes back to single player.
    void TearDown() override {
        SoundSys_DetachOutput();
        NetworkCommand_SetRemoteEvalNetworkID(-1);
        QTask_Delete(root_);
        CallTrace_SetReader(nullptr);
        NetworkCommand_SetCallObserver(nullptr);
        GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        vaq2test::CloseChain();
    }
    NetworkClient* AddClient(int32_t id, int32_t team, const char* name, int32_t model = 0) {
        NetworkClientParams params{};
        params.nNetworkID = id;
        params.nTeam = team;
        params.zName = name;
        NetworkClient* c = Client_New(manager_, &params);
        c->nModel = model;
        return c;
    }
    static std::vector<std::string> Calls(const std::string& prefix) {
        std::vector<std::string> out;
        for (const std::string& c : g_calls)
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }
    // The samples the output plays, and none left after.
    static std::vector<std::string> Played() {
        // Voices with a zero handle are skipped. Clearing the play list makes the next call report
        // only later plays.
        int32_t count = 0;
        const SoundOutputVoice* voices = SoundSys_GetOutputVoices(&count);
        std::vector<std::string> out;
        for (int32_t i = 0; i < count; ++i)
            if (voices[i].nHandle) out.emplace_back(SoundSys_GetSampleName(voices[i].ptSample));
        SoundSys_ClearPlayList();
        return out;
    }
    QTask* root_ = nullptr;
    QTask* manager_ = nullptr;
};

// Message 23 reads the texts ending in 2_3. The sound text mpr_7_9 plays as MPR2_7_9 for Ann's
// model 1, while an unknown sender 9 shows ?UNKNOWN and plays nothing.
TEST_F(RadioComTest, PlayerMessageShowsNameTextAndPlaysHisVoice) {
    AddClient(4, 0, "Ann", 1);
    AddText("radio/TEXT_2_3", "Follow me");
    AddText("radio/SOUND_2_3", "mpr_7_9");
    Script_ParseLineInt32("RadioCom_Say(4,23,0)");
    EXPECT_EQ(Calls("StatusScreen_"), std::vector<std::string>{"StatusScreen_ShowMessage 7 Ann: Follow me"});
    EXPECT_EQ(Played(), std::vector<std::string>{"MPR2_7_9"});
    g_calls.clear();
    Script_ParseLineInt32("RadioCom_Say(9,23,0)");
    EXPECT_EQ(Calls("StatusScreen_"), std::vector<std::string>{"StatusScreen_ShowMessage 7 ?UNKNOWN: Follow me"});
    EXPECT_TRUE(Played().empty());
}

// Sender -1 is named by the mp/MISSION CONTROL text and shown as critical. Message 63 plays
// mpr_6_3 unchanged; 62 has no sound text, and its third argument 2 appends client 2's name,
// (Bob).
TEST_F(RadioComTest, MissionControlMessagePlaysTheKeyAsItStands) {
    AddClient(2, 1, "Bob");
    AddText("mp/MISSION CONTROL", "HQ");
    AddText("radio/TEXT_6_3", "They won");
    AddText("radio/SOUND_6_3", "mpr_6_3");
    AddText("radio/TEXT_6_2", "We won");
    Script_ParseLineInt32("RadioCom_Say(-1,63,0)");
    Script_ParseLineInt32("RadioCom_Say(-1,62,2)");
    EXPECT_EQ(Calls("StatusScreen_"), (std::vector<std::string>{"StatusScreen_ShowCritical 7 HQ: They won",
                                                                "StatusScreen_ShowCritical 7 HQ: We won (Bob)"}));
    EXPECT_EQ(Played(), std::vector<std::string>{"MPR_6_3"});
}

// Clients A and B are on team 0. Event 1 sends message 55 carrying the last argument 3. Once C is
// on team 1, event 2 sends 52 carrying 1 and then 63 carrying 0. Event 3 ends the process with
// code 1.
TEST_F(RadioComTest, AutomaticMessagesGoToTheRightTeams) {
    AddClient(1, 0, "A");
    AddClient(2, 0, "B");
    g_calls.clear();
    RadioCom_AutoTransmit(1, 1, -1, 3);  // nobody on team 1
    EXPECT_EQ(Calls("NetworkCommand_RemoteEval"),
              std::vector<std::string>{"NetworkCommand_RemoteEval RadioCom_Say(-1,55,3) -1 1"});
    AddClient(3, 1, "C");
    g_calls.clear();
    RadioCom_AutoTransmit(0, 2, -1, 1);
    EXPECT_EQ(Calls("NetworkCommand_RemoteEval"),
              (std::vector<std::string>{"NetworkCommand_RemoteEval RadioCom_Say(-1,52,1) 1 4",
                                        "NetworkCommand_RemoteEval RadioCom_Say(-1,63,0) 1 5"}));
    // EXPECT_EXIT runs the call in a child process, so the exit ends only that child.
    EXPECT_EXIT(RadioCom_AutoTransmit(0, 3, -1, 0), testing::ExitedWithCode(1), "Automatic radio event unknown");
}

// Speaking as player 4 through the remote-eval id, menu message 23 goes out as
// RadioCom_Say(4,23,0), while 52 and 10 send nothing.
TEST_F(RadioComTest, PlayersBroadcastOnlyMenuMessages) {
    AddClient(4, 0, "Ann");
    NetworkCommand_SetRemoteEvalNetworkID(4);
    g_calls.clear();
    Script_ParseLineInt32("RadioCom_Broadcast(52)");
    Script_ParseLineInt32("RadioCom_Broadcast(10)");
    EXPECT_TRUE(Calls("NetworkCommand_RemoteEval").empty());
    Script_ParseLineInt32("RadioCom_Broadcast(23)");
    EXPECT_EQ(Calls("NetworkCommand_RemoteEval"),
              std::vector<std::string>{"NetworkCommand_RemoteEval RadioCom_Say(4,23,0) 4 4"});
    char text[64];
    RadioCom_ItemText(50, text, sizeof text);
    EXPECT_STREQ(text, "?Out of range");
    ASSERT_NE(RadioCom_GetRadio(), nullptr);
    EXPECT_EQ(RadioCom_GetRadio()->ptSlotSelector->anSlot[3][8], 49);
}

}  // namespace
