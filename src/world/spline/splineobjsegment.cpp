/*
 * Bends a model along one segment of a track and answers world queries on the bent collision mesh.
 * The segment runs between two waypoint poses. It is either a straight stretch, where the matrix M
 * maps model x onto the chord, or a Hermite curve sampled into intervals with a frame at each
 * sample. Update does the work in order: it samples the curve, measures the model's x extent,
 * computes a bounding radius, places the segment at the chord's middle, and for curved segments
 * copies the model's sphere trees and refits them around the bent vertices. Traces use those
 * refitted copies for curved segments, and map the line through M⁻¹ into model space for straight
 * ones. Line of sight repeats traces past each surface it meets, and the BSP handlers write the
 * bent level-0 mesh in world coordinates.
 */
#include "world/spline/splineobjsegment.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/hermite.h"
#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "foundation/objectvector.h"
#include "foundation/warninglog.h"
#include "level/gamematerial.h"
#include "models/magicobj.h"
#include "models/mesh3d.h"
#include "models/mtp.h"
#include "presentation/rendermode.h"
#include "presentation/skydome.h"
#include "world/dyncubeobj.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

// The registered task type. Open fills it, and Close deletes the type and resets it to undefined.
struct SplineObjSegmentModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
};
SplineObjSegmentModule SplineObjSegment_t;

// Refit state: the collision mesh, its bent vertices and the sphere copy being
// refitted, and the path from the root to the current node.
const CollisionMesh* SplineObjSegment_ptActiveMesh = nullptr;
const Real32x3* SplineObjSegment_ptActiveVertexList = nullptr;
CollisionSphere* SplineObjSegment_ptActiveSphereTree = nullptr;
// The spheres on the path from the root to the node being refitted. Each one grows to reach every
// vertex met below it, so an ancestor ends up covering all of its descendants' faces.
CollisionSphere* SplineObjSegment_aptNewSphere[SPLINEOBJSEGMENT_SPHERE_STACK];
// The number of entries in use on that path stack.
int32_t SplineObjSegment_nNewSphere = 0;

// One centimetre: the margin of the line box, the band of near ties and the
// step past a surface in the line of sight.
constexpr double kBand = 40.96;
// The same margin as a float, for widening the line box.
constexpr float kBandF = static_cast<float>(kBand);
// Marks a face with no lightmap or a material with no surface.
constexpr uint16_t kNone = MESH_NONE16;
// The model's own sphere trees may be this deep (the loader's limit).
constexpr int32_t kWalkStack = MESH_MAX_SPHERE_DEPTH + 1;

