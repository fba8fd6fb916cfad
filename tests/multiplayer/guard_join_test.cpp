// What one joined player can do to the others, over real loopback
// connections to the sample game: his updates move his body only where it
// can have got to and never while dead; activations, chat lines and settings
// reach the others at a bounded rate; names stay apart; a team line reaches
// its team alone; and in-game password guesses lock him out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/qreference.h"
#include "foundation/qtask.h"
#include "level/level.h"
#include "humans/human.h"
#include "humans/humanremote.h"
#include "multiplayer/client.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/network/network.h"
#include "multiplayer/networkcommand.h"
#include "multiplayer/networkconfig.h"
#include "multiplayer/serverguard.h"
#include "multiplayer/serverstream.h"
#include "game_message.h"
#include "sample_peer_fixture.h"

namespace {

using vaq2test::Bytes;
using vaq2test::PeerPlayer;

constexpr int32_t TEAM0_SPAWN_AREA = 301;
constexpr int32_t DOOR_BY_SPAWN = 30;  // at (-40 m, 2 m), unlocked
constexpr int32_t STEP_MS = 100;

Bytes Of(const vaq2test::GameMessage& m) { return Bytes(m.b.begin(), m.b.end()); }


class GuardJoinTest : public vaq2test::SamplePeerTest {
protected:
    void SetUp() override {
        SamplePeerTest::SetUp();
        if (HasFatalFailure()) return;
        others_.push_back(peer_.get());
    }
    PeerPlayer* AddPeer() {
        extra_.push_back(std::make_unique<PeerPlayer>(std::stoi(port_.substr(4))));
        extra_.back()->SetServe([] {
            Network_Wait(5);
            Network_RunServer(NetManager_GetManager()->ptServer);
        });
        others_.push_back(extra_.back().get());
        return extra_.back().get();
    }
    // Connects and announces the peer; false when that failed.
    bool Join(PeerPlayer& peer, const char* name, int32_t team = 0) {
        if (peer.Connect(vaq2test::SAMPLE_MISSION_ID, "", 5000) != 0) return false;
        peer.SendGuaranteed(vaq2test::CrplMessage(peer.id(), team, name, "vaq0_1"));
        return peer.WaitForCode("INIT", 1, 5000);
    }
    // One level tick and the network manager's pass, then a pump of every peer.
    void Tick(int32_t pumpMs = 10) {
        QTask_TriggerQTaskEventNoContext(Level_GetDynamicQTask(), QTASK_EVENT_RUN);
        QTask_TriggerQTaskEventNoContext(NetManager_GetQTask(), QTASK_EVENT_RUN);
        Now() += 100;
        for (PeerPlayer* p : others_) p->Pump(pumpMs);
    }
    static NetworkClient* RecordOf(const PeerPlayer& peer) { return NetManager_GetClientFromNetworkID(peer.id()); }
    static QTask* BodyOf(const PeerPlayer& peer) {
        NetworkClient* c = RecordOf(peer);
        return c ? QReference_GetQTask(c->ptHuman) : nullptr;
    }
    // Spawns the team-0 peer in its area; the server's body then stands at a spawn point.
    bool Spawn(PeerPlayer& peer) {
        if (RecordOf(peer)) RecordOf(peer)->nTeam = 0;
        vaq2test::GameMessage rqsw("RQSW", 16);
        rqsw.Put(8, peer.id()).Put(12, TEAM0_SPAWN_AREA);
        peer.SendGuaranteed(Of(rqsw));
        for (int32_t i = 0; i < 50; ++i) {
            Tick();
            QTask* body = BodyOf(peer);
            if (body && !Human_IsDead(body)) return true;
        }
        return false;
    }
    // The messages of the code a peer has received, guaranteed and not.
    static std::vector<Bytes> Got(const PeerPlayer& peer, const char* code) {
        std::vector<Bytes> out;
        for (const auto* list : {&peer.unreliable(), &peer.messages()})
            for (const Bytes& m : *list)
                if (m.size() >= 4 && vaq2test::CodeText(vaq2test::LE32(m.data())) == code) out.push_back(m);
        return out;
    }
    // The positions (cm) of every update record about the id a peer received.
    static std::vector<Int32x3> PositionsAbout(const PeerPlayer& peer, int32_t id) {
        std::vector<Int32x3> out;
        ClientUpdate records[SERVER_RECEIVED_MAX];
        for (const Bytes& m : peer.unreliable()) {
            if (m.size() < 4) continue;
            const std::string code = vaq2test::CodeText(vaq2test::LE32(m.data()));
            int32_t stamp = 0, n = -1;
            if (code == "HNUP")
                n = Client_ReadUpdateMessage(m.data(), int32_t(m.size()), records, SERVER_RECEIVED_MAX, &stamp);
            else if (code == "ZNUP")
                n = Client_ReadZUpdateMessage(m.data(), int32_t(m.size()), records, SERVER_RECEIVED_MAX, &stamp);
            for (int32_t k = 0; k < n; ++k)
                if (records[k].nNetworkID == id) out.push_back(records[k].tPosition);
        }
        return out;
    }
    // The server body's last accepted place, cm.
    static Int32x3 AcceptedCm(const PeerPlayer& peer) {
        const Real64x3& p = HumanRemote_Get(BodyOf(peer))->tLastPosition;
        return Int32x3{int32_t(std::lround(p.x / 40.96)), int32_t(std::lround(p.y / 40.96)),
                       int32_t(std::lround(p.z / 40.96))};
    }
    // Sends one update and lets a step of real time pass while the server runs.
    void Step(PeerPlayer& peer, int32_t xCm, int32_t yCm, int32_t zCm = 0) {
        peer.SendUnreliable(vaq2test::StandingUpdate(peer.id(), stamp_, xCm, yCm, zCm));
        stamp_ += STEP_MS;
        Tick(STEP_MS / int32_t(others_.size()));
    }
    static int32_t Dropped(int32_t reason) { return NetManager_GetDroppedMessages(reason); }

