// Bullets at characters: 34 generated skinned characters (17 bones, a capped
// prism of 4 or 8 sides on each: 204 or 476 collision faces) stand in a 100 m
// square; each query first steps the target's pose (its skeleton is rebuilt
// by the trace) and then traces an 8-line burst at its chest through the
// world. Items are traces.
#include <benchmark/benchmark.h>

#include <cfenv>
#include <cmath>
#include <deque>
#include <vector>

#include "model_images.h"
#include "common/world_modules.h"
#include "foundation/file.h"
#include "foundation/memory.h"
#include "foundation/pc_appcontext.h"
#include "foundation/qtask.h"
#include "foundation/resource.h"
#include "mkdata/mefwriter.h"
#include "mkdata/mtpwriter.h"
#include "models/attach.h"
#include "models/bonedyncubeobj.h"
#include "models/hierarchy.h"
#include "models/mesh3d.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "presentation/rendermode.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

// World units per metre; every length in this file is scaled by it.
constexpr float kMetre = 4096.0f;
constexpr int kCharacters = 34;  // the player limit
constexpr int kBones = 17;
constexpr int kLines = 8;
constexpr int kQueries = 1024;  // distinct bursts cycled through

// Pelvis; spine, thighs; chest, calves; neck, upper arms, feet; head,
// forearms; hands.
const std::vector<uint8_t> kTopology = {3, 1, 1, 1, 3, 1, 1, 1, 1, 1, 0, 0, 0, 1, 1, 0, 0};
// There is one rest offset per bone, in the order of kTopology. Index 0, the pelvis, sits 1 m up.
const MkVec3 kRest[kBones] = {
    {0, 0, 1.0f * kMetre},     {0, 0, 0.2f * kMetre},     {0.1f * kMetre, 0, -0.1f * kMetre},
    {-0.1f * kMetre, 0, -0.1f * kMetre}, {0, 0, 0.25f * kMetre}, {0, 0, -0.45f * kMetre},
    {0, 0, -0.45f * kMetre},   {0, 0, 0.25f * kMetre},    {0.2f * kMetre, 0, 0.2f * kMetre},
    {-0.2f * kMetre, 0, 0.2f * kMetre}, {0, 0.1f * kMetre, -0.45f * kMetre}, {0, 0.1f * kMetre, -0.45f * kMetre},
    {0, 0, 0.1f * kMetre},     {0, 0, -0.3f * kMetre},    {0, 0, -0.3f * kMetre},
    {0, 0, -0.25f * kMetre},   {0, 0, -0.25f * kMetre}};

// A capped cylinder along z on every bone.
MkModel Character(int sides) {
    // For every collision mesh, each bone gets two rings of `sides` vertices, with radius 0.08 m,
    // at z = −0.15 m and z = +0.15 m. Each bone then gets 2·sides side faces plus 2·(sides−2) cap
    // faces, which is 4·sides−4. With 4 sides that is 12 × 17 = 204 faces, and with 8 sides it is
    // 28 × 17 = 476.
    MkModel m;
    m.nKind = MESH_KIND_BONE;
    m.vSphereRadius = m.vOuterRadius = 1.3f * kMetre;
    m.vLODSize = 1;
    m.atTopology = kTopology;
    m.atRestOffsets.assign(kRest, kRest + kBones);
    for (int b = 0; b < kBones; ++b) m.azBoneNames.push_back("bone" + std::to_string(b));
    m.hasCollision = true;
    for (MkCollisionMesh& c : m.atCollision) {
        for (int b = 0; b < kBones; ++b) {
            // Face indices are 16-bit. Eight sides give at most 17 × 16 = 272 vertices, which
            // fits.
            const auto base = static_cast<uint16_t>(c.atVertices.size());
            for (int k = 0; k < 2 * sides; ++k) {
                // k % sides repeats the angles for the upper ring, so vertex k and vertex sides +
                // k lie on one vertical edge.
                const float angle = REAL32_2PI * static_cast<float>(k % sides) / static_cast<float>(sides);
                MkCollisionVertex v;
                v.vPosition = {0.08f * kMetre * std::cos(angle), 0.08f * kMetre * std::sin(angle),
                               (k < sides ? -0.15f : 0.15f) * kMetre};
                v.nBone = b;
                c.atVertices.push_back(v);
            }
            auto at = [base](int k) { return static_cast<uint16_t>(base + k); };
            for (int k = 0; k < sides; ++k) {
                const int n = (k + 1) % sides;
                // Each side quad between edge k and edge n is split into two triangles.
                c.atFaces.push_back({{at(k), at(n), at(sides + k)}, 0});
                c.atFaces.push_back({{at(n), at(sides + n), at(sides + k)}, 0});
            }
            // Both caps are triangle fans, from vertex 0 and from vertex sides. They use opposite
            // winding orders.
            for (int k = 1; k + 1 < sides; ++k) {
                c.atFaces.push_back({{at(0), at(k + 1), at(k)}, 0});
                c.atFaces.push_back({{at(sides), at(sides + k), at(sides + k + 1)}, 0});
            }
        }
        c.atMaterials = {{}};
        // A single sphere at the bone origin with the outer radius covers faces 0 up to the face
        // count.
        c.atSpheres = {{{0, 0, 0}, m.vOuterRadius, 0, static_cast<uint16_t>(c.atFaces.size())}};
    }
    return m;
}