inline Real32x3 Sub(const Real32x3& a, const Real32x3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Real32x3 Add(const Real32x3& a, const Real32x3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Real32x3 Scale(const Real32x3& a, float k) { return {a.x * k, a.y * k, a.z * k}; }
inline Real32x3 Cross(const Real32x3& a, const Real32x3& b) {
    Real32x3 r;
    Real32x3_CrossProduct(&r, &a, &b);
    return r;
}
// A zero vector comes back unchanged instead of dividing by zero. The length is taken in double.
inline Real32x3 Unit(const Real32x3& v) {
    const double l = std::sqrt(Real32x3_DotProductReal64(&v, &v));
    if (l == 0.0) return v;
    return {static_cast<float>(v.x / l), static_cast<float>(v.y / l), static_cast<float>(v.z / l)};
}
// Subtracts in double before narrowing to float, so offsets near a distant origin keep their
// precision.
inline Real32x3 Offset(const Real64x3& p, const Real64x3& origin) {
    return {static_cast<float>(p.x - origin.x), static_cast<float>(p.y - origin.y), static_cast<float>(p.z - origin.z)};
}
inline double Distance(const Real64x3& a, const Real64x3& b) {
    const double x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return std::sqrt(x * x + y * y + z * z);
}

// The tenth entry fills nOperations, which StraightBend carries over unchanged into M.
const Real32x9 kIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};

const Real64x3& PositionOf(const QTask* task) { return QObj_Get(task)->vPosition; }

// Gives null for a missing slot, a level out of range or a level without a loaded model.
const MeshHeader* LevelHeader(const LODVirModel* slot, int32_t level) {
    if (!slot || level < 0 || level >= MTP_MAX_LOD_LEVELS || level >= slot->nLevels) return nullptr;
    const VirModel* v = slot->aptLevel[level];
    return v && v->ptModel ? &v->ptModel->tHeader : nullptr;
}

// The collision mesh a query or a BSP list works on: the model, a collision
// level, the traceable format and a mesh with faces. The segment keeps every
// table for level 0, the level every update sets.
const CollisionMesh* QueryMesh(const SplineObjSegment* s, int32_t meshIndex) {
    // Only collision meshes 0 and 1 exist, and a negative collision LOD turns queries off.
    if (s->tRigid.nCollisionLOD < 0 || meshIndex < 0 || meshIndex > 1) return nullptr;
    const MeshHeader* h = LevelHeader(s->tRigid.tModelObj.ptLODVirModel, 0);
    // Only format 0 is traced, and the level must carry collision tables.
    if (!h || h->nFormat != 0 || !h->ptCollision) return nullptr;
    const CollisionMesh* mesh = &h->ptCollision[meshIndex];
    return mesh->nFaces > 0 ? mesh : nullptr;
}

// A cheap reject: true only when both ends of the line lie beyond the same face of the cube of
// half-size r around c. For example, c at 0 with r 10 and both x values above 10 gives true. A
// line that only clips past a corner is still kept.
bool IsOutside(const Real64x3& c, double r, const Real64x3& a, const Real64x3& b) {
    return (a.x < c.x - r && b.x < c.x - r) || (a.x > c.x + r && b.x > c.x + r) || (a.y < c.y - r && b.y < c.y - r) ||
           (a.y > c.y + r && b.y > c.y + r) || (a.z < c.z - r && b.z < c.z - r) || (a.z > c.z + r && b.z > c.z + r);
}

// ---- Bending ----

Real32x3 Bend(const SplineObjSegment* s, const Real32x3& v) {
    // In the straight form, x is shifted so the model's middle sits at 0, and then M maps it. M's
    // first column is chord divided by extent, so the model's full width spans the chord.
    Real32x3 out;
    if (s->isStraight) {
        const Real32x3 p{v.x - (s->fModelMinX + s->fModelMaxX) * 0.5f, v.y, v.z};
        Real32x9_MulReal32x3(&out, &s->tRigid.tModelObj.mOrientation, &p);
        return out;
    }
    // In the curved form, x becomes u in [0, n]. For example, n 4, min -2, max 6 and x 3 give u =
    // 4·5/8 = 2.5, so j is 2 and f is 0.5, halfway between samples 2 and 3.
    const int32_t n = s->nIntervals;
    const float extent = s->fModelMaxX - s->fModelMinX;
    float u = 0.0f;
    // A flipped segment measures from the max end, so the model runs backwards along the curve.
    if (extent > 0.0f) u = static_cast<float>(n) * (s->isFlip ? s->fModelMaxX - v.x : v.x - s->fModelMinX) / extent;
    // Points beyond the model's extent stay on the curve's ends.
    if (!(u > 0.0f)) u = 0.0f;
    if (u > static_cast<float>(n)) u = static_cast<float>(n);
    int32_t j = static_cast<int32_t>(u);
    // Keeps j + 1 within the n + 1 samples. u = n gives j = n - 1 and f = 1, the last sample.
    if (j >= n) j = n - 1;
    const float f = std::clamp(u - static_cast<float>(j), 0.0f, 1.0f);
    // Only y and z are kept as a side offset and turned by each end's frame. x is replaced by the
    // place along the curve.
    const Real32x3 side{0.0f, v.y, v.z};
    Real32x3 a, b;
    Real32x9_MulReal32x3(&a, &s->atFrame[j], &side);
    Real32x9_MulReal32x3(&b, &s->atFrame[j + 1], &side);
    a = Add(a, s->atSample[j]);
    b = Add(b, s->atSample[j + 1]);
    // Blends linearly between the two framed points.
    return Add(a, Scale(Sub(b, a), f));
}

// ---- Sphere copies ----

void FreeSpheres(SplineObjSegment* s) {
    // Frees both copies and leaves each one null with no nodes, which ChooseFrame reads as no
    // curved query.
    for (SplineObjSegmentSpheres& c : s->atSpheres) {
        if (c.ptNodes) Mem_DeAlloc(c.ptNodes);
        c = SplineObjSegmentSpheres{nullptr, 0};
    }
}

// Levels below the root, the root counting 1; the loader has refused cycles.
int32_t TreeDepth(const CollisionSphere* nodes) {
    // Walks with an explicit stack of at most kWalkStack + 1 entries. Pushes stop when it is full,
    // so deeper levels go uncounted.
    int32_t deepest = 0;
    struct Item {
        uint16_t nNode;
        int32_t nDepth;
    } stack[kWalkStack + 1];
    int32_t top = 0;
    // Node 0 is the root, at depth 1. An index of 0 in a child or sibling link means none.
    stack[top++] = {0, 1};
    while (top > 0) {
        const Item it = stack[--top];
        deepest = std::max(deepest, it.nDepth);
        const CollisionSphere& s = nodes[it.nNode];
        // Siblings share a level: only the first child of each chain is pushed
        // with its own depth, and a sibling replaces the node it follows.
        if (s.nNextSibling && top <= kWalkStack) stack[top++] = {s.nNextSibling, it.nDepth};
        if (s.nFirstChild && top <= kWalkStack) stack[top++] = {s.nFirstChild, it.nDepth + 1};
    }
    return deepest;
}

// Refreshes copy k of the sphere tree for the current bend. Every failure frees the copy, and a
// curved segment then gives no hits on that mesh.
void BuildSphereCopy(QTask* task, SplineObjSegment* s, int32_t k, const CollisionMesh* mesh) {
    SplineObjSegmentSpheres& copy = s->atSpheres[k];
    // CreateSphere recurses once per level and keeps a path stack of this size, so deeper trees
    // are refused.
    if (TreeDepth(mesh->ptSpheres) > SPLINEOBJSEGMENT_SPHERE_STACK) {
        WarningLog_Warning("SplineObjSegment: the sphere tree of collision mesh %d of model \"%s\" is deeper than %d; "
                           "the segment gives no hits on it.",
                           k, s->tRigid.tModelObj.ptLODVirModel->zName, SPLINEOBJSEGMENT_SPHERE_STACK);
        if (copy.ptNodes) Mem_DeAlloc(copy.ptNodes);
        copy = SplineObjSegmentSpheres{nullptr, 0};
        return;
    }
    int32_t count = 0;
    // The bent list must match the collision mesh vertex for vertex, because faces index it
    // directly.
    const Real32x3* bent = Mesh3D_GetSplineMultiMeshVertexList(task, 0, k, 0, 0, &count);
    if (!bent || count != mesh->nVertices) {
        if (copy.ptNodes) Mem_DeAlloc(copy.ptNodes);
        copy = SplineObjSegmentSpheres{nullptr, 0};
        return;
    }
    // Reallocates only when the node count changed; otherwise the old buffer is reused.
    if (!copy.ptNodes || copy.nNodes != mesh->nSpheres) {
        if (copy.ptNodes) Mem_DeAlloc(copy.ptNodes);
        copy.ptNodes = static_cast<CollisionSphere*>(Mem_Alloc(sizeof(CollisionSphere) * mesh->nSpheres));
        copy.nNodes = mesh->nSpheres;
    }
    // Takes the model's links and face ranges, bends the centres, and then refits the radii around
    // the bent vertices.
    std::memcpy(copy.ptNodes, mesh->ptSpheres, sizeof(CollisionSphere) * mesh->nSpheres);
    SplineObjSegment_TransformSpherePos(task, copy.ptNodes, copy.nNodes);
    // The refit reads this file-level state, so it is set just before the call and cleared just
    // after.
    SplineObjSegment_ptActiveMesh = mesh;
    SplineObjSegment_ptActiveVertexList = bent;
    SplineObjSegment_ptActiveSphereTree = copy.ptNodes;
    SplineObjSegment_aptNewSphere[0] = &copy.ptNodes[0];
    SplineObjSegment_nNewSphere = 0;
    // Starts at the root with an empty path; CreateSphere pushes the root itself.
    SplineObjSegment_CreateSphere(0);
    SplineObjSegment_ptActiveMesh = nullptr;
    SplineObjSegment_ptActiveVertexList = nullptr;
    SplineObjSegment_ptActiveSphereTree = nullptr;
}

// ---- Update steps ----

void SampleCurve(SplineObjSegment* s, const Real64x3& p0, const Real64x3& p1, const Real32x9& r0,
                 const Real32x9& r1) {
    // Writes n + 1 samples as offsets from the chord's middle, one frame per sample, and the
    // length of each interval. fTotalLength is their sum.
    const int32_t n = s->nIntervals;
    const Real64x3 mid{(p0.x + p1.x) / 2, (p0.y + p1.y) / 2, (p0.z + p1.z) / 2};
    s->fTotalLength = 0.0f;
    // Straight segments have one interval, set by Update. Their samples lie on the chord, and
    // every frame is the same heading-only rotation.
    if (s->isStraight) {
        const Real32x3 d = Offset(p1, p0);
        float pitch, heading;
        Real32x3_GetAngles(&d, &pitch, &heading);
        for (int32_t i = 0; i <= n; ++i) {
            const double t = static_cast<double>(i) / n;
            const Real64x3 p{p0.x + (p1.x - p0.x) * t, p0.y + (p1.y - p0.y) * t, p0.z + (p1.z - p0.z) * t};
            s->atSample[i] = Offset(p, mid);
            Real32x9_CreateGamma(&s->atFrame[i], heading);
        }
        // With n = 1 this is the whole chord length, and the closing slot is zeroed below.
        s->afIntervalLength[0] = Real32x3_Len(&d) * (1.0f / static_cast<float>(n));
        s->fTotalLength += s->afIntervalLength[0];
        s->afIntervalLength[n] = 0.0f;
        return;
    }
    // Each end tangent is the first column of its orientation, the direction of travel, scaled by
    // the chord length. A 100-unit chord with unit columns gives tangents of length 100.
    const double chord = Distance(p1, p0);
    Hermite64 h[3];
    const double a0[3] = {p0.x, p0.y, p0.z}, a1[3] = {p1.x, p1.y, p1.z};
    const float t0[3] = {r0.m00, r0.m10, r0.m20}, t1[3] = {r1.m00, r1.m10, r1.m20};
    // One cubic per axis, each evaluated at the same t.
    for (int32_t a = 0; a < 3; ++a) Hermite64_Init(&h[a], a0[a], a1[a], t0[a] * chord, t1[a] * chord);
    float roll0, roll1, unused;
    // Only the first angle, the roll, is used from each end. The curve's own tangent gives the
    // interior pitch and heading.
    Real32x9_GetAngles(&r0, &roll0, &unused, &unused);
    Real32x9_GetAngles(&r1, &roll1, &unused, &unused);
    // The roll turns the short way round: 350° to 10° is 20°.
    double ra = roll0, rb = roll1;
    while (rb - ra > REAL64_PI) ra += REAL64_2PI;
    while (rb - ra < -REAL64_PI) rb += REAL64_2PI;
    for (int32_t i = 0; i <= n; ++i) {
        const double t = static_cast<double>(i) / n;
        const Real64x3 p{Hermite64_Evaluate(&h[0], t), Hermite64_Evaluate(&h[1], t), Hermite64_Evaluate(&h[2], t)};
        s->atSample[i] = Offset(p, mid);
        // The end frames are the waypoints' own orientations, so neighbouring segments meet with
        // matching frames.
        if (i == 0) {
            s->atFrame[i] = r0;
        } else if (i == n) {
            s->atFrame[i] = r1;
        } else {
            const Real32x3 tangent{static_cast<float>(Hermite64_EvaluateTangent(&h[0], t)),
                                   static_cast<float>(Hermite64_EvaluateTangent(&h[1], t)),
                                   static_cast<float>(Hermite64_EvaluateTangent(&h[2], t))};
            float pitch, heading;
            Real32x3_GetAngles(&tangent, &pitch, &heading);
            Real32x9_Create(&s->atFrame[i], static_cast<float>(ra + (rb - ra) * t), pitch, heading);
        }
        // Interval lengths are straight steps between samples, so the total is a polyline length
        // slightly shorter than the arc.
        if (i >= 1) {
            const Real32x3 step = Sub(s->atSample[i], s->atSample[i - 1]);
            s->afIntervalLength[i - 1] = Real32x3_Len(&step);
            s->fTotalLength += s->afIntervalLength[i - 1];
        }
    }
    // The closing slot holds 0 so reads one past the last interval find nothing.
    s->afIntervalLength[n] = 0.0f;
}

// The bend matrix of the straight form and its inverse in the last frame slot;
// the returned factor is the longest row of M (1 when the ends coincide and the
// previous matrix stays).
float StraightBend(SplineObjSegment* s, const Real64x3& p0, const Real64x3& p1) {
    // Coincident ends leave M and its inverse as they were and give factor 1.
    if (Real64x3_Equal(&p0, &p1)) return 1.0f;
    Real32x3 d = Offset(p1, p0);
    // Doubles that differ may still round to a zero float offset. The x axis is then used so M
    // keeps a usable first column.
    if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f) d = Real32x3{1, 0, 0};
    const float extent = s->fModelMaxX - s->fModelMinX;
    // A model without x extent puts every vertex at the chord's middle; any
    // finite first column then serves.
    // Divided, not scaled by 1/extent, which rounds differently.
    Real32x3 c0 = extent > 0.0f ? Real32x3{d.x / extent, d.y / extent, d.z / extent} : d;
    // Negating the first column mirrors the model along the chord.
    if (s->isFlip) c0 = Scale(c0, -1.0f);
    const Real32x9& f = s->atFrame[0];
    Real32x9& m = s->tRigid.tModelObj.mOrientation;
    // The first column carries the stretch, and the other two come from the heading-only frame. A
    // chord of (100,0,0) over an extent of 50 gives a first column of (2,0,0), so model x is
    // doubled.
    m = Real32x9{c0.x, f.m01, f.m02, c0.y, f.m11, f.m12, c0.z, f.m21, f.m22, m.nOperations};
    // The transpose of M is inverted and kept in the inverse slot, where TraceLine reads it to
    // bring world offsets into model space.
    const Real32x9 mt{m.m00, m.m10, m.m20, m.m01, m.m11, m.m21, m.m02, m.m12, m.m22, m.nOperations};
    Real32x9_InvertSafe(&s->atFrame[SPLINEOBJSEGMENT_INVERSE_SLOT], &mt);
    // Uses the longest row of M to widen the model's outer radius in StraightRadius.
    const float rows[3] = {std::sqrt(m.m00 * m.m00 + m.m01 * m.m01 + m.m02 * m.m02),
                           std::sqrt(m.m10 * m.m10 + m.m11 * m.m11 + m.m12 * m.m12),
                           std::sqrt(m.m20 * m.m20 + m.m21 * m.m21 + m.m22 * m.m22)};
    return std::max({rows[0], rows[1], rows[2]});
}