    std::vector<std::unique_ptr<PeerPlayer>> extra_;
    std::vector<PeerPlayer*> others_;
    int32_t stamp_ = 1000;
};

// A walk at full speed moves the body and the others see it; a jump of 72 m
// in one update, a place 5 km outside the map and any update while dead move
// nothing, and the others never see those places.
TEST_F(GuardJoinTest, AnUpdateMovesTheBodyOnlyWhereItCanHaveGotTo) {
    PeerPlayer& walker = *peer_;
    PeerPlayer& watcher = *AddPeer();
    ASSERT_TRUE(Join(walker, "Walker"));
    ASSERT_TRUE(Join(watcher, "Watcher"));
    ASSERT_TRUE(Spawn(walker));
    const Int32x3 start = AcceptedCm(walker);

    // 6.5 m/s, the run forward, for two seconds.
    int32_t x = start.x;
    for (int32_t k = 0; k < 20; ++k) Step(walker, x += 65, start.y);
    const Int32x3 walked = AcceptedCm(walker);
    EXPECT_EQ(walked.x, x) << "a full-speed walk is accepted";
    // Centimetres pass through world units: a centimetre of rounding.
    auto isSeenAt = [&](int32_t at) {
        for (const Int32x3& p : PositionsAbout(watcher, walker.id()))
            if (std::abs(p.x - at) <= 1) return true;
        return false;
    };
    bool isSeen = isSeenAt(x);
    for (int32_t i = 0; i < 30 && !isSeen; ++i) {
        Tick(50);
        isSeen = isSeenAt(x);
    }
    EXPECT_TRUE(isSeen) << "the watcher saw the walk's end";


    const struct {
        const char* zName;
        int32_t nDx, nDy;
        int32_t nReason;
    } jumps[] = {
        {"72 m in one update", 7200, 0, NETMANAGER_DROP_POSITION},
        {"5 km outside the map", 500000, 0, NETMANAGER_DROP_POSITION},
    };
    for (const auto& jump : jumps) {
        const int32_t dropped = Dropped(jump.nReason);
        Step(walker, x + jump.nDx, start.y + jump.nDy);
        EXPECT_EQ(Dropped(jump.nReason), dropped + 1) << jump.zName;
        EXPECT_EQ(AcceptedCm(walker).x, x) << jump.zName;
    }
    // A walk on from the accepted place still moves it.
    Step(walker, x += 50, start.y);
    EXPECT_EQ(AcceptedCm(walker).x, x);

    // Down a cellar's depth under the ground is a place; sinking on is not,
    // however slowly it goes.
    int32_t z = start.z;
    for (int32_t k = 0; k < 4; ++k) Step(walker, x, start.y, z -= 200);
    EXPECT_EQ(AcceptedCm(walker).z, z) << "8 m down";
    const int32_t underground = Dropped(NETMANAGER_DROP_POSITION);
    for (int32_t k = 2; k <= 4; ++k) Step(walker, x, start.y, z - 200 * k);
    EXPECT_EQ(Dropped(NETMANAGER_DROP_POSITION), underground + 3);
    EXPECT_EQ(AcceptedCm(walker).z, z) << "12 m down and deeper";
    for (int32_t k = 0; k < 4; ++k) Step(walker, x, start.y, z += 200);
    EXPECT_EQ(AcceptedCm(walker).z, start.z) << "back up";

    // Dead, the body moves no more.
    Human_Get(BodyOf(walker))->isDead = 1;
    const int32_t dead = Dropped(NETMANAGER_DROP_DEAD);
    for (int32_t k = 0; k < 5; ++k) Step(walker, x + 50 * (k + 1), start.y);
    EXPECT_EQ(Dropped(NETMANAGER_DROP_DEAD), dead + 5);
    EXPECT_EQ(AcceptedCm(walker).x, x);
    for (int32_t k = 0; k < 5; ++k) Tick(20);

    for (const Int32x3& p : PositionsAbout(watcher, walker.id())) {
        EXPECT_LE(p.x, x + 1) << "a refused place reached the watcher";
        EXPECT_GE(p.x, start.x - 1);
    }
}

// 300 activations of kinds no player sends, and as many door toggles at
// once, reach another player as a bounded number of relays; none of a dead
// sender does.
TEST_F(GuardJoinTest, ActivationsReachTheOthersBoundedAndNeverFromTheDead) {
    PeerPlayer& user = *peer_;
    PeerPlayer& other = *AddPeer();
    ASSERT_TRUE(Join(user, "User"));
    ASSERT_TRUE(Join(other, "Other"));
    ASSERT_TRUE(Spawn(user));
    auto relaysFrom = [&](int32_t id) {
        int32_t n = 0;
        for (const Bytes& m : Got(other, "ACTI")) n += int32_t(vaq2test::LE32(m.data() + 16)) == id;
        return n;
    };
    auto send = [&](int32_t kind, int32_t b) {
        vaq2test::GameMessage m("ACTI", 24);
        m.Put(8, kind).Put(12, DOOR_BY_SPAWN).Put(16, user.id()).Put(20, b);
        user.SendGuaranteed(Of(m));
    };
    // Sent in bursts of 30: the raw peer resends nothing the transport's window leaves out.
    const int32_t unchecked[] = {0, 3, 5, 6, 7, 9, 12, 13, 15};
    for (int32_t k = 0; k < 300; ++k) {
        send(unchecked[k % 9], 0);
        if (k % 30 == 29) Tick(20);
    }
    for (int32_t i = 0; i < 20; ++i) Tick(20);
    EXPECT_EQ(relaysFrom(user.id()), 0) << "kinds no player sends";

    // Door toggles by the door, in bursts of 30 over about a second: a few
    // beyond the burst as the allowance refills.
    const int32_t flood = Dropped(NETMANAGER_DROP_FLOOD);
    for (int32_t burst = 0; burst < 10; ++burst) {
        for (int32_t k = 0; k < 30; ++k) send(2, 1);
        for (int32_t i = 0; i < 4; ++i) Tick(20);
    }
    for (int32_t i = 0; i < 20; ++i) Tick(20);
    EXPECT_LE(relaysFrom(user.id()), SERVERGUARD_ACTIVATE_BURST + 4 * SERVERGUARD_ACTIVATE_PER_SECOND)
        << "door toggles at once";
    EXPECT_GE(Dropped(NETMANAGER_DROP_FLOOD), flood + 250);

    // The allowance refilled, the door at rest: none of a dead sender's passes.
    for (int32_t i = 0; i < 25; ++i) Tick(50);
    Human_Get(BodyOf(user))->isDead = 1;
    const int32_t before = relaysFrom(user.id());
    for (int32_t k = 0; k < 300; ++k) {
        send(k % 2 ? 2 : unchecked[k % 9], 1);
        if (k % 30 == 29) Tick(20);
    }
    for (int32_t i = 0; i < 40; ++i) Tick(20);
    EXPECT_EQ(relaysFrom(user.id()), before) << "from a dead sender";
}

// 100 chat lines at once reach another player as a few; a team line reaches
// its team alone, and a line for the other team nobody.
TEST_F(GuardJoinTest, ChatReachesTheOthersAsAFewLinesAndTeamLinesTheirTeam) {
    PeerPlayer& talker = *peer_;
    PeerPlayer& mate = *AddPeer();
    PeerPlayer& enemy = *AddPeer();
    ASSERT_TRUE(Join(talker, "Talker"));
    ASSERT_TRUE(Join(mate, "Mate"));
    ASSERT_TRUE(Join(enemy, "Enemy"));
    RecordOf(talker)->nTeam = 0;
    RecordOf(mate)->nTeam = 0;
    RecordOf(enemy)->nTeam = 1;
    auto line = [&](const char* text, int32_t team) {
        vaq2test::GameMessage m("CHAT", 272);
        m.Text(8, text).Put(264, team);
        talker.SendGuaranteed(Of(m));
    };
    auto lines = [&](const PeerPlayer& p, const char* text) {
        int32_t n = 0;
        for (const Bytes& m : Got(p, "CHAT"))
            n += std::strncmp(reinterpret_cast<const char*>(m.data() + 8), text, 256) == 0;
        return n;
    };

    for (int32_t k = 0; k < 100; ++k) line("spam", -1);
    for (int32_t i = 0; i < 20; ++i) Tick(20);
    EXPECT_GE(lines(mate, "spam"), 1);
    EXPECT_LE(lines(mate, "spam"), SERVERGUARD_CHAT_BURST + 1);
    EXPECT_LE(lines(enemy, "spam"), SERVERGUARD_CHAT_BURST + 1);

    // Past the burst: two seconds' wait give two more lines.
    for (int32_t i = 0; i < 24; ++i) Tick(100 / 3);
    line("to my team", 0);
    line("to theirs", 1);
    for (int32_t i = 0; i < 20; ++i) Tick(20);
    EXPECT_EQ(lines(mate, "to my team"), 1);
    EXPECT_EQ(lines(enemy, "to my team"), 0);
    EXPECT_EQ(lines(mate, "to theirs") + lines(enemy, "to theirs"), 0);
}

// A second player taking an existing name, at his join or by a settings
// change, gets another; a burst of settings changes reaches the others as a few.
TEST_F(GuardJoinTest, NamesStayApartAndSettingsChangesAreBounded) {
    PeerPlayer& first = *peer_;
    PeerPlayer& second = *AddPeer();
    PeerPlayer& third = *AddPeer();
    ASSERT_TRUE(Join(first, "Sam"));
    ASSERT_TRUE(Join(second, "sam"));
    ASSERT_TRUE(Join(third, "Kim"));
    EXPECT_STREQ(RecordOf(first)->zName, "Sam");
    EXPECT_STREQ(RecordOf(second)->zName, "sam (2)");
    // The joiner learns the name he got from his own settings.
    const std::vector<Bytes> own = Got(second, "SETT");
    ASSERT_FALSE(own.empty());
    EXPECT_STREQ(reinterpret_cast<const char*>(own[0].data() + 24), "sam (2)");

    auto rename = [&](const char* name) {
        vaq2test::GameMessage m("SETT", 88);
        m.Put(8, third.id()).Put(12, RecordOf(third)->nTeam).Put(20, 1).Text(24, name);
        third.SendGuaranteed(Of(m));
    };
    rename("SAM");
    for (int32_t i = 0; i < 10 && std::strcmp(RecordOf(third)->zName, "Kim") == 0; ++i) Tick(20);
    EXPECT_STREQ(RecordOf(third)->zName, "SAM (3)");
    bool isTold = false;
    for (const Bytes& m : Got(third, "SETT"))
        isTold = isTold || std::strcmp(reinterpret_cast<const char*>(m.data() + 24), "SAM (3)") == 0;
    for (int32_t i = 0; i < 10 && !isTold; ++i) {
        Tick(20);
        for (const Bytes& m : Got(third, "SETT"))
            isTold = isTold || std::strcmp(reinterpret_cast<const char*>(m.data() + 24), "SAM (3)") == 0;
    }
    EXPECT_TRUE(isTold) << "the renamed player is told his name";

    const size_t seen = Got(first, "SETT").size();
    for (int32_t k = 0; k < 60; ++k) rename(k % 2 ? "Ann" : "Bob");
    for (int32_t i = 0; i < 20; ++i) Tick(20);
    EXPECT_LE(Got(first, "SETT").size() - seen, size_t(SERVERGUARD_SETTINGS_BURST + 1));
}

// 30 wrong in-game password guesses in 3 s get at most a few answers; the
// right password is then refused, and no guess reaches the log.
TEST_F(GuardJoinTest, InGamePasswordGuessesLockThePlayerOut) {
    static std::vector<std::string> log;
    log.clear();
    NetManager_SetLogObserver([](const char* line) { log.emplace_back(line); });
    PeerPlayer& guesser = *peer_;
    ASSERT_TRUE(Join(guesser, "Guesser"));
    auto request = [&](const std::string& text) {
        NetworkCommandList list{};
        list.nSender = guesser.id();
        list.nType = NETWORKCOMMAND_EVAL_REQUEST;
        list.nParam1 = guesser.id();
        list.nCount = 1;
        std::snprintf(list.atEntry[0].zText, sizeof list.atEntry[0].zText, "%s", text.c_str());
        uint8_t body[NETWORKCOMMAND_LIST_HEADER + NETWORKCOMMAND_LIST_ENTRY];
        const int32_t size = NetworkCommand_EncodeList(&list, body, sizeof body);
        guesser.SendGuaranteed(Bytes(body, body + size));
    };
    auto answers = [&]() {
        int32_t n = 0;
        for (const Bytes& m : Got(guesser, "LIST")) {
            NetworkCommandList list;
            n += NetworkCommand_DecodeList(m.data(), int32_t(m.size()), &list) &&
                 list.nType == NETWORKCOMMAND_EVAL_ANSWER;
        }
        return n;
    };
    for (int32_t k = 0; k < 30; ++k) {
        request("rcon(\"guess" + std::to_string(k) + "xq\")");
        Tick(100);
    }
    for (int32_t i = 0; i < 10; ++i) Tick(20);
    EXPECT_GE(answers(), 1);
    EXPECT_LE(answers(), 5);

    // A guess the parser refuses is answered as not allowed, its text unlogged.
    request("rcon(bareguessxq)");
    for (int32_t i = 0; i < 10; ++i) Tick(20);
    const int32_t before = answers();
    request(std::string("rcon(\"") + ServerConfig_tServerConfig.zRConPass + "\")");
    for (int32_t i = 0; i < 20; ++i) Tick(20);
    EXPECT_EQ(answers(), before);
    EXPECT_EQ(RecordOf(guesser)->isSuperUser, 0) << "the right password while locked";
    for (const std::string& l : log) EXPECT_EQ(l.find("xq"), std::string::npos) << l;
    NetManager_SetLogObserver(nullptr);
}

}  // namespace