// An animation source: writes a swaying pose from its phase.
struct Source {
    // tQTask is the first member, and the task type is made with sizeof(Source). That layout is
    // what lets Interpolate cast a QTask* to Source*.
    QTask tQTask;
    QTask* ptObject;
    float fPhase;
};

// Rotates every bone about x by a = 0.2·sin(phase + b) in half-angle form. The amplitude stays
// within 0.2 rad, and each bone has its own offset in the sway.
void* Interpolate(QTask* task) {
    const Source* s = reinterpret_cast<Source*>(task);
    BoneDynCubeObj* o = BoneDynCubeObj_Get(s->ptObject);
    for (int b = 0; b < o->nBones; ++b) {
        const float a = 0.2f * std::sin(s->fPhase + static_cast<float>(b));
        o->atBones[b].qRotation = Quat32{std::sin(a / 2), 0, 0, std::cos(a / 2), 0};
    }
    return nullptr;
}

// Create gets no world argument, so the world is passed through this global. The Crowd sets it
// before it creates any body.
World* g_world = nullptr;
void* Create(QTask* task, void*) {
    BoneDynCubeObj_Init(task, g_world);
    return nullptr;
}

// This is a linear congruential generator. Its top 24 bits divided by 2²⁴ give a value in [0, 1).
// Setup and burst generation share it, so the order of calls fixes the whole layout.
uint32_t g_seed = 11;
float Uniform() {
    g_seed = g_seed * 1664525u + 1013904223u;
    return static_cast<float>(g_seed >> 8) / static_cast<float>(1u << 24);
}

