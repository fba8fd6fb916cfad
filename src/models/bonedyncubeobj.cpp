/*
 * A skinned model object: it holds one record per bone, composes them into a pose, and answers
 * line traces and line-of-sight queries against collision meshes placed by that pose.
 * SetLODVirModel allocates the bones and a placement cache; UpdateHierarchy lets child tasks
 * interpolate, composes the bones parent first, bumps the pose counter and tells attachments to
 * follow. The query handlers update the hierarchy, then Place puts the collision vertices relative
 * to the object's position, reusing the previous placement while pose counter, orientation and
 * mesh are unchanged. Faces are culled by boxes, four at a time with SSE2, before CrossFace tests
 * each remaining one. All objects share one module record and one candidate scratch array.
 */
#include "models/bonedyncubeobj.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "level/flowclock.h"
#include "level/gamematerial.h"
#include "models/modelobjparameters.h"
#include "models/attach.h"
#include "models/hierarchy.h"
#include "models/magicobj.h"
#include "models/magicobjcontainer.h"
#include "models/mesh3d.h"
#include "models/mtp.h"
#include "presentation/qcube.h"
#include "presentation/rendermode.h"
#include "presentation/transcontext.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

// The type and both events are made by BoneDynCubeObj_GenericOpen and reset to undefined and null
// by BoneDynCubeObj_GenericClose.
struct BoneDynCubeObjModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    QTaskEvent eInterpolate = QTASK_EVENT_NULL;
    QTaskEvent eCollisionEval = QTASK_EVENT_NULL;
    int32_t isClosestVertexLinked = 0;
};
BoneDynCubeObjModule BoneDynCubeObj_t;

// Identity matrix with an operation counter of 0 in the last slot.
const Real32x9 kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
// One centimetre: hits this close prefer faces met from the front.
constexpr float kBand = 40.96f;
// Material slot value for a face with no surface of its own; traces map it to material 1, line of
// sight treats it as fully blocking.
constexpr uint16_t kNoSurface = 0xFFFF;
// The most faces a placement boxes, and the faces a line's box may meet.
constexpr int32_t kMaxBoxedFaces = 4096;
// Filled by ListCandidates and read straight after in TraceLine; kMaxBoxedFaces slots suffice
// because face boxes, and so the list, exist only for meshes of at most that many faces.
int32_t BoneDynCubeObj_anCandidate[kMaxBoxedFaces];

BoneDynCubeObj* Get(QTask* task) { return BoneDynCubeObj_Get(task); }
const BoneDynCubeObj* Get(const QTask* task) { return BoneDynCubeObj_Get(task); }

// Null unless the slot has at least one level and level 0 carries a model.
const VirModel* FirstLevel(const LODVirModel* slot) {
    if (!slot || slot->nLevels < 1 || !slot->aptLevel[0] || !slot->aptLevel[0]->ptModel) return nullptr;
    return slot->aptLevel[0];
}

// Callers may hold bodies of types not derived from this one yet.
bool IsSkinned(const QTask* task) {
    // Before GenericOpen the type is undefined and nothing counts as skinned.
    const QTaskType type = BoneDynCubeObj_t.eQTaskType;
    return type != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(task->nType, type);
}

const MeshHeader* FirstLevelHeader(const LODVirModel* slot) {
    const VirModel* first = FirstLevel(slot);
    return first ? &first->ptModel->tHeader : nullptr;
}

// Rows of the standard unit-quaternion formula; counter 0.
void MatrixFromQuat(Real32x9* m, const Quat32& q) {
    // Exact only for a unit quaternion; any other input gives a scaled, non-rotation matrix.
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    *m = Real32x9{1 - 2 * (y * y + z * z), 2 * (x * y - z * w),     2 * (x * z + y * w),
                  2 * (x * y + z * w),     1 - 2 * (x * x + z * z), 2 * (y * z - x * w),
                  2 * (x * z - y * w),     2 * (y * z + x * w),     1 - 2 * (x * x + y * y), 0};
}

// parent x local with eight multiplications; the local's counter stays.
void ParentTimesLocal(Quat32* out, const Quat32& parent, const Quat32& local) {
    // All eight inputs are read into locals before any write, so out may be the same object as
    // local, as UpdateHierarchy passes it.
    const float a = parent.x, b = parent.y, c = parent.z, d = parent.w;
    const float x = local.x, y = local.y, z = local.z, w = local.w;
    const float A = (c - b) * (y - z), B = (d + a) * (w + x), C = (d - a) * (y + z), D = (b + c) * (w - x);
    const float E = (c - a) * (x - y), F = (c + a) * (x + y), G = (d + b) * (w - z), H = (d - b) * (w + z);
    const float I = F + G + H, J = (E + I) * 0.5f;
    out->x = B + J - I;
    out->y = C + J - H;
    out->z = D + J - G;
    out->w = A + J - F;
}

// The rest offset is three floats; the bone starts unrotated with the unit quaternion and no
// callback.
void ResetBone(BoneRecord* bone, const float* rest) {
    bone->vPosition = {rest[0], rest[1], rest[2]};
    bone->fZero = 0.0f;
    bone->mOrientation = kIdentity;
    bone->qRotation = Quat32{0, 0, 0, 1, 0};
    bone->pfCallback = nullptr;
}

// Clearing ptHierarchy makes the next model with bones look like a new hierarchy, so
// SetLODVirModel allocates fresh records.
void FreeBones(BoneDynCubeObj* o) {
    if (o->atBones) Mem_DeAlloc(o->atBones);
    o->atBones = nullptr;
    o->ptHierarchy = nullptr;
}

// Objects without a container of attached objects send nothing.
void SendToContainer(QTask* task, QTaskEvent event, void* context) {
    if (QTask* container = Get(task)->tModelObj.ptContainer) QTask_TriggerQTaskEventChildren(container, event, context);
}

// Rotates a model-space point by the object's orientation and adds the position in double
// precision.
Real64x3 ToWorld(const ModelObj& m, const Real32x3& local) {
    Real32x3 turned;
    Real32x9_MulReal32x3(&turned, &m.mOrientation, &local);
    const Real64x3& p = m.tDynCubeObj.tQObj.vPosition;
    return Real64x3{p.x + turned.x, p.y + turned.y, p.z + turned.z};
}

