// Spline object segments: the piece of a track between two waypoints, a model
// whose x axis is bent along a cubic Hermite curve (or, in straight form,
// stretched along the chord by one matrix). Segments answer the world's trace,
// ground-height and line-of-sight queries against their bent collision meshes.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "models/rigiddyncubeobj.h"

struct CollisionSphere;
struct QObjectVector;
struct World;

// The type group of segments, besides the group every type carries.
constexpr uint32_t SPLINEOBJSEGMENT_GROUP = 0x10000000;
constexpr int32_t SPLINEOBJSEGMENT_MAX_INTERVALS = 20;
constexpr int32_t SPLINEOBJSEGMENT_SAMPLES = SPLINEOBJSEGMENT_MAX_INTERVALS + 1;
// In straight form the last frame slot holds the inverse bend matrix.
constexpr int32_t SPLINEOBJSEGMENT_INVERSE_SLOT = SPLINEOBJSEGMENT_MAX_INTERVALS;
// Deepest sphere tree the refit takes; deeper trees leave the segment without
// sphere copies (and without hits on that mesh).
constexpr int32_t SPLINEOBJSEGMENT_SPHERE_STACK = 30;

// A bent copy of one collision mesh's sphere tree.
struct SplineObjSegmentSpheres {
    CollisionSphere* ptNodes;  // null when absent
    int32_t nNodes;
};

struct SplineObjSegment {
    RigidDynCubeObj tRigid;  // in straight form its orientation is the bend matrix M
    World* ptWorld;
    float fRadius;       // around the segment position, world units
    float fTotalLength;  // sum of the interval lengths
    float fModelMinX;    // of the first collision mesh, never above 0
    float fModelMaxX;    // never below 0
    Real32x3 atSample[SPLINEOBJSEGMENT_SAMPLES];  // relative to the segment position
    Real32x9 atFrame[SPLINEOBJSEGMENT_SAMPLES];
    float afIntervalLength[SPLINEOBJSEGMENT_SAMPLES];  // entry n is 0
    int32_t nIntervals;                                // 1 to 20
    SplineObjSegmentSpheres atSpheres[2];
    const LODVirModel* ptSphereModel;  // the model the copies were built for
    uint8_t isStraight;
    uint8_t isFlip;
};

inline SplineObjSegment* SplineObjSegment_Get(QTask* task) { return reinterpret_cast<SplineObjSegment*>(task); }
inline const SplineObjSegment* SplineObjSegment_Get(const QTask* task) {
    return reinterpret_cast<const SplineObjSegment*>(task);
}

// What the render mode's "DrawSplineMesh" receives.
struct SplineObjSegmentDrawRequest {
    QTask* ptObject;
    const int32_t* anLights;
    int32_t nLights;
    const int32_t* anFog;
    int32_t nFog;
    int32_t nKind;  // 0 drawn, 2 environment map
};

// The request of the environment-map enumeration, and what it appends.
struct SplineObjSegmentEnvmapRequest {
    uint32_t nFlags;  // bit 4: collect objects
    QObjectVector* ptObjects;
};
struct SplineObjSegmentEnvmapElement {
    QTask* ptObject;
    int32_t nKind;  // 3 drawn transparent, else 2
};

void SplineObjSegment_Open();
void SplineObjSegment_Close();
QTaskType SplineObjSegment_GetTaskType();

// Creates a segment under the owner, registers it in the world (when given) and
// runs the update. A count outside 1 to 20 is brought into it.
QTask* SplineObjSegment_New(QTask* owner, World* world, const Real64x3* start, const Real64x3* end,
                            const Real32x9* startOrientation, const Real32x9* endOrientation, int32_t isStraight,
                            int32_t isFlip, int32_t intervals, int32_t collisionLOD, const char* modelName);
// Rebuilds the curve tables, the model, the radius, the world place and the
// sphere copies. The collision level argument is not used: the level becomes 0.
void SplineObjSegment_Update(QTask* segment, const Real64x3* start, const Real64x3* end,
                             const Real32x9* startOrientation, const Real32x9* endOrientation, int32_t isStraight,
                             int32_t isFlip, int32_t intervals, int32_t collisionLOD, const char* modelName);
void SplineObjSegment_Delete(QTask* segment);
// A model-space point bent to its place relative to the segment position. A
// point outside the model's x extent is clamped onto the curve's ends.
void SplineObjSegment_TransformVertex(const QTask* segment, Real32x3* out, const Real32x3* vertex);
// The same bending applied in place to every node centre of a sphere copy.
void SplineObjSegment_TransformSpherePos(const QTask* segment, CollisionSphere* nodes, int32_t count);
// Refits the radii of the active sphere copy from the node given, which the
// caller has pushed on the refit stack: every node ends with the largest
// distance from its bent centre to a vertex of a face in its subtree.
void SplineObjSegment_CreateSphere(int32_t node);

// Handlers.
void* SplineObjSegment_DeleteHandler(QTask* object);
void* SplineObjSegment_EnterHandler(QTask* object, void* context);
void* SplineObjSegment_DrawEnvmapHandler(QTask* object, void* context);
void* SplineObjSegment_EnumerateEnvmapHandler(QTask* object, void* context);
// Events 10 (TraceLines) and 11 (GetNextZ).
void* SplineObjSegment_TraceLinesHandler(QTask* object, void* request);
// Event 9.
void* SplineObjSegment_LineOfSightHandler(QTask* object, void* request);
void* SplineObjSegment_GetMaterialHandler(QTask* object, void* request);
void* SplineObjSegment_CollisionEvalHandler(QTask* object, void* argument);
void* SplineObjSegment_BspTreeGenerationSizeHandler(QTask* object, void* request);
void* SplineObjSegment_BspTreeGenerationListHandler(QTask* object, void* request);
