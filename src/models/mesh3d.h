// Mesh queries: the small questions asked about a loaded model, the render-mode
// method ids of the mesh drawing interface and the view-cone test.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"

struct AttachObject;
struct LODVirModel;
struct MagicVertex;
struct MeshHeader;
struct VirModel;

constexpr int32_t MESH3D_SHININESS_ENTRIES = 16;
constexpr int32_t MESH3D_AMBIENT_COLOURS = 5;

// Entry i: {0.7 i/15, 0.7 i/15, 1 + 40 (i/15)^3}.
extern Real32x3 Mesh3D_atShininessFac[MESH3D_SHININESS_ENTRIES];
extern float Mesh3D_avOverrideFOV[4];
// Written by the global light's draw callback; colour 1 lights traces and sectors.
extern Real32x3 Mesh3D_atAmbientColor[MESH3D_AMBIENT_COLOURS];
// Fog colour (each 0..1) and density of the same five categories, written there too.
extern Real32x3 Mesh3D_atFogColor[MESH3D_AMBIENT_COLOURS];
extern float Mesh3D_avFogDensity[MESH3D_AMBIENT_COLOURS];
// Level-of-detail settings, set by the presentation side's settings tasks.
extern float Mesh3D_vRigidObjDistance, Mesh3D_vBoneObjDistance, Mesh3D_vSplineObjDistance;
extern float Mesh3D_vRigidObjCutoff, Mesh3D_vBoneObjCutoff, Mesh3D_vSplineObjCutoff;
extern float Mesh3D_vRadiusImpact, Mesh3D_vIdealRadius;

void Mesh3D_Open();
void Mesh3D_Close();

// Render-mode method ids (-1 outside the module's life) and event ids.
int32_t Mesh3D_GetUpdateMeshRenderModeMethod();
int32_t Mesh3D_GetGenericUVFromRenderModeUVRenderModeMethod();
int32_t Mesh3D_GetRenderModeUVFromGenericUVRenderModeMethod();
int32_t Mesh3D_GetDrawRigidMeshRenderModeMethod();
int32_t Mesh3D_GetDrawForestRenderModeMethod();
int32_t Mesh3D_GetDrawBoneMeshRenderModeMethod();
int32_t Mesh3D_GetDrawSplineMeshRenderModeMethod();
int32_t Mesh3D_GetDrawLightmapMeshRenderModeMethod();
int32_t Mesh3D_GetExcludeObjectRenderModeMethod();
int32_t Mesh3D_GetIsTransparentRenderModeMethod();
int32_t Mesh3D_GetSetClipPlaneRenderModeMethod();
QTaskEvent Mesh3D_GetGetLightsourcingDataQTaskEvent();
QTaskEvent Mesh3D_GetChangeModelQTaskEventNoContext();

// The n-th magic vertex, or null when n (taken unsigned) is not below the count.
const MagicVertex* Mesh3D_GetMagicVertex(const MeshHeader* header, int32_t n);
// The vertex's x, y, z, or zeros without one.
void Mesh3D_GetMagicVertexPos(const MeshHeader* header, int32_t n, Real32x3* out);
int32_t Mesh3D_GetNumberOfMagicVertex(const VirModel* model);
// The n-th attach point of the model; null outside 0..count-1 or without a model.
const AttachObject* Mesh3D_GetAttachObject(const VirModel* model, int32_t n);
int32_t Mesh3D_GetNumberOfAttachObject(const VirModel* model);
// The model radius of the first level; 1 without a slot or a first level.
float Mesh3D_GetLODVirModelRadius(const LODVirModel* slot);

// Animated textures belong to the model: every virtual model of it sees the
// same frames. Out-of-range indexes answer 0 and change nothing.
int32_t Mesh3D_GetAnimTextureCount(const VirModel* model);
int32_t Mesh3D_GetAnimTextureFrameCount(const VirModel* model, int32_t n);
void Mesh3D_SetAnimTextureFrame(const VirModel* model, int32_t n, int32_t frame);
// Swaps each animated texture's slot for the texture of its current frame, and back.
void Mesh3D_SetDrawAnimTextures(VirModel* model);
void Mesh3D_RestoreAnimTextures(VirModel* model);
int32_t Mesh3D_GetAnimTexBufferSize(const VirModel* model);
// Copy the current frames out to, and back from, a buffer of the size above.
void Mesh3D_InitAnimTexBuffer(const VirModel* model, void* buffer);
void Mesh3D_ApplyAnimTexBuffer(const VirModel* model, const void* buffer);
// The texture never rejects a trace hit: 0.
int32_t Mesh3D_TraceTexture(const VirModel* model, int32_t face, float u, float v);

void* Mesh3D_AllocateAnimTexIndexPointers(QTask* object, void* value);
// Releases each of the five that is set and clears it.
void Mesh3D_FreeAnimTexIndexPointers(void** a, void** b, void** c, void** d, void** e);
void Mesh3D_StaticMeshIlluminationFade(QTask* object);
int32_t Mesh3D_GetSplineMeshVertexList(QTask* object);

// What the render mode's "ExcludeObject" method receives; it writes nResult.
struct Mesh3DExcludeRequest {
    Real32x3 vCentre;  // camera space
    float fRadius;
    int32_t nFlags;
    int32_t nResult;
};

// The view cone of the active camera and render context; recomputed only when
// either's time stamp changed.
struct Mesh3DViewCone {
    uint32_t nTransStamp, nRenderStamp;
    int32_t isValid;
    float vLeft, vRight, vTop, vBottom;  // tangents
    float vCosLeft, vCosRight, vCosTop, vCosBottom;
};
const Mesh3DViewCone* Mesh3D_GetViewCone();

// Non-zero when the sphere (camera space) lies outside the view cone. Without
// an "ExcludeObject" method nothing is excluded.
int32_t Mesh3D_ExcludeObject(const Real32x3* centre, float radius, int32_t flags);

// View-cone tests of a whole object, its sphere taken as the render side does:
// a rigid object's first-level sphere turned and scaled, a skinned object's
// position with 1.41 times that radius, a spline segment's own sphere (its
// bounding radius without one). Without an "ExcludeObject" method: 0.
int32_t Mesh3D_ExcludeRigidMesh(QTask* object, int32_t flags);
int32_t Mesh3D_ExcludeBoneMesh(QTask* object, int32_t flags);
int32_t Mesh3D_ExcludeSplineMesh(QTask* segment, int32_t flags);

// The level a skinned object or a spline segment draws at from the active
// camera: 0 without a slot, -1 beyond the cutoff.
int32_t Mesh3D_GetBoneMeshLOD(QTask* object);
int32_t Mesh3D_GetSplineMeshLOD(QTask* segment);

// Empties the spline vertex cache.
void Mesh3D_HardwareOpen();

constexpr int32_t MESH3D_SPLINE_VERTICES = 20000;
// The vertices of collision mesh `mesh` of a spline segment's level bent along
// the segment (relative to its position), in a scratch array shared by every
// caller, with their count; null and 0 for anything else than a segment's
// traceable mesh. The list stays valid until the next call for another
// segment, level or mesh, or until Mesh3D_InvalidateSplineMeshVertexList drops
// it; asking again for the same list returns it without bending again.
const Real32x3* Mesh3D_GetSplineMultiMeshVertexList(QTask* segment, int32_t level, int32_t mesh, int32_t unused0,
                                                    int32_t unused1, int32_t* count);
// Drops the cached list when it belongs to the segment.
void Mesh3D_InvalidateSplineMeshVertexList(const QTask* segment);