Real32x3 Sub(const Real32x3& a, const Real32x3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Real32x3 RelativeTo(const Real64x3& a, const Real64x3& origin) {
    return {static_cast<float>(a.x - origin.x), static_cast<float>(a.y - origin.y), static_cast<float>(a.z - origin.z)};
}
double Dot64(const Real32x3& a, const Real32x3& b) {
    return static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y + static_cast<double>(a.z) * b.z;
}
float Axis(const Real32x3& v, int32_t i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }

// The collision mesh a query may use, or null.
const CollisionMesh* ChooseMesh(const BoneDynCubeObj* o, int32_t index, bool needsFaces) {
    // Only format 0 models with a collision array qualify, and only meshes 0 and 1 exist in it.
    const MeshHeader* header = FirstLevelHeader(o->tModelObj.ptLODVirModel);
    if (!header || header->nFormat != 0 || !header->ptCollision) return nullptr;
    if (index != 0 && index != 1) return nullptr;
    const CollisionMesh* mesh = &header->ptCollision[index];
    if (needsFaces && mesh->nFaces <= 0) return nullptr;
    // Only skinned meshes are bounded by the scratch; larger ones are not tested.
    if (mesh->nVertices > MESH_MAX_BONE_COLLISION_VERTICES) return nullptr;
    return mesh;
}

struct Box {
    Real32x3 lo, hi;
};
// The segment's box grown by the band on every side; for example (0,0,0) to (100,0,0) gives lo
// (-40.96,-40.96,-40.96) and hi (140.96,40.96,40.96).
Box BoxOf(const Real32x3& a, const Real32x3& b) {
    return {{std::min(a.x, b.x) - kBand, std::min(a.y, b.y) - kBand, std::min(a.z, b.z) - kBand},
            {std::max(a.x, b.x) + kBand, std::max(a.y, b.y) + kBand, std::max(a.z, b.z) + kBand}};
}
// The result may be empty (lo above hi on some axis), and then every face box test rejects.
Box Overlap(const Box& a, const Box& b) {
    return {{std::max(a.lo.x, b.lo.x), std::max(a.lo.y, b.lo.y), std::max(a.lo.z, b.lo.z)},
            {std::min(a.hi.x, b.hi.x), std::min(a.hi.y, b.hi.y), std::min(a.hi.z, b.hi.z)}};
}

// W = R (B.matrix v + B.position), relative to the object's position; returns
// the box of the placed vertices.
Box PlaceVertices(const BoneDynCubeObj* o, const CollisionMesh* mesh, Real32x3* placed) {
    // Placed points stay relative to the object's position, so moving the object alone never needs
    // a new placement.
    const Real32x9& r = o->tModelObj.mOrientation;
    // The bounds start inverted so the first vertex sets them; a mesh without vertices returns
    // them inverted, which ClipToMesh then rejects.
    Box bounds = {{HUGE_VALF, HUGE_VALF, HUGE_VALF}, {-HUGE_VALF, -HUGE_VALF, -HUGE_VALF}};
    for (int32_t i = 0; i < mesh->nVertices; ++i) {
        const CollisionVertex& v = mesh->ptVertices[i];
        Real32x3 p = {v.x, v.y, v.z};
        // The loader checked a skinned mesh's bones; any other mesh sits in model space.
        if (o->atBones && v.nBone >= 0 && v.nBone < o->nBones) {
            const BoneRecord& b = o->atBones[v.nBone];
            Real32x9_MulReal32x3(&p, &b.mOrientation, &p);
            p.x += b.vPosition.x;
            p.y += b.vPosition.y;
            p.z += b.vPosition.z;
        }
        Real32x3& w = placed[i];
        Real32x9_MulReal32x3(&w, &r, &p);
        bounds = {{std::min(bounds.lo.x, w.x), std::min(bounds.lo.y, w.y), std::min(bounds.lo.z, w.z)},
                  {std::max(bounds.hi.x, w.x), std::max(bounds.hi.y, w.y), std::max(bounds.hi.z, w.z)}};
    }
    return bounds;
}

}  // namespace

// A mesh placed for one pose of one object: kept while the bones, the
// object's matrix and the mesh stay the same, since a body stands in many
// traces between two poses.
struct BoneDynCubeObjPlaced {
    // Null means the cache is empty, so the next Place always fills it.
    const CollisionMesh* ptMesh;
    // The value of the object's pose counter at placement time.
    uint64_t nPose;
    // The nine matrix entries at placement time, compared bit for bit.
    float afOrientation[9];
    // How many vertices and face-box entries the block has room for, chosen when the block was
    // made.
    int32_t nVertexCapacity, nStrideCapacity;
    int32_t nStride;  // of the face boxes; 0 when the mesh has too many faces to box
    Box tBounds;
    Real32x3* av;     // the placed vertices
    float* afFaceBox;  // six rows of nStride: each face's lowest and highest x, y, z
};

