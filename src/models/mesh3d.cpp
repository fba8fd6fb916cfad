/*
 * Answers queries about loaded models (magic vertices, attach points, animated textures),
 * registers the render-mode method ids and task events of the mesh interface, and runs view-cone
 * exclusion and level-of-detail choice for whole objects. Open fills the shininess table, makes
 * two events on the base task type, asks the render mode for one method id per name in
 * kMethodNames order, and empties the spline cache; Close releases the methods in reverse order
 * and resets the ids. The view cone is kept in module state and rebuilt only when the active
 * transform or render context's time stamp changes. Bent spline collision vertices share one
 * static array, cached for a single segment, level and mesh.
 */
#include "models/mesh3d.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "foundation/memory.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "presentation/rendercontext.h"
#include "presentation/rendermode.h"
#include "presentation/transcontext.h"
#include "world/qobj.h"
#include "world/spline/splineobjsegment.h"

Real32x3 Mesh3D_atShininessFac[MESH3D_SHININESS_ENTRIES];
float Mesh3D_avOverrideFOV[4];
Real32x3 Mesh3D_atAmbientColor[MESH3D_AMBIENT_COLOURS];
Real32x3 Mesh3D_atFogColor[MESH3D_AMBIENT_COLOURS];
float Mesh3D_avFogDensity[MESH3D_AMBIENT_COLOURS];
// With a distance of 0, LevelFor's thresholds become endless, so a slot steps straight to its last
// level, where the cutoff of 10 decides whether it is dropped.
float Mesh3D_vRigidObjDistance = 0, Mesh3D_vBoneObjDistance = 0, Mesh3D_vSplineObjDistance = 0;
float Mesh3D_vRigidObjCutoff = 10, Mesh3D_vBoneObjCutoff = 10, Mesh3D_vSplineObjCutoff = 10;
// With a radius impact of 1, LevelFor's blended radius is the object's own radius and the ideal
// radius has no effect; with 0 it is the ideal radius alone.
float Mesh3D_vRadiusImpact = 1, Mesh3D_vIdealRadius = 0;

