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
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "foundation/qreference.h"
#include "foundation/qtask.h"
#include "foundation/resource.h"
#include "foundation/timer.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "levelobjects/leveltimer.h"
#include "humans/human.h"
#include "humans/humanremote.h"
#include "humans/player/humanplayer.h"
#include "humans/player/humanplayer_states.h"
#include "mkdata/mefwriter.h"
#include "mkdata/mtpwriter.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "models/mtp_samples.h"
#include "multiplayer/client.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/network/network.h"
#include "multiplayer/networkcommand.h"
#include "multiplayer/networkconfig.h"
#include "multiplayer/serverguard.h"
#include "multiplayer/serverstream.h"
#include "objects/lift.h"
#include "objects/wire.h"
#include "world/gamefunctions.h"
#include "game_message.h"
#include "sample_peer_fixture.h"
#include "world/buildings/building_fixture.h"
#include "common/units.h"

namespace {

using vaq2test::Bytes;
using vaq2test::PeerPlayer;

constexpr int32_t TEAM0_SPAWN_AREA = 301;
constexpr int32_t DOOR_BY_SPAWN = 30;  // at (-40 m, 2 m), unlocked
constexpr int32_t STEP_MS = 100;
constexpr int32_t TICKS_PER_STEP = 3;  // the level's 30 ticks a second
// The sample lift: a 1 m box under (-30 m, 30 m), floors at 0.5 m and 8.5 m,
// sent up while its level timer is below 300 ticks.
constexpr int32_t SAMPLE_LIFT = 40;
constexpr int32_t SAMPLE_LIFT_TIMER = 39;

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
    // Sends the sample lift up from rest on its lower floor at the speed, the
    // rider claiming a place on it (beside its middle) at each step, up to the
    // step that reaches the upper floor; that place. `refused` is the count of
    // refused places before the ride.
    Real64x3 RideLift(PeerPlayer& rider, float speed, double beside, int32_t* refused) {
        QTask* task = Level_GetQTaskFromLevelQTaskID(SAMPLE_LIFT);
        auto* timer = reinterpret_cast<LevelTimer*>(Level_GetQTaskFromLevelQTaskID(SAMPLE_LIFT_TIMER));
        if (!task || !timer) {
            ADD_FAILURE() << "the sample has no lift";
            return {};
        }
        Lift* lift = reinterpret_cast<Lift*>(task);
        const Real64x3& at = ModelObj_Get(task)->tDynCubeObj.tQObj.vPosition;
        // At rest on its lower floor; the timer sends it up from the next tick.
        const LiftData bottom{0, 0, 65534};
        Lift_SetLiftData(task, &bottom);
        lift->isMoving = 0;
        lift->vSpeed = 0.0f;
        lift->vMaxSpeed = speed;
        timer->nTick = 0;
        auto top = [&] { return Real64x3{at.x + beside * M, at.y, at.z + 0.5 * M}; };
        EXPECT_NEAR(top().z, 1.0 * M, 1.0);
        PlaceAt(rider, top());
        Serve();
        *refused = Dropped(NETMANAGER_DROP_POSITION);
        Real64x3 last{};
        for (int32_t step = 0; step < 30 && last.z < 9.0 * M - 1.0; ++step) {
            RunLevel(TICKS_PER_STEP);
            last = top();
            Claim(rider, last, HUMANPLAYER_STATE_STAND);
            Serve();
        }
        return last;
    }
    // One level tick and the network manager's pass, 100 ms of the test's
    // clock, the server's read of what was sent, then a pump of every peer.
    void Tick(int32_t pumpMs = 10) {
        QTask_TriggerQTaskEventNoContext(Level_GetDynamicQTask(), QTASK_EVENT_RUN);
        QTask_TriggerQTaskEventNoContext(NetManager_GetQTask(), QTASK_EVENT_RUN);
        Now() += 100;
        Network_RunServer(NetManager_GetManager()->ptServer);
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
        peer.SendGuaranteed(vaq2test::SpawnRequest(peer.id(), TEAM0_SPAWN_AREA));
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
    // Sends one update and lets a step of the test's clock pass while the server runs.
    void Step(PeerPlayer& peer, int32_t xCm, int32_t yCm, int32_t zCm = 0) {
        peer.SendUnreliable(vaq2test::StandingUpdate(peer.id(), stamp_, xCm, yCm, zCm));
        stamp_ += STEP_MS;
        Tick(STEP_MS / int32_t(others_.size()));
    }
    static int32_t Dropped(int32_t reason) { return NetManager_GetDroppedMessages(reason); }

    static int32_t Cm(double units) { return int32_t(units / 40.96); }
    // The server sets the body's place there (as a spawn does): its next
    // update starts from the small allowance.
    static void PlaceAt(const PeerPlayer& peer, const Real64x3& place) {
        HumanRemote_RestartSplines(BodyOf(peer), &place, 0.0f);
        ServerGuard_StartReference(RecordOf(peer), Timer_Read());
    }
    // An update of a body in the lower-body state at the place (world units).
    void Claim(PeerPlayer& peer, const Real64x3& at, int32_t state) {
        Bytes m = vaq2test::StandingUpdate(peer.id(), stamp_, Cm(at.x), Cm(at.y), Cm(at.z));
        m[38] = uint8_t(state);
        peer.SendUnreliable(m);
        stamp_ += STEP_MS;
    }
    // The server reads what was sent, the network manager makes its pass,
    // the peers take what it sent, and a step of the test's clock passes, the
    // level standing still: the guard judges each update a step after the last.
    void Serve() {
        const int32_t start = Now();
        Network_RunServer(NetManager_GetManager()->ptServer);
        QTask_TriggerQTaskEventNoContext(NetManager_GetQTask(), QTASK_EVENT_RUN);
        for (PeerPlayer* p : others_) p->Pump(1);
        Now() = std::max(Now(), start + STEP_MS);
    }
    // Level ticks, each letting the lift run again.
    static void RunLevel(int32_t ticks) {
        auto* lift = reinterpret_cast<Lift*>(Level_GetQTaskFromLevelQTaskID(SAMPLE_LIFT));
        for (int32_t i = 0; i < ticks; ++i) {
            if (lift) lift->nLastRunTick = -1;
            QTask_TriggerQTaskEventNoContext(Level_GetDynamicQTask(), QTASK_EVENT_RUN);
        }
    }
    // Whether the watcher was told of the player's place (cm, within 1 cm), serving until it was.
    bool IsSeenAt(const PeerPlayer& watcher, int32_t id, const Int32x3& at) {
        for (int32_t i = 0; i < 30; ++i) {
            for (const Int32x3& p : PositionsAbout(watcher, id))
                if (std::abs(p.x - at.x) <= 1 && std::abs(p.y - at.y) <= 1 && std::abs(p.z - at.z) <= 1) return true;
            Serve();
        }
        return false;
    }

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

// A lift carries the place its rider was accepted at: a ride up faster than
// a body climbs is accepted and reaches the others, while the same rise
// beside the lift is refused. The sample lift's own 5 m/s is a climb.
TEST_F(GuardJoinTest, ALiftCarriesTheBodyOnItsFloorAndNoOtherFasterThanItClimbs) {
    PeerPlayer& rider = *peer_;
    PeerPlayer& watcher = *AddPeer();
    ASSERT_TRUE(Join(rider, "Rider"));
    ASSERT_TRUE(Join(watcher, "Watcher"));
    ASSERT_TRUE(Spawn(rider));
    const struct {
        const char* zWhy;
        float fSpeed;  // m/s
        double fBeside;  // m from the lift's middle
        bool isAccepted;
    } rows[] = {
        {"on its floor at the sample's 5 m/s", 5.0f, 0.0, true},
        {"on its floor at 40 m/s", 40.0f, 0.0, true},
        {"at its floor's edge at 40 m/s", 40.0f, 0.45, true},
        {"2 m beside it at 5 m/s: a climb", 5.0f, 2.0, true},
        {"2 m beside it at 40 m/s", 40.0f, 2.0, false},
    };
    for (const auto& row : rows) {
        int32_t refused = 0;
        const Real64x3 last = RideLift(rider, row.fSpeed, row.fBeside, &refused);
        ASSERT_FALSE(HasFailure()) << row.zWhy;
        ASSERT_NEAR(last.z, 9.0 * M, 1.0) << row.zWhy << ": the lift went up";
        const Int32x3 end{Cm(last.x), Cm(last.y), Cm(last.z)};
        if (row.isAccepted) {
            EXPECT_EQ(Dropped(NETMANAGER_DROP_POSITION), refused) << row.zWhy;
            EXPECT_EQ(AcceptedCm(rider).z, end.z) << row.zWhy;
            EXPECT_TRUE(IsSeenAt(watcher, rider.id(), end)) << row.zWhy << ": the watcher saw the ride's end";
        } else {
            EXPECT_GT(Dropped(NETMANAGER_DROP_POSITION), refused) << row.zWhy;
            EXPECT_LT(AcceptedCm(rider).z, end.z - 300) << row.zWhy;
        }
    }
}

// What carries a body does not hang on the group its type holds: a lift
// whose type holds a group of its own, or only the bit every type holds,
// still carries the body at a speed no run reaches.
TEST_F(GuardJoinTest, ALiftCarriesTheBodyWhateverGroupItsTypeHolds) {
    PeerPlayer& rider = *peer_;
    ASSERT_TRUE(Join(rider, "Rider"));
    ASSERT_TRUE(Spawn(rider));
    QTask* task = Level_GetQTaskFromLevelQTaskID(SAMPLE_LIFT);
    ASSERT_NE(task, nullptr);
    const QTaskType type = task->nType;
    const uint32_t kept = QTask_GetQTaskTypeGroup(type);
    const uint32_t own = QTask_AllocateGroup();
    const struct {
        const char* zWhy;
        uint32_t bGroup;
    } rows[] = {
        {"a group of its own", own},
        {"no group but the common one", 0},
        {"its own groups", kept},
    };
    for (const auto& row : rows) {
        QTask_SetQTaskTypeGroup(type, row.bGroup);
        int32_t refused = 0;
        const Real64x3 last = RideLift(rider, 40.0f, 0.0, &refused);
        ASSERT_NEAR(last.z, 9.0 * M, 1.0) << row.zWhy << ": the lift went up";
        EXPECT_EQ(Dropped(NETMANAGER_DROP_POSITION), refused) << row.zWhy;
        EXPECT_EQ(AcceptedCm(rider).z, Cm(last.z)) << row.zWhy;
    }
    QTask_SetQTaskTypeGroup(type, kept);
    QTask_FreeGroup(own);
}

namespace {

// A cable one metre long along y, its ends magic vertices 0 and 1, in a
// package of its own loaded after the game's (and freed before them).
class CablePackage {
public:
    CablePackage() {
        const float m = float(M);
        MkModel cable = vaq2test::BoxModel({-m / 40, m / 40, -m / 2, m / 2, -m / 40, m / 40});
        for (const MkVec3& v : {MkVec3{0, -m / 2, 0}, MkVec3{0, m / 2, 0}}) cable.atMagicVertices.push_back({v, 0});
        Rom("LOCAL:models/guardcable.mef", MkModel_Write(cable));
        Rom("LOCAL:guardtest/guardcables.mtp", MkPackage_Write(vaq2test::PackageOf({"guardcable"})));
        Rom("LOCAL:guardtest/models/guardcables.res", {'R', 'E', 'S'});
        MTP_SetRootDir("LOCAL:guardtest/");
        ptPackage_ = MTP_Load("guardcables");
    }
    ~CablePackage() {
        if (ptPackage_) MTP_Free(ptPackage_);
    }
    bool IsLoaded() const { return ptPackage_ != nullptr; }

private:
    void Rom(const char* name, std::vector<uint8_t> bytes) {
        images_.push_back(std::move(bytes));
        Resource_NewROMResource(name, int32_t(images_.back().size()), images_.back().data());
    }
    std::deque<std::vector<uint8_t>> images_;
    MTP* ptPackage_ = nullptr;
};

// A body's path down a sloping wire from its start and the fall after it, as
// the player's slide and fall states move it: a place per step of 3 ticks.
std::vector<Real64x3> SlideAndFall(const Real64x3& from, const Real64x3& to, int32_t slideSteps,
                                   int32_t fallSteps) {
    const Real64x3 d{to.x - from.x, to.y - from.y, to.z - from.z};
    const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const Real64x3 dir{d.x / length, d.y / length, d.z / length};
    // Hanging 0.75 m under the wire, 0.75 m from its start.
    Real64x3 p{from.x + dir.x * 0.75 * M, from.y + dir.y * 0.75 * M, from.z + dir.z * 0.75 * M - 0.75 * M};
    std::vector<Real64x3> path{p};
    float v = 0.0f;
    for (int32_t step = 0; step < slideSteps; ++step) {
        for (int32_t t = 0; t < TICKS_PER_STEP; ++t) {
            v = (v - float(dir.z) * 89.201775f) * 0.99f;
            p = Real64x3{p.x + dir.x * v, p.y + dir.y * v, p.z + dir.z * v};
        }
        path.push_back(p);
    }
    // Let go: the fall keeps the slide's speed under gravity.
    Real64x3 speed{dir.x * v, dir.y * v, dir.z * v};
    for (int32_t step = 0; step < fallSteps; ++step) {
        for (int32_t t = 0; t < TICKS_PER_STEP; ++t) {
            speed.z -= 84.74169;
            p = Real64x3{p.x + speed.x, p.y + speed.y, p.z + speed.z};
        }
        path.push_back(p);
    }
    return path;
}

}  // namespace

// A slide down a zip wire moves the body faster than a run, and the fall
// when it lets go keeps that speed; the same path 10 m beside the wire, or
// claimed as a fall with no slide before it, is refused, and a claimed slide
// far from where the body hangs is refused too.
TEST_F(GuardJoinTest, ASlideIsFastOnlyUnderARealWireAndItsFallOnlyJustAfterIt) {
    PeerPlayer& slider = *peer_;
    PeerPlayer& watcher = *AddPeer();
    ASSERT_TRUE(Join(slider, "Slider"));
    ASSERT_TRUE(Join(watcher, "Watcher"));
    ASSERT_TRUE(Spawn(slider));
    CablePackage cables;
    ASSERT_TRUE(cables.IsLoaded());
    // 156 m long, sloping 45 degrees down towards +x, high over the ground.
    const Real64x3 high{-60 * M, -50 * M, 300 * M}, low{50 * M, -50 * M, 190 * M};
    // Gone before its model's package.
    const std::unique_ptr<QTask, void (*)(QTask*)> owned(
        QTask_NewFn(Level_GetDynamicQTask(), Wire_GetQTaskType(), nullptr), [](QTask* t) { QTask_Delete(t); });
    QTask* wire = owned.get();
    ASSERT_NE(wire, nullptr);
    Wire_Get(wire)->vStart = high;
    Wire_Get(wire)->vStop = low;
    std::strcpy(Wire_Get(wire)->zModel, "guardcable");
    QTask_TriggerQTaskEvent(wire, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
    ASSERT_TRUE(Wire_IsSliding(wire));
    ASSERT_EQ(Wire_FindSlidingNear(&low, nullptr, 1.0), wire);

    // 6 s down the wire (148 m along it, at last 27 m/s along the ground),
    // then 2.8 s of fall at that speed (76 m along the ground, 150 m down):
    // beyond what a run saves up and then makes.
    constexpr int32_t SLIDE_STEPS = 60;
    const std::vector<Real64x3> path = SlideAndFall(high, low, SLIDE_STEPS, 28);
    const struct {
        const char* zWhy;
        int32_t nState;  // on the way down; the fall is claimed as one
        double fBeside;  // m off the wire's line
        bool isAccepted;
    } rows[] = {
        {"under the wire", HUMANPLAYER_STATE_SLIDE_WIRE, 0.0, true},
        {"10 m beside the wire", HUMANPLAYER_STATE_SLIDE_WIRE, 10.0, false},
        {"claimed as a fall all the way", HUMANPLAYER_STATE_FALL, 0.0, false},
    };
    for (const auto& row : rows) {
        auto placeOf = [&](size_t i) { return Real64x3{path[i].x, path[i].y + row.fBeside * M, path[i].z}; };
        PlaceAt(slider, placeOf(0));
        Serve();
        const int32_t refused = Dropped(NETMANAGER_DROP_POSITION);
        for (size_t i = 1; i <= SLIDE_STEPS; ++i) {
            Claim(slider, placeOf(i), row.nState);
            Serve();
        }
        // Judged at the slide's end, and again at the fall's.
        const Real64x3 slid = placeOf(SLIDE_STEPS);
        if (row.isAccepted) {
            EXPECT_EQ(Dropped(NETMANAGER_DROP_POSITION), refused) << row.zWhy;
            EXPECT_EQ(AcceptedCm(slider).x, Cm(slid.x)) << row.zWhy;
        } else {
            EXPECT_GT(Dropped(NETMANAGER_DROP_POSITION), refused) << row.zWhy;
            EXPECT_LT(AcceptedCm(slider).x, Cm(slid.x) - 1000) << row.zWhy;
        }
        for (size_t i = SLIDE_STEPS + 1; i < path.size(); ++i) {
            Claim(slider, placeOf(i), HUMANPLAYER_STATE_FALL);
            Serve();
        }
        const Real64x3 end = placeOf(path.size() - 1);
        if (row.isAccepted) {
            EXPECT_EQ(Dropped(NETMANAGER_DROP_POSITION), refused) << row.zWhy << ": the fall";
            EXPECT_EQ(AcceptedCm(slider).x, Cm(end.x)) << row.zWhy << ": the fall";
            EXPECT_TRUE(IsSeenAt(watcher, slider.id(), AcceptedCm(slider))) << row.zWhy << ": the watcher saw it";
        } else {
            EXPECT_LT(AcceptedCm(slider).x, Cm(end.x) - 1000) << row.zWhy << ": the fall";
        }
    }

    // Hanging at the wire's start for 3 s, a slide claimed 70 m down it is
    // beyond any reach; the grab itself is not a slide.
    PlaceAt(slider, path[0]);
    Now() += 3000;
    const int32_t refused = Dropped(NETMANAGER_DROP_POSITION);
    ASSERT_GT(path[50].x - path[0].x, 70 * M);
    Claim(slider, path[50], HUMANPLAYER_STATE_SLIDE_WIRE);
    Serve();
    EXPECT_EQ(Dropped(NETMANAGER_DROP_POSITION), refused + 1) << "a slide claimed far down the wire";
    EXPECT_NEAR(AcceptedCm(slider).x, Cm(path[0].x), 1);
}

// A ladder's moves fit the allowance any body has: the snap onto it, a
// climb at 3.5 m/s, getting off at the top (0.6 m down, then 2 m up and
// 1.5 m on at once), getting on from the top 2.4 m down and sliding down.
// The server needs no place of its own for them.
TEST_F(GuardJoinTest, ALaddersMovesFitAnyBodysAllowance) {
    PeerPlayer& climber = *peer_;
    PeerPlayer& watcher = *AddPeer();
    ASSERT_TRUE(Join(climber, "Climber"));
    ASSERT_TRUE(Join(watcher, "Watcher"));
    ASSERT_TRUE(Spawn(climber));
    QTask* ladder = Level_GetQTaskFromLevelQTaskID(55);  // ten rungs up the sample warehouse's east wall
    ASSERT_NE(ladder, nullptr);
    Real64x3 exit, foot, top;
    GameFunctions_GetMagicVertex(&exit, ladder, 1);
    GameFunctions_GetMagicVertex(&foot, ladder, 2);
    GameFunctions_GetMagicVertex(&top, ladder, 3);
    ASSERT_NEAR(top.z - foot.z, 3 * M, 1.0);
    const double h = std::hypot(exit.x - top.x, exit.y - top.y);
    ASSERT_GT(h, 0.0);
    const Real64x3 on{(exit.x - top.x) / h, (exit.y - top.y) / h, 0.0};  // onto the roof
    auto at = [&](const Real64x3& p, double forward, double up) {
        return Real64x3{p.x + on.x * forward * M, p.y + on.y * forward * M, p.z + up * M};
    };

    PlaceAt(climber, at(foot, -1.2, 0.0));
    const int32_t refused = Dropped(NETMANAGER_DROP_POSITION);
    struct Move {
        Real64x3 vAt;
        int32_t nState;
    };
    std::vector<Move> moves{{foot, HUMANPLAYER_STATE_CLIMB_LADDER}};
    for (double z = 0.35; z < 3.0; z += 0.35) moves.push_back({at(foot, 0.0, z), HUMANPLAYER_STATE_CLIMB_LADDER});
    moves.push_back({at(top, 0.0, -0.6), HUMANPLAYER_STATE_CLIMB_LADDER_GET_OFF_TOP});
    const Real64x3 roof = at(top, 1.5, 1.4);
    for (int32_t k = 0; k < 10; ++k) moves.push_back({roof, HUMANPLAYER_STATE_STAND});
    moves.push_back({at(top, 0.0, -2.4), HUMANPLAYER_STATE_CLIMB_LADDER_GET_ON_TOP});
    // Sliding down: gravity less 1% a tick, to the foot.
    Real64x3 p = at(top, 0.0, -2.4);
    double vz = 0.0;
    while (p.z > foot.z) {
        for (int32_t t = 0; t < TICKS_PER_STEP; ++t) {
            vz = (vz - 44.600887) * 0.99;
            p.z += vz;
        }
        moves.push_back({Real64x3{p.x, p.y, std::max(p.z, foot.z)}, HUMANPLAYER_STATE_CLIMB_LADDER_SLIDE_DOWN});
    }
    for (const Move& m : moves) {
        Claim(climber, m.vAt, m.nState);
        Serve();
        EXPECT_EQ(Dropped(NETMANAGER_DROP_POSITION), refused) << "state " << m.nState << " at z " << m.vAt.z / M;
    }
    EXPECT_EQ(AcceptedCm(climber).z, Cm(foot.z));
    EXPECT_TRUE(IsSeenAt(watcher, climber.id(), AcceptedCm(climber)));
}

}  // namespace
