// Bullets on the server: each tick one weapon handler's fifteen bullets are
// traced through three two-sided walls (every bullet enters and leaves each,
// losing penetration in all six surfaces), impact effects off, in the bullet
// test scene driven by hand. Items are bullets; any heap allocation in the
// timed loop is an error.
#include <benchmark/benchmark.h>

#include "foundation/memory.h"
#include "weapons/bullet_fixture.h"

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
    state.SetItemsProcessed(state.iterations() * GUNSHOT_MAX_PENDING);
    scene.Close();
}
BENCHMARK(BM_BulletsThroughWalls);

}  // namespace
