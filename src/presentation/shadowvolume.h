// Shadow volumes: sun shadows of models. A "ShadowVolume" task sits on a model
// as a magic object and holds a named shadow-volume mesh; each frame the
// silhouettes of its convex parts are extruded away from the sun into a stencil
// volume, and one screen-wide "ShadowLayer" pass darkens the marked pixels.
// They need hardware support this system lacks: they are never enabled, so
// only the types, the "GetShadowInfoEvent" that models answer, the inert
// creation and the extrusion length are live; the device steps prepare data.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "models/modelobj.h"
#include "world/dyncubeobj.h"

struct LODVirModel;
struct MeshHeader;
struct ShadowVolume;
struct ShadowVolumePiece;
struct World;

// The request of "GetShadowInfoEvent".
struct ShadowInfo {
    float vNearLength;
    float vExtrudeLength;  // written by the answer when isRecompute is set
    int32_t isRecompute;
    int32_t isCast;  // the model wants the shadow drawn
    QTask* ptOwner;  // a human whose skeleton drives the parts, or null
};

// Bounds of the extrusion length, world units (3 m and 20 m).
constexpr float SHADOWVOLUME_MIN_EXTRUDE = 12288.0f;
constexpr float SHADOWVOLUME_MAX_EXTRUDE = 81920.0f;
// Volumes farther from the camera are not drawn (75 m).
constexpr double SHADOWVOLUME_DRAW_DISTANCE = 307200.0;
// Device buffer sizes and what one part may need at most.
constexpr int32_t SHADOWVOLUME_MAX_INDICES = 9600;
constexpr int32_t SHADOWVOLUME_MAX_VERTICES = 1024;
constexpr int32_t SHADOWVOLUME_PART_INDICES = 300;
// A convex part has at most this many vertices and edges (the edge mask).
constexpr int32_t SHADOWVOLUME_PART_MAX = 32;
constexpr int32_t SHADOWVOLUME_LAYER_QUEUE = 13;
constexpr uint32_t SHADOWVOLUME_LAYER_FLAGS = 0x80100000;
constexpr uint32_t SHADOWVOLUME_TRACE_MASK = 0x98000000;

// The task record ("ShadowVolume"); "HumanShadow" derives from it.
struct ShadowVolumeTask {
    DynCubeObj tDynCubeObj;  // its radius is the extrusion length
    World* ptWorld;
    Real32x9 mOrientation;  // world
    Real32x9 mLocalOrientation;  // relative to the attach point
    Real32x3 vLocalOffset;
    AttachLink tAttach;  // filled by the parent's "Attach"
    ShadowInfo tInfo;
    ShadowVolume* ptMesh;  // null: inert
};

inline ShadowVolumeTask* ShadowVolume_Get(QTask* task) { return reinterpret_cast<ShadowVolumeTask*>(task); }

// Where each mesh of a protected model starts in the sun-facing index list.
struct ShadowVolumeProtect {
    int32_t* pnFirstIndex;  // one entry a level of detail, then the total; null: not in use
    int32_t nMeshes;
};

// One protect request of the running frame.
struct ShadowVolumeProtectRequest {
    QTask* ptModel;
    const ShadowVolumeProtect* ptProtect;
    const Real64x3* ptPosition;
    const Real32x9* ptOrientation;
    int32_t nMesh;
};

// What the device steps prepared, for a back end (and to look at).
struct ShadowVolumeBatch {
    Real32x3 avVertex[SHADOWVOLUME_MAX_VERTICES];
    uint16_t anIndex[SHADOWVOLUME_MAX_INDICES];
    int32_t nStartIndex;  // indices written since the last flush
    int32_t nStartVertex;
    int32_t nFlushes;  // batches ended
    int32_t nPolygons;  // triangles in the ended batches
    int32_t nActiveVolumes;  // volumes drawn this frame
    int32_t isLayerQueued;
    Real32x9 mPartTransform;  // of the part being extruded
    Real32x3 vPartPosition;  // camera-relative
};
const ShadowVolumeBatch* ShadowVolume_GetBatch();

void ShadowVolume_Open();
void ShadowVolume_Close();
QTaskType ShadowVolume_GetQTaskType();
QTaskType ShadowLayer_GetQTaskType();
QTaskEvent ShadowVolume_GetGetShadowInfoQTaskEvent();

// 0: no stencil shadows here. Enabling therefore leaves them off and only
// keeps the intensity.
int32_t ShadowVolume_IsSupported();
void ShadowVolume_EnableShadowVolumes(int32_t on, float intensity);
int32_t ShadowVolume_IsShadowVolumesEnabled();
float ShadowVolume_GetIntensity();

// The request clamped to 12288..81920, shortened to the first obstacle toward
// the sun but never below 12288. Without a world or a sun only the clamp.
float ShadowVolume_CalcExtrudeLength(World* world, const Real64x3* position, float length);

// Places the volume on its attach point; registers it the first time.
void ShadowVolume_Update(QTask* volume, int32_t isFirstRegistration);

// Protect meshes: keep chosen models from being darkened.
void ShadowVolume_InitProtectMesh(ShadowVolumeProtect* protect, LODVirModel* model, const Real64x3* position,
                                  const Real32x9* orientation);
void ShadowVolume_DeInitProtectMesh(ShadowVolumeProtect* protect);
void ShadowVolume_ProtectModel(QTask* object, const ShadowVolumeProtect* protect, int32_t mesh);
int32_t ShadowVolume_GetNumProtectRequests();
// Indices of the sun-facing triangles of a render mesh of kind 3 (3 a
// triangle); 0 for other kinds. The direction is in the mesh's frame.
int32_t ShadowVolume_ComputeProtectMeshIndices(const MeshHeader* mesh, const Real32x3* sunInMesh);

// Device steps.
void ShadowVolume_UploadMatrix(const Real32x9* transform, const Real32x3* position);
// Writes one convex part: caps and the extruded silhouette. Returns 0 when the
// part is malformed (too many vertices, an index out of range, a vertex on
// more than two silhouette edges) and was left out.
int32_t ShadowVolume_ExtrudeConvex(const ShadowVolumePiece* part, float extrudeLength, const Real32x3* sunDirection);
// Ends the batch of shadow volumes queued since the last flush.
void ShadowVolume_Flush();
void ShadowVolume_DrawProtectRequests();
void ShadowVolume_SetRenderState();
void ShadowVolume_StartFrameCallback();
void ShadowVolume_EndFrameCallback();
void ShadowVolume_SetModeCallback();
void ShadowVolume_UnsetModeCallback();
void ShadowVolume_DestroyCallback();
void ShadowVolume_RestoreCallback();

void* ShadowVolume_CreateHandler(QTask* task, void* context);
void* ShadowVolume_UpdateAttachmentHandler(QTask* task);
void* ShadowVolume_DeleteHandler(QTask* task);
void* ShadowVolume_EnterHandler(QTask* task, void* context);
void* ShadowVolume_RegisterHandler(QTask* task, void* context);
void* ShadowVolume_RemoveHandler(QTask* task, void* context);
void* ShadowLayer_EnterHandler(QTask* task, void* context);
