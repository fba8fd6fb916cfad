/*
 * Builds stencil-style shadow volumes for attached models, counts sun-facing triangles of protect
 * meshes, and holds a full-screen darkening layer. Each volume task asks its parent for a
 * ShadowInfo through the GetShadowInfo event and is registered or moved in the world with the
 * extrude length as its radius. On enter, every mesh piece uploads a transform and then extrudes
 * its near and far vertices, caps and silhouette quads into the shared batch; Flush only counts
 * and empties that batch. The frame callbacks reset the batch and drop protect requests. Because
 * ShadowVolume_IsSupported returns 0, isEnabled stays 0, and every enabled-gated path returns
 * early.
 */
#include "presentation/shadowvolume.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "level/flowclock.h"
#include "models/attach.h"
#include "models/bonedyncubeobj.h"
#include "models/mesh3d.h"
#include "models/mtp.h"
#include "models/mtpmodel.h"
#include "presentation/display.h"
#include "presentation/qcube.h"
#include "presentation/qsprite.h"
#include "presentation/rendercontext.h"
#include "presentation/skydome.h"
#include "presentation/transcontext.h"
#include "script/symbol.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

constexpr int32_t kProtectRequestsStep = 100;
// Byte layout of the mesh files' faces and edges.
constexpr int32_t kFaceSize = 28;
constexpr int32_t kEdgeSize = 8;

struct ShadowVolumeModule {
    int32_t isEnabled = 0;
    float fIntensity = 0.5f;
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    QTaskType eLayerType = QTASK_TYPE_UNDEFINED;
    QTaskEvent eGetShadowInfo = QTASK_EVENT_NULL;
    // Scratch for ExtrudeConvex: for each part vertex, up to two silhouette neighbours, with -1
    // for none.
    int32_t anNeighbour[2][SHADOWVOLUME_PART_MAX];
    DynCubeObj* ptLayer = nullptr;  // the static "ShadowLayer" object
    ShadowVolumeProtectRequest* ptRequests = nullptr;
    int32_t nRequests = 0;
    int32_t nRequestCapacity = 0;
    bool isCallbacksRegistered = false;
};
ShadowVolumeModule ShadowVolume_t;
ShadowVolumeBatch ShadowVolume_tBatch;

struct Face {
    uint32_t anVertex[3];
    uint32_t nEdgeMask;
    Real32x3 vNormal;
};

// memcpy reads the possibly unaligned file bytes; only the low 16 bits of each vertex word are
// used as the index.
Face ReadFace(const ShadowVolumePiece* part, int32_t i) {
    Face f;
    std::memcpy(&f, part->ptFirstFace + static_cast<size_t>(kFaceSize) * i, sizeof f);
    for (uint32_t& v : f.anVertex) v &= 0xFFFF;
    return f;
}

void ReadEdge(const ShadowVolumePiece* part, int32_t i, uint32_t* a, uint32_t* b) {
    uint32_t e[2];
    std::memcpy(e, part->ptFirstEdge + static_cast<size_t>(kEdgeSize) * i, sizeof e);
    *a = e[0] & 0xFFFF;
    *b = e[1] & 0xFFFF;
}


// Whether the face runs a -> b in its winding order.
bool HasDirectedEdge(const Face& f, uint32_t a, uint32_t b) {
    for (int32_t k = 0; k < 3; ++k)
        if (f.anVertex[k] == a && f.anVertex[(k + 1) % 3] == b) return true;
    return false;
}

// Adds 100 slots and copies the live requests across; the first call, from Open, starts from a
// null array.
void GrowRequests() {
    ShadowVolumeModule& m = ShadowVolume_t;
    const int32_t capacity = m.nRequestCapacity + kProtectRequestsStep;
    auto* grown = new ShadowVolumeProtectRequest[static_cast<size_t>(capacity)];
    for (int32_t i = 0; i < m.nRequests; ++i) grown[i] = m.ptRequests[i];
    delete[] m.ptRequests;
    m.ptRequests = grown;
    m.nRequestCapacity = capacity;
}

}  // namespace

const ShadowVolumeBatch* ShadowVolume_GetBatch() { return &ShadowVolume_tBatch; }