// Whether M could be inverted: a chord straight up or down leaves M without
// an x column of its own (the model is flattened onto a plane).
bool HasInverse(const SplineObjSegment* s) {
    // Any non-finite entry in the stored inverse counts as no inverse.
    const Real32x9& i = s->atFrame[SPLINEOBJSEGMENT_INVERSE_SLOT];
    const float* e = &i.m00;
    for (int32_t k = 0; k < 9; ++k)
        if (!std::isfinite(e[k])) return false;
    return true;
}

// The largest outer radius over all LOD levels, times the row factor, plus ten percent. Radius 10
// with factor 2 gives 22.
float StraightRadius(const SplineObjSegment* s, float rowFactor) {
    const LODVirModel* slot = s->tRigid.tModelObj.ptLODVirModel;
    float largest = 0.0f;
    for (int32_t level = 0; level < slot->nLevels && level < MTP_MAX_LOD_LEVELS; ++level)
        if (const MeshHeader* h = LevelHeader(slot, level)) largest = std::max(largest, h->vOuterRadius);
    return largest * rowFactor * 1.1f;
}

// The farthest bent vertex of the two collision meshes, measured from the
// start waypoint and from the segment position: the segment is registered at
// the position, and a curve looping back behind its start reaches farther
// from there.
float CurvedRadius(QTask* task, const Real64x3& p0, const Real64x3& mid) {
    const Real32x3 toStart = Offset(mid, p0);
    float r = 0.0f;
    for (int32_t k = 0; k < 2; ++k) {
        int32_t count = 0;
        const Real32x3* v = Mesh3D_GetSplineMultiMeshVertexList(task, 0, k, 0, 0, &count);
        for (int32_t i = 0; v && i < count; ++i) {
            const Real32x3 fromStart = Add(toStart, v[i]);
            r = std::max({r, Real32x3_Len(&fromStart), Real32x3_Len(&v[i])});
        }
        // Each mesh lifts the result to at least 1, so a model without bent vertices still gets
        // radius 1.
        r = std::max(r, 1.0f);
    }
    return r;
}

// A segment registered in a world moves through the world so its cube placement follows the new
// radius. Otherwise only the position is written.
void Place(QTask* task, SplineObjSegment* s, const Real64x3& mid, float radius) {
    s->fRadius = radius;
    if (s->ptWorld && DynCubeObj_IsRegistered(task))
        World_MoveDynCubeObjRadius(s->ptWorld, task, &mid, radius);
    else
        QObj_Get(task)->vPosition = mid;
}

