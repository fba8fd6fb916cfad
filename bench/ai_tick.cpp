// One logic tick of AI soldiers on the sample mission: squads of four on the
// yard's navigation graph (level task 21), each soldier a Makarov in hand and
// an enemy 3 m ahead of it, all run by the sample scripts. The enemies cannot
// be killed while the ticks are timed, so every measured tick is a tick of a
// squad in combat; after them ten seconds of a fight with mortal enemies
// count the soldiers' hits and kills. Each
// iteration runs every squad once (a squad runs its soldiers, a soldier its
// agent), then the delayed runs, as the level's dynamic branch does. Any heap
// block left over from the timed ticks, other than the effects of hits still
// alive, is an error.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "ai/aisquad.h"
#include "ai/humanai.h"
#include "ai/humansoldier.h"
#include "ai/placed_soldier.h"
#include "common/sample_game_fixture.h"
#include "foundation/memory.h"
#include "foundation/qtask.h"
#include "game/flow.h"
#include "level/level.h"
#include "level/rundelayed.h"
#include "level/parameterlist.h"
#include "humans/human.h"
#include "script/script.h"
#include "weapons/weapon.h"

namespace {

constexpr double M = 4096.0;
constexpr int32_t kSquadSize = 4;
constexpr int32_t kDefending = 1, kAttacking = 0;
constexpr int32_t kGraphID = 21;
constexpr char kAgentScript[] = "MISSION:AI/212.qsc";
constexpr char kSquadScript[] = "MISSION:AI/Squad_210.qsc";

class SquadScene : public vaq2test::SampleGameFixture {
public:
    void TestBody() override {}

    void Open(int32_t soldiers) {
        SetUp();
        QTask* dynamic = Level_GetDynamicQTask();
        for (int32_t i = 0; i < soldiers; ++i) {
            if (i % kSquadSize == 0) {
                squads_.push_back(vaq2test::NewScriptedSquad(dynamic, kSquadScript));
            }
            // Eight to a row 4 m apart, rows 6 m apart, over the graph's grid.
            const Real64x3 at{(-40 + 4 * (i % 8)) * M, (-8 + 6 * (i / 8)) * M, 0};
            QTask* body = vaq2test::NewPlacedSoldier(squads_.back(), at, kDefending);
            Weapon_EnableWeaponType(Human_Get(body)->ptWeapon, "WEAPON_ID_MAKAROV", 1);
            QTask* agent = vaq2test::NewScriptedAgent(body, kGraphID, kAgentScript);
            agents_.push_back(agent);
            QTask* enemy = vaq2test::NewPlacedSoldier(dynamic, {at.x, at.y + 3 * M, 0}, kAttacking);
            Human_Get(enemy)->Damage.vMaxDamage = 1e30f;
            enemies_.push_back(enemy);
        }
        for (QTask* squad : squads_) QTask_TriggerQTaskEventNoContext(squad, Level_GetUpdateInternalDataAfterLoadEvent());
        for (QTask* agent : agents_) QTask_TriggerQTaskEventNoContext(agent, Level_GetUpdateInternalDataAfterLoadEvent());
        for (QTask* agent : agents_) slots_.push_back(HumanAI_Get(agent)->tDetection.nStaggerSlot);
    }
    void Close() {
        for (QTask* t : enemies_) QTask_Delete(t);
        for (QTask* t : squads_) QTask_Delete(t);
        TearDown();
    }