namespace {

// The struct and its arrays are one allocation, so one free releases all of them.
void FreePlaced(BoneDynCubeObj* o) {
    if (o->ptPlaced) Mem_DeAlloc(o->ptPlaced);
    o->ptPlaced = nullptr;
}

// The operation counter is left out, so a counter change alone does not force a new placement.
void Matrix9(const Real32x9& m, float out[9]) {
    const float v[9] = {m.m00, m.m01, m.m02, m.m10, m.m11, m.m12, m.m20, m.m21, m.m22};
    std::memcpy(out, v, sizeof v);
}

void BoxFaces(const CollisionMesh* mesh, const Real32x3* placed, float* box, int32_t stride);

// Room for whole fours of faces: the candidates are listed four at a time.
int32_t FaceStride(const CollisionMesh* mesh) {
    // Rounded up to a multiple of four, for example 10 faces gives 12; above kMaxBoxedFaces it
    // returns 0 and the mesh gets no face boxes.
    return mesh->nFaces <= kMaxBoxedFaces ? (mesh->nFaces + 3) & ~3 : 0;
}

// A cache with room for either mesh, empty.
BoneDynCubeObjPlaced* MakePlaced(BoneDynCubeObj* o, const CollisionMesh* a, const CollisionMesh* b) {
    FreePlaced(o);
    // At least one vertex, so the vertex array is never empty.
    const int32_t vertices = std::max({a->nVertices, b->nVertices, 1});
    const int32_t stride = std::max(FaceStride(a), FaceStride(b));
    // The header is rounded up to 16 bytes so the vertex array starts 16-aligned in the 16-aligned
    // block; for example 100 becomes 112.
    const size_t head = (sizeof(BoneDynCubeObjPlaced) + 15) & ~size_t{15};
    const size_t bytes =
        head + sizeof(Real32x3) * static_cast<size_t>(vertices) + sizeof(float) * 6 * static_cast<size_t>(stride);
    auto* block = static_cast<uint8_t*>(Mem_AllocFn(bytes, 16));
    auto* c = reinterpret_cast<BoneDynCubeObjPlaced*>(block);
    // With a null mesh the next Place never matches, whatever the pose counter.
    c->ptMesh = nullptr;
    c->nPose = 0;
    c->av = reinterpret_cast<Real32x3*>(block + head);
    c->afFaceBox = reinterpret_cast<float*>(block + head + sizeof(Real32x3) * static_cast<size_t>(vertices));
    c->nVertexCapacity = vertices;
    c->nStrideCapacity = stride;
    c->nStride = 0;
    o->ptPlaced = c;
    return c;
}


// Points the handler's placed vertices and face boxes at the mesh placed for
// the object's current pose, placing it when the pose, matrix or mesh
// changed; returns the box of the vertices.
const BoneDynCubeObjPlaced& Place(BoneDynCubeObj* o, const CollisionMesh* mesh) {
    float r[9];
    Matrix9(o->tModelObj.mOrientation, r);
    BoneDynCubeObjPlaced* c = o->ptPlaced;
    // The same bits in: the same placement out.
    if (c && c->ptMesh == mesh && c->nPose == o->nPose && std::memcmp(c->afOrientation, r, sizeof r) == 0) {
        return *c;
    }
    const int32_t stride = FaceStride(mesh);
    // Made when the model was set; a mesh larger than both is not expected.
    if (!c || c->nVertexCapacity < mesh->nVertices || c->nStrideCapacity < stride) c = MakePlaced(o, mesh, mesh);
    c->ptMesh = mesh;
    c->nPose = o->nPose;
    std::memcpy(c->afOrientation, r, sizeof r);
    c->tBounds = PlaceVertices(o, mesh, c->av);
    c->nStride = stride;
    // With a stride of 0 no face boxes are built and TraceLine tests every face.
    if (stride) BoxFaces(mesh, c->av, c->afFaceBox, stride);
    return *c;
}

// The box (widened by the band) of the part of the segment A + t D, t in
// [0, 1], inside the box of the placed vertices; false when there is none. A
// face can only be met there, so the faces this box leaves out are the ones
// the plane and barycentric tests would pass over, found sooner.
bool ClipToMesh(const Box& bounds, const Real32x3& a, const Real32x3& dir, Box* out) {
    // The slab method: each axis narrows the interval [t0, t1] of parameters whose point lies
    // inside the widened bounds.
    const float s[3] = {a.x, a.y, a.z}, d[3] = {dir.x, dir.y, dir.z};
    const float lo[3] = {bounds.lo.x - kBand, bounds.lo.y - kBand, bounds.lo.z - kBand};
    const float hi[3] = {bounds.hi.x + kBand, bounds.hi.y + kBand, bounds.hi.z + kBand};
    double t0 = 0.0, t1 = 1.0;
    for (int32_t k = 0; k < 3; ++k) {
        // A segment parallel to this axis is either wholly inside its slab or wholly outside.
        if (d[k] == 0.0f) {
            if (s[k] < lo[k] || s[k] > hi[k]) return false;
            continue;
        }
        // For example a.x = -100, dir.x = 200 and a slab from 0 to 50 give ta = 0.5 and tb = 0.75.
        double ta = (static_cast<double>(lo[k]) - s[k]) / d[k], tb = (static_cast<double>(hi[k]) - s[k]) / d[k];
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        if (t0 > t1) return false;
    }
    const auto at = [&](double t) {
        const float f = static_cast<float>(t);
        return Real32x3{a.x + f * dir.x, a.y + f * dir.y, a.z + f * dir.z};
    };
    *out = BoxOf(at(t0), at(t1));
    return true;
}

// A face crossing of the segment A + tD, t in [0, 1].
struct Crossing {
    double t;
    double d;  // D·n; negative: met against the normal
    Real32x3 vPoint;
    Real32x3 vNormal;
};

inline bool CrossFace(const BoneDynCubeObjPlaced& placed, const CollisionMesh* mesh, const VirModel* level, int32_t face,
                      const Box& box, const Real32x3& a,
               const Real32x3& dir, Crossing* out) {
    const CollisionFace& f = mesh->ptFaces[face];
    const Real32x3& w0 = placed.av[f.anVertex[0]];
    const Real32x3& w1 = placed.av[f.anVertex[1]];
    const Real32x3& w2 = placed.av[f.anVertex[2]];
    // One branch for all six sides: which side rejects a face is unpredictable.
    const int isOutside = static_cast<int>(std::max(std::max(w0.x, w1.x), w2.x) < box.lo.x) |
                          static_cast<int>(std::min(std::min(w0.x, w1.x), w2.x) > box.hi.x) |
                          static_cast<int>(std::max(std::max(w0.y, w1.y), w2.y) < box.lo.y) |
                          static_cast<int>(std::min(std::min(w0.y, w1.y), w2.y) > box.hi.y) |
                          static_cast<int>(std::max(std::max(w0.z, w1.z), w2.z) < box.lo.z) |
                          static_cast<int>(std::min(std::min(w0.z, w1.z), w2.z) > box.hi.z);
    // Any corner-box side beyond the search box rejects the face before the plane math.
    if (isOutside) return false;
    const Real32x3 e1 = Sub(w1, w0), e2 = Sub(w2, w0);
    Real32x3 n;
    // The normal is e2 × e1; a negative D·n is what TraceLine counts as meeting the face from the
    // front.
    Real32x3_CrossProduct(&n, &e2, &e1);
    const double d = Dot64(dir, n);
    // A segment parallel to the face plane never crosses it.
    if (d == 0.0) return false;
    // along is (V0 − A)·n, so t = along / d is where the segment meets the plane.
    const double along = Dot64(Sub(w0, a), n);
    // Opposite signs: t < 0 without dividing.
    if (along != 0.0 && (along < 0.0) != (d < 0.0)) return false;
    const double t = along / d;
    // The negated form also rejects a NaN t.
    if (!(t >= 0.0 && t <= 1.0)) return false;
    const float tf = static_cast<float>(t);
    const Real32x3 p = {a.x + tf * dir.x, a.y + tf * dir.y, a.z + tf * dir.z};

    // The plane dropping the axis of the largest normal component.
    const float nx = std::fabs(n.x), ny = std::fabs(n.y), nz = std::fabs(n.z);
    // Dropping the largest normal component keeps the projected triangle widest; for example n =
    // (0, 0, 5) leaves the x and y coordinates.
    float e1a, e1b, e2a, e2b, pa, pb;
    if (nx > ny && nx > nz) {
        e1a = e1.y, e1b = e1.z, e2a = e2.y, e2b = e2.z, pa = p.y - w0.y, pb = p.z - w0.z;
    } else if (ny > nz) {
        e1a = e1.x, e1b = e1.z, e2a = e2.x, e2b = e2.z, pa = p.x - w0.x, pb = p.z - w0.z;
    } else {
        e1a = e1.x, e1b = e1.y, e2a = e2.x, e2b = e2.y, pa = p.x - w0.x, pb = p.y - w0.y;
    }
    // det is the projected triangle's signed doubled area; 0 means it collapsed in this plane.
    const double det = static_cast<double>(e2a) * e1b - static_cast<double>(e2b) * e1a;
    if (det == 0.0) return false;
    const double across = static_cast<double>(pb) * e2a - static_cast<double>(pa) * e2b;
    // Different signs of across and det would make u negative, so the face is rejected without
    // dividing.
    if (across != 0.0 && (across < 0.0) != (det < 0.0)) return false;
    const float u = static_cast<float>(across / det);
    if (!(u >= 0.0f && u <= 1.0f)) return false;
    float w;
    // w is solved from the larger e2 component so the division is by the better-conditioned value.
    if (std::fabs(e2a) > std::fabs(e2b)) {
        if (e2a == 0.0f) return false;
        w = (pa - u * e1a) / e2a;
    } else {
        if (e2b == 0.0f) return false;
        w = (pb - u * e1b) / e2b;
    }
    // The point is inside when u, w and u + w all lie in [0, 1].
    if (!(w >= 0.0f && u + w <= 1.0f)) return false;
    // Any nonzero answer from the texture test rejects an otherwise valid crossing.
    if (Mesh3D_TraceTexture(level, face, w, u) != 0) return false;
    *out = Crossing{t, d, p, n};
    return true;
}

// The face's world material: entry 1 for a face without one of its own.
GameMaterial* FaceMaterial(World* world, const CollisionMesh* mesh, const CollisionFace& face) {
    // No world gives no material.
    if (!world) return nullptr;
    const uint16_t surface = mesh->ptMaterials[face.nMaterial].nSurface;
    return World_GetMaterialFromID(world, surface == kNoSurface ? 1 : surface);
}

// The bone of V0, or of V1 when V1 and V2 agree against V0.
int32_t FaceBone(const CollisionMesh* mesh, const CollisionFace& face) {
    // For example bones 3, 5, 5 give 5; 3, 3, 5 give 3; three different bones give 3.
    const int32_t b0 = mesh->ptVertices[face.anVertex[0]].nBone;
    const int32_t b1 = mesh->ptVertices[face.anVertex[1]].nBone;
    const int32_t b2 = mesh->ptVertices[face.anVertex[2]].nBone;
    return b1 != b0 && b1 == b2 ? b1 : b0;
}

// Best candidate of one line.
struct Best {
    bool has = false;
    double fDistance = 0;
    bool isFront = false;
    Real32x3 vPoint{};
    Real32x3 vNormal{};
    double d = 0;
    int32_t nFace = -1;
    // 1 when the latest winner was chosen by the band rule of Takes rather than by being clearly
    // nearer.
    int32_t nNearTie = 0;
};

// The nearest-hit rule: whether a candidate at h facing front replaces the best.
bool Takes(Best* best, double h, bool isFront) {
    // For example, with kBand 40.96 and the best at 100, a candidate at 50 is clearly nearer and
    // wins outright; with the best at 80 it is within the band, and wins unless it is met from the
    // back while the best is met from the front.
    if (!best->has || best->fDistance > h + kBand) {
        best->nNearTie = 0;
        return true;
    }
    const double b = best->fDistance;
    if (h < b && b <= h + kBand) {
        if (!isFront && best->isFront) return false;
        best->nNearTie = 1;
        return true;
    }
    // A candidate up to a band farther than the best still wins when it is met from the front and
    // the best from the back; with the best at 50, a front candidate at 70 wins over a back best.
    if (h - kBand < b && b <= h && isFront && !best->isFront) {
        best->nNearTie = 1;
        return true;
    }
    return false;
}

// The vertices and face boxes of one handler call, found when the first line
// needs them.
struct Placement {
    // Stays null until the first line that passes the sphere check, so a handler call places the
    // mesh at most once.
    const BoneDynCubeObjPlaced* ptPlaced = nullptr;
};

// The same min and max expressions as CrossFace's rejection, once per face;
// the entries up to the next multiple of four hold empty boxes, which every
// box leaves out, so that the candidates are listed four faces at a time.
void BoxFaces(const CollisionMesh* mesh, const Real32x3* placed, float* box, int32_t stride) {
    float* row[6];
    for (int32_t k = 0; k < 6; ++k) row[k] = box + k * stride;
    // Padding entries hold the inverted box, whose highest corner lies below every search box.
    for (int32_t i = mesh->nFaces; i < stride; ++i)
        for (int32_t k = 0; k < 6; ++k) row[k][i] = (k & 1) ? -HUGE_VALF : HUGE_VALF;
    for (int32_t i = 0; i < mesh->nFaces; ++i) {
        const CollisionFace& f = mesh->ptFaces[i];
        const Real32x3& w0 = placed[f.anVertex[0]];
        const Real32x3& w1 = placed[f.anVertex[1]];
        const Real32x3& w2 = placed[f.anVertex[2]];
        row[0][i] = std::min(std::min(w0.x, w1.x), w2.x);
        row[1][i] = std::max(std::max(w0.x, w1.x), w2.x);
        row[2][i] = std::min(std::min(w0.y, w1.y), w2.y);
        row[3][i] = std::max(std::max(w0.y, w1.y), w2.y);
        row[4][i] = std::min(std::min(w0.z, w1.z), w2.z);
        row[5][i] = std::max(std::max(w0.z, w1.z), w2.z);
    }
}

// CrossFace's first rejection from the face boxes, without gathering the corners.
inline bool FaceOutside(const BoneDynCubeObjPlaced& placed, int32_t i, const Box& box) {
    // Rows by offset: 0 lowest x, s highest x, 2s lowest y, 3s highest y, 4s lowest z, 5s highest
    // z.
    const float* b = placed.afFaceBox;
    const int32_t s = placed.nStride;
    return static_cast<int>(b[s + i] < box.lo.x) | static_cast<int>(b[i] > box.hi.x) |
           static_cast<int>(b[3 * s + i] < box.lo.y) | static_cast<int>(b[2 * s + i] > box.hi.y) |
           static_cast<int>(b[5 * s + i] < box.lo.z) | static_cast<int>(b[4 * s + i] > box.hi.z);
}

// The faces whose boxes meet the box, in face order; CrossFace tests them again.
int32_t ListCandidates(const BoneDynCubeObjPlaced& placed, int32_t faces, const Box& box) {
    const int32_t stride = placed.nStride;
    const float* lx = placed.afFaceBox;
    const float* hx = lx + stride;
    const float* ly = hx + stride;
    const float* hy = ly + stride;
    const float* lz = hy + stride;
    const float* hz = lz + stride;
    int32_t n = 0;
#if defined(__SSE2__)
    // Four faces at a time, with the comparisons of the loop below; the
    // indices of the faces kept are packed to the front of four slots (the
    // list has room: it never runs ahead of the faces).
    alignas(16) static const int32_t kPacked[16][4] = {
        {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {2, 0, 0, 0}, {0, 2, 0, 0}, {1, 2, 0, 0},
        {0, 1, 2, 0}, {3, 0, 0, 0}, {0, 3, 0, 0}, {1, 3, 0, 0}, {0, 1, 3, 0}, {2, 3, 0, 0}, {0, 2, 3, 0},
        {1, 2, 3, 0}, {0, 1, 2, 3}};
    // Indexed by the four-bit kept mask: the number of faces the group keeps.
    static const int32_t kCount[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
    const __m128 blx = _mm_set1_ps(box.lo.x), bhx = _mm_set1_ps(box.hi.x), bly = _mm_set1_ps(box.lo.y),
                 bhy = _mm_set1_ps(box.hi.y), blz = _mm_set1_ps(box.lo.z), bhz = _mm_set1_ps(box.hi.z);
    // Reading up to the next multiple of four stays inside the stride, and the padded entries are
    // always outside.
    const int32_t whole = (faces + 3) & ~3;
    for (int32_t i = 0; i < whole; i += 4) {
        __m128 outside = _mm_cmplt_ps(_mm_loadu_ps(hx + i), blx);
        outside = _mm_or_ps(outside, _mm_cmpgt_ps(_mm_loadu_ps(lx + i), bhx));
        outside = _mm_or_ps(outside, _mm_cmplt_ps(_mm_loadu_ps(hy + i), bly));
        outside = _mm_or_ps(outside, _mm_cmpgt_ps(_mm_loadu_ps(ly + i), bhy));
        outside = _mm_or_ps(outside, _mm_cmplt_ps(_mm_loadu_ps(hz + i), blz));
        outside = _mm_or_ps(outside, _mm_cmpgt_ps(_mm_loadu_ps(lz + i), bhz));
        // Bit j is set when face i + j is kept.
        const int kept = ~_mm_movemask_ps(outside) & 0xF;
        const __m128i slots = _mm_load_si128(reinterpret_cast<const __m128i*>(kPacked[kept]));
        const __m128i at = _mm_add_epi32(_mm_set1_epi32(i), slots);
        // All four slots are written whatever was kept; n only moves past the kept ones, so the
        // next store overwrites the rest.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(BoneDynCubeObj_anCandidate + n), at);
        n += kCount[kept];
    }
    return n;
#endif
    // Without SSE2: each index is written, and n moves on only when the face is inside.
    for (int32_t i = 0; i < faces; ++i) {
        const int isOutside = static_cast<int>(hx[i] < box.lo.x) | static_cast<int>(lx[i] > box.hi.x) |
                              static_cast<int>(hy[i] < box.lo.y) | static_cast<int>(ly[i] > box.hi.y) |
                              static_cast<int>(hz[i] < box.lo.z) | static_cast<int>(lz[i] > box.hi.z);
        BoneDynCubeObj_anCandidate[n] = i;
        n += 1 - isOutside;
    }
    return n;
}

void TraceLine(QTask* task, const CollisionMesh* mesh, const VirModel* level, const Real64x3& from,
               const Real64x3& to, TraceLinesResult* result, Placement* placement) {
    BoneDynCubeObj* o = Get(task);
    // Lines that miss the bounding sphere and box around the root leave the result untouched.
    if (!BoneDynCubeObj_SphereIntersectionCheck(task, &from, &to)) return;
    const Real64x3& position = o->tModelObj.tDynCubeObj.tQObj.vPosition;
    // Work is done relative to the object's position, in the same frame as the placed vertices.
    const Real32x3 a = RelativeTo(from, position), b = RelativeTo(to, position);
    const Real32x3 ab = Sub(b, a);
    const float length = Real32x3_Len(&ab);
    const Real32x3 dir = RelativeTo(to, from);

    Best best;
    Real32x3 e = b;
    // An earlier hit from another object seeds the best, so only a nearer face, or one winning by
    // the band rule, takes over.
    if (result->isHit) {
        e = RelativeTo(result->vHitPoint, position);
        const Real32x3 ae = Sub(e, a);
        best.has = true;
        best.fDistance = Real32x3_Len(&ae);
        best.isFront = result->ptFrontMaterial != nullptr;
    }
    if (!placement->ptPlaced) placement->ptPlaced = &Place(o, mesh);
    const BoneDynCubeObjPlaced& placed = *placement->ptPlaced;
    const bool hasFaceBoxes = placed.nStride > 0;
    Box near;
    if (!ClipToMesh(placed.tBounds, a, dir, &near)) return;
    // The search box runs from A only to the current best end point, so farther faces are left out
    // from the start.
    Box box = Overlap(BoxOf(a, e), near);
    bool isTaken = false;
    // Every box of the loop lies in the near box: faces outside it stay out.
    const int32_t count = hasFaceBoxes ? ListCandidates(placed, mesh->nFaces, near) : mesh->nFaces;
    for (int32_t k = 0; k < count; ++k) {
        const int32_t i = hasFaceBoxes ? BoneDynCubeObj_anCandidate[k] : k;
        if (hasFaceBoxes && FaceOutside(placed, i, box))
            continue;
        Crossing c;
        if (!CrossFace(placed, mesh, level, i, box, a, dir, &c)) continue;
        // The hit distance from A along the segment: the segment length times t.
        const double h = static_cast<double>(length) * c.t;
        const bool isFront = c.d < 0.0;
        if (!Takes(&best, h, isFront)) continue;
        best.has = true;
        best.fDistance = h;
        best.isFront = isFront;
        best.vPoint = c.vPoint;
        best.vNormal = c.vNormal;
        best.d = c.d;
        best.nFace = i;
        // Each new best shrinks the box to the span from A to the new hit point.
        box = Overlap(BoxOf(a, c.vPoint), near);
        isTaken = true;
    }
    if (!isTaken) return;
    // A previous hit at the same or a smaller distance keeps the result.
    if (result->isHit && result->fDistance <= best.fDistance) return;

    const CollisionFace& face = mesh->ptFaces[best.nFace];
    GameMaterial* material = FaceMaterial(World_ptActiveWorld, mesh, face);
    Real32x3 n = best.vNormal;
    // A zero normal is left as it is.
    if (n.x != 0.0f || n.y != 0.0f || n.z != 0.0f) Real32x3_Normalize(&n);
    result->ptHitObject = task;
    result->vHitPoint = Real64x3{position.x + best.vPoint.x, position.y + best.vPoint.y, position.z + best.vPoint.z};
    result->vModelHitPoint = best.vPoint;
    // The world normal is turned back into the model's frame through the transposed orientation.
    Real32x9_MulTransposedReal32x3(&result->vModelNormal, &o->tModelObj.mOrientation, &n);
    result->vNormal = n;
    result->nBone = FaceBone(mesh, face);
    result->nFace = best.nFace;
    // The material goes to the front or back slot by the side the face was met from.
    result->ptFrontMaterial = best.isFront ? material : nullptr;
    result->ptBackMaterial = best.isFront ? nullptr : material;
    result->nSideFlag = best.nNearTie;
    result->isHit = 1;
    result->fDistance = best.fDistance;
    result->fLight = 1.0f;
}

// Linked only when the cube module has created its closest-vertex event.
void LinkClosestVertex() {
    const QTaskEvent event = QCube_GetGetClosestVertexQTaskEvent();
    if (event == QTASK_EVENT_NULL) return;
    QTask_LinkQTaskEventHandlerFn(BoneDynCubeObj_t.eQTaskType, event, BoneDynCubeObj_GetClosestVertex);
}

}  // namespace

// ---- Registration ----

void BoneDynCubeObj_GenericOpen() {
    // The type derives from ModelObj, so its size must cover the whole BoneDynCubeObj record.
    const QTaskType type = BoneDynCubeObj_t.eQTaskType =
        QTask_NewQTaskType("BoneDynCubeObj", sizeof(BoneDynCubeObj), ModelObj_GetQTaskType(), 0);
    BoneDynCubeObj_t.eInterpolate = QTask_NewQTaskEventNoContextFn(type, "Interpolate");
    BoneDynCubeObj_t.eCollisionEval = QTask_NewQTaskEventFn(type, "CollisionEval");
    // Handlers that bring the object into play at all: run, delete, enter, camera target, traces,
    // line of sight, collision, world registration, placement and attaching.
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_RUN, BoneDynCubeObj_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_DELETE, BoneDynCubeObj_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_ENTER, BoneDynCubeObj_EnterHandler);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_GET_CAMERA_TARGET, BoneDynCubeObj_GetCameraTargetInfoHandler);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_TRACE_LINES, BoneDynCubeObj_TraceLinesHandler);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_LINE_OF_SIGHT, BoneDynCubeObj_LineOfSightHandler);
    QTask_LinkQTaskEventHandlerFn(type, BoneDynCubeObj_t.eCollisionEval, BoneDynCubeObj_CollisionEvaluateHandler);
    QTask_LinkQTaskEventHandlerFn(type, DynCubeObj_GetRegisterQTaskEvent(), BoneDynCubeObj_RegisterHandler);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_SET_POSITION, BoneDynCubeObj_SetPositionHandler);
    QTask_LinkQTaskEventHandlerFn(type, Attach_GetAttachEvent(), BoneDynCubeObj_AttachHandler);
}

