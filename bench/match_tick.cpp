// The server's whole tick in a full match on the sample mission, paced at 30
// ticks a second of real time: 32 remote players over loopback (two teams
// facing each other across the yard, each
// walking a small circle and firing at an enemy twice a second, shots stamped
// 100 ms in the past so the server rewinds its bodies) and 32 AI soldiers in
// squads of four fighting them. A timed tick is the server's receive pass,
// the level's dynamic branch (bodies, weapons, squads) and the network
// manager's run, as the flow runs them; the players' own sending and reading
// is outside the timing. Reported: the mean and the 99th percentile of the
// tick (µs), the shots the players sent, the hits and kills the server made
// (a match without any is an error), how many players took part (every one
// must) and how many soldiers ever saw an enemy (none is an error). The
// tick's three parts are reported too, as their mean over all ticks (recv_us,
// level_us, send_us) and over the slowest 1% (slow_recv_us, slow_level_us,
// slow_send_us): what makes the slow ticks slow.
//
// BM_MatchTickBusyCore runs the same match but keeps the core busy between
// ticks instead of sleeping: on a shared machine an idle core's caches are
// taken by others while it sleeps, and a tick after a sleep pays for it. The
// difference between the two is that price, not the server's own work.
//
// The session's clock is the fixture's: it moves 33 ms a tick and a quarter
// second between two players' joins (the server answers one source, here
// loopback, four times a second). The real wait between ticks stays, as the
// sleeping core is part of what is measured. With VAQ2_BENCH_BRIEF set (the
// test command's check that every benchmark still does its work) the match is
// short and not paced in real time: its figures then mean nothing, its
// checks of shots, hits and kills still hold.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "ai/aisquad.h"
#include "ai/humanai.h"
#include "ai/placed_soldier.h"
#include "common/sample_data.h"
#include "common/sample_game_fixture.h"
#include "foundation/real.h"
#include "humans/human.h"
#include "humans/humanremote.h"
#include "humans/humanview.h"
#include "level/flowclock.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "level/rundelayed.h"
#include "multiplayer/client.h"
#include "multiplayer/game_message.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/network/network.h"
#include "multiplayer/networkconfig.h"
#include "multiplayer/peer_player.h"
#include "script/script.h"
#include "weapons/weapon.h"

namespace {

using vaq2test::PeerPlayer;

constexpr double M = 4096.0;
constexpr int32_t kPlayers = 32;
constexpr int32_t kSoldiers = 32;
constexpr int32_t kSquadSize = 4;
constexpr int32_t kTickMs = 33;
constexpr int32_t kTicks = 3000;
// Ticks timed in a brief run.
constexpr int32_t kBriefTicks = 300;
// Ticks for the players to spawn and walk to their places: ten seconds.
constexpr int32_t kWarmUpTicks = 300;
// A player's guaranteed packet the server has not acknowledged goes again
// after this long, as a client's would.
constexpr int32_t kResendMs = 250;
constexpr int32_t kSpawnArea[2] = {301, 302};
constexpr int32_t kGraphID = 21;
constexpr char kAgentScript[] = "MISSION:AI/212.qsc";
constexpr char kSquadScript[] = "MISSION:AI/Squad_210.qsc";

class MatchScene : public vaq2test::SampleGameFixture {
public:
    void TestBody() override {}

    // False with the reason when the match could not be set up.
    bool Open(const char** why) {
        SetUp();
        // The ticks run the level and the network without the flow, whose
        // count would stand still: the detectors' turns and the bodies'
        // position history (the rewind of shots) follow the scene's count.
        flowTable_ = FlowClock_GetTable();
        clock_ = *flowTable_;
        Ticks() = FlowClock_GetTicks();
        clock_.pfGetTicks = [] { return Ticks(); };
        FlowClock_InstallTable(&clock_);
        ServerConfig_tServerConfig.nMaxPlayers = kPlayers;
        NetManager_GetActiveSettngs()->nMaxPlayers = kPlayers;
        const int32_t port = std::stoi(port_.substr(4));
        for (int32_t i = 0; i < kPlayers; ++i) {
            peers_.push_back(std::make_unique<PeerPlayer>(port));
            PeerPlayer& p = *peers_.back();
            p.SetServe([] {
                Network_Wait(2);
                Network_RunServer(NetManager_GetManager()->ptServer);
            });
            char name[16];
            std::snprintf(name, sizeof name, "Player%d", i);
            // All players come from loopback: each joins once the server
            // answers that source again.
            Now() += 1000 / NETWORK_LIMITER_RATE;
            if (p.Connect(vaq2test::SAMPLE_MISSION_ID, "", 5000) != 0) return *why = "a player could not connect", false;
            p.SendGuaranteed(vaq2test::CrplMessage(p.id(), i % 2, name, "vaq0_1"));
            if (!p.WaitForCode("INIT", 1, 5000)) return *why = "a player was not let in", false;
            p.SetServe(nullptr);
        }
        PlaceSoldiers();
        for (int32_t t = 0; t < kWarmUpTicks; ++t) Tick();
        for (auto& p : peers_)
            if (!NetManager_GetClientFromNetworkID(p->id())) return *why = "a player was dropped", false;
        return true;
    }

