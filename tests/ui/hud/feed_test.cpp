// The message feed into the scrollers and the network manager's logs, the
// scoreboard's list of clients and its row texts, and the network statistics
// ring with "netstats".
#include <cstring>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "multiplayer/client.h"
#include "multiplayer/netmanager.h"
#include "presentation/statictilemap.h"
#include "script/script.h"
#include "ui/hud/hud_fixture.h"
#include "ui/hud/statusscreen.h"
#include "ui/hud/textscroller.h"

namespace {

// Fixture for the feed, scoreboard-list and statistics tests, resting on HudTest's start-up chain,
// holder task and kept warnings and log lines.
class FeedTest : public hudtest::HudTest {
protected:
    // Sets the game mode before StatusScreen_New so the screen is built for that mode. In these
    // tests only a multiplayer screen gets scrollers and a ping text. The returned task is
    // reinterpreted as the screen it heads.
    StatusScreen* New(int32_t mode) {
        GameState_SetGameMode(mode);
        return reinterpret_cast<StatusScreen*>(StatusScreen_New(holder_));
    }
    static std::string Log() { return vaq2test::ReadFile("Multiplayer.log"); }
    static std::string Monitor() { return vaq2test::ReadFile("MultiMonitor.log"); }
    // The feed lines the observer saw, without their stamps.
    std::vector<std::string> FeedLines(size_t from) const {
        std::vector<std::string> out;
        // Each observed line begins with an 11-character stamp of the shape IsStamp checks, so
        // substr(11) leaves just the text; a line shorter than 11 characters would make substr
        // throw std::out_of_range.
        for (size_t i = from; i < hudtest::gLog.size(); ++i) out.push_back(hudtest::gLog[i].substr(11));
        return out;
    }
    // Clients the list holds by address only.
    std::vector<NetworkClient> clients_ = std::vector<NetworkClient>(40);
};

// Matches the 11 characters from `at` against the pattern: each '0' accepts any digit and every
// other character must match exactly, so "[12:34:56] " passes. It returns false when fewer than 11
// characters remain.
bool IsStamp(const std::string& s, size_t at) {
    if (s.size() < at + 11) return false;
    const char* f = "[00:00:00] ";
    for (size_t i = 0; i < 11; ++i) {
        const char c = s[at + i];
        if (f[i] == '0' ? (c < '0' || c > '9') : c != f[i]) return false;
    }
    return true;
}

TEST_F(FeedTest, AServerLineGoesToTheScrollerAndTwiceToTheLog) {
    StatusScreen* s = New(GAME_GAMEMODE_MULTIPLAYER);
    // Taking the log size first makes FeedLines return only the lines this test caused.
    const size_t from = hudtest::gLog.size();
    StatusScreen_ShowMessage("Bot1 killed Bot2", 1);
    // The observer gets the text, then a separate "\n" line.
    EXPECT_EQ(FeedLines(from), (std::vector<std::string>{"Bot1 killed Bot2", "\n"}));
    const std::string log = Log();
    // The main log holds a stamped line and then a stamped empty line. The text plus "\r\n" is 18
    // characters, so the second stamp starts at at + 18, and its own "\r\n" follows 11 characters
    // later, at at + 29.
    const size_t at = log.find("Bot1 killed Bot2\r\n");
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_TRUE(IsStamp(log, at - 11));
    EXPECT_TRUE(IsStamp(log, at + 18));
    EXPECT_EQ(log.substr(at + 29, 2), "\r\n");
    // A server message shows on the server scroller only; the critical scroller's first line stays
    // hidden until ShowCritical.
    const auto* server = reinterpret_cast<const TextScroller*>(s->ptServerMessages);
    EXPECT_EQ(server->atLine[0].isVisible, 1);
    EXPECT_EQ(reinterpret_cast<const TextScroller*>(s->ptCriticalMessages)->atLine[0].isVisible, 0);

    StatusScreen_ShowCritical("Bomb planted", 0);
    EXPECT_EQ(reinterpret_cast<const TextScroller*>(s->ptCriticalMessages)->atLine[0].isVisible, 1);
    EXPECT_NE(Log().find("Bomb planted\r\n"), std::string::npos);
}

// A chat text cannot forge a log line of its own.
TEST_F(FeedTest, AChatWithLineEndsLogsAsOneLine) {
    New(GAME_GAMEMODE_MULTIPLAYER);
    // Each of the "\r" and "\n" becomes a space, hence "hi  [", so the forged stamp cannot start a
    // log line of its own.
    StatusScreen_ShowMessage("hi\r\n[00:00:00] Server: x", 5);
    const std::string log = Log();
    EXPECT_NE(log.find("hi  [00:00:00] Server: x\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("\n[00:00:00] Server: x"), std::string::npos);
}

TEST_F(FeedTest, TheMonitorLogGetsTheTextUnchangedAndTheMainLogNothing) {
    // Mode 0 and multiplayer both write the text with its '\n' to the monitor log, and the main
    // log lacks it even with the '\n' dropped.
    for (int32_t mode : {0, GAME_GAMEMODE_MULTIPLAYER}) {
        New(mode);
        const std::string text = mode ? "network line\n" : "single line\n";
        StatusScreen_ShowMonitorMessage(text.c_str(), 5);
        EXPECT_NE(Monitor().find(text), std::string::npos);
        EXPECT_EQ(Log().find(text.substr(0, text.size() - 1)), std::string::npos);
    }
}

// In single-player games and with no screen at all the feed only logs.
TEST_F(FeedTest, WithoutScrollersTheFeedStillLogs) {
    // With no screen yet, ShowMessage still reaches the log, and a single-player screen has no
    // scrollers at all.
    EXPECT_EQ(StatusScreen_GetServerMessages(), nullptr);
    StatusScreen_ShowMessage("no screen", 0);
    New(0);
    EXPECT_EQ(StatusScreen_GetServerMessages(), nullptr);
    EXPECT_EQ(StatusScreen_GetCriticalMessages(), nullptr);
    StatusScreen_ShowCritical("single player", 0);
    const std::string log = Log();
    EXPECT_NE(log.find("no screen\r\n"), std::string::npos);
    EXPECT_NE(log.find("single player\r\n"), std::string::npos);
}

TEST_F(FeedTest, ChatLineTextAndColour) {
    // With no screen, the call does nothing, and nothing here may crash.
    StatusScreen_SetTalkText("ignored without a screen");
    StatusScreen* s = New(GAME_GAMEMODE_MULTIPLAYER);
    StatusScreen_SetTalkText("say: hello");
    // The checks agree with a scale of 255 to 128: red 255 gives 128.0, blue 0 gives 0.0, and
    // alpha comes out as 1.
    StatusScreen_SetTalkColour(255, 255, 0);
    EXPECT_FLOAT_EQ(s->ptTalkText->fR, 128.0f);
    EXPECT_FLOAT_EQ(s->ptTalkText->fB, 0.0f);
    EXPECT_FLOAT_EQ(s->ptTalkText->fA, 1.0f);
}

// The list takes at most 35 clients. Adding one that is already listed changes nothing and warns
// nothing, and only a new client past the limit is refused with one "score list is full" warning.
TEST_F(FeedTest, TheListHoldsOneSlotPerNetworkIdAndRefusesMore) {
    StatusScreen_AddScoreClient(&clients_[0]);  // no screen: nothing
    StatusScreen* s = New(GAME_GAMEMODE_MULTIPLAYER);
    EXPECT_EQ(s->nScoreClient, 0);
    for (int32_t i = 0; i < 35; ++i) StatusScreen_AddScoreClient(&clients_[size_t(i)]);
    StatusScreen_AddScoreClient(&clients_[3]);
    EXPECT_EQ(s->nScoreClient, 35);
    EXPECT_TRUE(hudtest::gWarnings.empty());
    StatusScreen_AddScoreClient(&clients_[35]);
    EXPECT_EQ(s->nScoreClient, 35);
    ASSERT_EQ(hudtest::gWarnings.size(), 1u);
    EXPECT_NE(hudtest::gWarnings[0].find("score list is full"), std::string::npos);
    EXPECT_EQ(s->aptScoreClient[34], &clients_[34]);
}

TEST_F(FeedTest, RemovingMovesTheRestUpAndAnUnlistedClientChangesNothing) {
    StatusScreen* s = New(GAME_GAMEMODE_MULTIPLAYER);
    for (int32_t i = 0; i < 3; ++i) StatusScreen_AddScoreClient(&clients_[size_t(i)]);
    StatusScreen_AddScoreClient(&clients_[1]);
    EXPECT_EQ(s->nScoreClient, 3);
    // Removing a client not in the list leaves the count alone.
    StatusScreen_RemoveScoreClient(&clients_[9]);
    EXPECT_EQ(s->nScoreClient, 3);
    // Removing the first client moves the others up one slot and clears the freed last slot to
    // null.
    StatusScreen_RemoveScoreClient(&clients_[0]);
    EXPECT_EQ(s->nScoreClient, 2);
    EXPECT_EQ(s->aptScoreClient[0], &clients_[1]);
    EXPECT_EQ(s->aptScoreClient[1], &clients_[2]);
    EXPECT_EQ(s->aptScoreClient[2], nullptr);
}

// Rows sort by nScore3 descending, then nFrags descending, with ties kept in insertion order.
// Traced: [3] (3/0), [2] (2/9), [1] (2/7), [4] (2/7, added after [1]), [0] (2/5).
TEST_F(FeedTest, SortingPutsObjectivesThenKillsFirstAndKeepsEqualOrder) {
    StatusScreen* s = New(GAME_GAMEMODE_MULTIPLAYER);
    const struct {
        int32_t objectives, kills;
    } rows[] = {{2, 5}, {2, 7}, {2, 9}, {3, 0}, {2, 7}};
    for (size_t i = 0; i < 5; ++i) {
        clients_[i].tStats.nScore3 = rows[i].objectives;
        clients_[i].tStats.nFrags = rows[i].kills;
        StatusScreen_AddScoreClient(&clients_[i]);
    }
    StatusScreen_SortByFrags(&s->tQTask);
    const void* want[] = {&clients_[3], &clients_[2], &clients_[1], &clients_[4], &clients_[0]};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(s->aptScoreClient[i], want[i]) << i;
}

// The id field is a mark, a space and "[id]". 'S' wins over 'B' when a client is both dead and
// carrying the bomb, and a space stands in when neither holds. The field stops at six characters
// whatever the buffer size, so "S [123]" comes out as "S [123".
TEST_F(FeedTest, ScoreRowIdAndPingTexts) {
    const struct {
        int32_t id, dead, bomb;
        const char* text;
    } ids[] = {{3, 1, 0, "S [3]"}, {3, 1, 1, "S [3]"}, {4, 0, 1, "B [4]"}, {4, 0, 0, "  [4]"}, {34, 0, 0, "  [34]"},
               {123, 1, 0, "S [123"}};
    for (const auto& r : ids) {
        char out[16];
        StatusScreen_FormatScoreId(out, sizeof out, r.id, r.dead, r.bomb);
        EXPECT_STREQ(out, r.text);
    }
    NetworkClientStats stats{};
    stats.nPing = 40;
    stats.nPingLow = 1;
    stats.nPingMiddle = 2;
    stats.nPingHigh = 3;
    stats.fPacketLoss = 2.5f;
    char out[64];
    // The plain form is ping, "/", then the loss with one decimal and "%". After netstats(1) the
    // low, middle and high counts follow the ping in brackets.
    StatusScreen_FormatScorePing(out, sizeof out, &stats);
    EXPECT_STREQ(out, "40/2.5%");
    Script_ParseLineInt32("netstats(1)");
    StatusScreen_FormatScorePing(out, sizeof out, &stats);
    EXPECT_STREQ(out, "40[1][2][3]/2.5%");
}

// Only the argument's lowest byte counts, so 256 turns the statistics off. An empty call after
// netstats(1) leaves them on.
TEST_F(FeedTest, NetstatsTakesTheLowestByte) {
    const struct {
        const char* call;
        int32_t on;
    } rows[] = {{"netstats(1)", 1}, {"netstats()", 1}, {"netstats(0)", 0}, {"netstats(1)", 1}, {"netstats(256)", 0}};
    for (const auto& r : rows) {
        Script_ParseLineInt32(r.call);
        EXPECT_EQ(StatusScreen_IsShowNetStats(), r.on) << r.call;
    }
}

// Each SetClientStats copies one sample into the current slot and moves the index on modulo
// STATUSSCREEN_CLIENT_STATS (N). After N + 2 writes the index is (start + 2) % N, and the last
// write, value N + 1, sits in slot (start + 1) % N.
TEST_F(FeedTest, TheStatisticsRingTakesOneSampleASlotAndWraps) {
    const int32_t start = StatusScreen_GetCurrentClientStat();
    int32_t words[STATUSSCREEN_CLIENT_STAT_WORDS] = {};
    for (int32_t i = 0; i < STATUSSCREEN_CLIENT_STATS + 2; ++i) {
        words[0] = i;
        // Setting word 17 as well checks that the whole sample is copied, not just its first word.
        words[17] = -i;
        StatusScreen_SetClientStats(words);
    }
    EXPECT_EQ(StatusScreen_GetCurrentClientStat(), (start + 2) % STATUSSCREEN_CLIENT_STATS);
    const int32_t* last = StatusScreen_GetClientStat((start + 1) % STATUSSCREEN_CLIENT_STATS);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last[0], STATUSSCREEN_CLIENT_STATS + 1);
    EXPECT_EQ(last[17], -(STATUSSCREEN_CLIENT_STATS + 1));
    // Any index outside 0 to N - 1 gives null.
    EXPECT_EQ(StatusScreen_GetClientStat(STATUSSCREEN_CLIENT_STATS), nullptr);
    EXPECT_EQ(StatusScreen_GetClientStat(-1), nullptr);
}

}  // namespace

namespace {

TEST_F(FeedTest, ThePingTextLivesWithANetworkScreenAndToggleInverts) {
    // Without a screen the call does nothing and there is no ping text. The text exists only while
    // a multiplayer screen does, and deleting the screen's task clears it again.
    StatusScreen_SetPingCB(1, 2, 3, 4);  // no screen: nothing
    EXPECT_EQ(StatusScreen_GetPingText(), nullptr);
    StatusScreen* s = New(GAME_GAMEMODE_MULTIPLAYER);
    ASSERT_NE(StatusScreen_GetPingText(), nullptr);
    StatusScreen_SetPingCB(1, 2, 3, 4);
    QTask_Delete(&s->tQTask);
    EXPECT_EQ(StatusScreen_GetPingText(), nullptr);
    // Toggling returns the new state, and each call inverts the last.
    EXPECT_EQ(StatusScreen_ToggleNetStats(), 1);
    EXPECT_EQ(StatusScreen_ToggleNetStats(), 0);
}

// The heights fit bytes / 18 clipped at 50: 900 gives 50, 90 gives 5, and 918 gives 51, so it is
// clipped and drawn blue. An error turns the bar red even when it is clipped; other bars are
// yellow, each channel at 127.
TEST_F(FeedTest, TrafficBarsClipAboveFiftyAndShowErrorsInRed) {
    const struct {
        int32_t age, bytes, error, receive;
        int32_t x, h;
        float r, g, b;
    } rows[] = {
        {0, 918, 0, 0, 0, 50, 0, 0, 127},          // clipped: blue
        {0, 900, 0, 0, 0, 50, 127, 127, 0},        // full, yellow
        {1500, 9000, 1, 0, 130, 50, 127, 0, 0},    // errored: red
        {1500, 90, 0, 1, 130, 5, 127, 127, 0},     // received from the right
        {2999, 0, 0, 1, 1, 0, 127, 127, 0},
    };
    for (const auto& r : rows) {
        const StatusScreenTrafficBar bar = StatusScreen_GetTrafficBar(r.age, r.bytes, r.error, r.receive);
        EXPECT_EQ(bar.nX, r.x) << r.bytes;
        EXPECT_EQ(bar.nHeight, r.h) << r.bytes;
        EXPECT_FLOAT_EQ(bar.vRed, r.r) << r.bytes;
        EXPECT_FLOAT_EQ(bar.vGreen, r.g) << r.bytes;
        EXPECT_FLOAT_EQ(bar.vBlue, r.b) << r.bytes;
    }
}

}  // namespace