    // One logic tick as the level's dynamic branch runs it: the squads, then
    // the delayed runs. The flow's tick stands still here, so each detector
    // is given its one pass in four in the ticks its own slot names.
    void Tick() {
        const int32_t now = FlowClock_GetTicks(), tick = nTicks_++;
        for (size_t i = 0; i < agents_.size(); ++i)
            HumanAI_Get(agents_[i])->tDetection.nStaggerSlot = (tick % 4 == slots_[i] ? now : now + 1) % 4;
        for (QTask* squad : squads_) QTask_TriggerQTaskEventNoContext(squad, QTASK_EVENT_RUN);
        RunDelayed_Run();
    }
    // Agents that see their target; soldiers whose weapon fired this tick.
    int32_t Seeing() const {
        int32_t n = 0;
        for (QTask* agent : agents_) n += HumanAI_GetTargetQTask(agent, 1) ? 1 : 0;
        return n;
    }
    // The enemies take damage from here on and fall as any body does.
    void MakeEnemiesMortal() {
        for (QTask* enemy : enemies_) {
            Human* h = Human_Get(enemy);
            h->Damage.vMaxDamage = 1.0f;
            afDamage_.push_back(h->Damage.vDamage);
        }
    }
    // Hits this tick (an enemy's damage grew), and enemies dead.
    int32_t CountHits() {
        int32_t n = 0;
        for (size_t i = 0; i < enemies_.size(); ++i) {
            const float now = Human_Get(enemies_[i])->Damage.vDamage;
            n += now > afDamage_[i] ? 1 : 0;
            afDamage_[i] = now;
        }
        return n;
    }
    int32_t Dead() const {
        int32_t n = 0;
        for (QTask* enemy : enemies_) n += Human_IsDead(enemy) ? 1 : 0;
        return n;
    }
    int32_t Shooting() const {
        int32_t n = 0;
        for (QTask* agent : agents_) {
            const int32_t st = Weapon_GetStatus(Human_Get(HumanAI_GetBody(agent))->ptWeapon);
            n += st == WEAPON_STATUS_FIRED || st == WEAPON_STATUS_SUCCESSION;
        }
        return n;
    }

private:
    std::vector<QTask*> squads_, agents_, enemies_;
    std::vector<float> afDamage_;
    std::vector<int32_t> slots_;  // as the detectors were given them
    int32_t nTicks_ = 0;
};

void BM_SquadsTick(benchmark::State& state) {
    const int32_t soldiers = int32_t(state.range(0));
    SquadScene scene;
    scene.Open(soldiers);
    for (int32_t i = 0; i < 150; ++i) scene.Tick();  // sighting, confirmation and the first shots
    const int32_t blocks = Mem_GetCurrentAllocations(), tasks = QTask_GetNumberOfQTasks();
    // Each tick timed too: its 99th percentile shows whether the detectors'
    // passes pile up on one tick of the four.
    std::vector<double> tickUs;
    tickUs.reserve(size_t(state.max_iterations));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        scene.Tick();
        tickUs.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    // A hit leaves a blood effect that lives on for its time: a task and its
    // particle records. Any other block the ticks kept is a leak.
    const int32_t effects = QTask_GetNumberOfQTasks() - tasks;
    if (Mem_GetCurrentAllocations() - blocks > 2 * (effects > 0 ? effects : 0))
        state.SkipWithError("an AI tick kept heap blocks");
    state.counters["effects_alive"] = double(effects);
    if (!tickUs.empty()) {
        std::sort(tickUs.begin(), tickUs.end());
        state.counters["p99_us"] = tickUs[std::min(tickUs.size() - 1, tickUs.size() * 99 / 100)];
    }
    // Outside the timing: how many soldiers see their enemy and fire at it.
    int32_t firing = 0;
    for (int32_t i = 0; i < 30; ++i) {
        scene.Tick();
        firing += scene.Shooting();
    }
    if (scene.Seeing() == 0 || firing == 0) state.SkipWithError("the soldiers neither saw nor fired at their enemies");
    state.counters["per_agent"] =
        benchmark::Counter(double(soldiers), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["seeing"] = double(scene.Seeing());
    state.counters["shots_in_30_ticks"] = double(firing);
    // Then ten seconds of a real fight: the bullets that hit, and the enemies they kill.
    scene.MakeEnemiesMortal();
    int32_t hits = 0;
    for (int32_t i = 0; i < 300; ++i) {
        scene.Tick();
        hits += scene.CountHits();
    }
    if (hits == 0) state.SkipWithError("no bullet of the soldiers hit its enemy");
    state.counters["hits_in_300_ticks"] = double(hits);
    state.counters["kills_in_300_ticks"] = double(scene.Dead());
    scene.Close();
}
BENCHMARK(BM_SquadsTick)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