int32_t ShadowVolume_IsSupported() { return 0; }
void ShadowVolume_EnableShadowVolumes(int32_t on, float intensity) {
    // Since support is reported as 0, this stores 0 whatever is asked, though the intensity is
    // still kept for the layer.
    ShadowVolume_t.isEnabled = on && ShadowVolume_IsSupported() ? 1 : 0;
    ShadowVolume_t.fIntensity = intensity;
}
int32_t ShadowVolume_IsShadowVolumesEnabled() { return ShadowVolume_t.isEnabled; }
float ShadowVolume_GetIntensity() { return ShadowVolume_t.fIntensity; }

QTaskType ShadowVolume_GetQTaskType() { return ShadowVolume_t.eType; }
QTaskType ShadowLayer_GetQTaskType() { return ShadowVolume_t.eLayerType; }
QTaskEvent ShadowVolume_GetGetShadowInfoQTaskEvent() { return ShadowVolume_t.eGetShadowInfo; }

// The length is clamped first; when the trace toward the shadow side hits something, the distance
// to the hit replaces it. A hit 40 units away gives 40, unless that is below the minimum.
float ShadowVolume_CalcExtrudeLength(World* world, const Real64x3* position, float length) {
    if (length < SHADOWVOLUME_MIN_EXTRUDE) length = SHADOWVOLUME_MIN_EXTRUDE;
    if (length > SHADOWVOLUME_MAX_EXTRUDE) length = SHADOWVOLUME_MAX_EXTRUDE;
    // No sun (always on a dedicated server): nothing to trace toward.
    const SkyDomeLight* sun = SkyDome_GetDirlight();
    if (!world || !sun) return length;
    const Real64x3 to{position->x - length * sun->vDirection.x, position->y - length * sun->vDirection.y,
                      position->z - length * sun->vDirection.z};
    TraceLinesResult hit{};
    World_TraceLines(world, &hit, position, &to, 1, QTASK_EVENT_NULL, nullptr, SHADOWVOLUME_TRACE_MASK);
    if (!hit.ptHitObject) return length;
    const double dx = hit.vHitPoint.x - position->x, dy = hit.vHitPoint.y - position->y,
                 dz = hit.vHitPoint.z - position->z;
    const float d = static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
    return d < SHADOWVOLUME_MIN_EXTRUDE ? SHADOWVOLUME_MIN_EXTRUDE : d;
}

// ---- Placement ----

void ShadowVolume_Update(QTask* volume, int32_t isFirstRegistration) {
    // Recomputes the placement from the attach link and registers the volume for the first time or
    // moves it, with the extrude length as its world radius.
    ShadowVolumeTask* v = ShadowVolume_Get(volume);
    if (!ShadowVolume_t.isEnabled || !v->ptMesh) return;
    ShadowInfo& info = v->tInfo;
    // Cleared first so that a parent that does not answer the event leaves the volume uncast and
    // unowned.
    info.isCast = 0;
    info.ptOwner = nullptr;
    if (SkyDome_GetDirlight()) {
        QTask_TriggerQTaskEventParent(volume, ShadowVolume_t.eGetShadowInfo, &info);
        // Set back to 1 by each drawn enter, so the flag shows whether a frame drew this volume
        // since the parent last answered.
        info.isRecompute = 0;
    }
    // A first registration goes ahead even when nothing casts, so the volume is always placed
    // once.
    if (!info.isCast && !isFirstRegistration) return;
    const AttachLink& a = v->tAttach;
    if (!a.ptParentPosition || !a.ptParentOrientation) return;
    // The world orientation is the parent's times the local one, and the local offset is rotated
    // by the parent before it is added to the parent position.
    Real32x9_Multiply(&v->mOrientation, a.ptParentOrientation, &v->mLocalOrientation);
    Real32x3 offset;
    Real32x9_MulReal32x3(&offset, a.ptParentOrientation, &v->vLocalOffset);
    const Real64x3 at{a.ptParentPosition->x + offset.x, a.ptParentPosition->y + offset.y,
                      a.ptParentPosition->z + offset.z};
    if (isFirstRegistration)
        World_RegisterDynCubeObjFirstTimeRadius(v->ptWorld, volume, &at, info.vExtrudeLength,
                                                DYNCUBEOBJ_REGISTRATION_CLASS);
    else
        World_MoveDynCubeObjRadius(v->ptWorld, volume, &at, info.vExtrudeLength);
}

