// A client's shot resolved on the server: 32 human bodies (a generated
// one-bone skin) stand among 2,000 rigid crates in a 200 m square; each shot
// moves every body to where it stood ten ticks before, traces one 100 m line
// through the world and puts the bodies back. Items are shots. The ground is
// z = 0: with no level origin every crate and body straddles the tree's split
// plane there (/straddling); a level origin moves the yard into one aligned
// block (/aligned).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "common/post_model.h"
#include "common/stream_world.h"
#include "foundation/memory.h"
#include "foundation/pc_appcontext.h"
#include "game/game.h"
#include "model_images.h"
#include "models/bonedyncubeobj.h"
#include "models/mesh3d.h"
#include "models/rigiddyncubeobj.h"
#include "multiplayer/netmanager.h"
#include "world/worldquery.h"

namespace {

constexpr float kMetre = 4096.0f;
constexpr int kHumans = 32;
constexpr int kCrates = 2000;
constexpr int kShots = 1024;  // distinct shots cycled through

// A crate: two triangles of a 1 m box's side.
MkModel Crate() {
    MkModel m;
    m.vSphereRadius = m.vOuterRadius = 0.9f * kMetre;
    m.vLODSize = 1;
    m.hasCollision = true;
    for (MkCollisionMesh& c : m.atCollision) {
        c.atVertices = {{{-2048, -2048, 0}}, {{2048, -2048, 0}}, {{2048, -2048, 4096}}, {{-2048, -2048, 4096}}};
        c.atFaces = {{{0, 1, 2}, 0}, {{0, 2, 3}, 0}};
        c.atMaterials = {{}};
        c.atSpheres = {{{0, 0, 2048}, 0.9f * kMetre, 0, 2}};
    }
    return m;
}

uint32_t g_seed = 7;
double Uniform() {
    g_seed = g_seed * 1664525u + 1013904223u;
    return static_cast<double>(g_seed >> 8) / static_cast<double>(1u << 24);
}

struct Yard {
    explicit Yard(bool isAligned) {
        g_seed = 7;
        OpenModelFileModules();
        tWorld.Open();
        RigidDynCubeObj_Open();
        AppContext_SetServerDedicatedState(1);
        tImages.PublishModel("lagbody", vaq2test::PostBodyModel());
        tImages.PublishModel("lagcrate", Crate());
        ptPackage = tImages.LoadPackage("lagyard", {"lagbody", "lagcrate"});
        GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
        NetManager_SetLocalNetworkID(0);
        if (NetManagerQTask* m = NetManager_GetManager()) {
            m->nClockBase = 1000000;
            m->nClockLocal = 0;
        }
        World* world = tWorld.ptWorld;
        if (isAligned) {
            // The yard inside one block of 2^20 units, the ground near the
            // bottom of a block of 2^14.
            world->anOrigin[0] = world->anOrigin[1] = (1 << 23) + (1 << 19);
            world->anOrigin[2] = (1 << 20) + (1 << 12);
            world->isStartValid = 0;
        }
        for (int i = 0; i < kCrates; ++i) {
            QTask* t = QTask_NewFn(tWorld.ptRoot, RigidDynCubeObj_GetQTaskType(), nullptr);
            RigidDynCubeObj_SetLODVirModel(t, MTP_GetLODVirModelExists("lagcrate"));
            ModelObj_Get(t)->ptWorld = world;
            const Real64x3 at{(Uniform() - 0.5) * 200 * kMetre, (Uniform() - 0.5) * 200 * kMetre, 0};
            ModelObj_Get(t)->tDynCubeObj.tQObj.vPosition = at;
            World_RegisterDynCubeObjFirstTimeRadius(world, t, &at, RigidDynCubeObj_GetRadius(t), 2);
        }
        for (int i = 0; i < kHumans; ++i) {
            QTask* t = QTask_NewFn(tWorld.ptRoot, Human_GetQTaskType(), nullptr);
            BoneDynCubeObj_SetLODVirModel(t, MTP_GetLODVirModelExists("lagbody"));
            BoneDynCubeObj* skin = BoneDynCubeObj_Get(t);
            for (int b = 0; b < skin->nBones; ++b) skin->atBones[b].qRotation = Quat32{0, 0, 0, 1, 0};
            skin->isDirty = 1;
            Real32x9_CreateGamma(&ModelObj_Get(t)->mOrientation, 0.0f);
            ModelObj_Get(t)->ptWorld = world;
            const Real64x3 at{(Uniform() - 0.5) * 60 * kMetre, (Uniform() - 0.5) * 60 * kMetre, 0};
            ModelObj_Get(t)->tDynCubeObj.tQObj.vPosition = at;
            World_RegisterDynCubeObjFirstTimeRadius(world, t, &at, BoneDynCubeObj_GetRadius(t), 2);
            // Running along x at 5 m/s: a tick back is a sixth of a metre back.
            Human* h = Human_Get(t);
            for (int k = 0; k < HUMAN_POSITION_HISTORY; ++k) {
                const int back = (HUMAN_POSITION_HISTORY - k) % HUMAN_POSITION_HISTORY;
                h->atPositionHistory[k] = Real64x3{at.x - back * kMetre / 6.0, at.y, at.z};
            }
            atHumans.push_back(t);
        }
        nMask = QTask_GetQTaskTypeGroup(Human_GetQTaskType()) | QTask_GetQTaskTypeGroup(RigidDynCubeObj_GetQTaskType());
    }
    ~Yard() {
        Human_SetFireTimeStamp(0);
        QTask_DeleteChildren(tWorld.ptRoot);
        MTP_Free(ptPackage);
        GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        RigidDynCubeObj_Close();
        tWorld.Close();
        CloseModelFileModules();
        AppContext_SetServerDedicatedState(0);
        Mem_Close();
    }
    BenchImages tImages;
    vaq2test::StreamWorld tWorld;
    MTP* ptPackage = nullptr;
    std::vector<QTask*> atHumans;
    uint32_t nMask = 0;
};

struct Shot {
    Real64x3 vFrom, vTo;
};

void BM_LagCompensatedShot(benchmark::State& state, bool isAligned) {
    Yard yard(isAligned);
    std::vector<Shot> shots(kShots);
    for (Shot& s : shots) {
        const Real64x3& at = *Human_GetPos(yard.atHumans[static_cast<size_t>(Uniform() * kHumans) % kHumans]);
        const double angle = Uniform() * 6.2831853;
        s.vFrom = Real64x3{at.x - std::cos(angle) * 50 * kMetre, at.y - std::sin(angle) * 50 * kMetre, kMetre};
        s.vTo = Real64x3{at.x + std::cos(angle) * 50 * kMetre, at.y + std::sin(angle) * 50 * kMetre, kMetre};
    }
    TraceLinesResult result{};
    const int32_t blocks = Mem_GetCurrentAllocations();
    int64_t n = 0, hits = 0;
    for (auto _ : state) {
        const Shot& s = shots[static_cast<size_t>(n++ % kShots)];
        Human_SetFireTimeStamp(NetManager_GetTimer() - 300);
        World_TraceLines(yard.tWorld.ptWorld, &result, &s.vFrom, &s.vTo, 1, QTASK_EVENT_NULL, nullptr, yard.nMask);
        Human_SetFireTimeStamp(0);
        hits += result.isHit;
    }
    if (Mem_GetCurrentAllocations() != blocks) state.SkipWithError("shots allocated memory");
    state.SetItemsProcessed(state.iterations());
    state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(n ? n : 1);
}
BENCHMARK_CAPTURE(BM_LagCompensatedShot, straddling, false);
BENCHMARK_CAPTURE(BM_LagCompensatedShot, aligned, true);

}  // namespace