// The type goes first, then the two events; the module record is then reset to undefined and null.
void BoneDynCubeObj_GenericClose() {
    QTask_DeleteQTaskType(BoneDynCubeObj_t.eQTaskType);
    QTask_DeleteQTaskEvent(BoneDynCubeObj_t.eCollisionEval);
    QTask_DeleteQTaskEventNoContext(BoneDynCubeObj_t.eInterpolate);
    BoneDynCubeObj_t = BoneDynCubeObjModule{};
}

void BoneDynCubeObj_Open() {
    BoneDynCubeObj_GenericOpen();
    LinkClosestVertex();
}

void BoneDynCubeObj_Close() { BoneDynCubeObj_GenericClose(); }

QTaskType BoneDynCubeObj_GetQTaskType() { return BoneDynCubeObj_t.eQTaskType; }
ParameterList* BoneDynCubeObj_GetSerializeParameterList() { return ModelObj_GetSerializeParameterList(); }
QTaskEvent BoneDynCubeObj_GetInterpolateQTaskEvent() { return BoneDynCubeObj_t.eInterpolate; }
QTaskEvent BoneDynCubeObj_GetCollisionEvalQTaskEvent() { return BoneDynCubeObj_t.eCollisionEval; }

// ---- Set-up and model ----

void BoneDynCubeObj_Init(QTask* object, World* world) {
    // The ModelObj part is set up first; the skinned fields follow.
    ModelObj_Init(object, world);
    BoneDynCubeObj* o = Get(object);
    o->isDirty = 0;
    o->nBones = 0;
    o->vRootOffset = {0, 0, 0};
    o->ptHierarchy = nullptr;
    o->ptRestOffsets = nullptr;
    o->atBones = nullptr;
    // A radius of 1 until a model sets the real one.
    o->fModelRadius = 1.0f;
    o->nSources = 0;
    o->anBloodStains = nullptr;
    o->fBlinkWeight = 0.0f;
    o->nMorph = 0;
    o->nPose = 0;
    o->ptPlaced = nullptr;
}