void* ShadowVolume_CreateHandler(QTask* task, void* context) {
    World_InitDynCubeObj(task);
    ShadowVolumeTask* v = ShadowVolume_Get(task);
    // The mesh is cleared before any early return, so every later handler treats a half-created
    // volume as inert.
    v->tInfo = ShadowInfo{SHADOWVOLUME_MIN_EXTRUDE, SHADOWVOLUME_MAX_EXTRUDE, 1, 1, nullptr};
    v->ptMesh = nullptr;
    const auto* rec = static_cast<const ModelObjCreateRecord*>(context);
    // The record's visible flag is the mode word: anything but 1 leaves the volume inert.
    if (!rec || rec->isVisible != 1) return nullptr;
    v->ptWorld = rec->ptWorld;
    v->mLocalOrientation = rec->mRelativeOrientation;
    v->vLocalOffset = rec->vRelativePosition;
    v->mOrientation = rec->mOrientation;
    v->tAttach = AttachLink{};
    v->tAttach.nAttachIndex = rec->nAttachIndex;
    v->tAttach.nBone = rec->nBone;
    // The parent fills the attach link's position, orientation and velocity pointers that Update
    // and the enter handler read.
    QTask_TriggerQTaskEventParent(task, Attach_GetAttachEvent(), &v->tAttach);
    v->ptMesh = rec->zModelName ? MTP_GetShadowVolumePtrByName(rec->zModelName) : nullptr;
    if (!v->ptMesh) return nullptr;
    v->tDynCubeObj.nDrawCallQueue = rec->nDrawCallQueue - 1;
    // Registers now only when the create record asks to; otherwise the register event does it
    // later.
    ShadowVolume_Update(task, rec->isRegister);
    return nullptr;
}

void* ShadowVolume_UpdateAttachmentHandler(QTask* task) {
    ShadowVolume_Update(task, 0);
    return nullptr;
}

void* ShadowVolume_RegisterHandler(QTask* task, void*) {
    ShadowVolume_Update(task, 1);
    return nullptr;
}

void* ShadowVolume_RemoveHandler(QTask* task, void*) {
    ShadowVolumeTask* v = ShadowVolume_Get(task);
    if (DynCubeObj_IsRegistered(task)) World_RemoveDynCubeObj(v->ptWorld, task);
    return nullptr;
}

// Deleting unregisters exactly as the remove event does.
void* ShadowVolume_DeleteHandler(QTask* task) { return ShadowVolume_RemoveHandler(task, nullptr); }

// ---- Drawing (inactive: never enabled) ----

void* ShadowVolume_EnterHandler(QTask* task, void*) {
    ShadowVolumeTask* v = ShadowVolume_Get(task);
    const SkyDomeLight* sun = SkyDome_GetDirlight();
    // The cull checks run against the camera-relative position, extrapolated by the parent
    // velocity in the same way as blob shadows.
    if (!ShadowVolume_t.isEnabled || !v->tInfo.isCast || !v->ptMesh || !sun) return nullptr;
    const TransContext& tc = TransContext_tActiveTransContext;
    const Real64x3& at = v->tDynCubeObj.tQObj.vPosition;
    Real64x3 rel{at.x - tc.vCamera.x, at.y - tc.vCamera.y, at.z - tc.vCamera.z};
    if (const Real32x3* vel = v->tAttach.ptParentVelocity) {
        const double ticks = static_cast<double>(FlowClock_GetDrawDeltaTime()) * FlowClock_GetFrequency() / 1000.0;
        rel.x += vel->x * ticks;
        rel.y += vel->y * ticks;
        rel.z += vel->z * ticks;
    }
    const double d2 = rel.x * rel.x + rel.y * rel.y + rel.z * rel.z;
    if (d2 > SHADOWVOLUME_DRAW_DISTANCE * SHADOWVOLUME_DRAW_DISTANCE) return nullptr;
    v->tInfo.isRecompute = 1;
    const Real32x3 centre{static_cast<float>(rel.x), static_cast<float>(rel.y), static_cast<float>(rel.z)};
    // Excluded volumes still count as drawn for isRecompute, but add nothing to the batch.
    if (Mesh3D_ExcludeObject(&centre, v->tInfo.vExtrudeLength, 0)) return nullptr;
    ShadowVolumeBatch& b = ShadowVolume_tBatch;
    // The first volume drawn in a frame queues the single layer object; StartFrameCallback clears
    // the flag.
    if (!b.isLayerQueued && ShadowVolume_t.ptLayer) {
        World_DrawManualDynCubeObj(reinterpret_cast<QTask*>(ShadowVolume_t.ptLayer));
        b.isLayerQueued = 1;
    }
    ++b.nActiveVolumes;
    QTask* owner = v->tInfo.ptOwner;
    if (owner) BoneDynCubeObj_UpdateHierarchy(owner);
    for (int32_t i = 0; i < v->ptMesh->nPieces; ++i) {
        const ShadowVolumePiece* part = &v->ptMesh->atPieces[i];
        const int32_t bone = part->anShadow[2];
        // A piece bound to a bone of the owner follows that bone; otherwise it uses the volume's
        // own orientation and centre.
        if (bone >= 0 && owner) {
            Real32x9 m;
            Real64x3 p;
            BoneDynCubeObj_GetBoneOrientation(owner, &m, bone);
            BoneDynCubeObj_GetBonePosition(owner, &p, bone);
            const Real32x3 pos{static_cast<float>(p.x - tc.vCamera.x), static_cast<float>(p.y - tc.vCamera.y),
                               static_cast<float>(p.z - tc.vCamera.z)};
            ShadowVolume_UploadMatrix(&m, &pos);
        } else {
            ShadowVolume_UploadMatrix(&v->mOrientation, &centre);
        }
        ShadowVolume_ExtrudeConvex(part, v->tInfo.vExtrudeLength, &sun->vDirection);
    }
    return nullptr;
}