struct Crowd {
    // The sides argument selects the character mesh. The modules open before anything is published
    // or created, and the destructor closes them in reverse order.
    explicit Crowd(int sides) {
        std::fesetround(FE_TOWARDZERO);
        vaq2test::OpenWorldModules();
        OpenModelFileModules();
        Attach_Open();
        Mesh3D_Open();
        ModelObj_Open();
        BoneDynCubeObj_Open();
        AppContext_SetServerDedicatedState(1);

        // The model must be published before the package that loads it.
        tImages.PublishModel("body", Character(sides));
        ptPackage = tImages.LoadPackage("crowd", {"body"});

        g_world = World_New(3500);
        World_ptActiveWorld = g_world;
        // Bodies of the new type go into their own group. Tracing with eGroup then hits only the
        // crowd.
        eGroup = QTask_AllocateGroup();
        eBody = QTask_NewQTaskType("BenchBody", sizeof(BoneDynCubeObj), BoneDynCubeObj_GetQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(eBody, QTASK_EVENT_CREATE, Create);
        QTask_SetQTaskTypeGroup(eBody, eGroup);
        eSource = QTask_NewQTaskType("BenchSource", sizeof(Source), QTask_GetBaseQTaskType(), 0);
        // Sources answer the skeleton's interpolate event. Their handler is what poses the bones.
        QTask_LinkQTaskEventHandlerNoContextFn(eSource, BoneDynCubeObj_GetInterpolateQTaskEvent(), Interpolate);
        LODVirModel* slot = MTP_GetLODVirModelExists("body");
        for (int i = 0; i < kCharacters; ++i) {
            QTask* t = QTask_NewFn(nullptr, eBody, nullptr);
            BoneDynCubeObj_SetLODVirModel(t, slot);
            BoneDynCubeObj_Get(t)->tModelObj.tDynCubeObj.tQObj.vPosition =
                Real64x3{(Uniform() - 0.5) * 100 * kMetre, (Uniform() - 0.5) * 100 * kMetre, 0};
            Real32x9_CreateGamma(&BoneDynCubeObj_Get(t)->tModelObj.mOrientation, Uniform() * REAL32_2PI);
            auto* s = reinterpret_cast<Source*>(QTask_NewFn(t, eSource, nullptr));
            s->ptObject = t;
            s->fPhase = 0;
            DynCubeObjRegisterRequest r{0, g_world, DYNCUBEOBJ_REGISTRATION_CLASS};
            // Registration adds the body to the world, so traces can find it.
            QTask_TriggerQTaskEvent(t, DynCubeObj_GetRegisterQTaskEvent(), &r);
            atBodies.push_back(t);
            atSources.push_back(s);
        }
    }
    ~Crowd() {
        for (QTask* t : atBodies) QTask_Delete(t);
        QTask_DeleteQTaskType(eSource);
        QTask_DeleteQTaskType(eBody);
        QTask_FreeGroup(eGroup);
        World_ptActiveWorld = nullptr;
        World_Delete(g_world);
        MTP_Free(ptPackage);
        BoneDynCubeObj_Close();
        ModelObj_Close();
        Mesh3D_Close();
        Attach_Close();
        CloseModelFileModules();
        vaq2test::CloseWorldModules();
        AppContext_SetServerDedicatedState(0);
        Mem_Close();
    }
    BenchImages tImages;
    MTP* ptPackage = nullptr;
    uint32_t eGroup = 0;
    QTaskType eBody = QTASK_TYPE_UNDEFINED, eSource = QTASK_TYPE_UNDEFINED;
    std::vector<QTask*> atBodies;
    std::vector<Source*> atSources;
};

// One query holds a target index and kLines lines from a shared origin.
struct Burst {
    int nTarget;
    Real64x3 atFrom[kLines], atTo[kLines];
};

void BM_SkinnedBurst(benchmark::State& state) {
    Crowd crowd(static_cast<int>(state.range(0)));
    std::vector<Burst> bursts(kQueries);
    for (Burst& b : bursts) {
        // The modulo keeps the index below kCharacters even if the product rounds up to 34.
        b.nTarget = static_cast<int>(Uniform() * kCharacters) % kCharacters;
        const Real64x3& at = QObj_Get(crowd.atBodies[b.nTarget])->vPosition;
        const float angle = Uniform() * REAL32_2PI;
        // The shooter stands 30 m from the target in a random direction, 1.6 m above the ground.
        const Real64x3 from{at.x + std::cos(angle) * 30 * kMetre, at.y + std::sin(angle) * 30 * kMetre, 1.6 * kMetre};
        for (int k = 0; k < kLines; ++k) {
            b.atFrom[k] = from;
            // The aim point is within ±0.2 m of the body horizontally and between 1.0 and 1.8 m
            // high. Doubling the vector carries the line about 30 m past the target.
            const Real64x3 aim{at.x + (Uniform() - 0.5) * 0.4 * kMetre, at.y + (Uniform() - 0.5) * 0.4 * kMetre,
                               (1.0 + Uniform() * 0.8) * kMetre};
            b.atTo[k] = Real64x3{from.x + (aim.x - from.x) * 2, from.y + (aim.y - from.y) * 2,
                                 from.z + (aim.z - from.z) * 2};
        }
    }
    TraceLinesResult results[kLines];
    // The allocation count is taken before the loop. A change after it fails the run.
    const int32_t blocks = Mem_GetCurrentAllocations();
    int64_t n = 0, hits = 0, lines = 0;
    for (auto _ : state) {
        const Burst& b = bursts[static_cast<size_t>(n++ % kQueries)];
        Source* s = crowd.atSources[static_cast<size_t>(b.nTarget)];
        // Only the target's pose advances. Marking its skeleton dirty makes the trace rebuild it.
        s->fPhase += 0.1f;
        BoneDynCubeObj_Get(s->ptObject)->isDirty = 1;
        World_TraceLines(g_world, results, b.atFrom, b.atTo, kLines, QTASK_EVENT_NULL, nullptr, crowd.eGroup);
        for (const TraceLinesResult& r : results) hits += r.isHit;
        lines += kLines;
    }
    if (Mem_GetCurrentAllocations() != blocks) state.SkipWithError("traces allocated memory");
    // One item is counted per World_TraceLines call of eight lines.
    state.SetItemsProcessed(state.iterations());
    // Dividing by at least 1 avoids a zero division when the loop never ran.
    state.counters["line_hit_share"] = static_cast<double>(hits) / static_cast<double>(lines ? lines : 1);
}
// The argument is the number of prism sides per bone: 204 or 476 faces.
BENCHMARK(BM_SkinnedBurst)->ArgName("sides")->Arg(4)->Arg(8);

}  // namespace