// ---- Traces ----

// The line of one trace in the frame of its mesh, and what the face tests share.
struct TraceFrame {
    const CollisionMesh* ptMesh;
    const VirModel* ptLevel;
    const CollisionSphere* ptNodes;  // null: every face is tested
    bool isModelSpace;               // a straight segment's unbent mesh seen through M⁻¹
    // Together with nStride, this lets one walk read both CollisionVertex arrays and packed
    // Real32x3 lists.
    const uint8_t* pVertices;  // the first vertex's x
    size_t nStride;
    // a is the line's start and d runs to its end, so t in [0,1] covers the line.
    Real32x3 a, d;
    // The squared length of d, used to divide out the along-line part.
    double dd;
    Real32x3 lo, hi;  // the line box
};

inline const Real32x3& FrameVertex(const TraceFrame& f, uint16_t i) {
    return *reinterpret_cast<const Real32x3*>(f.pVertices + f.nStride * i);
}

// Rejects a sphere whose centre lies farther than its radius from the infinite line. It then
// rejects spheres lying wholly outside the line box, which is widened by a centimetre.
bool NodePasses(const TraceFrame& f, const CollisionSphere& n) {
    const Real32x3 ca{n.x - f.a.x, n.y - f.a.y, n.z - f.a.z};
    const double along = Real32x3_DotProductReal64(&ca, &f.d);
    const double r = n.vRadius;
    if (Real32x3_DotProductReal64(&ca, &ca) - along * along / f.dd > r * r) return false;
    return !(n.x + n.vRadius < f.lo.x || n.y + n.vRadius < f.lo.y || n.z + n.vRadius < f.lo.z ||
             n.x - n.vRadius > f.hi.x || n.y - n.vRadius > f.hi.y || n.z - n.vRadius > f.hi.z);
}

// True when all three values lie below lo, or all lie above hi, on this axis.
inline bool AllBelowOrAbove(float a, float b, float c, float lo, float hi) {
    return (a < lo && b < lo && c < lo) || (a > hi && b > hi && c > hi);
}

struct Crossing {
    double w;  // d·N: below 0 from the front
    // The fraction along the line, from 0 at a to 1 at its end.
    double t;
    Real32x3 p;
    float fBeta, fGamma;  // weights of the third and the second vertex
};

// The plane test and the barycentric test in the plane of the two axes that
// keep the face's largest extent.
bool CrossFace(const TraceFrame& f, const CollisionFace& face, Crossing* out) {
    // First a box reject: all three vertices past the line box on one axis. Then the line meets
    // the plane of the normal (q2 − q0) × (q1 − q0).
    const Real32x3& q0 = FrameVertex(f, face.anVertex[0]);
    const Real32x3& q1 = FrameVertex(f, face.anVertex[1]);
    const Real32x3& q2 = FrameVertex(f, face.anVertex[2]);
    if (AllBelowOrAbove(q0.x, q1.x, q2.x, f.lo.x, f.hi.x) || AllBelowOrAbove(q0.y, q1.y, q2.y, f.lo.y, f.hi.y) ||
        AllBelowOrAbove(q0.z, q1.z, q2.z, f.lo.z, f.hi.z))
        return false;
    const Real32x3 e1 = Sub(q2, q0), e2 = Sub(q1, q0);
    const Real32x3 n = Cross(e1, e2);
    const double w = Real32x3_DotProductReal64(&f.d, &n);
    // A line parallel to the plane never crosses it.
    if (w == 0.0) return false;
    const Real32x3 toFace = Sub(q0, f.a);
    const double t = Real32x3_DotProductReal64(&toFace, &n) / w;
    // The plane is crossed outside the line's ends; the negated test also rejects NaN.
    if (!(t >= 0.0 && t <= 1.0)) return false;
    const float tf = static_cast<float>(t);
    const Real32x3 p{f.a.x + f.d.x * tf, f.a.y + f.d.y * tf, f.a.z + f.d.z * tf};
    // Drops the axis of the normal's largest component. A normal of (0,5,1) keeps x and z, and a
    // largest z keeps x and y.
    const float nx = std::fabs(n.x), ny = std::fabs(n.y), nz = std::fabs(n.z);
    int32_t ku = 0, kv = 1;
    if (nx > ny && nx > nz) {
        ku = 1;
        kv = 2;
    } else if (nz < ny) {
        kv = 2;
    }
    const Real32x3 rel = Sub(p, q0);
    const float* pr = &rel.x;
    const float* p1 = &e1.x;
    const float* p2 = &e2.x;
    // The 2D determinant of the two edges; it is zero when the face projects to a line.
    const double divisor = static_cast<double>(p1[ku]) * p2[kv] - static_cast<double>(p1[kv]) * p2[ku];
    if (divisor == 0.0) return false;
    const double gamma = (static_cast<double>(pr[kv]) * p1[ku] - static_cast<double>(pr[ku]) * p1[kv]) / divisor;
    if (!(gamma >= 0.0 && gamma <= 1.0)) return false;
    double beta;
    // Solves beta from whichever e1 component is larger in size, to avoid dividing by a small
    // number.
    if (std::fabs(p1[ku]) > std::fabs(p1[kv])) {
        beta = (pr[ku] - p2[ku] * gamma) / p1[ku];
    } else {
        if (p1[kv] == 0.0f) return false;
        beta = (pr[kv] - p2[kv] * gamma) / p1[kv];
    }
    // The point is inside when both weights are at least 0 and their sum is at most 1. Gamma was
    // bounded above.
    if (!(beta >= 0.0) || beta + gamma > 1.0) return false;
    *out = Crossing{w, t, p, static_cast<float>(beta), static_cast<float>(gamma)};
    return true;
}

// The candidate rules: within a centimetre a face met from its front wins.
bool IsTaken(bool hasBest, double best, bool isBestFront, double distance, bool isFront) {
    if (!hasBest || distance + kBand < best) return true;
    if (distance < best) return isFront || !isBestFront;
    if (distance - kBand < best) return isFront && !isBestFront;
    return false;
}

// The face chosen so far by this trace, with its crossing. isTaken stays false when no face won.
struct Best {
    bool isTaken = false;
    int32_t nFace = -1;
    Crossing tCrossing{};
    bool isFront = false;
};

// Depth first through the sphere tree, the root untested; the faces of every
// node that passes are tested.
template <typename FaceFn>
void WalkSpheres(const TraceFrame& f, FaceFn&& face) {
    // Without a sphere tree every face is tested. Otherwise the stack holds one entry per level:
    // the top is replaced by its next sibling before descending. A node that fails skips its
    // subtree, but its siblings are still visited.
    const CollisionSphere* nodes = f.ptNodes;
    auto faces = [&](const CollisionSphere& s) {
        for (int32_t i = s.nFirstFace; i < s.nFirstFace + s.nFaces; ++i) face(i);
    };
    if (!nodes) {
        for (int32_t i = 0; i < f.ptMesh->nFaces; ++i) face(i);
        return;
    }
    faces(nodes[0]);
    uint16_t stack[kWalkStack];
    int32_t depth = 0;
    // Children are pushed only while the stack has room, so levels past kWalkStack are never
    // tested.
    if (nodes[0].nFirstChild) stack[depth++] = nodes[0].nFirstChild;
    while (depth > 0) {
        const uint16_t index = stack[depth - 1];
        const CollisionSphere& s = nodes[index];
        if (s.nNextSibling)
            stack[depth - 1] = s.nNextSibling;
        else
            --depth;
        if (!NodePasses(f, s)) continue;
        faces(s);
        if (s.nFirstChild && depth < kWalkStack) stack[depth++] = s.nFirstChild;
    }
}