namespace {

// The order must match kMethodNames, and METHOD_COUNT must equal the number of -1s in anMethod's
// initializer.
enum Method {
    UPDATE_MESH,
    GENERIC_UV_FROM_RENDER_MODE_UV,
    RENDER_MODE_UV_FROM_GENERIC_UV,
    DRAW_RIGID_MESH,
    DRAW_FOREST,
    DRAW_BONE_MESH,
    DRAW_SPLINE_MESH,
    DRAW_LIGHTMAP_MESH,
    EXCLUDE_OBJECT,
    IS_TRANSPARENT,
    SET_CLIP_PLANE,
    METHOD_COUNT
};

constexpr const char* kMethodNames[METHOD_COUNT] = {
    "UpdateMesh",   "GenericUVFromRenderModeUV", "RenderModeUVFromGenericUV", "DrawRigidMesh",
    "DrawForest",   "DrawBoneMesh",              "DrawSplineMesh",            "DrawLightmapMesh",
    "ExcludeObject", "IsTransparent",            "SetClipPlane",
};

struct Mesh3DModule {
    // The ids stay -1 until Open and again after Close resets the module, so getters and
    // Mesh3D_ExcludeObject see -1 outside that span.
    int32_t anMethod[METHOD_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    QTaskEvent eGetLightsourcingData = QTASK_EVENT_NULL;
    QTaskEvent eChangeModel = QTASK_EVENT_NULL;
    // A default cone has isValid 0, which forces the first RefreshViewCone to compute it.
    Mesh3DViewCone tCone{};
};
Mesh3DModule Mesh3D_t;

const Model* ModelOf(const VirModel* model) { return model ? model->ptModel : nullptr; }

AnimTexture* AnimTextureOf(const VirModel* model, int32_t n) {
    const Model* m = ModelOf(model);
    if (!m || n < 0 || n >= m->nAnimTextures) return nullptr;
    return &m->atAnimTextures[n];
}

// This dereferences model; the animated-texture loops only reach it when the count is positive,
// which requires a model.
bool IsTextureIndex(const VirModel* model, int32_t n) { return n >= 0 && n < model->nTextures; }

// Each edge is the viewport's offset from the clip rectangle's centre, in half-sizes, times zoom
// (horizontal) or derived scale (vertical). For example, clip x 0 with half-width 320 gives cx
// 320; origin x 0 then gives vLeft = -1 * zoom. cos(atan(t)) equals 1/sqrt(1+t*t), so t = 1 gives
// about 0.7071.
void RefreshViewCone() {
    Mesh3DViewCone& c = Mesh3D_t.tCone;
    const uint32_t trans = TransContext_GetActiveTransContextTimeStamp();
    const uint32_t render = RenderContext_GetActiveRenderContextTimeStamp();
    if (c.isValid && c.nTransStamp == trans && c.nRenderStamp == render) return;
    const RenderContext& r = RenderContext_tActiveRenderContext;
    const TransContext& t = TransContext_tActiveTransContext;
    const float cx = r.fClipX + r.fClipHalfWidth;
    const float cy = r.fClipY + r.fClipHalfHeight;
    c.vLeft = (r.fOriginX - cx) / r.fClipHalfWidth * t.fZoom;
    c.vRight = (r.fEndX - cx) / r.fClipHalfWidth * t.fZoom;
    c.vTop = (r.fOriginY - cy) / r.fClipHalfHeight * t.fDerivedScale;
    c.vBottom = (r.fEndY - cy) / r.fClipHalfHeight * t.fDerivedScale;
    c.vCosLeft = std::cos(std::atan(c.vLeft));
    c.vCosRight = std::cos(std::atan(c.vRight));
    c.vCosTop = std::cos(std::atan(c.vTop));
    c.vCosBottom = std::cos(std::atan(c.vBottom));
    c.nTransStamp = trans;
    c.nRenderStamp = render;
    c.isValid = 1;
}

}  // namespace

void Mesh3D_Open() {
    Mesh3DModule& t = Mesh3D_t;
    for (int32_t i = 0; i < MESH3D_SHININESS_ENTRIES; ++i) {
        // 0.06666667 is 1/15, so entry 15 has f = 1 and becomes {0.7, 0.7, 41}, and entry 0
        // becomes {0, 0, 1}.
        const float f = static_cast<float>(i) * 0.06666667f;
        Mesh3D_atShininessFac[i] = {0.7f * f, 0.7f * f, 1.0f + 40.0f * f * f * f};
    }
    const QTaskType base = QTask_GetBaseQTaskType();
    t.eGetLightsourcingData = QTask_NewQTaskEventFn(base, "GetLightsourcingData");
    t.eChangeModel = QTask_NewQTaskEventNoContextFn(base, "ChangeModel");
    for (int32_t i = 0; i < METHOD_COUNT; ++i) t.anMethod[i] = RenderMode_NewMethod(kMethodNames[i]);
    // The cone is reset so stamps left from an earlier open cannot count as current.
    t.tCone = Mesh3DViewCone{};
    Mesh3D_HardwareOpen();
    for (float& v : Mesh3D_avOverrideFOV) v = 1.0f;
}

void Mesh3D_Close() {
    Mesh3DModule& t = Mesh3D_t;
    // Methods are released in the reverse of their creation order.
    for (int32_t i = METHOD_COUNT - 1; i >= 0; --i) RenderMode_DeleteMethod(t.anMethod[i]);
    QTask_DeleteQTaskEventNoContext(t.eChangeModel);
    QTask_DeleteQTaskEvent(t.eGetLightsourcingData);
    t = Mesh3DModule{};
}

int32_t Mesh3D_GetUpdateMeshRenderModeMethod() { return Mesh3D_t.anMethod[UPDATE_MESH]; }
int32_t Mesh3D_GetGenericUVFromRenderModeUVRenderModeMethod() {
    return Mesh3D_t.anMethod[GENERIC_UV_FROM_RENDER_MODE_UV];
}
int32_t Mesh3D_GetRenderModeUVFromGenericUVRenderModeMethod() {
    return Mesh3D_t.anMethod[RENDER_MODE_UV_FROM_GENERIC_UV];
}
int32_t Mesh3D_GetDrawRigidMeshRenderModeMethod() { return Mesh3D_t.anMethod[DRAW_RIGID_MESH]; }
int32_t Mesh3D_GetDrawForestRenderModeMethod() { return Mesh3D_t.anMethod[DRAW_FOREST]; }
int32_t Mesh3D_GetDrawBoneMeshRenderModeMethod() { return Mesh3D_t.anMethod[DRAW_BONE_MESH]; }
int32_t Mesh3D_GetDrawSplineMeshRenderModeMethod() { return Mesh3D_t.anMethod[DRAW_SPLINE_MESH]; }
int32_t Mesh3D_GetDrawLightmapMeshRenderModeMethod() { return Mesh3D_t.anMethod[DRAW_LIGHTMAP_MESH]; }
int32_t Mesh3D_GetExcludeObjectRenderModeMethod() { return Mesh3D_t.anMethod[EXCLUDE_OBJECT]; }
int32_t Mesh3D_GetIsTransparentRenderModeMethod() { return Mesh3D_t.anMethod[IS_TRANSPARENT]; }
int32_t Mesh3D_GetSetClipPlaneRenderModeMethod() { return Mesh3D_t.anMethod[SET_CLIP_PLANE]; }
QTaskEvent Mesh3D_GetGetLightsourcingDataQTaskEvent() { return Mesh3D_t.eGetLightsourcingData; }
QTaskEvent Mesh3D_GetChangeModelQTaskEventNoContext() { return Mesh3D_t.eChangeModel; }

const MagicVertex* Mesh3D_GetMagicVertex(const MeshHeader* header, int32_t n) {
    // Casting to unsigned turns a negative n into a huge value, so a single comparison rejects
    // both negative and too-large indexes; n = -1 becomes 0xFFFFFFFF.
    if (!header || static_cast<uint32_t>(n) >= static_cast<uint32_t>(header->nMagicVertices)) return nullptr;
    return &header->ptMagicVertices[n];
}

void Mesh3D_GetMagicVertexPos(const MeshHeader* header, int32_t n, Real32x3* out) {
    const MagicVertex* v = Mesh3D_GetMagicVertex(header, n);
    *out = v ? Real32x3{v->x, v->y, v->z} : Real32x3{0, 0, 0};
}

int32_t Mesh3D_GetNumberOfMagicVertex(const VirModel* model) {
    const Model* m = ModelOf(model);
    return m ? m->tHeader.nMagicVertices : 0;
}

const AttachObject* Mesh3D_GetAttachObject(const VirModel* model, int32_t n) {
    const Model* m = ModelOf(model);
    if (!m || n < 0 || n >= m->tHeader.nAttachPoints) return nullptr;
    return &m->tHeader.ptAttachPoints[n];
}

int32_t Mesh3D_GetNumberOfAttachObject(const VirModel* model) {
    const Model* m = ModelOf(model);
    return m ? m->tHeader.nAttachPoints : 0;
}

// Answers 1 when the slot is null, has no levels, or its first level has no model.
float Mesh3D_GetLODVirModelRadius(const LODVirModel* slot) {
    if (!slot || slot->nLevels < 1) return 1.0f;
    const Model* m = ModelOf(slot->aptLevel[0]);
    return m ? m->tHeader.vOuterRadius : 1.0f;
}

int32_t Mesh3D_GetAnimTextureCount(const VirModel* model) {
    const Model* m = ModelOf(model);
    return m ? m->nAnimTextures : 0;
}

int32_t Mesh3D_GetAnimTextureFrameCount(const VirModel* model, int32_t n) {
    const AnimTexture* a = AnimTextureOf(model, n);
    return a ? a->nFrames : 0;
}

void Mesh3D_SetAnimTextureFrame(const VirModel* model, int32_t n, int32_t frame) {
    if (AnimTexture* a = AnimTextureOf(model, n)) a->nCurrentFrame = frame;
}

// nCurrentFrame is an index into the model's texture list. The slot's own texture is kept in
// ptSaved so that Mesh3D_RestoreAnimTextures can put it back after drawing.
void Mesh3D_SetDrawAnimTextures(VirModel* model) {
    for (int32_t i = 0; i < Mesh3D_GetAnimTextureCount(model); ++i) {
        AnimTexture* a = AnimTextureOf(model, i);
        // A slot or frame outside the model's texture list has nothing to swap.
        if (!IsTextureIndex(model, a->nTextureSlot) || !IsTextureIndex(model, a->nCurrentFrame)) continue;
        a->ptSaved = model->aptTextures[a->nTextureSlot];
        model->aptTextures[a->nTextureSlot] = model->aptTextures[a->nCurrentFrame];
    }
}

void Mesh3D_RestoreAnimTextures(VirModel* model) {
    for (int32_t i = 0; i < Mesh3D_GetAnimTextureCount(model); ++i) {
        AnimTexture* a = AnimTextureOf(model, i);
        // This applies the same check as the swap, so only swapped slots are restored. If a frame
        // changes to an out-of-range index between the two calls, that slot keeps the frame's
        // texture.
        if (!IsTextureIndex(model, a->nTextureSlot) || !IsTextureIndex(model, a->nCurrentFrame)) continue;
        model->aptTextures[a->nTextureSlot] = a->ptSaved;
    }
}

// 4 bytes per animated texture, one int32 nCurrentFrame each; a model without animated textures
// needs 0.
int32_t Mesh3D_GetAnimTexBufferSize(const VirModel* model) { return 4 * Mesh3D_GetAnimTextureCount(model); }

// The buffer must hold Mesh3D_GetAnimTexBufferSize bytes; memcpy lets it be unaligned. A null
// buffer does nothing.
void Mesh3D_InitAnimTexBuffer(const VirModel* model, void* buffer) {
    if (!buffer) return;
    auto* out = static_cast<uint8_t*>(buffer);
    for (int32_t i = 0; i < Mesh3D_GetAnimTextureCount(model); ++i)
        std::memcpy(out + 4 * i, &AnimTextureOf(model, i)->nCurrentFrame, 4);
}

void Mesh3D_ApplyAnimTexBuffer(const VirModel* model, const void* buffer) {
    if (!buffer) return;
    const auto* in = static_cast<const uint8_t*>(buffer);
    for (int32_t i = 0; i < Mesh3D_GetAnimTextureCount(model); ++i)
        std::memcpy(&AnimTextureOf(model, i)->nCurrentFrame, in + 4 * i, 4);
}

int32_t Mesh3D_TraceTexture(const VirModel* /*model*/, int32_t /*face*/, float /*u*/, float /*v*/) { return 0; }

// Returns value unchanged; nothing is allocated.
void* Mesh3D_AllocateAnimTexIndexPointers(QTask* /*object*/, void* value) { return value; }

void Mesh3D_FreeAnimTexIndexPointers(void** a, void** b, void** c, void** d, void** e) {
    // Releases may happen while allocation is disabled. It is enabled around them and disabled
    // again only if it was disabled on entry.
    const int32_t wasEnabled = Mem_AllocationEnabled();
    if (!wasEnabled) Mem_EnableAllocation();
    for (void** p : {a, b, c, d, e}) {
        if (!p || !*p) continue;
        Mem_DeAlloc(*p);
        *p = nullptr;
    }
    if (!wasEnabled) Mem_DisableAllocation();
}

void Mesh3D_StaticMeshIlluminationFade(QTask* /*object*/) {}

int32_t Mesh3D_GetSplineMeshVertexList(QTask* /*object*/) { return 0; }

// The pointer always refers to the same module storage; its contents change when the cone is
// rebuilt.
const Mesh3DViewCone* Mesh3D_GetViewCone() {
    RefreshViewCone();
    return &Mesh3D_t.tCone;
}

int32_t Mesh3D_ExcludeObject(const Real32x3* centre, float radius, int32_t flags) {
    // The cone is brought up to date before the render mode's method runs.
    RefreshViewCone();
    const int32_t id = Mesh3D_t.anMethod[EXCLUDE_OBJECT];
    // An id of -1 (module not opened) or a missing function in the active render mode's table
    // leaves the object included: 0.
    if (id < 0 || !RenderMode_tActiveRenderMode[id]) return 0;
    // nResult starts at 0, so a method that writes nothing means "not excluded".
    Mesh3DExcludeRequest request{*centre, radius, flags, 0};
    RenderMode_tActiveRenderMode[id](&request);
    return request.nResult;
}

// ---- Spline-bent collision vertices ----

namespace {

// One list at a time: the segment, level and mesh it was bent for.
struct SplineVertexCache {
    // An empty cache can never match, since a null segment is rejected before the lookup.
    const QTask* ptSegment = nullptr;
    int32_t nLevel = -1;
    int32_t nMesh = -1;
    int32_t nCount = 0;
};
SplineVertexCache Mesh3D_tSplineCache;
Real32x3 Mesh3D_atSplineVertices[MESH3D_SPLINE_VERTICES];

}  // namespace

const Real32x3* Mesh3D_GetSplineMultiMeshVertexList(QTask* segment, int32_t level, int32_t mesh, int32_t /*unused0*/,
                                                    int32_t /*unused1*/, int32_t* count) {
    *count = 0;
    const QTaskType type = SplineObjSegment_GetTaskType();
    // The spline segment type is undefined while its module is closed; then every call answers
    // null with count 0.
    if (!segment || type == QTASK_TYPE_UNDEFINED || !QTask_IsQTaskTypeDerived(segment->nType, type)) return nullptr;
    SplineVertexCache& cache = Mesh3D_tSplineCache;
    // A hit returns the array as it is, without bending again; the key is only the pointer, level
    // and mesh.
    if (cache.ptSegment == segment && cache.nLevel == level && cache.nMesh == mesh) {
        *count = cache.nCount;
        return Mesh3D_atSplineVertices;
    }
    const LODVirModel* slot = ModelObj_Get(segment)->ptLODVirModel;
    // Only collision meshes 0 and 1 exist; level must fall within both the slot's levels and
    // MTP_MAX_LOD_LEVELS.
    if (!slot || level < 0 || level >= slot->nLevels || level >= MTP_MAX_LOD_LEVELS || mesh < 0 || mesh > 1)
        return nullptr;
    const VirModel* v = slot->aptLevel[level];
    if (!v || !v->ptModel || !v->ptModel->tHeader.ptCollision) return nullptr;
    const CollisionMesh& c = v->ptModel->tHeader.ptCollision[mesh];
    // The loader refuses larger meshes.
    if (c.nVertices > MESH3D_SPLINE_VERTICES) return nullptr;
    // Each vertex is bent along the segment into the shared array. The cache key is written only
    // after the whole list is filled.
    for (int32_t i = 0; i < c.nVertices; ++i) {
        const Real32x3 p{c.ptVertices[i].x, c.ptVertices[i].y, c.ptVertices[i].z};
        SplineObjSegment_TransformVertex(segment, &Mesh3D_atSplineVertices[i], &p);
    }
    // Early returns after a miss leave the old key and array untouched, so the earlier list stays
    // valid for its own key.
    cache = SplineVertexCache{segment, level, mesh, c.nVertices};
    *count = c.nVertices;
    return Mesh3D_atSplineVertices;
}

// The cache key cannot see changes to the bending, so a segment whose shape changes must be
// dropped here, or the old bent vertices would be returned.
void Mesh3D_InvalidateSplineMeshVertexList(const QTask* segment) {
    if (Mesh3D_tSplineCache.ptSegment == segment) Mesh3D_tSplineCache = SplineVertexCache{};
}

void Mesh3D_HardwareOpen() { Mesh3D_tSplineCache = SplineVertexCache{}; }

// ---- Whole-object view-cone tests and levels of detail ----

namespace {

// Null unless the slot has a first level with a model.
const MeshHeader* FirstHeader(const LODVirModel* slot) {
    if (!slot || slot->nLevels < 1 || !slot->aptLevel[0] || !slot->aptLevel[0]->ptModel) return nullptr;
    return &slot->aptLevel[0]->ptModel->tHeader;
}

bool IsSegment(const QTask* task) {
    const QTaskType type = SplineObjSegment_GetTaskType();
    return task && type != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(task->nType, type);
}

// The segment's own sphere: the root of its bent sphere tree, relative to its
// position; the object's bounding radius around the position without one.
void SegmentSphere(const QTask* segment, Real32x3* centre, float* radius) {
    // Only the first sphere tree (atSpheres[0]) is used, and only its root node.
    const SplineObjSegment* s = SplineObjSegment_Get(segment);
    const SplineObjSegmentSpheres& tree = s->atSpheres[0];
    if (tree.ptNodes && tree.nNodes > 0) {
        *centre = Real32x3{tree.ptNodes[0].x, tree.ptNodes[0].y, tree.ptNodes[0].z};
        *radius = tree.ptNodes[0].vRadius;
    } else {
        *centre = Real32x3{0, 0, 0};
        *radius = QObj_Get(segment)->fRadius;
    }
}

// The offset from the camera, turned into camera space, then tested.
int32_t ExcludeOffset(const Real64x3& position, const Real32x3& offset, float radius, int32_t flags) {
    const TransContext& camera = TransContext_tActiveTransContext;
    // The camera offset is taken in double before the conversion to float, which keeps the
    // offset's precision for positions far from the origin.
    Real32x3 centre = {static_cast<float>(position.x - camera.vCamera.x) + offset.x,
                       static_cast<float>(position.y - camera.vCamera.y) + offset.y,
                       static_cast<float>(position.z - camera.vCamera.z) + offset.z};
    // The camera matrix turns the world-aligned offset into camera space, which
    // Mesh3D_ExcludeObject expects.
    Real32x9_MulReal32x3(&centre, &camera.mCamera, &centre);
    return Mesh3D_ExcludeObject(&centre, radius, flags);
}

// The level of a slot for a centre at depth d, radius r and zoom z, with the
// kind's distance and cutoff settings.
int32_t LevelFor(const LODVirModel* slot, double d, double r, double z, double distance, double cutoff) {
    const int32_t n = slot->nLevels;
    if (n < 1) return 0;
    // Explicit mode measures e, the distance to the sphere's near side, times zoom. It is dropped
    // beyond the last table entry (index MTP_MAX_LOD_LEVELS-1), whatever n is.
    if (slot->isExplicitDistance) {
        const double e = d - r;
        if (e * z > slot->avDistance[MTP_MAX_LOD_LEVELS - 1]) return -1;
        int32_t level = 0;
        // A zero first distance skips level 0: n = 1 stays 0, n = 2 starts at 1, and larger n
        // start at 1.
        if (slot->avDistance[0] == 0.0f) level = n <= 2 ? n - 1 : 1;
        while (level < n - 1 && e * z > slot->avDistance[level]) ++level;
        return level;
    }
    // m blends the ideal radius and the object's radius by radius impact; for example, r 4, ideal
    // 2 and impact 0.5 give m = 3.
    const double m = (double(Mesh3D_vIdealRadius) - r) * (1.0 - double(Mesh3D_vRadiusImpact)) + r;
    const double e = d - m;
    // A centre no deeper than m (the camera inside or in front of the sphere) always uses level 0.
    if (e <= 0.0) return 0;
    // A zero distance setting or radius makes every level's threshold endless.
    const double t0 = m * distance > 0.0 ? 1.0 / (m * distance) : HUGE_VAL;
    const MeshHeader* first = FirstHeader(slot);
    const double size0 = first ? first->vLODSize : 0.0;
    auto threshold = [&](int32_t i) {
        const VirModel* v = slot->aptLevel[i];
        // Each level's threshold is t0 times the square of its LOD size over the first level's.
        // Level 0, a missing model, or a non-positive first size use t0 itself.
        if (i == 0 || size0 <= 0.0 || !v || !v->ptModel) return t0;
        const double ratio = v->ptModel->tHeader.vLODSize / size0;
        return t0 * ratio * ratio;
    };
    int32_t level = 0;
    while (level < n - 1 && threshold(level) * z > 1.0 / e) ++level;
    // Only the last level can be cut off. For example, with m 2 and cutoff 10, z*e above 20
    // returns -1.
    if (level == n - 1 && z * e > cutoff * m) return -1;
    return level;
}

// The depth of a point along the camera's view direction.
double DepthOf(const Real64x3& centre) {
    // The depth is the dot product of the offset from the camera with the camera matrix's third
    // row.
    const TransContext& camera = TransContext_tActiveTransContext;
    const Real32x9& c = camera.mCamera;
    return (centre.x - camera.vCamera.x) * c.m20 + (centre.y - camera.vCamera.y) * c.m21 +
           (centre.z - camera.vCamera.z) * c.m22;
}

}  // namespace

int32_t Mesh3D_ExcludeRigidMesh(QTask* object, int32_t flags) {
    const ModelObj* o = ModelObj_Get(object);
    Real32x3 offset = {0, 0, 0};
    float radius = 1.0f;
    // The sphere centre is turned by the orientation but not scaled; the radius is scaled by the
    // largest axis scale. For example, scale {1, 2, 0.5} with radius 3 gives 6. Without a header
    // the sphere is the position with radius 1.
    if (const MeshHeader* header = FirstHeader(o->ptLODVirModel)) {
        const Real32x3 sphere = {header->vSphereCentre[0], header->vSphereCentre[1], header->vSphereCentre[2]};
        Real32x9_MulReal32x3(&offset, &o->mOrientation, &sphere);
        radius = header->vSphereRadius * std::max({o->vScale.x, o->vScale.y, o->vScale.z});
    }
    return ExcludeOffset(o->tDynCubeObj.tQObj.vPosition, offset, radius, flags);
}

int32_t Mesh3D_ExcludeBoneMesh(QTask* object, int32_t flags) {
    const ModelObj* o = ModelObj_Get(object);
    const MeshHeader* header = FirstHeader(o->ptLODVirModel);
    // The centre is the plain position; the header's sphere centre is not used here.
    const float radius = (header ? header->vSphereRadius : 1.0f) * 1.41f;
    return ExcludeOffset(o->tDynCubeObj.tQObj.vPosition, Real32x3{0, 0, 0}, radius, flags);
}

int32_t Mesh3D_ExcludeSplineMesh(QTask* segment, int32_t flags) {
    // Anything other than a spline segment is never excluded.
    if (!IsSegment(segment)) return 0;
    Real32x3 centre;
    float radius;
    SegmentSphere(segment, &centre, &radius);
    return ExcludeOffset(QObj_Get(segment)->vPosition, centre, radius, flags);
}

int32_t Mesh3D_GetBoneMeshLOD(QTask* object) {
    const ModelObj* o = ModelObj_Get(object);
    const LODVirModel* slot = o->ptLODVirModel;
    if (!slot) return 0;
    Real64x3 centre = o->tDynCubeObj.tQObj.vPosition;
    // The sphere centre is added without turning, unlike Mesh3D_ExcludeRigidMesh.
    if (const MeshHeader* header = FirstHeader(slot)) {
        centre.x += header->vSphereCentre[0];
        centre.y += header->vSphereCentre[1];
        centre.z += header->vSphereCentre[2];
    }
    // Zoom is capped at 1 for skinned objects, and the radius is the first level's outer radius
    // rather than its sphere radius.
    const double zoom = std::min(TransContext_tActiveTransContext.fZoom, 1.0f);
    return LevelFor(slot, DepthOf(centre), Mesh3D_GetLODVirModelRadius(slot), zoom, Mesh3D_vBoneObjDistance,
                    Mesh3D_vBoneObjCutoff);
}

int32_t Mesh3D_GetSplineMeshLOD(QTask* segment) {
    if (!IsSegment(segment)) return 0;
    const LODVirModel* slot = ModelObj_Get(segment)->ptLODVirModel;
    if (!slot) return 0;
    Real32x3 offset;
    float radius;
    SegmentSphere(segment, &offset, &radius);
    const Real64x3& p = QObj_Get(segment)->vPosition;
    const Real64x3 centre = {p.x + offset.x, p.y + offset.y, p.z + offset.z};
    // Spline segments use the zoom uncapped, and their own sphere's radius.
    return LevelFor(slot, DepthOf(centre), radius, TransContext_tActiveTransContext.fZoom, Mesh3D_vSplineObjDistance,
                    Mesh3D_vSplineObjCutoff);
}