// Stores the transform that the next ExtrudeConvex call reads, so it must come before each piece.
void ShadowVolume_UploadMatrix(const Real32x9* transform, const Real32x3* position) {
    ShadowVolume_tBatch.mPartTransform = *transform;
    ShadowVolume_tBatch.vPartPosition = *position;
}

int32_t ShadowVolume_ExtrudeConvex(const ShadowVolumePiece* part, float extrudeLength, const Real32x3* sunDirection) {
    ShadowVolumeBatch& b = ShadowVolume_tBatch;
    // anShadow[0] is the face count and anShadow[1] the vertex count. Any reject returns 0 without
    // moving the batch counters, so the vertices written are overwritten by the next piece.
    const int32_t faces = part->anShadow[0], vertices = part->anShadow[1];
    if (vertices < 0 || vertices > SHADOWVOLUME_PART_MAX || faces < 0) return 0;
    // A flush is needed when the doubled vertices or a whole piece's index budget would overflow
    // the batch.
    if (b.nStartVertex + 2 * vertices > SHADOWVOLUME_MAX_VERTICES ||
        b.nStartIndex + SHADOWVOLUME_PART_INDICES > SHADOWVOLUME_MAX_INDICES)
        ShadowVolume_Flush();
    const Real32x9& t = b.mPartTransform;
    Real32x3 l;
    // The sun direction is brought into the piece's local frame and negated, so face normals are
    // compared in their own space.
    Real32x9_MulTransposedReal32x3(&l, &t, sunDirection);
    l = {-l.x, -l.y, -l.z};

    // Near vertex i at base + i, far at base + vertices + i.
    const int32_t base = b.nStartVertex;
    for (int32_t i = 0; i < vertices; ++i) {
        Real32x3 local, world;
        std::memcpy(&local, part->ptFirstVertex + 3 * i, sizeof local);
        Real32x9_MulReal32x3(&world, &t, &local);
        const Real32x3 nearV{world.x + b.vPartPosition.x, world.y + b.vPartPosition.y, world.z + b.vPartPosition.z};
        b.avVertex[base + i] = nearV;
        b.avVertex[base + vertices + i] = {nearV.x - extrudeLength * sunDirection->x,
                                           nearV.y - extrudeLength * sunDirection->y,
                                           nearV.z - extrudeLength * sunDirection->z};
    }
    int32_t n = b.nStartIndex;
    const auto room = [&n](int32_t count) { return n + count <= SHADOWVOLUME_MAX_INDICES; };
    const auto put = [&](int32_t index) { b.anIndex[n++] = static_cast<uint16_t>(index); };

    // Caps: lit faces near, the others far; each edge shared by a lit and an
    // unlit face keeps its bit.
    uint32_t silhouette = 0;
    for (int32_t i = 0; i < faces; ++i) {
        const Face f = ReadFace(part, i);
        if (f.anVertex[0] >= static_cast<uint32_t>(vertices) || f.anVertex[1] >= static_cast<uint32_t>(vertices) ||
            f.anVertex[2] >= static_cast<uint32_t>(vertices) || !room(3))
            return 0;
        const bool isLit = Real32x3_DotProduct(&f.vNormal, &l) >= 0.0f;
        // XOR keeps only edges with exactly one lit face: an edge shared by two lit faces toggles
        // twice back to 0, while one shared by a lit and an unlit face stays 1.
        if (isLit) silhouette ^= f.nEdgeMask;
        const int32_t off = base + (isLit ? 0 : vertices);
        // The 0, 2, 1 order reverses each face's winding in the index list.
        for (int32_t k : {0, 2, 1}) put(off + static_cast<int32_t>(f.anVertex[k]));
    }

    // Silhouette: two neighbours a vertex.
    auto& nb = ShadowVolume_t.anNeighbour;
    for (int32_t i = 0; i < SHADOWVOLUME_PART_MAX; ++i) nb[0][i] = nb[1][i] = -1;
    int32_t first = -1;
    for (int32_t e = 0; e < SHADOWVOLUME_PART_MAX; ++e) {
        if (!(silhouette >> e & 1u)) continue;
        uint32_t a, c;
        ReadEdge(part, e, &a, &c);
        if (a >= static_cast<uint32_t>(vertices) || c >= static_cast<uint32_t>(vertices)) return 0;
        for (uint32_t v : {a, c}) {
            const int32_t other = static_cast<int32_t>(v == a ? c : a);
            // A vertex on more than two silhouette edges cannot lie on a simple loop, so the piece
            // is rejected.
            if (nb[0][v] < 0)
                nb[0][v] = other;
            else if (nb[1][v] < 0)
                nb[1][v] = other;
            else
                return 0;
        }
        if (first < 0) first = e;
    }
    if (first >= 0) {
        uint32_t a, c;
        ReadEdge(part, first, &a, &c);
        // Walk the way the edge runs in a lit face.
        for (int32_t i = 0; i < faces; ++i) {
            const Face f = ReadFace(part, i);
            if (!HasDirectedEdge(f, a, c)) continue;
            // If the first face found with a to c is unlit, the walk is reversed to follow the lit
            // winding instead.
            if (Real32x3_DotProduct(&f.vNormal, &l) < 0.0f) std::swap(a, c);
            break;
        }
        int32_t from = static_cast<int32_t>(a), to = static_cast<int32_t>(c);
        for (int32_t step = 0; step < SHADOWVOLUME_PART_MAX && room(6); ++step) {
            // Each edge becomes a quad of two triangles: near from, near to, far from; then near
            // to, far to, far from.
            put(base + from);
            put(base + to);
            put(base + vertices + from);
            put(base + to);
            put(base + vertices + to);
            put(base + vertices + from);
            // Walking on to the neighbour of to that is not from, a loop 0-1-2-3 ends when to
            // returns to vertex 0, after 4 quads and 24 indices.
            const int32_t next = nb[0][to] == from ? nb[1][to] : nb[0][to];
            if (to == static_cast<int32_t>(a) || next < 0) break;
            from = to;
            to = next;
        }
    }
    // Commits the indices and both copies of the vertices only on success.
    b.nStartIndex = n;
    b.nStartVertex += 2 * vertices;
    return 1;
}

