// Headless clients playing recordings live more than once: one shot dead at
// his spawn point watches for a while and then, with nobody to press a menu,
// goes back to the spawn choice, where his recording's Fire spawns him again.
// The logs of such a game, with a third player walking and firing, stay
// readable: no line of the server's or of a client's comes more than a few
// times a minute.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "common/server_process.h"

namespace vaq2test {
namespace {

// A log's lines with their numbers made one ("[12:00:01] ... [3]" and
// "[12:00:02] ... [4]" are the same line), counted.
std::map<std::string, int32_t> CountLines(const std::string& log) {
    static const std::regex digits("[0-9]+"), blank("\\[#:#:#\\] *");
    std::map<std::string, int32_t> counts;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        const std::string same = std::regex_replace(line, digits, "#");
        if (!same.empty() && !std::regex_match(same, blank)) ++counts[same];
    }
    return counts;
}

// Lines of a log that came more than `most` times, for a failure message.
std::string Repeated(const std::map<std::string, int32_t>& counts, int32_t most) {
    std::string out;
    for (const auto& [line, n] : counts)
        if (n > most) out += std::to_string(n) + " x " + line + "\n";
    return out;
}

int32_t Occurrences(const std::string& text, const std::string& what) {
    int32_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// The target stands at his side's first spawn point pressing Fire every half
// second; the gunner, on the other side, fires ahead from his own, which faces
// the target's. The target dies, and his Fire asks for a spawn again once he
// has watched his death and the server's spawn wait allows it.
TEST(RespawnProcess, AHeadlessClientShotDeadSpawnsAgainByItsRecordingAndNoLogLineFloods) {
    const auto started = std::chrono::steady_clock::now();
    ServerRun run;
    ASSERT_TRUE(run.IsReady()) << "the sample data is not built";
    GameProcess* server = nullptr;
    GameProcess* target = nullptr;
    GameProcess* gunner = nullptr;
    ASSERT_TRUE(vaq2test::StartTargetAndGunner(run, &server, &target, &gunner));
    ASSERT_TRUE(server->WaitForLog("Server: Kill [2][Gunner] killed [1][Target]", PROCESS_START_TIMEOUT_MS))
        << server->Describe();
    // Five seconds of watching, then at most the 20 s the spawn price takes
    // to fall to nothing.
    const std::string spawned = "Server: Accepting spawn from[1][Target]\n";
    EXPECT_TRUE(server->WaitForLogInOrder({spawned, "Server: Kill [2][Gunner] killed [1][Target]", spawned},
                                          2 * PROCESS_START_TIMEOUT_MS))
        << server->Describe() << target->Describe();
    EXPECT_GE(Occurrences(server->MultiplayerLog(), spawned), 2);
    // A third player walks and fires round his spawn area (on either side)
    // until the server has written its player list, every 30 s: time enough
    // for a line of every tick or packet to pile up.
    GameProcess* walker = run.StartClient("Walker", "bot3", {"Playback:recordings/walkfire"});
    ASSERT_NE(walker, nullptr);
    EXPECT_TRUE(server->WaitForLog("Server: Accepting spawn from[3][Walker]\n", PROCESS_START_TIMEOUT_MS))
        << server->Describe();
    EXPECT_TRUE(server->WaitForLogInOrder({"Server: Accepting spawn from[3][Walker]\n", "--Players\n"},
                                          2 * PROCESS_START_TIMEOUT_MS))
        << server->Describe();

    ASSERT_TRUE(vaq2test::StopInOrder(server, {target, gunner, walker}));

    // A few lines a minute at most: the player list every 30 s, a counter
    // report, a spawn or a kill; never one a tick or a packet.
    const double minutes =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() / 60.0;
    const int32_t most = 8 * (1 + int32_t(minutes));
    for (GameProcess* p : {server, target, gunner, walker}) {
        const std::string log = p->MultiplayerLog();
        EXPECT_EQ(Repeated(CountLines(log), most), "")
            << p->sessionDir() << " over " << minutes << " min (" << log.size() << " bytes)";
    }
}

}  // namespace
}  // namespace vaq2test
