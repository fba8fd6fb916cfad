/*
 * Builds and runs the short-lived shard cloud of a breaking pane. Begin makes the effect task and
 * points the shared build state at it. The caller then fills in the impact, normal, spread point
 * and speed, and Finish cuts every model triangle facing away from the given direction. Cut splits
 * each triangle recursively, finer near the impact, and Leaf stores each piece as a shard with a
 * polygon whose corners point into that shard. Finish clears the build pointer, so shards can only
 * be added between Begin and Finish. After that, the run handler moves, spins, drops and fades the
 * shards until the tick count runs out and the task deletes itself.
 */
#include "objects/glassshatter.h"

#include <algorithm>
#include <cmath>

#include "level/gamestate.h"
#include "level/level.h"
#include "models/mtp.h"
#include "models/mtpmodel.h"
#include "presentation/soundsys.h"
#include "world/worldquery.h"

// Separate from the game's random state; it is seeded in GlassShatter_Open and drives the spin
// table, split points, spin choice and velocity jitter.
Random GlassShatter_tRandomState;
// Entry i turns by random angles of at most 20·i/900 in magnitude on each axis, so entry 0 is no
// turn and higher entries turn further each tick.
Real32x9 GlassShatter_atRandomMatrix[GLASSSHATTER_SPINS];

namespace {

constexpr float GLASSSHATTER_GREY = 0.7f;
constexpr float GLASSSHATTER_FAR = 5120.0f;  // 1.25 m: where shards reach their largest size
constexpr float GLASSSHATTER_GRAVITY = -44.600887f;  // units per tick squared
// Outward speed of shards from a bullet hit, in units per tick, before the random jitter is added.
constexpr float GLASSSHATTER_LOCAL_SPEED = 10.0f;
// A split goes no deeper: the longest edge shrinks at every level.
constexpr int32_t GLASSSHATTER_MAX_DEPTH = 64;

// The effect under construction and what its shards are cut around.
struct GlassShatterBuild {
    GlassShatter* ptEffect = nullptr;
    // Pane coordinates; edges near this point are held to the shortest lengths, and a triangle
    // containing it is cut finest.
    Real32x3 vImpact{};
    // Only its largest component is read, to choose which axis IsInside drops when it projects
    // onto a plane.
    Real32x3 vNormal{};
    // Shards fly directly away from this point at fHitSpeed; a shard centred exactly on it gets no
    // outward push.
    Real32x3 vSpreadFrom{};
    float fHitSpeed = 0.0f;
    Real32x3 vColour{};
};

struct GlassShatterModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    GlassShatterBuild tBuild;
};
// Module state; tBuild is written by Begin and the two New functions and read by Cut and Leaf
// while a cut is in progress.
GlassShatterModule GlassShatter_t;

