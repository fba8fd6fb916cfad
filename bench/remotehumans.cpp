// Remote players' bodies on the server: one tick of 32 of them (a generated
// skeleton with a wall-post collision) among 2,000 generated boxes, each
// taking its owner's player-update record (walking at 1.5 m/s, turning) and
// running its delayed update, with the world move that walls stop. Any heap
// allocation in the timed loop is an error.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "box_field.h"
#include "common/human_skeleton.h"
#include "common/post_model.h"
#include "foundation/memory.h"
#include "foundation/pc_appcontext.h"
#include "model_images.h"
#include "game/game.h"
#include "humans/humanremote.h"
#include "models/animblender.h"
#include "models/bonedyncubeobj.h"
#include "models/magicobjcontainer.h"
#include "models/modelobj.h"
#include "multiplayer/clientupdate.h"
#include "multiplayer/netmanager.h"
#include "world/world.h"

namespace {

constexpr double M = 4096.0;
constexpr int32_t HUMANS = 32;
constexpr int32_t BOXES = 2000;
constexpr double AREA = 300.0 * M;
constexpr double STEP = 1.5 * M / 30.0;  // a tick's walk

// A dedicated server's model file modules (no textures), around the world's:
// opened first, closed last.
struct ModelModules {
    ModelModules() {
        OpenModelFileModules();
        AppContext_SetServerDedicatedState(1);
    }
    ~ModelModules() {
        CloseModelFileModules();
        AppContext_SetServerDedicatedState(0);
    }
};

struct Remotes {
    ModelModules modules;
    boxfield::BoxField field{BOXES, AREA};
    BenchImages images;
    MTP* ptPackage = nullptr;
    std::vector<QTask*> aptBodies;
    std::vector<Real64x3> atPositions;

    Remotes() {
        // A dressed body animates its skeleton.
        MagicObjContainer_Open();
        AnimBlender_Open();
        MkModel body = vaq2test::PostBodyModel();
        vaq2test::PutHumanSkeleton(body);
        images.PublishModel("remotebody", body);
        ptPackage = images.LoadPackage("remotecrowd", {"remotebody"});
        GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);  // bodies start alive
        for (int32_t i = 0; i < HUMANS; ++i) {
            const Real64x3 p = {(i % 6 - 3) * 4 * M, (i / 6 - 3) * 4 * M, 0};
            ModelObjCreateRecord record{};
            record.ptWorld = field.world.ptWorld;
            aptBodies.push_back(HumanRemote_New(field.world.ptRoot, &p, 0.0f, "remotebody", 0, &record));
            atPositions.push_back(p);
        }
    }
    ~Remotes() {
        for (QTask* body : aptBodies) QTask_Delete(body);
        MTP_Free(ptPackage);
        AnimBlender_Close();
        MagicObjContainer_Close();
    }
};

void BM_RemoteHumansTick(benchmark::State& state) {
    Remotes r;
    if (!BoneDynCubeObj_Get(r.aptBodies[0])->tModelObj.ptLODVirModel) {
        state.SkipWithError("the bodies have no model");
        return;
    }
    ClientUpdate record{};
    const int32_t blocks = Mem_GetCurrentAllocations();
    int64_t tick = 0;
    double moved = 0.0;
    for (auto _ : state) {
        const int32_t stamp = NetManager_GetTimer();
        for (int32_t i = 0; i < HUMANS; ++i) {
            QTask* body = r.aptBodies[static_cast<size_t>(i)];
            // Each walks its own heading, turning slowly.
            const double heading = i * 0.7 + static_cast<double>(tick) * 0.01;
            Real64x3& p = r.atPositions[static_cast<size_t>(i)];
            p.x += STEP * std::cos(heading);
            p.y += STEP * std::sin(heading);
            const Real32x3 velocity{static_cast<float>(1.5 * M * std::cos(heading)),
                                    static_cast<float>(1.5 * M * std::sin(heading)), 0.0f};
            Client_GetCentimetersFromWorld(&p, &record.tPosition);
            Client_CompressOutput(&record, &velocity, 0.0f, 0.0f, static_cast<float>(heading - REAL64_PI_NEAREST),
                                  0.0f);
            record.nState = record.nSecondState = HUMANREMOTE_NONE;
            record.bFlags = 1;
            HumanRemote_HandleUpdate(body, &record, stamp, 33);
            const Real64x3 before = *Human_GetPos(body);
            HumanRemote_RunDelayedHandler(body);
            const Real64x3* after = Human_GetPos(body);
            moved += std::hypot(after->x - before.x, after->y - before.y);
        }
        ++tick;
    }
    if (Mem_GetCurrentAllocations() != blocks) state.SkipWithError("the tick allocated memory");
    state.SetItemsProcessed(state.iterations() * HUMANS);
    // Metres a body moves a tick: about 0.05 while they walk, less where walls stop them.
    state.counters["step_m"] = moved / M / static_cast<double>(tick > 0 ? tick * HUMANS : 1);
}
BENCHMARK(BM_RemoteHumansTick)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// The same bodies dead and kept from coming to rest: every tick each runs its
// 14 bone lines between the bones of its skeleton.
void BM_DeadRemoteHumansTick(benchmark::State& state) {
    Remotes r;
    boxfield::DropDead(r.aptBodies);
    const int32_t blocks = Mem_GetCurrentAllocations();
    for (auto _ : state)
        for (QTask* body : r.aptBodies) {
            Human_Get(body)->nDeadGroundTicks = 0;  // never at rest
            Human_UpdateBody(body);
            Human_Move(body);
        }
    if (Mem_GetCurrentAllocations() != blocks) state.SkipWithError("the tick allocated memory");
    state.SetItemsProcessed(state.iterations() * HUMANS);
}
BENCHMARK(BM_DeadRemoteHumansTick)->Unit(benchmark::kMicrosecond);

}  // namespace