void BoneDynCubeObj_SetLODVirModel(QTask* object, LODVirModel* model) {
    BoneDynCubeObj* o = Get(object);
    // Setting the same model again changes nothing, not even the pose counter.
    if (o->tModelObj.ptLODVirModel == model) return;
    // Any placement of the old model is dropped and the pose counter moves on.
    ++o->nPose;
    FreePlaced(o);
    const MeshHeader* header = FirstLevelHeader(model);
    // A skeleton needs its topology and rest offsets; anything else counts as boneless.
    const bool hasBones = header && header->nBones > 0 && header->ptHierarchy && header->ptRestOffsets;
    Hierarchy* key = hasBones ? header->ptHierarchy : nullptr;
    // Bone records survive a model change only when the new model shares the same hierarchy.
    if (!model || key != o->ptHierarchy) FreeBones(o);
    if (model) {
        o->ptRestOffsets = hasBones ? header->ptRestOffsets : nullptr;
        o->fModelRadius = Mesh3D_GetLODVirModelRadius(model);
        o->nBones = hasBones ? header->nBones : 0;
        o->isDirty = 1;
        // The root offset is the rest offset of bone 0.
        o->vRootOffset = hasBones ? Real32x3{o->ptRestOffsets[0], o->ptRestOffsets[1], o->ptRestOffsets[2]}
                                  : Real32x3{0, 0, 0};
        // After FreeBones the stored hierarchy is null, so a new skeleton always reaches this
        // allocation.
        if (hasBones && key != o->ptHierarchy) {
            o->atBones = static_cast<BoneRecord*>(
                Mem_AllocFn(sizeof(BoneRecord) * static_cast<size_t>(o->nBones), alignof(BoneRecord)));
            for (int32_t i = 0; i < o->nBones; ++i) ResetBone(&o->atBones[i], o->ptRestOffsets + 3 * i);
            o->ptHierarchy = key;
        }
    } else {
        o->fModelRadius = 1.0f;
        o->nBones = 0;
        o->isDirty = 0;
        o->ptRestOffsets = nullptr;
    }
    ModelObj_SetLODVirModel(object, model, 0);
    // The placement cache is made here so that traces never allocate.
    if (header && header->nFormat == 0 && header->ptCollision) {
        const CollisionMesh* m = header->ptCollision;
        const auto fits = [](const CollisionMesh& c) { return c.nVertices <= MESH_MAX_BONE_COLLISION_VERTICES; };
        // Each slot gets a mesh that fits, so when only one fits the cache is sized for that one
        // twice.
        if (fits(m[0]) || fits(m[1])) MakePlaced(o, fits(m[0]) ? &m[0] : &m[1], fits(m[1]) ? &m[1] : &m[0]);
    }
    if (model) BoneDynCubeObj_InitBloodStains(object);
    else BoneDynCubeObj_DeInitBloodStains(object);
}