Real32x3 Sub(const Real32x3& a, const Real32x3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Real32x3 Add(const Real32x3& a, const Real32x3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Real32x3 Scale(const Real32x3& a, float k) { return {a.x * k, a.y * k, a.z * k}; }
float Random01() { return Random_GetRandomNumberReal32(&GlassShatter_tRandomState); }

// Pane coordinates of a world point.
Real32x3 ToPane(const Real32x9* orientation, const Real64x3& world, const Real64x3& position) {
    const Real32x3 d{static_cast<float>(world.x - position.x), static_cast<float>(world.y - position.y),
                     static_cast<float>(world.z - position.z)};
    Real32x3 out{};
    Real32x9_MulTransposedReal32x3(&out, orientation, &d);
    return out;
}

// The triangles of the model's first level of detail: its drawn mesh when a
// back end linked one, else the trace mesh the server has.
template <typename Fn>
int32_t ForEachTriangle(const LODVirModel* model, Fn&& fn) {
    // No model, no levels or no first-level mesh gives zero triangles, so Begin refuses to make an
    // effect.
    if (!model || model->nLevels <= 0 || !model->aptLevel[0] || !model->aptLevel[0]->ptModel) return 0;
    const MeshHeader& h = model->aptLevel[0]->ptModel->tHeader;
    int32_t n = 0;
    if (const RenderMesh* mesh = h.ptRenderMesh) {
        // Lightmapped meshes store wider vertices; a position is read at the start of each vertex
        // record.
        const int32_t stride = h.nKind == MESH_KIND_LIGHTMAP ? RENDERMESH_LIGHTMAP_VERTEX_STRIDE : RENDERMESH_VERTEX_STRIDE;
        // An index outside the vertex range gives null, and the whole triangle is then skipped and
        // not counted.
        auto at = [&](int32_t i) -> const Real32x3* {
            return i >= 0 && i < mesh->nVertices
                       ? reinterpret_cast<const Real32x3*>(mesh->pbVertices + static_cast<ptrdiff_t>(i) * stride)
                       : nullptr;
        };
        for (int32_t g = 0; g < mesh->nGroups; ++g) {
            const RenderMeshGroup& group = mesh->ptGroups[g];
            for (int32_t t = 0; t < group.nTriangles; ++t) {
                const uint16_t* k = group.pnIndices + 3 * t;
                const Real32x3* a = at(group.nVertexBase + k[0]);
                const Real32x3* b = at(group.nVertexBase + k[1]);
                const Real32x3* c = at(group.nVertexBase + k[2]);
                if (!a || !b || !c) continue;
                fn(*a, *b, *c);
                ++n;
            }
        }
        return n;
    }
    // With no render mesh, collision faces are used; their vertex indices are read without a range
    // check.
    const CollisionMesh* mesh = h.ptCollision;
    if (!mesh) return 0;
    for (int32_t f = 0; f < mesh->nFaces; ++f) {
        const CollisionFace& face = mesh->ptFaces[f];
        Real32x3 corner[3];
        for (int32_t k = 0; k < 3; ++k) {
            const CollisionVertex& v = mesh->ptVertices[face.anVertex[k]];
            corner[k] = Real32x3{v.x, v.y, v.z};
        }
        fn(corner[0], corner[1], corner[2]);
        ++n;
    }
    return n;
}

// Runs the walk with an empty callback just to learn whether any triangle exists.
int32_t CountTriangles(const LODVirModel* model) {
    return ForEachTriangle(model, [](const Real32x3&, const Real32x3&, const Real32x3&) {});
}

// The effect's task with the pane's pose; the builder writes into it.
GlassShatter* Begin(const LODVirModel* model, const Real64x3* position, const Real32x9* orientation) {
    // Returns null with nothing created when the module is closed or the model has no usable
    // triangle.
    if (GlassShatter_t.eType == QTASK_TYPE_UNDEFINED || CountTriangles(model) == 0) return nullptr;
    // The effect lives under the level's dynamic branch.
    QTask* task = QTask_NewFn(Level_GetDynamicQTask(), GlassShatter_t.eType, nullptr);
    if (!task) return nullptr;
    GlassShatter* e = GlassShatter_Get(task);
    e->ptModel = model;
    e->vPosition = *position;
    e->mOrientation = *orientation;
    e->nTicksLeft = GLASSSHATTER_TICKS;
    e->nShards = 0;
    e->ptPolyList = nullptr;
    // From here until Finish clears it, the build state points at this effect; Cut does nothing
    // when the pointer is null.
    GlassShatterBuild& b = GlassShatter_t.tBuild;
    b.ptEffect = e;
    b.vColour = Real32x3{GLASSSHATTER_GREY, GLASSSHATTER_GREY, GLASSSHATTER_GREY};
    return e;
}

// Cuts the triangles facing the direction, makes the polygon list and plays
// the sound.
void Finish(GlassShatter* e, const Real32x3& facing, int32_t creatorFlag) {
    // The normal is (t3−t1)×(t2−t1); only triangles whose normal has a negative dot product with
    // the facing direction are cut, so just one side of the pane's mesh becomes shards.
    ForEachTriangle(e->ptModel, [&](const Real32x3& t1, const Real32x3& t2, const Real32x3& t3) {
        Real32x3 n{};
        const Real32x3 a = Sub(t3, t1), b = Sub(t2, t1);
        Real32x3_CrossProduct(&n, &a, &b);
        if (Real32x3_DotProduct(&facing, &n) < 0.0f) GlassShatter_CreateShards(&t1, &t2, &t3);
    });
    // Cleared before the polygon list is made, so later stray GlassShatter_CreateShards calls are
    // ignored.
    GlassShatter_t.tBuild.ptEffect = nullptr;
    // Made after cutting because it needs the final shard count; the polygons point at shard
    // fields, so the run handler's updates move what is drawn without rebuilding the list.
    e->ptPolyList = PolyListDynCubeObj_New(GameState_GetWorld(), nullptr, &e->vPosition, &e->mOrientation, e->atPolygon,
                                           e->nShards, 0, 1, 0, creatorFlag, 0, nullptr);
    GlassShatter_Sound(&e->vPosition);
}

float SquaredDistance(const Real32x3& a, const Real32x3& b) {
    const Real32x3 d = Sub(a, b);
    return Real32x3_DotProduct(&d, &d);
}

bool IsFinite(const Real32x3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Whether the impact point, projected along the normal, lies in the triangle.
bool IsInside(const Real32x3& p, const Real32x3& q, const Real32x3& r) {
    const GlassShatterBuild& b = GlassShatter_t.tBuild;
    const Real32x3& n = b.vNormal;
    // The axis with the largest normal component is dropped. A normal of (0,0,1) keeps x,y,
    // (0,1,0) keeps x,z and (1,0,0) keeps y,z.
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    auto plane = [&](const Real32x3& v, float& u, float& w) {
        if (ax < ay && az < ay) {
            u = v.x, w = v.z;
        } else if (ax < az) {
            u = v.x, w = v.y;
        } else {
            u = v.y, w = v.z;
        }
    };
    float au, aw, bu, bw, cu, cw;
    plane(Sub(q, p), au, aw);
    plane(Sub(r, p), bu, bw);
    plane(Sub(b.vImpact, p), cu, cw);
    // Solves impact − p = s·(q−p) + t·(r−p) in the projected plane; a zero determinant means the
    // triangle is edge-on there, and it counts as outside.
    const float det = au * bw - aw * bu;
    if (det == 0.0f) return false;
    const float s = (cu * bw - cw * bu) / det;
    // t is taken from whichever projected coordinate of r−p is larger, to avoid dividing by a tiny
    // number.
    const float t = std::fabs(bu) > std::fabs(bw) ? (cu - s * au) / bu : (cw - s * aw) / bw;
    return s >= 0.0f && s <= 1.0f && t >= 0.0f && s + t <= 1.0f;
}

// How far the edge lies from the impact, on 0..1 up to 1.25 m.
float EdgeFactor(const Real32x3& a, const Real32x3& b) {
    const Real32x3& i = GlassShatter_t.tBuild.vImpact;
    // Nearest of the two endpoints and, when the perpendicular foot falls strictly inside the
    // segment, that foot.
    float d = std::min(SquaredDistance(i, a), SquaredDistance(i, b));
    const Real32x3 e = Sub(b, a);
    const float len = Real32x3_DotProduct(&e, &e);
    if (len > 0.0f) {
        const Real32x3 toImpact = Sub(i, a);
        const float k = Real32x3_DotProduct(&toImpact, &e) / len;
        if (k > 0.0f && k < 1.0f) d = std::min(d, SquaredDistance(i, Add(a, Scale(e, k))));
    }
    // 2560 units from the impact gives 0.5; 5120 or more gives 1.
    return std::clamp(std::sqrt(d) / GLASSSHATTER_FAR, 0.0f, 1.0f);
}

// The longest edge a shard near (0) or far (1) from the impact may keep,
// squared: 0.1 m to 1.2 m.
float Limit(float f) {
    // f = 0 gives 409.6, f = 1 gives 4915.2, and f = 0.5 gives 2662.4, squared to about 7088374.
    const float l = 409.6f + 4505.6f * f;
    return l * l;
}

void Leaf(const Real32x3& p, const Real32x3& q, const Real32x3& r, float fmin) {
    GlassShatterBuild& b = GlassShatter_t.tBuild;
    GlassShatter* e = b.ptEffect;
    // Pieces beyond the array's capacity are dropped silently.
    if (e->nShards > GLASSSHATTER_SHARDS - 1) return;
    GlassShard& s = e->atShard[e->nShards];
    s.vCentre = Scale(Add(Add(p, q), r), 0.33333334f);
    s.vP = p;
    s.vQ = q;
    s.vR = r;
    // Shards nearer the impact (small fmin) draw higher spin indices. With fmin = 0 and a draw of
    // 0.4, the index is (0.5+0.2)·30 = 21; a full 1.0 draw would give 30, which is clamped to 29.
    s.nSpin = static_cast<int32_t>(((1.0f - fmin) * 0.5f + 0.5f * Random01()) * GLASSSHATTER_SPINS);
    s.nSpin = std::clamp(s.nSpin, 0, GLASSSHATTER_SPINS - 1);
    s.vColour = b.vColour;
    s.vColourCopy = b.vColour;
    s.vVelocity = Real32x3{0, 0, 0};
    // The push is directly away from the spread point, scaled to fHitSpeed; a zero speed or zero
    // distance leaves only the jitter.
    if (b.fHitSpeed > 0.0f) {
        const Real32x3 away = Sub(s.vCentre, b.vSpreadFrom);
        const float len = std::sqrt(Real32x3_DotProduct(&away, &away));
        if (len > 0.0f) s.vVelocity = Scale(away, b.fHitSpeed / len);
    }
    // Each axis gains a random amount in [−2048/30, 2048/30), about ±68 units per tick.
    s.vVelocity.x += (4096.0f * Random01() - 2048.0f) / 30.0f;
    s.vVelocity.y += (4096.0f * Random01() - 2048.0f) / 30.0f;
    s.vVelocity.z += (4096.0f * Random01() - 2048.0f) / 30.0f;
    s.nUnused = 0;
    s.isAlive = 1;
    // The polygon's corners and colours point into this shard, so the shard and polygon arrays
    // must stay index-matched.
    PolyListPolygon& poly = e->atPolygon[e->nShards];
    poly = PolyListPolygon{};
    poly.aptVertex[0] = &s.vP;
    poly.aptVertex[1] = &s.vQ;
    poly.aptVertex[2] = &s.vR;
    for (int32_t k = 0; k < 3; ++k) {
        poly.aptColour[k] = &s.vColourCopy;
        poly.afAlpha[k] = 1.0f;
    }
    ++e->nShards;
}

void Cut(const Real32x3& p, const Real32x3& q, const Real32x3& r, int32_t depth) {
    GlassShatter* e = GlassShatter_t.tBuild.ptEffect;
    // Stops once the shard array is full or when no effect is being built.
    if (!e || e->nShards >= GLASSSHATTER_SHARDS) return;
    // A non-finite corner drops the triangle and everything that would have been cut from it.
    if (!IsFinite(p) || !IsFinite(q) || !IsFinite(r)) return;
    const float lpq = SquaredDistance(q, p), lqr = SquaredDistance(r, q), lrp = SquaredDistance(p, r);
    float fpr = 0.0f, fpq = 0.0f, fqr = 0.0f;
    // A triangle containing the impact keeps all factors at 0, so it is held to the shortest limit
    // of 0.1 m.
    if (!IsInside(p, q, r)) {
        fpr = EdgeFactor(p, r);
        fpq = EdgeFactor(p, q);
        fqr = EdgeFactor(q, r);
    }
    Real32x3 normal{};
    const Real32x3 u = Sub(q, p), v = Sub(r, p);
    Real32x3_CrossProduct(&normal, &u, &v);
    // A zero-area triangle is never split; it becomes one shard.
    const bool isDegenerate = Real32x3_DotProduct(&normal, &normal) == 0.0f;
    // Each edge is held to the limit of another edge, in this fixed order.
    const bool isSplit = !isDegenerate && depth < GLASSSHATTER_MAX_DEPTH &&
                         (lpq > Limit(fpr) || lqr > Limit(fpq) || lrp > Limit(fqr));
    const Real32x3 *a = nullptr, *bb = nullptr, *c = nullptr;
    if (isSplit) {
        // Puts the longest edge as a→b with c opposite; ties go to the first matching case.
        if (lpq >= lqr && lpq >= lrp) {
            a = &p, bb = &q, c = &r;
        } else if (lqr >= lpq && lqr >= lrp) {
            a = &q, bb = &r, c = &p;
        } else if (lrp >= lpq && lrp >= lqr) {
            a = &r, bb = &p, c = &q;
        }
    }
    if (!a) {
        Leaf(p, q, r, std::min({fpr, fpq, fqr}));
        return;
    }
    const float ab = std::sqrt(SquaredDistance(*a, *bb));
    const float ac = std::sqrt(SquaredDistance(*a, *c));
    const float bc = std::sqrt(SquaredDistance(*bb, *c));
    // The split point s on a→b follows c's projection when that is short of the middle. For ab =
    // 10, ac = 4 and bc = 8, k = 0.4, so s = 0.4 plus up to 0.1. Otherwise the split sits near the
    // middle, shifted by up to 0.1.
    const float y = 0.1f * Random01();
    float s;
    if (ac < bc) {
        const float k = ac / ab;
        s = k < 0.5f ? k + y : 0.5f + y;
    } else {
        const float k = 1.0f - bc / ab;
        s = (k > 0.5f ? k : 0.5f) - y;
    }
    const Real32x3 m = Add(*a, Scale(Sub(*bb, *a), s));
    const Real32x3 A = *a, B = *bb, C = *c;
    // Both halves share C and the new point m. Recursion is depth-first, so when capacity runs out
    // the later halves lose their shards.
    Cut(B, C, m, depth + 1);
    Cut(m, C, A, depth + 1);
}

}  // namespace

// Starts a cut at depth 0 into the effect Begin set up; with no effect in progress it does
// nothing.
void GlassShatter_CreateShards(const Real32x3* p, const Real32x3* q, const Real32x3* r) { Cut(*p, *q, *r, 0); }

QTask* GlassShatter_NewLocalImpact(const LODVirModel* model, const Real32x3* shot, const Real64x3* position,
                                   const Real32x9* orientation, const TraceLinesResult* hit) {
    if (!shot || !position || !orientation || !hit) return nullptr;
    GlassShatter* e = Begin(model, position, orientation);
    if (!e) return nullptr;
    GlassShatterBuild& b = GlassShatter_t.tBuild;
    // The hit point and normal come from the trace in world terms and are turned into pane
    // coordinates by the transposed orientation.
    b.vImpact = ToPane(orientation, hit->vHitPoint, *position);
    b.vSpreadFrom = b.vImpact;
    Real32x9_MulTransposedReal32x3(&b.vNormal, orientation, &hit->vNormal);
    b.fHitSpeed = GLASSSHATTER_LOCAL_SPEED;
    // The shot direction is the facing, so triangles whose normal opposes the shot are cut;
    // creator flag 1 is passed on to the polygon list.
    Finish(e, *shot, 1);
    return &e->tQTask;
}

QTask* GlassShatter_NewExplosion(const LODVirModel* model, const Real32x9* orientation, const Real64x3* position,
                                 const Real64x3* centre, float range, float speed) {
    if (!orientation || !position || !centre) return nullptr;
    GlassShatter* e = Begin(model, position, orientation);
    if (!e) return nullptr;
    GlassShatterBuild& b = GlassShatter_t.tBuild;
    const Real32x3 d{static_cast<float>(position->x - centre->x), static_cast<float>(position->y - centre->y),
                     static_cast<float>(position->z - centre->z)};
    const float w = std::sqrt(Real32x3_DotProduct(&d, &d));
    // The push fades linearly with distance. With range 1000 at distance 250, k = 0.75; at or
    // beyond the range, or when range ≤ 0, only jitter moves the shards.
    const float k = range > 0.0f ? std::clamp(1.0f - w / range, 0.0f, 1.0f) : 0.0f;
    b.fHitSpeed = speed * k;
    b.vSpreadFrom = ToPane(orientation, *centre, *position);
    // The cut is finest around the explosion's own point.
    b.vImpact = b.vSpreadFrom;
    // Used only to pick IsInside's projection plane, from the explosion point's pane coordinates.
    b.vNormal = b.vSpreadFrom;
    // The facing is the direction from the centre to the pane, in world terms.
    Finish(e, d, 0);
    return &e->tQTask;
}

void GlassShatter_Sound(const Real64x3* position) {
    static const char* const kSounds[3] = {"glass_crush_1", "glass_crush_2", "glass_crush_3"};
    // Uses the game's random state, not the shatter's own, to pick one of the three sounds.
    const uint32_t i = Random_GetRandomNumberBelowLimit(GameState_GetRandomState(), 3);
    QTask* sound = SoundSys_NewSoundFn(Level_GetDynamicQTask(), kSounds[i]);
    if (sound && position) SoundSys_SetSoundPosition(sound, position);
}

void* GlassShatter_RunHandler(QTask* task) {
    GlassShatter* e = GlassShatter_Get(task);
    const Real32x3 down{0.0f, 0.0f, GLASSSHATTER_GRAVITY};
    Real32x3 g{};
    // World gravity straight down, expressed in pane coordinates through the transposed
    // orientation.
    Real32x9_MulTransposedReal32x3(&g, &e->mOrientation, &down);
    // Alpha runs from 30/30 on the first tick down to 1/30 on the last, and is set on every
    // polygon, including those of dead shards.
    const float fade = static_cast<float>(e->nTicksLeft) / GLASSSHATTER_TICKS;
    for (int32_t i = 0; i < e->nShards; ++i)
        for (float& alpha : e->atPolygon[i].afAlpha) alpha = fade;
    for (int32_t i = 0; i < e->nShards; ++i) {
        GlassShard& s = e->atShard[i];
        if (!s.isAlive) continue;
        const Real32x9& m = GlassShatter_atRandomMatrix[s.nSpin];
        s.vColourCopy = s.vColour;
        // Corners are turned about the old centre by the shard's spin matrix and then placed
        // around the moved centre; velocity gains gravity only after the move.
        const Real32x3 centre = Add(s.vCentre, s.vVelocity);
        for (Real32x3* corner : {&s.vP, &s.vQ, &s.vR}) {
            const Real32x3 arm = Sub(*corner, s.vCentre);
            Real32x3 turned{};
            Real32x9_MulReal32x3(&turned, &m, &arm);
            *corner = Add(centre, turned);
        }
        s.vCentre = centre;
        s.vVelocity = Add(s.vVelocity, g);
    }
    // The task deletes itself once the tick count reaches zero, which takes 30 runs from Begin.
    if (--e->nTicksLeft <= 0) QTask_Delete(task);
    return nullptr;
}

void* GlassShatter_DeleteHandler(QTask* task) {
    GlassShatter* e = GlassShatter_Get(task);
    // The polygon list is a separate task holding pointers into this one, so it is deleted with
    // the effect.
    if (e->ptPolyList) QTask_Delete(e->ptPolyList);
    e->ptPolyList = nullptr;
    return nullptr;
}

void GlassShatter_Open() {
    Random_InitState(&GlassShatter_tRandomState);
    for (int32_t i = 0; i < GLASSSHATTER_SPINS; ++i) {
        float angle[3];
        // Angles grow with i, so the table is ordered from no spin up to the largest spins.
        for (float& a : angle) a = (40.0f * Random01() - 20.0f) * static_cast<float>(i) / 900.0f;
        Real32x9_Create(&GlassShatter_atRandomMatrix[i], angle[0], angle[1], angle[2]);
    }
    // Resets the build state before the task type is registered, so no stale effect pointer
    // survives a reopen.
    GlassShatter_t = GlassShatterModule{};
    GlassShatter_t.eType =
        QTask_NewQTaskType("GlassShatter", sizeof(GlassShatter), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerNoContextFn(GlassShatter_t.eType, QTASK_EVENT_RUN, GlassShatter_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(GlassShatter_t.eType, QTASK_EVENT_DELETE, GlassShatter_DeleteHandler);
}

void GlassShatter_Close() {
    if (GlassShatter_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(GlassShatter_t.eType);
    GlassShatter_t = GlassShatterModule{};
}

QTaskType GlassShatter_GetQTaskType() { return GlassShatter_t.eType; }
