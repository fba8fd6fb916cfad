// Status messages: the split of a text into timed pieces, the network line
// and its repeat limit, the lip-sync of the models a message names, and the
// clean-up of run-time messages.
#include "ui/hud/statusmessage.h"

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "common/sound_pack.h"
#include "foundation/memory.h"
#include "level/level.h"
#include "models/bonedyncubeobj.h"
#include "presentation/soundsys.h"
#include "ui/hud/hud_fixture.h"
#include "ui/hud/statusscreen.h"

namespace {

class StatusMessageTest : public hudtest::HudTest {
protected:
    StatusMessage* Make(const char* text, int32_t isLocalised = 1) {
        GameState_SetGameMode(0);
        QTask* task = StatusMessage_New(holder_, text, "", "", isLocalised);
        return reinterpret_cast<StatusMessage*>(task);
    }
    static std::vector<std::string> Pieces(StatusMessage* m) {
        std::vector<std::string> out;
        m->pzCursor = m->zText;
        while (m->pzCursor) {
            StatusMessage_Advance(m);
            out.emplace_back(m->pzText ? m->pzText : "");
        }
        return out;
    }
};

TEST_F(StatusMessageTest, TextsSplitIntoPiecesAtSeparatorsAndSkipComments) {
    const struct {
        const char* text;
        int32_t isLocalised;
        std::vector<std::string> pieces;
    } rows[] = {
        {"AAAA,BB", 1, {"AAAA", "BB"}},
        {"A\t B\nC", 1, {"A", "B", "C"}},
        // A "//" further on ends the key even past separators.
        {"A,\n//note\nB", 1, {"A,\n", "B"}},
        {"A // note", 1, {"A "}},
        {"A\nB\n// later", 1, {"A\nB\n", "B\n"}},
        {"A,B", 0, {"A,B"}},
        {"A,,, ", 1, {"A"}},
    };
    for (const auto& r : rows) {
        StatusMessage* m = Make(r.text, r.isLocalised);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(Pieces(m), r.pieces) << r.text;
        EXPECT_EQ(m->nPieces, int32_t(r.pieces.size())) << r.text;
    }
    StatusMessage* two = Make("AAAA,BB");
    EXPECT_EQ(two->nTotalLength, 6);  // the pieces share the duration 4 to 2
    EXPECT_FLOAT_EQ(two->vDuration, 5.0f);
    EXPECT_EQ(two->isForceSend, 1);
    EXPECT_EQ(two->isSendOnce, 1);
}

TEST_F(StatusMessageTest, AKeyIsCutTo255Characters) {
    const std::string key(300, 'k');
    StatusMessage* m = Make(key.c_str());
    EXPECT_EQ(Pieces(m), std::vector<std::string>{std::string(255, 'k')});
}

TEST_F(StatusMessageTest, InANetworkGameNewMakesNothingAndLogsTheTextUnchanged) {
    GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    EXPECT_EQ(StatusMessage_New(holder_, "PICKEDUPAMMO", "STATUSSCREEN:ammo.spr", "", 1), nullptr);
    EXPECT_EQ(QTask_GetFirstChild(holder_), nullptr);
    EXPECT_EQ(Logged("PICKEDUPAMMO"), 1);
}

// A placed message whose condition holds goes out when it turns true and then
// every 300 runs, not on every run.
TEST_F(StatusMessageTest, ALevelMessageHeldForSixHundredRunsLogsTwice) {
    GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    QTask* task = QTask_NewFn(holder_, StatusMessage_GetQTaskType(), nullptr);
    auto* m = reinterpret_cast<StatusMessage*>(task);
    m->zText = static_cast<char*>(Mem_Alloc(16));
    std::strcpy(m->zText, "Bomb armed");
    m->tSend.zSource = static_cast<char*>(Mem_Alloc(4));
    std::strcpy(m->tSend.zSource, "1");
    StatusMessage_Update(task);
    Run(task, 600);
    EXPECT_EQ(Logged("Bomb armed"), 2);
    EXPECT_EQ(m->isSent, 1);
    // False for a run, then true: at once again.
    std::strcpy(m->tSend.zSource, "0");
    StatusMessage_Update(task);
    Run(task, 1);
    std::strcpy(m->tSend.zSource, "1");
    StatusMessage_Update(task);
    Run(task, 1);
    EXPECT_EQ(Logged("Bomb armed"), 3);
}

// Each displayed run sets the mouth of every skinned model the message names
// to the track's sample of that run, and to 0 once the track has ended.
TEST_F(StatusMessageTest, ALipSyncTrackMovesTheNamedModelsMouthRunByRun) {
    const int32_t samples[] = {7, -3, 0x12345678};
    std::string track;
    for (const int32_t v : samples) track.append(reinterpret_cast<const char*>(&v), 4);
    vaq2test::WriteSoundPack(dir_.file("sounds/lips.res"), "LOCAL:sounds", {{"LOCAL:sounds/talk.syn", track}});
    SoundSys_LoadSoundResource("LOCAL:sounds/lips.res");
    ASSERT_EQ(SoundSys_GetLipsync("talk", nullptr), 3);

    QTask* face = QTask_NewFn(holder_, BoneDynCubeObj_GetQTaskType(), nullptr);
    QTask* unnamed = QTask_NewFn(holder_, BoneDynCubeObj_GetQTaskType(), nullptr);
    QTask* plain = QTask_NewFn(holder_, QTask_GetBaseQTaskType(), nullptr);  // named, but has no face
    Level_DefineQTaskID(3901, face);
    Level_DefineQTaskID(3902, plain);
    EXPECT_EQ(BoneDynCubeObj_GetMorph(face), 0);

    StatusMessage* m = Make("HELLO");
    std::strcpy(m->zSound, "talk");
    std::strcpy(m->zMorphIDs, "x3901, 3902\t3901");  // a token not starting with a digit counts for nothing
    const int32_t expected[] = {7, -3, 0x12345678, 0, 0};
    for (size_t run = 0; run < std::size(expected); ++run) {
        Run(&m->tQTask);
        EXPECT_EQ(BoneDynCubeObj_GetMorph(face), expected[run]) << "run " << run;
        EXPECT_EQ(m->nTicks, int32_t(run + 1));
    }
    EXPECT_EQ(BoneDynCubeObj_GetMorph(unnamed), 0);

    Level_ClearQTaskID(3901);
    Level_ClearQTaskID(3902);
    SoundSys_UnloadSoundResource("LOCAL:sounds/lips.res");
}

TEST_F(StatusMessageTest, CleanUpDeletesTheRunTimeMessages) {
    Make("ONE");
    Make("TWO");
    ASSERT_NE(QTask_GetFirstChild(holder_), nullptr);
    StatusMessage_CleanUp();
    EXPECT_EQ(QTask_GetFirstChild(holder_), nullptr);
}

}  // namespace
