// What a player joining the sample mission over loopback learns of the
// activations made before it came: right after its INIT, from its own id, one
// ACTI for the pressed switch, the finished timed objective and the hacked
// terminal, and nothing at all on a fresh level.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/qtask.h"
#include "level/level.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/serverhandlers.h"
#include "objects/generictba.h"
#include "objects/switch.h"
#include "objects/terminal.h"
#include "sample_peer_fixture.h"

namespace {

// Level task ids of the sample mission's terminal, timed objective and switch; the expected rows
// below pair them with kinds 4, 10 and 1.
constexpr int32_t kTerminalId = 27;
constexpr int32_t kTimedId = 28;
constexpr int32_t kSwitchId = 50;

// Kind, level task id, A, B.
using Acti = std::array<int32_t, 4>;

// One server send seen by KeepActi: where it went, whose id it carries, and the ACTI kind read
// from byte offset 8.
struct Sent {
    int32_t nDestination;
    int32_t nSender;
    int32_t nKind;
};

// A function-local static, so that KeepActi, a plain function pointer with no captures, can reach
// the list; SetUp clears it so no send carries over between tests.
std::vector<Sent>& SentActis() {
    static std::vector<Sent> sent;
    return sent;
}

// Keeps only messages of at least 24 bytes whose first little-endian word is the ACTI code, since
// the fields read later reach offset 23; the third argument is ignored.
void KeepActi(int32_t destination, int32_t sender, int32_t, const uint8_t* message, int32_t size) {
    if (size >= 24 && vaq2test::CodeText(vaq2test::LE32(message)) == "ACTI")
        SentActis().push_back({destination, sender, int32_t(vaq2test::LE32(message + 8))});
}

class ActivatedJoinTest : public vaq2test::SamplePeerTest {
protected:
    // The base setup runs first so the server exists; clearing before the observer is installed
    // means every recorded send belongs to this test.
    void SetUp() override {
        SamplePeerTest::SetUp();
        SentActis().clear();
        Server_SetSendObserver(KeepActi);
    }
    // The observer is removed before the base teardown so sends made during shutdown never reach
    // KeepActi.
    void TearDown() override {
        Server_SetSendObserver(nullptr);
        SamplePeerTest::TearDown();
    }
    static QTask* Task(int32_t id) { return Level_GetQTaskFromLevelQTaskID(id); }
    // Each tick fires one RUN event on the level's dynamic task, letting presses, hacks and
    // finished objectives take effect before anyone joins.
    static void RunLevel(int32_t ticks) {
        for (int32_t i = 0; i < ticks; ++i) QTask_TriggerQTaskEventNoContext(Level_GetDynamicQTask(), QTASK_EVENT_RUN);
    }
    // Joins and lets the server run a few passes; the ACTIs that follow the
    // INIT, until the first message of another code.
    std::vector<Acti> JoinAndReadActisAfterInit() {
        // Each row is (kind, level task id, A, B), read from offsets 8, 12, 16 and 20 of an ACTI.
        std::vector<Acti> out;
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value; a failed join still runs on and then finds no INIT.
        EXPECT_EQ(peer_->Connect(vaq2test::SAMPLE_MISSION_ID, "", 5000), 0);
        // The CRPL with the peer's own id registers the player; SETT is awaited as the server's
        // answer before the server is run.
        peer_->SendGuaranteed(vaq2test::CrplMessage(peer_->id(), 0, "Latecomer", "vaq0_1"));
        EXPECT_TRUE(peer_->WaitForCode("SETT", 1, 5000));
        // Five net manager passes, each advancing the clock by 100 and pumping the peer for 10,
        // give the server time to send INIT and the activations after it.
        for (int32_t i = 0; i < 5; ++i) {
            QTask_TriggerQTaskEventNoContext(NetManager_GetQTask(), QTASK_EVENT_RUN);
            Now() += 100;
            peer_->Pump(10);
        }
        const std::vector<vaq2test::Bytes>& m = peer_->messages();
        auto code = [](const vaq2test::Bytes& b) { return vaq2test::CodeText(vaq2test::LE32(b.data())); };
        const auto init = std::find_if(m.begin(), m.end(), [&](const vaq2test::Bytes& b) { return code(b) == "INIT"; });
        EXPECT_NE(init, m.end());
        // Starts right after INIT, or nowhere if INIT is missing, and stops at the first non-ACTI
        // message. Example: INIT, ACTI, ACTI, CHAT, ACTI yields two rows, and the total of three
        // below then fails.
        for (auto it = init == m.end() ? m.end() : init + 1; it != m.end() && code(*it) == "ACTI"; ++it)
            out.push_back({int32_t(vaq2test::LE32(it->data() + 8)), int32_t(vaq2test::LE32(it->data() + 12)),
                           int32_t(vaq2test::LE32(it->data() + 16)), int32_t(vaq2test::LE32(it->data() + 20))});
        // Counting every ACTI received and comparing with the run proves none arrived before INIT
        // or after the run.
        size_t total = 0;
        for (const vaq2test::Bytes& b : m) total += code(b) == "ACTI";
        EXPECT_EQ(total, out.size()) << "no ACTI anywhere else";
        // Sorting removes any dependence on send order; rows compare by kind first, then by task
        // id.
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(ActivatedJoinTest, AJoinerOfAFreshLevelIsToldOfNoActivation) {
    RunLevel(10);
    EXPECT_EQ(JoinAndReadActisAfterInit(), std::vector<Acti>{});
    // Checks the server's own sends as well as what the peer received.
    EXPECT_TRUE(SentActis().empty());
}

TEST_F(ActivatedJoinTest, AJoinerIsToldOfThePressedSwitchTheFinishedObjectAndTheHackRightAfterItsInit) {
    QTask* sw = Task(kSwitchId);
    QTask* timed = Task(kTimedId);
    QTask* terminal = Task(kTerminalId);
    ASSERT_NE(sw, nullptr);
    ASSERT_NE(timed, nullptr);
    ASSERT_NE(terminal, nullptr);
    ASSERT_EQ(Switch_IsOn(sw), 0);
    // Presser 0 and finisher 0, but hacker 9: in the expected rows the switch and the timed
    // objective carry the joiner's id in A, while the terminal keeps 9.
    Switch_Pressed(sw, 0);
    GenericTBA_SetFinished(timed, 0);
    Terminal_Hacked(terminal, 9);
    RunLevel(10);
    ASSERT_EQ(Switch_IsOn(sw), 1);
    ASSERT_EQ(GenericTBA_Get(timed)->isFinished, 1);
    ASSERT_EQ(Terminal_Get(terminal)->isHacked, 1);

    const std::vector<Acti> told = JoinAndReadActisAfterInit();
    const int32_t id = peer_->id();
    std::vector<Acti> expected = {{1, kSwitchId, id, 1}, {4, kTerminalId, 9, 1}, {10, kTimedId, id, 1}};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(told, expected);
    // Exactly three sends, each addressed to the joiner and sent under the joiner's own id.
    ASSERT_EQ(SentActis().size(), 3u);
    for (const Sent& s : SentActis()) {
        EXPECT_EQ(s.nDestination, id) << "kind " << s.nKind << " to the joiner alone";
        EXPECT_EQ(s.nSender, id) << "kind " << s.nKind << " from the joiner's own id";
    }
}

// A second press returns the switch to its level state, so there is nothing left to tell a joiner.
TEST_F(ActivatedJoinTest, ASwitchPressedBackToItsLevelStateIsNotTold) {
    QTask* sw = Task(kSwitchId);
    ASSERT_NE(sw, nullptr);
    Switch_Pressed(sw, 0);
    RunLevel(5);
    Switch_Pressed(sw, 0);
    RunLevel(5);
    ASSERT_EQ(Switch_IsOn(sw), 0);
    EXPECT_EQ(JoinAndReadActisAfterInit(), std::vector<Acti>{});
}

}  // namespace
