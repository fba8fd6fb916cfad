// Bullets on the server: each tick one weapon handler's fifteen bullets are
// traced through three two-sided walls (every bullet enters and leaves each,
// losing penetration in all six surfaces), impact effects off, in the bullet
// test scene driven by hand; and the same fifteen bullets a tick fired across
// the sample mission's yard, whose ground lies on the world tree's split
// plane z = 0, through its real geometry (/sample_mission). Items are
// bullets; any heap allocation in the timed loop is an error, and so is a
// tick after the timed ones whose bullets meet nothing.
#include <benchmark/benchmark.h>

#include <cmath>

#include "ai/humanai.h"
#include "common/sample_game_fixture.h"
#include "foundation/memory.h"
#include "foundation/tasklist.h"
#include "humans/human.h"
#include "weapons/bullet_fixture.h"
#include "weapons/weapon.h"

namespace {

using vaq2test::kMetre;

class BulletScene : public vaq2test::BulletTest {
public:
    void TestBody() override {}
    void Open() {
        SetUp();
        vaq2test::Log().isRecording = false;
        GunShot_EnableGunShotEffects(0);
        GameMaterial* plaster = Material(0, 0.1f);
        for (int32_t i = 0; i < 3; ++i) Wall((10 + 10 * i) * kMetre, (10.2 + 10 * i) * kMetre, plaster);
    }
    void Close() { TearDown(); }
    void Tick() {
        for (int32_t i = 0; i < GUNSHOT_MAX_PENDING; ++i) Fire({0, (i - 7) * 0.1 * kMetre, 0}, 100.0f);
        Run();
    }
};

void BM_BulletsThroughWalls(benchmark::State& state) {
    BulletScene scene;
    scene.Open();
    scene.Tick();  // the first run sets up what stays
    const int32_t blocks = Mem_GetCurrentAllocations();
    for (auto _ : state) scene.Tick();
    if (Mem_GetCurrentAllocations() != blocks) state.SkipWithError("bullets allocated memory");
    // One more tick, recorded: every bullet hits each of the three walls.
    vaq2test::Log() = vaq2test::BulletLog{};
    scene.Tick();
    const size_t hits = vaq2test::Log().atHits.size();
    vaq2test::Log().isRecording = false;
    state.counters["wall_hits_a_tick"] = double(hits);
    if (hits != 3 * GUNSHOT_MAX_PENDING) state.SkipWithError("a bullet did not hit every wall");
    state.SetItemsProcessed(state.iterations() * GUNSHOT_MAX_PENDING);
    scene.Close();
}
BENCHMARK(BM_BulletsThroughWalls);

// The sample mission served as in a match, with no one in it: one team's line
// (y = 2 m, x from -50 m to 14 m) fires 100 m bullets at chest height across
// the yard toward the other's (y = -22 m), each tick from a new place.
class SampleMissionShots : public vaq2test::SampleGameFixture {
public:
    void TestBody() override {}
    bool Open() {
        SetUp();
        GunShot_EnableGunShotEffects(0);
        owner_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        WeaponHandler* handler = Weapon_New(owner_);
        shot_ = handler ? reinterpret_cast<GunShot*>(Weapon_GetGunShotQTask(handler)) : nullptr;
        return shot_ != nullptr;
    }
    void Close() {
        if (owner_) QTask_Delete(owner_);
        GunShot_EnableGunShotEffects(1);
        TearDown();
    }
    void Tick() {
        constexpr double M = vaq2test::kMetre;
        for (int32_t i = 0; i < GUNSHOT_MAX_PENDING; ++i) {
            const int32_t k = (tick_ * 7 + i * 5) % 64;
            const Real64x3 start{(-50.0 + k) * M, 2.0 * M, 1.4 * M};
            const float angle = -1.5708f + 0.9f * static_cast<float>((tick_ * 13 + i * 11) % 64 - 32) / 32.0f;
            const Real32x3 along{std::cos(angle), std::sin(angle), -0.01f * static_cast<float>(i % 3)};
            GunShot_AddInstant(shot_, &start, &along, 100.0f, 1.0f, 1.0f, nullptr, nullptr, 0);
        }
        QTask_TriggerQTaskEventNoContext(&shot_->tQTask, QTASK_EVENT_RUN);
        ++tick_;
    }
    // A tick whose bullet impacts are counted as the soldiers hear them: a
    // listener on the humans' list.
    int32_t ImpactsOfATick() {
        Impacts() = 0;
        const QTaskType type = QTask_NewQTaskType("ImpactCounter", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(type, HumanAI_GetSendEventQTaskEvent(), [](QTask*, void* context) -> void* {
            if (static_cast<const HumanAIEventInfo*>(context)->eType == AIEVENT_BULLETIMPACT) ++Impacts();
            return nullptr;
        });
        QTask* counter = QTask_NewFn(nullptr, type, nullptr);
        QTaskList_Register(Human_GetHumanQTaskList(), counter);
        Tick();
        QTaskList_Remove(Human_GetHumanQTaskList(), counter);
        QTask_Delete(counter);
        QTask_DeleteQTaskType(type);
        return Impacts();
    }

private:
    static int32_t& Impacts() {
        static int32_t n = 0;
        return n;
    }
    QTask* owner_ = nullptr;
    GunShot* shot_ = nullptr;
    int32_t tick_ = 0;
};

void BM_BulletsThroughTheSampleMission(benchmark::State& state) {
    SampleMissionShots scene;
    if (!scene.Open()) {
        state.SkipWithError("the sample mission gave no weapon handler");
        scene.Close();
        return;
    }
    for (int32_t i = 0; i < 64; ++i) scene.Tick();  // the first runs set up what stays
    const int32_t blocks = Mem_GetCurrentAllocations();
    for (auto _ : state) scene.Tick();
    if (Mem_GetCurrentAllocations() != blocks) state.SkipWithError("bullets allocated memory");
    const int32_t impacts = scene.ImpactsOfATick();
    state.counters["impacts_heard_a_tick"] = double(impacts);
    if (impacts == 0) state.SkipWithError("no bullet met the mission's geometry");
    state.SetItemsProcessed(state.iterations() * GUNSHOT_MAX_PENDING);
    scene.Close();
}
BENCHMARK(BM_BulletsThroughTheSampleMission)->Name("BM_BulletsThroughWalls/sample_mission");

}  // namespace