// A lightmapped face on a lightmap mesh of a segment whose first lightmap is set gives 0. Any
// other face gives the mean of the ambient colour plus the sun's colour weighted by how much the
// normal faces it.
float LightLevel(const SplineObjSegment* s, const CollisionFace& face, const Real32x3& normal) {
    const MeshHeader* h = LevelHeader(s->tRigid.tModelObj.ptLODVirModel, 0);
    if (h && h->nKind == MESH_KIND_LIGHTMAP && face.nLightmap != kNone && s->tRigid.apLightmap[0]) return 0.0f;
    Real32x3 c = Mesh3D_atAmbientColor[1];
    if (const SkyDomeLight* sun = SkyDome_GetDirlight()) {
        const float k = Real32x3_DotProduct(&sun->vDirection, &normal);
        if (k > 0.0f) c = Add(c, Scale(sun->vColour, k));
    }
    return (c.x + c.y + c.z) / 3.0f;
}

// Overwrites every field of the result with this segment's hit.
void WriteResult(QTask* task, const SplineObjSegment* s, const TraceFrame& f, const Best& best, double distance,
                 const Real64x3& hit, const Real32x3& relative, Real32x3 normal, TraceLinesResult* result) {
    const CollisionFace& face = f.ptMesh->ptFaces[best.nFace];
    const CollisionMaterial& material = f.ptMesh->ptMaterials[face.nMaterial];
    // A flipped segment mirrors the model, so the reported normal is negated.
    if (s->isFlip) normal = Scale(normal, -1.0f);
    // A material with no surface falls back to surface 1.
    const int32_t slot = material.nSurface == kNone ? 1 : material.nSurface;
    GameMaterial* surface = s->ptWorld ? World_GetMaterialFromID(s->ptWorld, slot) : nullptr;
    result->ptHitObject = task;
    result->vHitPoint = hit;
    result->vModelHitPoint = relative;
    result->vModelNormal = normal;
    result->vNormal = normal;
    result->nFace = best.nFace;
    result->nFaceAttribute = material.nAttribute;
    // The material is reported on the side the trace met; the other side gets null.
    result->ptFrontMaterial = best.isFront ? surface : nullptr;
    result->ptBackMaterial = best.isFront ? nullptr : surface;
    result->nSideFlag = 1;
    result->isHit = 1;
    result->fDistance = distance;
    result->fLight = LightLevel(s, face, normal);
}

void TraceLine(QTask* task, const SplineObjSegment* s, TraceFrame& f, const Real64x3& from, const Real64x3& to,
               TraceLinesResult* result) {
    // Distances are kept in world units: length times t for bent meshes, and measured from the
    // world hit for straight ones.
    const Real64x3& position = PositionOf(task);
    const double length = Distance(to, from);
    const bool isStraight = f.isModelSpace;
    const float c = (s->fModelMinX + s->fModelMaxX) * 0.5f;
    Real32x3 a = Offset(from, position), b = Offset(to, position);
    // Brings both ends into model space through the inverse, then adds the centre back that Bend
    // takes off.
    if (isStraight) {
        const Real32x9& inverse = s->atFrame[SPLINEOBJSEGMENT_INVERSE_SLOT];
        Real32x9_MulReal32x3(&a, &inverse, &a);
        Real32x9_MulReal32x3(&b, &inverse, &b);
        a.x += c;
        b.x += c;
    }
    f.a = a;
    f.d = Sub(b, a);
    f.dd = Real32x3_DotProductReal64(&f.d, &f.d);
    // A zero-length or NaN line tests nothing.
    if (!(f.dd > 0.0)) return;
    f.lo = {std::min(a.x, b.x) - kBandF, std::min(a.y, b.y) - kBandF, std::min(a.z, b.z) - kBandF};
    f.hi = {std::max(a.x, b.x) + kBandF, std::max(a.y, b.y) + kBandF, std::max(a.z, b.z) + kBandF};

    // The distance to beat is the one the result holds, in world units as
    // every handler writes it.
    const bool have = result->isHit != 0;
    // A hit already in the result competes under the same near-tie rules as this mesh's faces.
    double bestDistance = have ? result->fDistance : 0.0;
    bool hasBest = have;
    // An earlier hit counts as front when it reported a front material.
    bool isBestFront = have && result->ptFrontMaterial;
    Best best;
    // A flipped segment mirrors the model: its bent faces wind the other way,
    // so the front is where the negated normal points.
    const bool isMirrored = s->isFlip && !isStraight;
    WalkSpheres(f, [&](int32_t i) {
        const CollisionFace& face = f.ptMesh->ptFaces[i];
        Crossing x;
        if (!CrossFace(f, face, &x)) return;
        // A nonzero answer from Mesh3D_TraceTexture at the crossing's weights drops the face.
        if (Mesh3D_TraceTexture(f.ptLevel, i, x.fBeta, x.fGamma) != 0) return;
        const double distance = length * x.t;
        const bool isFront = isMirrored ? x.w > 0.0 : x.w < 0.0;
        if (!IsTaken(hasBest, bestDistance, isBestFront, distance, isFront)) return;
        hasBest = true;
        bestDistance = distance;
        isBestFront = isFront;
        best = Best{true, i, x, isFront};
    });
    if (!best.isTaken) return;

    const CollisionFace& face = f.ptMesh->ptFaces[best.nFace];
    const Real32x3& q0 = FrameVertex(f, face.anVertex[0]);
    const Real32x3 e1 = Sub(FrameVertex(f, face.anVertex[2]), q0);
    const Real32x3 e2 = Sub(FrameVertex(f, face.anVertex[1]), q0);
    if (!isStraight) {
        // The result is replaced only by a strictly nearer hit, so an equal distance keeps the
        // earlier object.
        if (have && !(bestDistance < result->fDistance)) return;
        const Real32x3& p = best.tCrossing.p;
        const Real64x3 hit{position.x + p.x, position.y + p.y, position.z + p.z};
        WriteResult(task, s, f, best, bestDistance, hit, p, Unit(Cross(e1, e2)), result);
        return;
    }
    // The model-space hit and edges are mapped back through M, the centre removed first. The
    // normal and the distance are then taken in world space.
    const Real32x9& m = s->tRigid.tModelObj.mOrientation;
    Real32x3 local = best.tCrossing.p;
    local.x -= c;
    Real32x3 turned, m1, m2;
    Real32x9_MulReal32x3(&turned, &m, &local);
    Real32x9_MulReal32x3(&m1, &m, &e1);
    Real32x9_MulReal32x3(&m2, &m, &e2);
    const Real64x3 hit{position.x + turned.x, position.y + turned.y, position.z + turned.z};
    const double distance = Distance(hit, from);
    if (have && !(distance < result->fDistance)) return;
    WriteResult(task, s, f, best, distance, hit, turned, Unit(Cross(m1, m2)), result);
}