// No draw call is made; it only tallies batches and triangles, for example 96 indices as 32
// polygons, and then empties the batch.
void ShadowVolume_Flush() {
    ShadowVolumeBatch& b = ShadowVolume_tBatch;
    if (b.nStartIndex == 0) return;
    ++b.nFlushes;
    b.nPolygons += b.nStartIndex / 3;
    b.nStartIndex = 0;
    b.nStartVertex = 0;
}

void ShadowVolume_SetRenderState() {}

// ---- Protect meshes ----

int32_t ShadowVolume_ComputeProtectMeshIndices(const MeshHeader* mesh, const Real32x3* sunInMesh) {
    const RenderMesh* r = mesh ? mesh->ptRenderMesh : nullptr;
    if (!r || mesh->nKind != 3) return 0;
    int32_t count = 0;
    for (int32_t g = 0; g < r->nGroups; ++g) {
        const RenderMeshGroup& group = r->ptGroups[g];
        for (int32_t t = 0; t < group.nTriangles; ++t) {
            Real32x3 p[3];
            bool isInside = true;
            for (int32_t k = 0; k < 3; ++k) {
                const int32_t v = group.nVertexBase + group.pnIndices[3 * t + k];
                if (v >= r->nVertices) isInside = false;
                else
                    std::memcpy(&p[k], r->pbVertices + static_cast<size_t>(RENDERMESH_LIGHTMAP_VERTEX_STRIDE) * v,
                                sizeof p[k]);
            }
            if (!isInside) continue;
            const Real32x3 e1{p[1].x - p[0].x, p[1].y - p[0].y, p[1].z - p[0].z};
            const Real32x3 e2{p[2].x - p[0].x, p[2].y - p[0].y, p[2].z - p[0].z};
            const Real32x3 normal{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
            if (Real32x3_DotProduct(&normal, sunInMesh) >= 0.0f) count += 3;
        }
    }
    return count;
}

void ShadowVolume_InitProtectMesh(ShadowVolumeProtect* protect, LODVirModel* model, const Real64x3* /*position*/,
                                  const Real32x9* orientation) {
    const SkyDomeLight* sun = SkyDome_GetDirlight();
    if (!ShadowVolume_t.isEnabled || !sun) return;
    // Frees any earlier table first, so re-initialising after a sun change does not leak.
    ShadowVolume_DeInitProtectMesh(protect);
    if (!model) return;
    Real32x3 sunInModel;
    Real32x9_MulTransposedReal32x3(&sunInModel, orientation, &sun->vDirection);
    protect->nMeshes = model->nLevels;
    // Holds prefix offsets with one slot past the last level: counts of 30, 0 for a null level,
    // and 12 give 0, 30, 30, 42.
    protect->pnFirstIndex = new int32_t[static_cast<size_t>(model->nLevels) + 1];
    int32_t running = 0;
    for (int32_t i = 0; i < model->nLevels; ++i) {
        protect->pnFirstIndex[i] = running;
        const VirModel* level = model->aptLevel[i];
        if (level && level->ptModel)
            running += ShadowVolume_ComputeProtectMeshIndices(&level->ptModel->tHeader, &sunInModel);
    }
    protect->pnFirstIndex[model->nLevels] = running;
}

void ShadowVolume_DeInitProtectMesh(ShadowVolumeProtect* protect) {
    delete[] protect->pnFirstIndex;
    // Nulling the pointer means a second call deletes nothing.
    protect->pnFirstIndex = nullptr;
    protect->nMeshes = 0;
}

void ShadowVolume_ProtectModel(QTask* object, const ShadowVolumeProtect* protect, int32_t mesh) {
    ShadowVolumeModule& m = ShadowVolume_t;
    if (!m.isEnabled || !protect || !protect->pnFirstIndex) return;
    if (m.nRequests == m.nRequestCapacity) GrowRequests();
    const ModelObj* o = ModelObj_Get(object);
    // The request points into the object's own position and orientation, so it holds only until
    // EndFrameCallback clears the list at the end of the frame.
    m.ptRequests[m.nRequests++] =
        ShadowVolumeProtectRequest{object, protect, &o->tDynCubeObj.tQObj.vPosition, &o->mOrientation, mesh};
}

int32_t ShadowVolume_GetNumProtectRequests() { return ShadowVolume_t.nRequests; }

// The stencil device is absent: the requests stay as data for a back end.
void ShadowVolume_DrawProtectRequests() {}

// ---- The layer and the frame ----

void* ShadowLayer_EnterHandler(QTask*, void*) {
    if (!ShadowVolume_t.isEnabled) return nullptr;
    ShadowVolume_DrawProtectRequests();
    const RenderContext& r = RenderContext_tActiveRenderContext;
    // The grey falls as intensity rises: 0 gives 128, 0.5 gives 64, and 1 gives 0.
    const float c = (1.0f - ShadowVolume_t.fIntensity) * 128.0f;
    QSprite_RegisterBlank(r.fClipX, r.fClipY, r.fClipWidth, r.fClipHeight, c, c, c, SHADOWVOLUME_LAYER_FLAGS, -1);
    return nullptr;
}

void ShadowVolume_StartFrameCallback() {
    ShadowVolumeBatch& b = ShadowVolume_tBatch;
    // The flush and polygon tallies are not reset here and keep accumulating across frames.
    b.nStartIndex = b.nStartVertex = 0;
    b.nActiveVolumes = 0;
    b.isLayerQueued = 0;
}

// Only the count is dropped; the array and its capacity are kept for the next frame.
void ShadowVolume_EndFrameCallback() { ShadowVolume_t.nRequests = 0; }

void ShadowVolume_SetModeCallback() {}
void ShadowVolume_UnsetModeCallback() {
    ShadowVolumeBatch& b = ShadowVolume_tBatch;
    // Pending batch contents are discarded without being counted as a flush.
    b.nStartIndex = b.nStartVertex = 0;
}
void ShadowVolume_DestroyCallback() { ShadowVolume_UnsetModeCallback(); }
void ShadowVolume_RestoreCallback() { ShadowVolume_SetModeCallback(); }

// ---- Module ----

void ShadowVolume_Open() {
    ShadowVolumeModule& m = ShadowVolume_t;
    m.isEnabled = 0;
    m.fIntensity = 0.5f;
    // The batch is reset before any volume can exist, so a reopen starts from zero counters.
    ShadowVolume_tBatch = ShadowVolumeBatch{};
    const QTaskType base = DynCubeObj_GetQTaskType();
    const QTaskType t = m.eType = QTask_NewQTaskType("ShadowVolume", sizeof(ShadowVolumeTask), base, 0);
    const QTaskType layer = m.eLayerType = QTask_NewQTaskType("ShadowLayer", sizeof(DynCubeObj), base, 0);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, ShadowVolume_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Attach_GetUpdateAttachmentEvent(), ShadowVolume_UpdateAttachmentHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, ShadowVolume_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_ENTER, ShadowVolume_EnterHandler);
    QTask_LinkQTaskEventHandlerFn(t, DynCubeObj_GetRegisterQTaskEvent(), ShadowVolume_RegisterHandler);
    QTask_LinkQTaskEventHandlerFn(t, DynCubeObj_GetRemoveQTaskEvent(), ShadowVolume_RemoveHandler);
    QTask_LinkQTaskEventHandlerFn(layer, QTASK_EVENT_ENTER, ShadowLayer_EnterHandler);
    QTask_LinkQTaskEventHandlerFn(layer, DynCubeObj_GetRegisterQTaskEvent(), nullptr);
    QTask_LinkQTaskEventHandlerFn(layer, DynCubeObj_GetRemoveQTaskEvent(), nullptr);

    // The one static layer object, with no parent, is drawn only when a volume queues it in a
    // frame.
    QTask* layerTask = QTask_NewFn(nullptr, layer, nullptr);
    World_InitDynCubeObj(layerTask);
    m.ptLayer = DynCubeObj_Get(layerTask);
    m.ptLayer->nDrawCallQueue = SHADOWVOLUME_LAYER_QUEUE;

    m.eGetShadowInfo = QTask_NewQTaskEventFn(QTask_GetBaseQTaskType(), "GetShadowInfoEvent");
    Display_RegisterStartFrameCallback(ShadowVolume_StartFrameCallback);
    Display_RegisterEndFrameCallback(ShadowVolume_EndFrameCallback);
    // Remembered so that Close removes the frame callbacks only when Open added them.
    m.isCallbacksRegistered = true;
    Script_RegisterConst("TASKTYPE_SHADOWVOLUME", t);
    m.nRequests = 0;
    // Gives the request array its first 100 slots.
    GrowRequests();
}

void ShadowVolume_Close() {
    ShadowVolumeModule& m = ShadowVolume_t;
    if (m.isCallbacksRegistered) {
        Display_RemoveStartFrameCallback(ShadowVolume_StartFrameCallback);
        Display_RemoveEndFrameCallback(ShadowVolume_EndFrameCallback);
        m.isCallbacksRegistered = false;
    }
    delete[] m.ptRequests;
    m.ptRequests = nullptr;
    m.nRequests = m.nRequestCapacity = 0;
    if (m.eGetShadowInfo != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(m.eGetShadowInfo);
    m.eGetShadowInfo = QTASK_EVENT_NULL;
    // The layer object is deleted before its type, and both types are deleted last.
    if (m.ptLayer) QTask_Delete(reinterpret_cast<QTask*>(m.ptLayer));
    m.ptLayer = nullptr;
    if (m.eLayerType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eLayerType);
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    m.eLayerType = m.eType = QTASK_TYPE_UNDEFINED;
    m.isEnabled = 0;
}
