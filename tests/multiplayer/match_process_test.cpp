// A match on the sample mission with processes only: a dedicated server and
// two headless clients that play back the recordings the build makes. Both
// spawn through their recorded input, on the two teams, and the server's
// browser answers report the round's time and both players' scores; one
// shoots the other dead, which the server logs and scores.
#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <map>
#include <regex>
#include <string>

#include "common/server_process.h"
#include "raw_peer.h"

namespace vaq2test {
namespace {

using Pairs = std::map<std::string, std::string>;

// A browser query to the server's game port and its answer as key/value
// pairs; empty when no answer came (asked again each second until the
// deadline: a loaded machine may keep the server from its socket a while).
Pairs AskGameSpy(int32_t serverPort, const std::string& query) {
    RawPeer peer;
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(uint16_t(serverPort));
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Bytes answer;
    const int32_t attempts = PROCESS_STEP_TIMEOUT_MS / 1000;
    for (int32_t attempt = 0; attempt < attempts && answer.empty(); ++attempt) {
        peer.SendTo(server, FromText(query));
        if (!peer.Receive(&answer, 1000)) answer.clear();
    }
    Pairs pairs;
    const std::string text(answer.begin(), answer.end());
    // "\key\value\key\value..."
    size_t at = 0;
    while (at < text.size() && text[at] == '\\') {
        const size_t keyEnd = text.find('\\', at + 1);
        if (keyEnd == std::string::npos) break;
        size_t valueEnd = text.find('\\', keyEnd + 1);
        if (valueEnd == std::string::npos) valueEnd = text.size();
        pairs[text.substr(at + 1, keyEnd - at - 1)] = text.substr(keyEnd + 1, valueEnd - keyEnd - 1);
        at = valueEnd;
    }
    return pairs;
}

TEST(MatchProcess, TwoHeadlessClientsPlayingRecordingsSpawnOnBothTeamsAndAreReported) {
    ServerRun run;
    ASSERT_TRUE(run.IsReady()) << "the sample data is not built";
    GameProcess* server = run.StartServer("srv1");
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(server->WaitForLog(SERVER_LISTENING, PROCESS_START_TIMEOUT_MS)) << server->Describe();

    // Once the level is loaded the round's clock runs: minutes and seconds left.
    const Pairs info = AskGameSpy(run.serverPort(), "\\info\\");
    ASSERT_TRUE(info.count("timeleft")) << server->Describe();
    EXPECT_TRUE(std::regex_match(info.at("timeleft"), std::regex("[0-9]{2}:[0-9]{2}"))) << info.at("timeleft");
    EXPECT_EQ(info.count("mapname") ? info.at("mapname") : "", "mp01");

    GameProcess* stander = run.StartClient("Stander", "bot1", {"Playback:recordings/standfire"});
    ASSERT_NE(stander, nullptr);
    ASSERT_TRUE(server->WaitForLog("Client[1][Stander] created locally\n", PROCESS_START_TIMEOUT_MS))
        << server->Describe();
    GameProcess* walker = run.StartClient("Walker", "bot2", {"Playback:recordings/walkfire"});
    ASSERT_NE(walker, nullptr);
    // Nothing but the recording presses Fire, which asks for a spawn while dead.
    EXPECT_TRUE(server->WaitForLog("Server: Accepting spawn from[1][Stander]\n", PROCESS_START_TIMEOUT_MS))
        << server->Describe();
    EXPECT_TRUE(server->WaitForLog("Server: Accepting spawn from[2][Walker]\n", PROCESS_START_TIMEOUT_MS))
        << server->Describe();

    const Pairs players = AskGameSpy(run.serverPort(), "\\players\\");
    EXPECT_EQ(players.count("player_1") ? players.at("player_1") : "", "Stander");
    EXPECT_EQ(players.count("player_2") ? players.at("player_2") : "", "Walker");
    for (const char* key : {"frags_1", "deaths_1", "frags_2", "deaths_2"}) {
        ASSERT_TRUE(players.count(key)) << key;
        EXPECT_TRUE(std::regex_match(players.at(key), std::regex("-?[0-9]+"))) << key << "=" << players.at(key);
        EXPECT_NE(players.at(key), "-32767") << key;
    }
    // The team balance puts the second player on the other team.
    ASSERT_TRUE(players.count("team_1") && players.count("team_2"));
    EXPECT_NE(players.at("team_1"), players.at("team_2"));

    ASSERT_TRUE(vaq2test::StopInOrder(server, {stander, walker}));
}

// The answer's integer under key, or INT32_MIN when it holds none.
int32_t IntOf(const Pairs& pairs, const std::string& key) {
    const auto it = pairs.find(key);
    if (it == pairs.end() || !std::regex_match(it->second, std::regex("-?[0-9]{1,9}"))) return INT32_MIN;
    return std::stoi(it->second);
}

// Each side's first spawn point faces the other's, 20 m away, and a side's
// first spawn takes its first point. The target joins first (on either side:
// an even split is a coin toss) and stands still; the gunner, put on the other
// side, fires his side arm straight ahead from where he spawned. Spawn
// protection is off, so the kill scores as a plain one.
TEST(MatchProcess, PlayerFiringAheadFromHisSpawnKillsTheOtherSideStandingAtTheirsAndScoresAFrag) {
    ServerRun run;
    ASSERT_TRUE(run.IsReady()) << "the sample data is not built";
    run.WriteNetworkConfig("srv1", {"lo spawnsafetimer 0"});
    GameProcess* server = nullptr;
    GameProcess* target = nullptr;
    GameProcess* gunner = nullptr;
    ASSERT_TRUE(vaq2test::StartTargetAndGunner(run, &server, &target, &gunner));
    // The side arm is the side's own: a Glock or a Makarov.
    ASSERT_TRUE(server->WaitForLog("Server: Kill [2][Gunner] killed [1][Target] [", PROCESS_STEP_TIMEOUT_MS))
        << server->Describe();
    EXPECT_EQ(server->MultiplayerLog().find("Server: Kill [1]"), std::string::npos) << server->Describe();

    const Pairs players = AskGameSpy(run.serverPort(), "\\players\\");
    ASSERT_EQ(players.count("player_2") ? players.at("player_2") : "", "Gunner") << server->Describe();
    const int32_t targetTeam = IntOf(players, "team_1");
    EXPECT_TRUE(targetTeam == 0 || targetTeam == 1) << targetTeam;
    EXPECT_EQ(IntOf(players, "team_2"), 1 - targetTeam);
    EXPECT_EQ(IntOf(players, "frags_2"), 1);
    EXPECT_EQ(IntOf(players, "deaths_1"), 1);
    // Nobody killed the gunner, and the target shot nobody.
    EXPECT_EQ(IntOf(players, "deaths_2"), 0);
    EXPECT_EQ(IntOf(players, "frags_1"), 0);

    ASSERT_TRUE(vaq2test::StopInOrder(server, {target, gunner}));
}

// A headless client's feed and log read as the server's: the language texts,
// not their keys. Spawn protection outlasts the test, so the gunner's shot is
// a spawn kill however long his load takes.
TEST(MatchProcess, AHeadlessClientLogsTheJoinAndTheSpawnKillInTheLanguageTextsAsTheServerDoes) {
    ServerRun run;
    ASSERT_TRUE(run.IsReady()) << "the sample data is not built";
    run.WriteNetworkConfig("srv1", {"lo spawnsafetimer 600"});
    GameProcess* server = nullptr;
    GameProcess* target = nullptr;
    GameProcess* gunner = nullptr;
    ASSERT_TRUE(vaq2test::StartTargetAndGunner(run, &server, &target, &gunner));
    ASSERT_TRUE(server->WaitForLog("Server: Kill [2][Gunner] killed [1][Target] [", PROCESS_STEP_TIMEOUT_MS))
        << server->Describe();
    std::smatch kill;
    const std::string serverLog = server->MultiplayerLog();
    ASSERT_TRUE(std::regex_search(serverLog, kill, std::regex("Server: Kill \\[2\\]\\[Gunner\\] killed "
                                                               "\\[1\\]\\[Target\\] \\[(Glock|Makarov)\\]")))
        << server->Describe();
    const std::string killLine = "Target was killed at the spawn by Gunner [" + kill[1].str() + "]\n";
    const std::string joinLine = "Gunner has joined the game\n";
    EXPECT_TRUE(server->WaitForLog(killLine, PROCESS_STEP_TIMEOUT_MS)) << server->Describe();
    EXPECT_TRUE(server->WaitForLog(joinLine, PROCESS_STEP_TIMEOUT_MS)) << server->Describe();
    EXPECT_TRUE(target->WaitForLog(joinLine, PROCESS_STEP_TIMEOUT_MS)) << target->Describe();
    EXPECT_TRUE(target->WaitForLog(killLine, PROCESS_STEP_TIMEOUT_MS)) << target->Describe();
    EXPECT_TRUE(gunner->WaitForLog(killLine, PROCESS_STEP_TIMEOUT_MS)) << gunner->Describe();

    ASSERT_TRUE(vaq2test::StopInOrder(server, {target, gunner}));
    // No key is left in either client's log, whole or with its slash eaten.
    for (GameProcess* client : {target, gunner}) {
        const std::string log = client->MultiplayerLog();
        for (const char* key : {"mp/", "mppawnkilled", "mpOMB"})
            EXPECT_EQ(log.find(key), std::string::npos) << key << "\n" << client->Describe();
    }
}

}  // namespace
}  // namespace vaq2test