// The frame of a query on mesh k: the bent copies of a curved segment, the
// model's own mesh seen through M⁻¹ for a straight one.
bool ChooseFrame(QTask* task, const SplineObjSegment* s, int32_t k, TraceFrame* f) {
    // Returns false whenever this mesh can't be traced, and the handler then skips the request.
    const CollisionMesh* mesh = QueryMesh(s, k);
    if (!mesh) return false;
    f->ptMesh = mesh;
    f->ptLevel = s->tRigid.tModelObj.ptLODVirModel->aptLevel[0];
    // Straight segments with a usable inverse trace the unbent collision vertices with the model's
    // own tree.
    f->isModelSpace = s->isStraight && HasInverse(s);
    if (f->isModelSpace) {
        if (mesh->nSpheres <= 0) return false;
        f->ptNodes = mesh->ptSpheres;
        f->pVertices = reinterpret_cast<const uint8_t*>(&mesh->ptVertices[0].x);
        f->nStride = sizeof(CollisionVertex);
        return true;
    }
    // A straight segment whose chord runs straight up or down has no inverse:
    // its flattened mesh is traced face by face.
    if (!s->isStraight && (!s->atSpheres[k].ptNodes || s->atSpheres[k].nNodes != mesh->nSpheres)) return false;
    int32_t count = 0;
    const Real32x3* bent = Mesh3D_GetSplineMultiMeshVertexList(task, 0, k, 0, 0, &count);
    if (!bent || count != mesh->nVertices) return false;
    // A straight segment without an inverse has no sphere copies, so every bent face is tested.
    f->ptNodes = s->isStraight ? nullptr : s->atSpheres[k].ptNodes;
    f->pVertices = reinterpret_cast<const uint8_t*>(bent);
    f->nStride = sizeof(Real32x3);
    return true;
}

}  // namespace

// ---- Module ----

void SplineObjSegment_Open() {
    // The type derives from RigidDynCubeObj, and GET_NEXT_Z is answered by the same trace handler
    // as TRACE_LINES.
    const QTaskType type = SplineObjSegment_t.eQTaskType =
        QTask_NewQTaskType("SplineObjSegment", sizeof(SplineObjSegment), RigidDynCubeObj_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_DELETE, SplineObjSegment_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_ENTER, SplineObjSegment_EnterHandler);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_TRACE_LINES, SplineObjSegment_TraceLinesHandler);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_GET_NEXT_Z, SplineObjSegment_TraceLinesHandler);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_LINE_OF_SIGHT, SplineObjSegment_LineOfSightHandler);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_GET_MATERIAL, SplineObjSegment_GetMaterialHandler);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_COLLISION_EVAL, SplineObjSegment_CollisionEvalHandler);
    QTask_LinkQTaskEventHandlerFn(type, RigidDynCubeObj_GetBspGenerationSizeEvent(),
                                  SplineObjSegment_BspTreeGenerationSizeHandler);
    QTask_LinkQTaskEventHandlerFn(type, RigidDynCubeObj_GetBspGenerationListEvent(),
                                  SplineObjSegment_BspTreeGenerationListHandler);
    // Linked to the null event, which the link drops: they never run.
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_NULL, SplineObjSegment_DrawEnvmapHandler);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_NULL, SplineObjSegment_EnumerateEnvmapHandler);
    // Segments are kept in their own system group, which Close frees.
    QTask_AllocateSystemGroup(SPLINEOBJSEGMENT_GROUP);
    QTask_SetQTaskTypeGroup(type, SPLINEOBJSEGMENT_GROUP);
}