// Dropping the model frees the bones, the placement and the blood stains.
void BoneDynCubeObj_DeInit(QTask* object) { BoneDynCubeObj_SetLODVirModel(object, nullptr); }

void BoneDynCubeObj_InitBloodStains(QTask* object) {
    // Both blood-stain calls do nothing for tasks of other types.
    if (!IsSkinned(object)) return;
    BoneDynCubeObj* o = Get(object);
    if (o->anBloodStains) return;
    const MeshHeader* header = FirstLevelHeader(o->tModelObj.ptLODVirModel);
    // The slot count lives in the render side's record behind the header's
    // link; without a render back end the link stays 0 and the skin gets no
    // slots.
    if (!header || header->nLightmapLink == 0) return;
}

void BoneDynCubeObj_DeInitBloodStains(QTask* object) {
    if (!IsSkinned(object)) return;
    BoneDynCubeObj* o = Get(object);
    if (o->anBloodStains) Mem_DeAlloc(o->anBloodStains);
    o->anBloodStains = nullptr;
}

// ---- Skeleton ----

void BoneDynCubeObj_UpdateHierarchy(QTask* object) {
    BoneDynCubeObj* o = Get(object);
    // Nothing happens unless the pose is marked dirty and the skeleton exists.
    if (!o->isDirty || !o->ptHierarchy || !o->atBones) return;
    // Child tasks handling Interpolate run first.
    QTask_TriggerQTaskEventChildrenNoContext(object, BoneDynCubeObj_t.eInterpolate);
    // A source may have changed the model while interpolating.
    if (!o->atBones) return;
    BoneRecord* bones = o->atBones;
    const int32_t count = o->nBones;
    bones[0].vPosition = o->vRootOffset;
    // The root's callback receives the root as both parent and bone.
    if (bones[0].pfCallback) bones[0].pfCallback(object, &bones[0], &bones[0]);
    MatrixFromQuat(&bones[0].mOrientation, bones[0].qRotation);

    // The children of bone k are the next bones after those of bone k - 1.
    const uint8_t* topology = Hierarchy_GetTopology(o->ptHierarchy);
    // topology[p] is bone p's child count, and children take the next free indices; for example
    // {2, 1, 0, 0} gives bone 0 the children 1 and 2, and bone 1 the child 3.
    int32_t next = 1;
    for (int32_t p = 0; p < next && next < count; ++p) {
        const BoneRecord& parent = bones[p];
        for (int32_t c = 0; c < topology[p] && next < count; ++c, ++next) {
            BoneRecord& bone = bones[next];
            // Composed in place: after the pass each qRotation holds the rotation relative to the
            // object, not to the parent.
            ParentTimesLocal(&bone.qRotation, parent.qRotation, bone.qRotation);
            const float* rest = o->ptRestOffsets + 3 * next;
            const Real32x3 offset = {rest[0], rest[1], rest[2]};
            Real32x9_MulReal32x3(&bone.vPosition, &parent.mOrientation, &offset);
            bone.vPosition.x += parent.vPosition.x;
            bone.vPosition.y += parent.vPosition.y;
            bone.vPosition.z += parent.vPosition.z;
            // The callback runs after rotation and position are composed and before the matrix is
            // built, so a rotation it writes reaches the matrix.
            if (bone.pfCallback) bone.pfCallback(object, &bones[p], &bone);
            MatrixFromQuat(&bone.mOrientation, bone.qRotation);
        }
    }
    o->isDirty = 0;
    // A new pose counter invalidates the cached placement.
    ++o->nPose;
    const QTaskEvent update = Attach_GetUpdateAttachmentEvent();
    QTask_TriggerQTaskEventChildrenNoContext(object, update);
    // Attachments under the object and under its container follow the new pose.
    if (QTask* container = o->tModelObj.ptContainer) QTask_TriggerQTaskEventChildrenNoContext(container, update);
}

BoneRecord* BoneDynCubeObj_GetBone(QTask* object, int32_t bone) {
    BoneDynCubeObj* o = Get(object);
    // Null for a missing skeleton or a bone outside 0 to nBones − 1.
    if (!o->atBones || bone < 0 || bone >= o->nBones) return nullptr;
    return &o->atBones[bone];
}

void BoneDynCubeObj_GetBonePosition(QTask* object, Real64x3* out, int32_t bone) {
    // Unknown bones give the zero vector.
    BoneDynCubeObj_UpdateHierarchy(object);
    const BoneRecord* b = BoneDynCubeObj_GetBone(object, bone);
    *out = b ? ToWorld(Get(object)->tModelObj, b->vPosition) : Real64x3{};
}

void BoneDynCubeObj_GetBonePositionFromName(QTask* object, Real64x3* out, const char* name) {
    BoneDynCubeObj_GetBonePosition(object, out, Hierarchy_GetBone(Get(object)->ptHierarchy, name));
}

void BoneDynCubeObj_GetBoneOrientation(QTask* object, Real32x9* out, int32_t bone) {
    BoneDynCubeObj_UpdateHierarchy(object);
    const Real32x9& r = Get(object)->tModelObj.mOrientation;
    const BoneRecord* b = BoneDynCubeObj_GetBone(object, bone);
    const Real32x9& m = b ? b->mOrientation : kIdentity;
    // Object orientation times bone matrix, written out; the counter is the sum of both plus one.
    Real32x9 product = {r.m00 * m.m00 + r.m01 * m.m10 + r.m02 * m.m20, r.m00 * m.m01 + r.m01 * m.m11 + r.m02 * m.m21,
                        r.m00 * m.m02 + r.m01 * m.m12 + r.m02 * m.m22, r.m10 * m.m00 + r.m11 * m.m10 + r.m12 * m.m20,
                        r.m10 * m.m01 + r.m11 * m.m11 + r.m12 * m.m21, r.m10 * m.m02 + r.m11 * m.m12 + r.m12 * m.m22,
                        r.m20 * m.m00 + r.m21 * m.m10 + r.m22 * m.m20, r.m20 * m.m01 + r.m21 * m.m11 + r.m22 * m.m21,
                        r.m20 * m.m02 + r.m21 * m.m12 + r.m22 * m.m22, r.nOperations + m.nOperations + 1};
    *out = product;
}

void BoneDynCubeObj_GetBoneOrientationFromName(QTask* object, Real32x9* out, const char* name) {
    BoneDynCubeObj_GetBoneOrientation(object, out, Hierarchy_GetBone(Get(object)->ptHierarchy, name));
}

void BoneDynCubeObj_GetRootPosition(const QTask* object, Real64x3* out) {
    // Uses the stored root offset without updating the hierarchy.
    const BoneDynCubeObj* o = Get(object);
    *out = ToWorld(o->tModelObj, o->vRootOffset);
}

float BoneDynCubeObj_GetRadius(const QTask* object) {
    // Other task types count as radius 1.
    if (!IsSkinned(object)) return 1.0f;
    const BoneDynCubeObj* o = Get(object);
    // Covers a mesh radius around the root offset from the object's position.
    return Real32x3_Len(&o->vRootOffset) + o->fModelRadius;
}

void BoneDynCubeObj_GetMagicVertexLocalPos(const QTask* object, int32_t n, Real64x3* out) {
    *out = Real64x3{};
    // Rebuilding changes only the skeleton, which is the object's cache.
    QTask* task = const_cast<QTask*>(object);
    BoneDynCubeObj* o = Get(task);
    const MeshHeader* header = FirstLevelHeader(o->tModelObj.ptLODVirModel);
    if (!header) return;
    const MagicVertex* vertex = Mesh3D_GetMagicVertex(header, n);
    // A negative bone index becomes a large unsigned value and is rejected here too.
    if (!vertex || vertex->nBone >= static_cast<uint32_t>(o->nBones)) return;
    BoneDynCubeObj_UpdateHierarchy(task);
    const BoneRecord* b = BoneDynCubeObj_GetBone(task, static_cast<int32_t>(vertex->nBone));
    if (!b) return;
    Real32x3 p = {vertex->x, vertex->y, vertex->z};
    Real32x9_MulReal32x3(&p, &b->mOrientation, &p);
    // Scale applies per axis after bone placement; the object's orientation is applied only by
    // BoneDynCubeObj_GetMagicVertexPos.
    const Real32x3& s = o->tModelObj.vScale;
    *out = Real64x3{(p.x + b->vPosition.x) * s.x, (p.y + b->vPosition.y) * s.y, (p.z + b->vPosition.z) * s.z};
}