    void Close() {
        peers_.clear();
        for (QTask* t : squads_) QTask_Delete(t);
        FlowClock_InstallTable(flowTable_);
        TearDown();
    }

    // The seconds of a tick's parts: the receive pass, the level's run and the
    // network manager's run.
    struct Parts {
        double fRecv, fLevel, fSend;
        double Total() const { return fRecv + fLevel + fSend; }
    };

    // Whether the wait between ticks spins instead of sleeping.
    bool isBusyCore = false;
    // Whether ticks follow one another without the real wait between them.
    bool isUnpaced = false;

    // One server tick, timed, between the players' sending and their reading.
    Parts Tick() {
        const int32_t tick = nTick_++;
        for (size_t i = 0; i < peers_.size(); ++i) Play(int32_t(i), tick);
        using Clock = std::chrono::steady_clock;
        const auto Seconds = [](Clock::time_point a, Clock::time_point b) {
            return std::chrono::duration<double>(b - a).count();
        };
        const auto start = Clock::now();
        Network_RunServer(NetManager_GetManager()->ptServer);
        const auto received = Clock::now();
        ++Ticks();  // as the flow counts a tick before running it
        QTask_TriggerQTaskEventNoContext(Level_GetDynamicQTask(), QTASK_EVENT_RUN);
        RunDelayed_Run();
        const auto ran = Clock::now();
        QTask_TriggerQTaskEventNoContext(NetManager_GetQTask(), QTASK_EVENT_RUN);
        const auto sent = Clock::now();
        const Parts parts{Seconds(start, received), Seconds(received, ran), Seconds(ran, sent)};
        Now() += kTickMs;
        // The rest of the tick's 33 ms in real time, as a server waits for
        // its next tick: the players read and resend meanwhile.
        const auto end = start + std::chrono::milliseconds(isUnpaced ? 0 : kTickMs);
        do {
            for (auto& p : peers_) {
                p->Drain();
                p->Forget();
                p->Resend(kResendMs);
            }
            if (!isBusyCore && !isUnpaced) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (std::chrono::steady_clock::now() < end);
        CountHits();
        for (size_t k = 0; k < agents_.size(); ++k)
            if (HumanAI_GetTargetQTask(agents_[k], 1)) engaged_[k] = true;
        return parts;
    }

    int64_t shots = 0, hits = 0;
    int32_t Spawned() const { return int32_t(std::count(spawned_.begin(), spawned_.end(), true)); }
    // Soldiers that had an enemy in sight at the end of some tick.
    int32_t Engaged() const { return int32_t(std::count(engaged_.begin(), engaged_.end(), true)); }
    int32_t Kills() const {
        int32_t n = 0;
        for (const auto& p : peers_)
            if (NetworkClient* c = NetManager_GetClientFromNetworkID(p->id())) n += c->tStats.nDeaths;
        for (QTask* s : soldiers_) n += Human_IsDead(s) ? 1 : 0;
        return n;
    }

private:
    static int32_t& Ticks() {
        static int32_t ticks = 0;
        return ticks;
    }
    static QTask* BodyOf(const PeerPlayer& p) {
        NetworkClient* c = NetManager_GetClientFromNetworkID(p.id());
        return c ? QReference_GetQTask(c->ptHuman) : nullptr;
    }
    static bool IsAlive(const PeerPlayer& p) {
        QTask* body = BodyOf(p);
        return body && !Human_IsDead(body);
    }
    // Team 0 stands on the yard's north side facing south, team 1 on the
    // south side facing north; each player walks a circle of 1 m about its
    // own place, 2 m apart along x, the two lines 24 m apart.
    static Real64x3 Home(int32_t i) {
        const int32_t team = i % 2, rank = i / 2;
        return Real64x3{(-50.0 + 2.0 * rank) * M, (team == 0 ? 2.0 : -22.0) * M, 0.0};
    }

    void Play(int32_t i, int32_t tick) {
        PeerPlayer& p = *peers_[size_t(i)];
        const int32_t team = i % 2;
        QTask* body = BodyOf(p);
        if (body) spawned_[size_t(i)] = true;
        if (!body || Human_IsDead(body)) {
            // Dead: ask for a spawn once a second.
            if (tick % 30 == i % 30) {
                vaq2test::GameMessage rqsw("RQSW", 16);
                rqsw.Put(8, p.id()).Put(12, kSpawnArea[team]);
                p.SendGuaranteed(Bytes(rqsw.b.begin(), rqsw.b.end()));
            }
            return;
        }
        // The first update after a spawn moves the body to its place in steps
        // the server allows; then the circle.
        const Real64x3 home = Home(i);
        const Real64x3& at = HumanRemote_Get(body)->tLastPosition;
        const double angle = double(tick) * 0.1 + i;
        Real64x3 goal{home.x + std::cos(angle) * M, home.y + std::sin(angle) * M, 0.0};
        const double dx = goal.x - at.x, dy = goal.y - at.y, far = std::sqrt(dx * dx + dy * dy);
        const double step = 0.2 * M;  // 6 m/s
        if (far > step) goal = Real64x3{at.x + dx / far * step, at.y + dy / far * step, 0.0};
        auto cm = [](double units) { return int32_t(std::lround(units / M * 100.0)); };
        Bytes update = vaq2test::StandingUpdate(p.id(), Now(), cm(goal.x), cm(goal.y));
        // Heading: team 0 faces -y (pi, as the standing update has it), team 1 +y (0).
        if (team == 1) update[34] = update[35] = 0;
        p.SendUnreliable(update);
        if (far > 2.5 * M) return;
        if (tick % 15 == i % 15) Fire(p, body, i);
    }

    // A shot from the body's eye at the enemy across the yard.
    void Fire(PeerPlayer& p, QTask* body, int32_t i) {
        WeaponHandler* h = Human_Get(body)->ptWeapon;
        if (!h || !h->ptCurrent || !h->patWeapon) return;
        WeaponItem* item = h->ptCurrent;
        for (int32_t s = 0; s < WEAPON_SLOTS; ++s) item->anClip[s] = 1000;  // unlimited ammunition
        HumanViewEye eye;
        HumanView_GetEye(&eye, body);
        const int32_t enemy = (i % 2 == 0) ? i + 1 : i - 1;
        QTask* target = enemy < int32_t(peers_.size()) ? BodyOf(*peers_[size_t(enemy)]) : nullptr;
        if (!target) return;
        const Real64x3& to = HumanRemote_Get(target)->tLastPosition;
        // Aimed at the chest: forward is the matrix's Y column.
        Real32x3 f{float(to.x - eye.vPosition.x), float(to.y - eye.vPosition.y),
                   float(to.z + 1.3 * M - eye.vPosition.z)};
        Real32x3_Normalize(&f);
        Real32x3 r{f.y, -f.x, 0.0f};  // f x up
        Real32x3_Normalize(&r);
        const Real32x3 u{r.y * f.z - r.z * f.y, r.z * f.x - r.x * f.z, r.x * f.y - r.y * f.x};
        WeaponMessage m{};
        m.iWeaponID = int32_t(item - h->patWeapon);
        m.vPosition = eye.vPosition;
        Real32x9& o = m.tOrientation;
        o.m00 = r.x, o.m10 = r.y, o.m20 = r.z;
        o.m01 = f.x, o.m11 = f.y, o.m21 = f.z;
        o.m02 = u.x, o.m12 = u.y, o.m22 = u.z;
        uint8_t out[WEAPON_WSFR_SIZE];
        if (Weapon_WriteMessage(h, NetManager_Code("WSFR"), &m, out) != WEAPON_WSFR_SIZE) return;
        Bytes wsfr(out, out + WEAPON_WSFR_SIZE);
        Network_WriteU32LE(wsfr.data() + 4, uint32_t(NetManager_GetTimer() - 100));  // fired 100 ms ago
        Network_WriteU32LE(wsfr.data() + 8, uint32_t(p.id()));
        Network_WriteU32LE(wsfr.data() + 12, uint32_t(-1));
        wsfr[16] = 1;
        p.SendGuaranteed(wsfr);
        ++shots;
    }

    // Squads of soldiers of team 1 between the two lines, run by the sample scripts.
    void PlaceSoldiers() {
        QTask* dynamic = Level_GetDynamicQTask();
        for (int32_t i = 0; i < kSoldiers; ++i) {
            if (i % kSquadSize == 0) {
                squads_.push_back(vaq2test::NewScriptedSquad(dynamic, kSquadScript));
            }
            const Real64x3 at{(-40 + 4 * (i % 8)) * M, (-8 + 4 * (i / 8)) * M, 0};
            QTask* body = vaq2test::NewPlacedSoldier(squads_.back(), at, 1);
            Weapon_EnableWeaponType(Human_Get(body)->ptWeapon, "WEAPON_ID_MAKAROV", 1);
            QTask* agent = vaq2test::NewScriptedAgent(body, kGraphID, kAgentScript);
            soldiers_.push_back(body);
            agents_.push_back(agent);
        }
        for (QTask* squad : squads_) QTask_TriggerQTaskEventNoContext(squad, Level_GetUpdateInternalDataAfterLoadEvent());
        for (QTask* agent : agents_) QTask_TriggerQTaskEventNoContext(agent, Level_GetUpdateInternalDataAfterLoadEvent());
    }

    // Hits: a body's damage grew since the last tick.
    void CountHits() {
        std::vector<QTask*> bodies = soldiers_;
        for (const auto& p : peers_)
            if (QTask* b = BodyOf(*p)) bodies.push_back(b);
        if (damage_.size() < bodies.size()) damage_.resize(bodies.size(), 0.0f);
        for (size_t k = 0; k < bodies.size(); ++k) {
            const float now = Human_Get(bodies[k])->Damage.vDamage;
            hits += now > damage_[k] ? 1 : 0;
            damage_[k] = now;
        }
    }

    using Bytes = vaq2test::Bytes;
    std::vector<std::unique_ptr<PeerPlayer>> peers_;
    std::vector<QTask*> squads_, soldiers_, agents_;
    std::vector<float> damage_;
    std::vector<bool> spawned_ = std::vector<bool>(kPlayers, false);
    std::vector<bool> engaged_ = std::vector<bool>(kSoldiers, false);
    int32_t nTick_ = 0;
    const FlowClockTable* flowTable_ = nullptr;
    FlowClockTable clock_{};
};

void RunMatch(benchmark::State& state, bool isBusyCore) {
    MatchScene scene;
    scene.isBusyCore = isBusyCore;
    scene.isUnpaced = std::getenv("VAQ2_BENCH_BRIEF") != nullptr;
    const int32_t timed = scene.isUnpaced ? kBriefTicks : kTicks;
    const char* why = nullptr;
    if (!scene.Open(&why)) {
        state.SkipWithError(why);
        scene.Close();
        return;
    }
    std::vector<MatchScene::Parts> ticks;
    ticks.reserve(size_t(timed));
    for (auto _ : state) {
        ticks.clear();
        double total = 0.0;
        for (int32_t t = 0; t < timed; ++t) {
            ticks.push_back(scene.Tick());
            total += ticks.back().Total();
        }
        state.SetIterationTime(total);
    }
    std::sort(ticks.begin(), ticks.end(),
              [](const MatchScene::Parts& a, const MatchScene::Parts& b) { return a.Total() < b.Total(); });
    // The mean of each part over ticks [first, end) of the sorted run, µs.
    const auto Mean = [&](size_t first, double MatchScene::Parts::*part) {
        double sum = 0.0;
        for (size_t i = first; i < ticks.size(); ++i) sum += ticks[i].*part;
        return sum / double(ticks.size() - first) * 1e6;
    };
    const size_t p99 = size_t(double(ticks.size()) * 0.99);
    double sum = 0.0;
    for (const MatchScene::Parts& t : ticks) sum += t.Total();
    state.counters["mean_us"] = sum / double(ticks.size()) * 1e6;
    state.counters["p99_us"] = ticks[p99].Total() * 1e6;
    state.counters["recv_us"] = Mean(0, &MatchScene::Parts::fRecv);
    state.counters["level_us"] = Mean(0, &MatchScene::Parts::fLevel);
    state.counters["send_us"] = Mean(0, &MatchScene::Parts::fSend);
    state.counters["slow_recv_us"] = Mean(p99, &MatchScene::Parts::fRecv);
    state.counters["slow_level_us"] = Mean(p99, &MatchScene::Parts::fLevel);
    state.counters["slow_send_us"] = Mean(p99, &MatchScene::Parts::fSend);
    state.counters["shots"] = double(scene.shots);
    state.counters["hits"] = double(scene.hits);
    const int32_t kills = scene.Kills();
    state.counters["kills"] = double(kills);
    state.counters["players_spawned"] = double(scene.Spawned());
    state.counters["soldiers_engaged"] = double(scene.Engaged());
    if (scene.Spawned() < kPlayers) state.SkipWithError("a player never took part");
    else if (scene.Engaged() == 0) state.SkipWithError("no soldier ever saw an enemy");
    else if (scene.shots == 0) state.SkipWithError("the players fired no shot");
    else if (scene.hits == 0) state.SkipWithError("no shot hit a body");
    else if (kills == 0) state.SkipWithError("no one was killed");
    scene.Close();
}
void BM_MatchTick(benchmark::State& state) { RunMatch(state, false); }
void BM_MatchTickBusyCore(benchmark::State& state) { RunMatch(state, true); }
BENCHMARK(BM_MatchTick)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MatchTickBusyCore)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