void SplineObjSegment_Close() {
    // Frees the group, deletes the type if one was made, and resets the module so Open can run
    // again.
    QTask_FreeGroup(SPLINEOBJSEGMENT_GROUP);
    if (SplineObjSegment_t.eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(SplineObjSegment_t.eQTaskType);
    SplineObjSegment_t = SplineObjSegmentModule{};
}

QTaskType SplineObjSegment_GetTaskType() { return SplineObjSegment_t.eQTaskType; }

// ---- Life cycle ----

QTask* SplineObjSegment_New(QTask* owner, World* world, const Real64x3* start, const Real64x3* end,
                            const Real32x9* startOrientation, const Real32x9* endOrientation, int32_t isStraight,
                            int32_t isFlip, int32_t intervals, int32_t collisionLOD, const char* modelName) {
    // Creates the task and registers it at the chord's middle with a provisional radius. Update
    // then computes the real shape and radius.
    QTask* task = QTask_NewFn(owner, SplineObjSegment_t.eQTaskType, nullptr);
    RigidDynCubeObj_Init(world, task, nullptr);
    SplineObjSegment* s = SplineObjSegment_Get(task);
    s->tRigid.tModelObj.ptLODVirModel = MTP_GetLODVirModelExists(modelName ? modelName : "");
    // The copies start empty so Update's free and refit steps see no stale buffers.
    s->atSpheres[0] = s->atSpheres[1] = SplineObjSegmentSpheres{nullptr, 0};
    s->ptSphereModel = nullptr;
    s->ptWorld = world;
    s->nIntervals = isStraight ? 1 : std::clamp(intervals, 1, SPLINEOBJSEGMENT_MAX_INTERVALS);
    // Cleared here so that Update alone sets the form.
    s->isStraight = 0;
    s->isFlip = 0;
    // Until StraightBend runs, the inverse is the identity, which HasInverse accepts.
    s->atFrame[SPLINEOBJSEGMENT_INVERSE_SLOT] = kIdentity;
    const Real64x3 mid{(start->x + end->x) / 2, (start->y + end->y) / 2, (start->z + end->z) / 2};
    // The full chord length, at least as far as either end lies from the middle.
    const float radius = static_cast<float>(Distance(*end, *start));
    s->fRadius = radius;
    if (world)
        World_RegisterDynCubeObjFirstTimeRadius(world, task, &mid, radius, s->tRigid.nTreeCategory);
    else
        QObj_Get(task)->vPosition = mid;
    SplineObjSegment_Update(task, start, end, startOrientation, endOrientation, isStraight, isFlip, intervals,
                            collisionLOD, modelName);
    return task;
}

void SplineObjSegment_Update(QTask* segment, const Real64x3* start, const Real64x3* end,
                             const Real32x9* startOrientation, const Real32x9* endOrientation, int32_t isStraight,
                             int32_t isFlip, int32_t intervals, int32_t /*collisionLOD*/, const char* modelName) {
    // Rebuilds the whole shape from the two waypoint poses. It may run again at any time on an
    // existing segment.
    SplineObjSegment* s = SplineObjSegment_Get(segment);
    // A list cached before this update would describe the old bend.
    Mesh3D_InvalidateSplineMeshVertexList(segment);
    s->isStraight = isStraight ? 1 : 0;
    s->isFlip = isFlip ? 1 : 0;
    // The collision LOD is always 0, and the argument is ignored.
    s->tRigid.nCollisionLOD = 0;
    // Straight segments always use one interval; curved ones are clamped, so 0 becomes 1.
    s->nIntervals = isStraight ? 1 : std::clamp(intervals, 1, SPLINEOBJSEGMENT_MAX_INTERVALS);
    const Real64x3& p0 = *start;
    const Real64x3& p1 = *end;
    const Real64x3 mid{(p0.x + p1.x) / 2, (p0.y + p1.y) / 2, (p0.z + p1.z) / 2};
    // Sampled before the model check, so track lengths are valid even without a model.
    SampleCurve(s, p0, p1, *startOrientation, *endOrientation);

    LODVirModel* slot = MTP_GetLODVirModelExists(modelName ? modelName : "");
    const MeshHeader* header = LevelHeader(slot, 0);
    // With no usable model, queries and drawing find no model, and the radius stays as it was.
    if (!header || (header->nKind != 0 && header->nKind != MESH_KIND_LIGHTMAP)) {
        s->tRigid.tModelObj.ptLODVirModel = nullptr;
        // Positions along the track are the samples plus the segment position.
        Place(segment, s, mid, s->fRadius);
        return;
    }
    // Lightmaps belong to the old model and are dropped when the model changes.
    if (s->tRigid.tModelObj.ptLODVirModel != slot) {
        s->tRigid.tModelObj.ptLODVirModel = slot;
        for (void*& lightmap : s->tRigid.apLightmap) lightmap = nullptr;
    }
    if (header->nFormat != 0) LDebug_Fatal("Invalid collision mesh type for spline obj segment model");
    // The extent starts at 0, so it always contains x = 0. Vertices in [2, 8] give min 0 and max
    // 8.
    s->fModelMinX = s->fModelMaxX = 0.0f;
    if (header->ptCollision) {
        const CollisionMesh& mesh = header->ptCollision[0];
        for (int32_t i = 0; i < mesh.nVertices; ++i) {
            s->fModelMinX = std::min(s->fModelMinX, mesh.ptVertices[i].x);
            s->fModelMaxX = std::max(s->fModelMaxX, mesh.ptVertices[i].x);
        }
    }

    float radius;
    if (s->isStraight)
        radius = StraightRadius(s, StraightBend(s, p0, p1));
    else
        radius = CurvedRadius(segment, p0, mid);
    Place(segment, s, mid, radius);
    // Drops any list cached while the radius was measured, so later readers rebuild it for the
    // current placement.
    Mesh3D_InvalidateSplineMeshVertexList(segment);

    // Straight segments keep no copies, and a new model makes old copies useless.
    if (s->ptSphereModel != slot || s->isStraight) FreeSpheres(s);
    if (!s->isStraight && header->ptCollision) {
        for (int32_t k = 0; k < 2; ++k) {
            const CollisionMesh* mesh = &header->ptCollision[k];
            // Copies are built only for meshes that have sphere trees.
            if (mesh->nSpheres > 0) BuildSphereCopy(segment, s, k, mesh);
        }
    }
    // Records the model the copies were built for, so the next update can tell whether they still
    // fit.
    s->ptSphereModel = slot;
}

void SplineObjSegment_Delete(QTask* segment) { QTask_Delete(segment); }

// ---- Bending ----

void SplineObjSegment_TransformVertex(const QTask* segment, Real32x3* out, const Real32x3* vertex) {
    *out = Bend(SplineObjSegment_Get(segment), *vertex);
}

// Bends only the centres; CreateSphere fits the radii afterwards.
void SplineObjSegment_TransformSpherePos(const QTask* segment, CollisionSphere* nodes, int32_t count) {
    const SplineObjSegment* s = SplineObjSegment_Get(segment);
    for (int32_t i = 0; i < count; ++i) {
        const Real32x3 c = Bend(s, Real32x3{nodes[i].x, nodes[i].y, nodes[i].z});
        nodes[i].x = c.x;
        nodes[i].y = c.y;
        nodes[i].z = c.z;
    }
}

// Pushes itself and starts from radius 0, then refits its children first. Next it grows itself and
// every ancestor on the path to reach each vertex of its own faces, measured from each one's bent
// centre. Each node thus ends up covering every face in its subtree.
void SplineObjSegment_CreateSphere(int32_t node) {
    CollisionSphere* tree = SplineObjSegment_ptActiveSphereTree;
    CollisionSphere* self = &tree[node];
    SplineObjSegment_aptNewSphere[SplineObjSegment_nNewSphere++] = self;
    self->vRadius = 0.0f;
    for (uint16_t child = self->nFirstChild; child; child = tree[child].nNextSibling)
        SplineObjSegment_CreateSphere(child);
    const CollisionMesh* mesh = SplineObjSegment_ptActiveMesh;
    for (int32_t f = self->nFirstFace; f < self->nFirstFace + self->nFaces; ++f) {
        for (uint16_t v : mesh->ptFaces[f].anVertex) {
            const Real32x3& p = SplineObjSegment_ptActiveVertexList[v];
            for (int32_t k = 0; k < SplineObjSegment_nNewSphere; ++k) {
                CollisionSphere* n = SplineObjSegment_aptNewSphere[k];
                const Real32x3 r{p.x - n->x, p.y - n->y, p.z - n->z};
                n->vRadius = std::max(n->vRadius, Real32x3_Len(&r));
            }
        }
    }
    // Pops itself, so the caller's path is as it was.
    --SplineObjSegment_nNewSphere;
}

// ---- Handlers ----

void* SplineObjSegment_DeleteHandler(QTask* object) {
    // Leaves the world only when placed in a cube, frees the sphere copies and clears the model.
    SplineObjSegment* s = SplineObjSegment_Get(object);
    if (DynCube* cube = DynCubeObj_Get(object)->ptCube) World_RemoveDynCubeObj(cube->ptWorld, object);
    FreeSpheres(s);
    // A later segment at the same address must not find this one's vertices.
    Mesh3D_InvalidateSplineMeshVertexList(object);
    s->tRigid.tModelObj.ptLODVirModel = nullptr;
    return nullptr;
}

namespace {

// Sends the object and a draw kind to the active render mode's spline mesh method, with no light
// or haze lists.
void Draw(QTask* object, int32_t kind) {
    // Light and haze lists belong to a render back end; a server draws nothing.
    SplineObjSegmentDrawRequest request{object, nullptr, 0, nullptr, 0, kind};
    RenderMode_CallActive(Mesh3D_GetDrawSplineMeshRenderModeMethod(), &request);
}

}  // namespace

// Draws, then raises the MagicObj enter event on the children with argument 1.
void* SplineObjSegment_EnterHandler(QTask* object, void* /*context*/) {
    Draw(object, 0);
    int32_t one = 1;
    QTask_TriggerQTaskEventChildren(object, MagicObj_GetMagicObjEnterEvent(), &one);
    return nullptr;
}

void* SplineObjSegment_DrawEnvmapHandler(QTask* object, void* /*context*/) {
    Draw(object, 2);
    return nullptr;
}

// Adds an element only when the request has a vector and flag 0x10 is set. Transparent segments
// get kind 3, the others 2.
void* SplineObjSegment_EnumerateEnvmapHandler(QTask* object, void* context) {
    auto* rq = static_cast<SplineObjSegmentEnvmapRequest*>(context);
    if (!rq || !rq->ptObjects || !(rq->nFlags & 0x10)) return nullptr;
    auto* e = static_cast<SplineObjSegmentEnvmapElement*>(QObjectVector_NewElement(rq->ptObjects));
    e->ptObject = object;
    e->nKind = RigidDynCubeObj_IsTransparent(object) ? 3 : 2;
    return nullptr;
}

// Segments give no material answer through this event.
void* SplineObjSegment_GetMaterialHandler(QTask* /*object*/, void* /*request*/) { return nullptr; }

// Writes 1 into the byte it is given, if any.
void* SplineObjSegment_CollisionEvalHandler(QTask* /*object*/, void* argument) {
    if (argument) *static_cast<uint8_t*>(argument) = 1;
    return nullptr;
}

// Checks the mesh and the filter once, then tests each line not rejected by the cube of fRadius
// around the segment.
void* SplineObjSegment_TraceLinesHandler(QTask* object, void* context) {
    const auto* rq = static_cast<const TraceLinesRequest*>(context);
    const SplineObjSegment* s = SplineObjSegment_Get(object);
    if (!QueryMesh(s, rq->nCollisionMesh)) return nullptr;
    if (!World_PassesFilter(object, rq->eFilterEvent, rq->pFilterArgument)) return nullptr;
    TraceFrame f{};
    if (!ChooseFrame(object, s, rq->nCollisionMesh, &f)) return nullptr;
    const Real64x3& position = PositionOf(object);
    for (int32_t i = 0; i < rq->nLines; ++i) {
        if (IsOutside(position, s->fRadius, rq->ptFrom[i], rq->ptTo[i])) continue;
        TraceLine(object, s, f, rq->ptFrom[i], rq->ptTo[i], &rq->ptResults[i]);
    }
    return nullptr;
}

// Walks the line through this segment surface by surface. Each material face turned against the
// line multiplies the visibility by the material's first value. An earlier block by another object
// is taken as the start.
void* SplineObjSegment_LineOfSightHandler(QTask* object, void* context) {
    auto* rq = static_cast<LineOfSightRequest*>(context);
    const Real64x3& from = *rq->ptFrom;
    const Real64x3& to = *rq->ptTo;
    const Real64x3 d{to.x - from.x, to.y - from.y, to.z - from.z};
    const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (!(length > 0.0)) return nullptr;
    const CollisionMesh* mesh = QueryMesh(SplineObjSegment_Get(object), 0);
    if (!mesh) return nullptr;
    if (!World_PassesFilter(object, rq->eFilterEvent, rq->pFilterArgument)) return nullptr;
    const Real64x3 unit{d.x / length, d.y / length, d.z / length};
    // The distance already blocked, or the whole line when nothing blocks it yet.
    double reached = rq->isBlocked ? rq->fNearestFraction * length : length;
    // Where the next pass starts along the line: past the surface met last.
    double along = rq->isBlocked ? reached + kBand : 0.0;
    // Every pass starts past the last surface met, so no face is met twice.
    for (int32_t pass = 0; pass <= mesh->nFaces; ++pass) {
        // A start past the line's end would trace backwards beyond it.
        if (along >= length) return nullptr;
        const Real64x3 start{from.x + unit.x * along, from.y + unit.y * along, from.z + unit.z * along};
        TraceLinesResult result{};
        result.vHitPoint = to;
        TraceLinesRequest trace{&start, &to, 1, rq->eFilterEvent, rq->pFilterArgument, 0, 0, 0, 0, &result};
        SplineObjSegment_TraceLinesHandler(object, &trace);
        if (!result.isHit) return nullptr;
        const double dist = Distance(result.vHitPoint, from);
        // A surface beyond an earlier block adds nothing once no visibility is left.
        if (rq->isBlocked && dist >= reached && rq->fVisibility <= 0.0f) return nullptr;
        GameMaterial* m = result.ptFrontMaterial ? result.ptFrontMaterial : result.ptBackMaterial;
        const double facing = d.x * result.vNormal.x + d.y * result.vNormal.y + d.z * result.vNormal.z;
        // Only surfaces with a material whose normal points against the line's direction block it.
        if (m && facing < 0.0) {
            rq->isBlocked = 1;
            rq->fNearestFraction = static_cast<float>(dist / length);
            rq->fVisibility *= m->afValue[0];
            rq->ptNearestMaterial = m;
            rq->ptNearestObject = object;
            // Fully blocked, so further surfaces can't change the answer.
            if (rq->fVisibility == 0.0f) return nullptr;
        }
        reached = dist;
        along = dist + kBand;
    }
    return nullptr;
}

// Counts level-0 vertices and three indices per face for the BSP buffers.
void* SplineObjSegment_BspTreeGenerationSizeHandler(QTask* object, void* context) {
    auto* rq = static_cast<RigidBspSizeRequest*>(context);
    const CollisionMesh* mesh = QueryMesh(SplineObjSegment_Get(object), 0);
    if (!mesh) return nullptr;
    rq->nVertices += mesh->nVertices;
    rq->nIndices += 3 * mesh->nFaces;
    return nullptr;
}

// Appends the bent level-0 mesh: one normal and one material per face, indices offset by the
// vertices already written, then the vertices in world coordinates.
void* SplineObjSegment_BspTreeGenerationListHandler(QTask* object, void* context) {
    auto* rq = static_cast<RigidBspListRequest*>(context);
    const CollisionMesh* mesh = QueryMesh(SplineObjSegment_Get(object), 0);
    if (!mesh) return nullptr;
    // The whole segment or nothing: a part would leave indexes to vertices
    // never written.
    if (mesh->nFaces > rq->nFaceCapacity - rq->nFaces || 3 * mesh->nFaces > rq->nIndexCapacity - rq->nIndices ||
        mesh->nVertices > rq->nVertexCapacity - rq->nVertices)
        return nullptr;
    int32_t count = 0;
    const Real32x3* bent = Mesh3D_GetSplineMultiMeshVertexList(object, 0, 0, 0, 0, &count);
    if (!bent || count != mesh->nVertices) return nullptr;
    for (int32_t f = 0; f < mesh->nFaces; ++f) {
        const CollisionFace& face = mesh->ptFaces[f];
        const Real32x3& q0 = bent[face.anVertex[0]];
        // Uses the same edge order as the traces, so BSP normals point the same way as traced
        // normals.
        const Real32x3 n = Unit(Cross(Sub(bent[face.anVertex[2]], q0), Sub(bent[face.anVertex[1]], q0)));
        const uint16_t surface = mesh->ptMaterials[face.nMaterial].nSurface;
        rq->ptNormals[rq->nFaces] = n;
        // A missing surface maps to 1, as in WriteResult; the id is narrowed to a byte.
        rq->pnMaterials[rq->nFaces] = static_cast<uint8_t>(surface == kNone ? 1 : surface);
        ++rq->nFaces;
        for (uint16_t v : face.anVertex) rq->pnIndices[rq->nIndices++] = rq->nVertices + v;
    }
    const Real64x3& position = PositionOf(object);
    // Bent vertices are offsets from the segment position, so adding it gives world coordinates.
    for (int32_t v = 0; v < count; ++v)
        rq->ptVertices[rq->nVertices++] =
            Real64x3{position.x + bent[v].x, position.y + bent[v].y, position.z + bent[v].z};
    return nullptr;
}