void BoneDynCubeObj_GetMagicVertexPos(const QTask* object, int32_t n, Real64x3* out) {
    Real64x3 local;
    BoneDynCubeObj_GetMagicVertexLocalPos(object, n, &local);
    const ModelObj& m = Get(object)->tModelObj;
    Real64x3 turned;
    Real32x9_MulReal64x3(&turned, &m.mOrientation, &local);
    const Real64x3& p = m.tDynCubeObj.tQObj.vPosition;
    *out = Real64x3{p.x + turned.x, p.y + turned.y, p.z + turned.z};
}

void BoneDynCubeObj_SetBoneCallback(QTask* object, int32_t bone, BoneCallbackFn callback) {
    // Unknown bones are ignored.
    if (BoneRecord* b = BoneDynCubeObj_GetBone(object, bone)) b->pfCallback = callback;
}

int32_t BoneDynCubeObj_GetCreateBruiseRenderModeMethod() { return 0; }

int32_t BoneDynCubeObj_Exclude(QTask* object, int32_t flags) {
    const BoneDynCubeObj* o = Get(object);
    const ModelObj& m = o->tModelObj;
    const TransContext& camera = TransContext_tActiveTransContext;
    // Without a model the sphere is centred on the root offset with radius 1.
    Real32x3 local = o->vRootOffset;
    float radius = 1.0f;
    if (const MeshHeader* header = FirstLevelHeader(m.ptLODVirModel)) {
        local.x += header->vSphereCentre[0];
        local.y += header->vSphereCentre[1];
        local.z += header->vSphereCentre[2];
        // The radius is scaled by the largest scale axis.
        radius = header->vSphereRadius * std::max({m.vScale.x, m.vScale.y, m.vScale.z});
    }
    Real32x3 centre = RelativeTo(ToWorld(m, local), camera.vCamera);
    // The centre is moved into camera space before the exclusion test.
    Real32x9_MulReal32x3(&centre, &camera.mCamera, &centre);
    return Mesh3D_ExcludeObject(&centre, radius, flags);
}

int32_t BoneDynCubeObj_SphereIntersectionCheck(const QTask* object, const Real64x3* start, const Real64x3* end) {
    const BoneDynCubeObj* o = Get(object);
    Real64x3 centre;
    BoneDynCubeObj_GetRootPosition(object, &centre);
    const double r = o->fModelRadius;
    const Real32x3 s = RelativeTo(*start, centre), e = RelativeTo(*end, centre);
    const Real32x3 d = RelativeTo(*end, *start);
    const Real32x3 cs = {-s.x, -s.y, -s.z};
    const double dd = Dot64(d, d);
    const double along = Dot64(cs, d);
    // A zero-length segment fails here (NaN).
    if (!(Dot64(cs, cs) - along * along / dd <= r * r)) return 0;
    // The segment's box must also reach the cube of half-side r around the centre.
    for (int32_t k = 0; k < 3; ++k) {
        const float a = Axis(s, k), b = Axis(e, k);
        if (std::min(a, b) > r || std::max(a, b) < -r) return 0;
    }
    return 1;
}

// ---- Handlers ----

void* BoneDynCubeObj_RunHandler(QTask* object) {
    // The object's own run only forwards the event to its children.
    QTask_TriggerQTaskEventChildrenNoContext(object, QTASK_EVENT_RUN);
    return nullptr;
}

void* BoneDynCubeObj_DeleteHandler(QTask* object) {
    // Taken out of the world before the model and its buffers are freed.
    if (World_ptActiveWorld) World_RemoveDynCubeObj(World_ptActiveWorld, object);
    BoneDynCubeObj_DeInit(object);
    return nullptr;
}

void* BoneDynCubeObj_EnterHandler(QTask* object, void* context) {
    BoneDynCubeObj* o = Get(object);
    // The pose is brought up to date before drawing.
    if (o->ptHierarchy) BoneDynCubeObj_UpdateHierarchy(object);
    const ModelObj& m = o->tModelObj;
    Real64x3 ahead;
    const Real64x3* position = nullptr;
    if (const Real32x3* v = m.tAttach.ptParentVelocity) {
        // With a parent velocity, the drawn position is moved ahead by that velocity times a
        // factor built from the draw delta time and the clock frequency.
        const double k = FlowClock_GetDrawDeltaTime() * static_cast<double>(FlowClock_GetFrequency()) / 1000.0;
        const Real64x3& p = m.tDynCubeObj.tQObj.vPosition;
        ahead = Real64x3{p.x + v->x * k, p.y + v->y * k, p.z + v->z * k};
        position = &ahead;
    }
    // A null context counts as flag 0.
    const int32_t flag = context ? *static_cast<const int32_t*>(context) : 0;
    BoneDynCubeObjDrawRequest request{position, object, nullptr, 0, nullptr, 0, flag != 0 ? 1 : 0};
    const int32_t method = Mesh3D_GetDrawBoneMeshRenderModeMethod();
    // A method index out of range or an empty table slot draws nothing.
    if (method >= 0 && method < RENDERMODE_MAX_METHODS)
        if (RenderModeMethodFn draw = RenderMode_tActiveRenderMode[method]) draw(&request);
    int32_t one = 1;
    SendToContainer(object, MagicObj_GetMagicObjEnterEvent(), &one);
    QTask_TriggerQTaskEventChildren(object, MagicObj_GetMagicObjEnterEvent(), &one);
    return nullptr;
}

void* BoneDynCubeObj_GetCameraTargetInfoHandler(QTask* object, void* context) {
    const BoneDynCubeObj* o = Get(object);
    auto* info = static_cast<CameraTargetInfo*>(context);
    info->vPosition = o->tModelObj.tDynCubeObj.tQObj.vPosition;
    info->vVelocity = {0, 0, 0};
    info->mOrientation = o->tModelObj.mOrientation;
    info->fDistance = o->fModelRadius;
    // zName must have room for the name and its terminator.
    if (info->zName) std::strcpy(info->zName, "Bone Object");
    return nullptr;
}

void* BoneDynCubeObj_TraceLinesHandler(QTask* object, void* context) {
    auto* request = static_cast<TraceLinesRequest*>(context);
    const BoneDynCubeObj* o = Get(object);
    // Meshes without faces are skipped for traces.
    const CollisionMesh* mesh = ChooseMesh(o, request->nCollisionMesh, true);
    if (!mesh) return nullptr;
    // Updating may move the pose counter and so force a new placement.
    BoneDynCubeObj_UpdateHierarchy(object);
    if (!World_PassesFilter(object, request->eFilterEvent, request->pFilterArgument)) return nullptr;
    // The filter may have taken the model away.
    if (mesh != ChooseMesh(o, request->nCollisionMesh, true)) return nullptr;
    const VirModel* level = FirstLevel(o->tModelObj.ptLODVirModel);
    // Shared by all lines of the request so the mesh is placed once.
    Placement placement;
    for (int32_t i = 0; i < request->nLines; ++i)
        TraceLine(object, mesh, level, request->ptFrom[i], request->ptTo[i], &request->ptResults[i], &placement);
    return nullptr;
}

