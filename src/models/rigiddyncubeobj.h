// Rigid model object type RigidDynCubeObj: a model that does not bend, placed
// in the world with a position, rotation and per-axis scale and solid for
// traces and line of sight through its model's collision meshes. Most world
// objects derive from it.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "models/modelobj.h"

struct ClippingVertex;
struct LODVirModel;
struct World;

// The type group bit of rigid objects; derived types inherit it.
constexpr uint32_t RIGIDDYNCUBEOBJ_GROUP = 0x8000000;
// The text a camera target receives.
constexpr char RIGIDDYNCUBEOBJ_CAMERA_NAME[] = "Rigid Object";
// One centimetre: the margin of search boxes and the band of near ties.
constexpr double RIGIDDYNCUBEOBJ_NEAR_BAND = 40.96;
constexpr int32_t RIGIDDYNCUBEOBJ_SPHERE_STACK = 100;

struct RigidDynCubeObj {
    ModelObj tModelObj;
    int32_t nCollisionLOD;  // level whose collision meshes are traced; -1: no collision
    int32_t nTreeCategory;  // given to the world at creation
    int32_t isClipFree;     // draw tests only the view
    void* apLightmap[5];    // render side, one per level
};

inline RigidDynCubeObj* RigidDynCubeObj_Get(QTask* task) { return reinterpret_cast<RigidDynCubeObj*>(task); }
inline const RigidDynCubeObj* RigidDynCubeObj_Get(const QTask* task) {
    return reinterpret_cast<const RigidDynCubeObj*>(task);
}

// The context of the system event "SetPosition" for model objects.
struct RigidSetPositionRequest {
    Real64x3 vPosition;
    Real32x9 mOrientation;
};

// The contexts of "BspGenerationSize" and "BspGenerationList". The list
// handler appends per face a unit normal, a material byte and three vertex
// indexes, then the object's vertices; it never writes past the capacities.
struct RigidBspSizeRequest {
    int32_t nVertices;
    int32_t nIndices;
};
struct RigidBspListRequest {
    Real32x3* ptNormals;    // one per face
    uint8_t* pnMaterials;   // one per face
    int32_t* pnIndices;     // three per face
    Real64x3* ptVertices;   // world positions
    int32_t nFaces, nFaceCapacity;
    int32_t nIndices, nIndexCapacity;
    int32_t nVertices, nVertexCapacity;
};

void RigidDynCubeObj_Open();
void RigidDynCubeObj_Close();
void RigidDynCubeObj_GenericOpen();
void RigidDynCubeObj_GenericClose();

QTaskType RigidDynCubeObj_GetQTaskType();
QTaskEvent RigidDynCubeObj_GetRenderStartEvent();
QTaskEvent RigidDynCubeObj_GetBspGenerationSizeEvent();
QTaskEvent RigidDynCubeObj_GetBspGenerationListEvent();

// Sets up a record in place for a derived type's create handler: no model,
// identity rotation, unit scale, collision level 0, tree category 2. The model
// argument is not used.
void RigidDynCubeObj_Init(World* world, QTask* object, LODVirModel* model);
void RigidDynCubeObj_SetLODVirModel(QTask* object, LODVirModel* model);
const Real64x3* RigidDynCubeObj_GetCenterPos(const QTask* object);
// Model radius times the largest scale factor.
float RigidDynCubeObj_GetRadius(const QTask* object);
void RigidDynCubeObj_UpdateAttachments(QTask* object);
// The name of the object's model; null without one.
const char* RigidDynCubeObj_GetModelName(const QTask* object);
// Magic vertices of the first level: scaled model space, and in the world.
// Without a model the local position is zero and the world one the object's.
void RigidDynCubeObj_GetMagicVertexPos(const QTask* object, int32_t n, Real64x3* out);
void RigidDynCubeObj_GetMagicVertexLocalPos(const QTask* object, int32_t n, Real64x3* out);
// False without a render back end.
int32_t RigidDynCubeObj_IsTransparent(QTask* object);
void RigidDynCubeObj_RunSpecialHandler(QTask* object);

// Handlers, linked by the type and callable by derived types.
void* RigidDynCubeObj_CreateHandler(QTask* object, void* record);
void* RigidDynCubeObj_DeleteHandler(QTask* object);
void* RigidDynCubeObj_RegisterHandler(QTask* object, void* request);
void* RigidDynCubeObj_RemoveHandler(QTask* object, void* request);
void* RigidDynCubeObj_SetPositionHandler(QTask* object, void* request);
void* RigidDynCubeObj_GetCameraTargetInfoHandler(QTask* object, void* info);
void* RigidDynCubeObj_EnterHandler(QTask* object, void* context);
void* RigidDynCubeObj_GetMaterialHandler(QTask* object, void* request);
// Events 10 and 11: the nearest hit of each line against a collision mesh.
void* RigidDynCubeObj_TraceLinesHandler(QTask* object, void* request);
// Event 13 with a CollisionFilter: 1 unless the object is the one skipped.
void* RigidDynCubeObj_CollisionEvalHandler(QTask* object, void* argument);
// Event 9.
void* RigidDynCubeObj_LineOfSightHandler(QTask* object, void* request);
void* RigidDynCubeObj_BspTreeGenerationSizeHandler(QTask* object, void* request);
void* RigidDynCubeObj_BspTreeGenerationListHandler(QTask* object, void* request);
// "GetObjectBoundingSphere" (a QObjBoundingSphere): the first level's sphere
// turned and placed in the world, unscaled; nothing without a level.
void* RigidDynCubeObj_GetObjectBoundingSphereHandler(QTask* object, void* request);
// "GetClosestVertex" (a QCubeClosestVertexRequest): lowers the depth to the
// nearest point of the render mesh inside the display area and beyond the
// near distance 1, then passes the request to the attach objects. Without a
// render mesh, or with more vertices than RIGIDDYNCUBEOBJ_CLOSEST_VERTICES,
// it only passes it on.
void* RigidDynCubeObj_GetClosestVertex(QTask* object, void* request);
constexpr int32_t RIGIDDYNCUBEOBJ_CLOSEST_VERTICES = 20000;
// Lowers the depth to the nearest corner of the triangle's part inside the
// display area and beyond the near distance.
void RigidDynCubeObj_CheckTriangle(const ClippingVertex* a, const ClippingVertex* b, const ClippingVertex* c,
                                   float* depth, float nearDistance);