void* BoneDynCubeObj_LineOfSightHandler(QTask* object, void* context) {
    auto* request = static_cast<LineOfSightRequest*>(context);
    const BoneDynCubeObj* o = Get(object);
    // Only mesh 0 is used; a mesh without faces gives nothing to test.
    const CollisionMesh* mesh = ChooseMesh(o, 0, false);
    if (!mesh) return nullptr;
    BoneDynCubeObj_UpdateHierarchy(object);
    if (!World_PassesFilter(object, request->eFilterEvent, request->pFilterArgument)) return nullptr;
    if (mesh != ChooseMesh(o, 0, false)) return nullptr;
    // Lines missing the bounding sphere keep the request as it is.
    if (!BoneDynCubeObj_SphereIntersectionCheck(object, request->ptFrom, request->ptTo)) return nullptr;
    const Real64x3& position = o->tModelObj.tDynCubeObj.tQObj.vPosition;
    const Real32x3 a = RelativeTo(*request->ptFrom, position), b = RelativeTo(*request->ptTo, position);
    const Real32x3 dir = RelativeTo(*request->ptTo, *request->ptFrom);
    const VirModel* level = FirstLevel(o->tModelObj.ptLODVirModel);
    Box near;
    const BoneDynCubeObjPlaced& placed = Place(Get(object), mesh);
    if (!ClipToMesh(placed.tBounds, a, dir, &near)) return nullptr;
    const Box box = Overlap(BoxOf(a, b), near);
    // Faces are tested in index order over the whole span from A to B, not nearest first.
    for (int32_t i = 0; i < mesh->nFaces; ++i) {
        Crossing c;
        if (!CrossFace(placed, mesh, level, i, box, a, dir, &c)) continue;
        request->isBlocked = 1;
        const CollisionFace& face = mesh->ptFaces[i];
        const uint16_t surface = mesh->ptMaterials[face.nMaterial].nSurface;
        // A face without a surface blocks the view completely.
        if (surface == kNoSurface) {
            request->fVisibility = 0.0f;
            return nullptr;
        }
        // Only faces met from the front dim the view; those met from the back still mark it
        // blocked but leave the visibility as it is.
        if (c.d < 0.0) {
            const GameMaterial* material =
                request->ptWorld ? World_GetMaterialFromID(request->ptWorld, surface) : nullptr;
            // A slot without a material counts as opaque.
            const float sight = material ? material->afValue[0] : 0.0f;
            request->fVisibility *= sight;
            if (sight == 0.0f) {
                request->fVisibility = 0.0f;
                return nullptr;
            }
        }
    }
    return nullptr;
}

void* BoneDynCubeObj_CollisionEvaluateHandler(QTask* object, void* context) {
    auto* eval = static_cast<BoneDynCubeObjCollisionEval*>(context);
    // Collisions with any other task count; the object never collides with itself.
    eval->isResult = eval->ptTask != object ? 1 : 0;
    return nullptr;
}

void* BoneDynCubeObj_RegisterHandler(QTask* object, void* context) {
    // Registration happens only once per object.
    if (DynCubeObj_IsRegistered(object)) return nullptr;
    auto* request = static_cast<DynCubeObjRegisterRequest*>(context);
    BoneDynCubeObj* o = Get(object);
    o->tModelObj.ptWorld = request->ptWorld;
    // Registered with the skinned radius around the object's position.
    World_RegisterDynCubeObjFirstTimeRadius(request->ptWorld, object, &o->tModelObj.tDynCubeObj.tQObj.vPosition,
                                            BoneDynCubeObj_GetRadius(object), request->nRegistrationClass);
    // Children and the container are registered with the same request.
    QTask_TriggerQTaskEventChildren(object, DynCubeObj_GetRegisterQTaskEvent(), context);
    SendToContainer(object, DynCubeObj_GetRegisterQTaskEvent(), context);
    return nullptr;
}

void* BoneDynCubeObj_SetPositionHandler(QTask* object, void* context) {
    const auto* pose = static_cast<const BoneDynCubeObjPose*>(context);
    BoneDynCubeObj* o = Get(object);
    // With an active world the move goes through it so its own records follow; otherwise only the
    // field is written.
    if (World_ptActiveWorld)
        World_MoveDynCubeObjRadius(World_ptActiveWorld, object, &pose->vPosition, o->tModelObj.tDynCubeObj.tQObj.fRadius);
    else
        o->tModelObj.tDynCubeObj.tQObj.vPosition = pose->vPosition;
    // The placement needs no pose bump: Place compares the matrix bits itself, and the vertices do
    // not depend on the position.
    o->tModelObj.mOrientation = pose->mOrientation;
    QTask_TriggerQTaskEventChildrenNoContext(object, Attach_GetUpdateAttachmentEvent());
    return nullptr;
}

void* BoneDynCubeObj_AttachHandler(QTask* object, void* context) {
    auto* link = static_cast<AttachLink*>(context);
    BoneDynCubeObj* o = Get(object);
    // The link receives pointers into live fields; the bone pointers stay valid until the bone
    // records are freed by a model change.
    link->ptParentPosition = &o->tModelObj.tDynCubeObj.tQObj.vPosition;
    link->ptParentOrientation = &o->tModelObj.mOrientation;
    const BoneRecord* bone = BoneDynCubeObj_GetBone(object, link->nBone);
    link->ptParentBone = bone ? &bone->vPosition : nullptr;
    link->ptParentBoneOrientation = bone ? &bone->mOrientation : nullptr;
    // Returns the object as the parent of the attachment.
    return object;
}

void* BoneDynCubeObj_GetClosestVertex(QTask* object, void* context) {
    const BoneDynCubeObj* o = Get(object);
    const ModelObj& m = o->tModelObj;
    const MeshHeader* header = FirstLevelHeader(m.ptLODVirModel);
    // Only objects flagged visible with a model take part.
    if (m.isVisible != 1 || !header) return nullptr;
    auto* request = static_cast<BoneDynCubeObjClosestVertex*>(context);
    const TransContext& camera = TransContext_tActiveTransContext;
    Real32x3 centre = RelativeTo(m.tDynCubeObj.tQObj.vPosition, camera.vCamera);
    Real32x9_MulReal32x3(&centre, &camera.mCamera, &centre);
    if (Mesh3D_ExcludeObject(&centre, o->fModelRadius, 0)) return nullptr;
    const float depth = centre.z - header->vSphereRadius;
    // The request's nearest depth moves to this object's near depth, never below 1.
    if (depth <= request->fNearestDepth) request->fNearestDepth = std::max(1.0f, depth);
    return nullptr;
}

// ---- Creation by model name, parts, rotation arrays ----

QTask* BoneDynCubeObj_New(QTask* parent, World* world, const char* name, const Real64x3* position,
                          const Real32x9* orientation) {
    LODVirModel* model = name ? MTP_GetLODVirModelExists(name) : nullptr;
    // A missing model name or model is fatal.
    if (!model) LDebug_Fatal("VirModel \"%s\" not available", name ? name : "");
    QTask* object = QTask_NewFn(parent, BoneDynCubeObj_t.eQTaskType, nullptr);
    BoneDynCubeObj_Init(object, world);
    BoneDynCubeObj* o = Get(object);
    // Position and orientation are set before the model.
    o->tModelObj.tDynCubeObj.tQObj.vPosition = *position;
    o->tModelObj.mOrientation = *orientation;
    BoneDynCubeObj_SetLODVirModel(object, model);
    if (world) {
        // Registered right away in the given world with the default registration class.
        DynCubeObjRegisterRequest request{0, world, DYNCUBEOBJ_REGISTRATION_CLASS};
        BoneDynCubeObj_RegisterHandler(object, &request);
    }
    return object;
}

void BoneDynCubeObj_CreateAttachObjects(QTask* object) {
    ModelObj* o = &Get(object)->tModelObj;
    // Any existing container is deleted first, so calling again rebuilds the attached objects.
    if (o->ptContainer) {
        QTask_Delete(o->ptContainer);
        o->ptContainer = nullptr;
    }
    const LODVirModel* slot = o->ptLODVirModel;
    // A container is made only when level 0 declares attach objects.
    if (!slot || slot->nLevels < 1 || Mesh3D_GetNumberOfAttachObject(slot->aptLevel[0]) < 1) return;
    o->ptContainer = MagicObjContainer_New(nullptr, object);
    ModelObj_CreateAttachObjects(object, o->ptContainer, object, 1, DynCubeObj_IsRegistered(object));
}

void BoneDynCubeObj_SLERP(Quat32* out, const Quat32* a, const Quat32* b, float t, int32_t n) {
    // Interpolates n quaternion pairs element by element with the same t.
    for (int32_t i = 0; i < n; ++i) Quat32_SLERP(&out[i], &a[i], &b[i], t);
}

void BoneDynCubeObj_SetMorph(QTask* task, int32_t value) { Get(task)->nMorph = value; }

int32_t BoneDynCubeObj_GetMorph(const QTask* task) { return BoneDynCubeObj_Get(task)->nMorph; }
