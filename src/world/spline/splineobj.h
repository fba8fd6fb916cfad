// Tracks: a spline object and its waypoints, children in track order. Every
// waypoint after the first owns the segment bent from the previous waypoint
// to itself. Moving objects ask a track for a position and orientation at a
// distance along it.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "models/rigiddyncubeobj.h"

struct ParameterList;
struct World;

constexpr int32_t SPLINEOBJ_NAME_SIZE = 16;
constexpr int32_t SPLINEOBJ_INFO_SIZE = 256;
constexpr int32_t SPLINEOBJ_MAX_INTERVALS = 20;

struct SplineObj {
    QTask tQTask;
    int32_t nCollisionLOD;
    int32_t nIntervals;  // per segment, 2 to 20 in the editor
    float fTotalLength;  // world units, the sum of the segment lengths
    Real32x3 vPosition;
    Real32x3 vPreviousPosition;
    float fGamma;  // radians
    float fPreviousGamma;
    uint8_t isSnapLength;
    uint8_t isDisplayWaypoints;
    uint8_t isLinear;
    uint8_t isAutomaticOrientation;
};

struct SplineObjWaypoint {
    RigidDynCubeObj tRigid;
    QTask* ptSegment;  // from the previous waypoint to this one; null on the first
    Real64x3 vPosition;
    Real32x9 mOrientation;  // column 0 is the direction of travel
    Real64x3 vRelativePosition;
    Real32x9 mRelativeOrientation;
    char zWaypointModel[SPLINEOBJ_NAME_SIZE];
    char zSegmentModel[SPLINEOBJ_NAME_SIZE];
    int32_t nIntervals;
    World* ptWorld;
    uint8_t isRegistered;
    uint8_t isAlign;
    uint8_t isStraight;
    uint8_t isFlip;
    uint8_t isAutomaticOrientation;
};

inline SplineObj* SplineObj_Get(QTask* task) { return reinterpret_cast<SplineObj*>(task); }
inline SplineObjWaypoint* SplineObjWaypoint_Get(QTask* task) { return reinterpret_cast<SplineObjWaypoint*>(task); }

// The distance a new waypoint is placed at when the one it extends has no segment.
extern const float SplineObj_vDefaultSegmentLength;
extern char SplineObj_zQTaskInfo[SPLINEOBJ_INFO_SIZE];
extern ParameterList* SplineObj_ptParameterList;
extern ParameterList* SplineObjWaypoint_ptParameterList;

void SplineObj_Open();
void SplineObj_Close();
QTaskType SplineObj_GetQTaskType();
QTaskType SplineObjWaypoint_GetQTaskType();

// Queries by level task id. An id that names no track gives 0 (and leaves
// the outputs untouched).
float SplineObj_GetTotalLength(int32_t id);
int32_t SplineObj_GetNumberOfWaypoint(int32_t id);
// The distance along the track from waypoint 0 to waypoint k.
float SplineObj_GetLengthToWaypoint(int32_t id, int32_t k);
void SplineObj_GetWaypointPosition(Real64x3* out, int32_t id, int32_t k);
int32_t SplineObj_IsLinear(int32_t id);
// Position (and with matrices the orientation) at a distance along the track,
// and count further points each a signed straight-line spacing from the one
// before it. matrices and offset may be null; an offset needs matrices.
// Arrays hold count + 1 entries; ok is 1 on success, else nothing is written.
void SplineObj_GetPosAndMatrix(int32_t id, Real32x9* matrices, Real64x3* positions, uint8_t* ok, float distance,
                               int32_t count, const float* spacings, const Real32x3* offset);

// Rebuilds the relative pose from the nearest rigid ancestor.
void SplineObjWaypoint_SetRelativeOrientation(QTask* waypoint);

// Handlers of the spline object.
void* SplineObj_CreateHandler(QTask* task, void* context);
void* SplineObj_DeleteHandler(QTask* task);
void* SplineObj_UpdateInternalDataHandler(QTask* task, void* argument);
void* SplineObj_GetParameterListHandler(QTask* task, void* out);
void* SplineObj_GetCameraTargetInfoHandler(QTask* task, void* info);
void* SplineObj_UpdateInternalDataAfterLoadHandler(QTask* task);

// Handlers of the waypoints.
void* SplineObjWaypoint_CreateHandler(QTask* task, void* context);
void* SplineObjWaypoint_DeleteHandler(QTask* task);
void* SplineObjWaypoint_UpdateInternalDataHandler(QTask* task, void* argument);
void* SplineObjWaypoint_GetParameterListHandler(QTask* task, void* out);
void* SplineObjWaypoint_GetCameraTargetInfoHandler(QTask* task, void* info);
void* SplineObjWaypoint_PrintQTaskInfoHandler(QTask* task, void* out);
void* SplineObjWaypoint_TraceLinesHandler(QTask* task, void* request);
void* SplineObjWaypoint_LineOfSightHandler(QTask* task, void* request);
void* SplineObjWaypoint_GetNextZHandler(QTask* task, void* request);
void* SplineObjWaypoint_GetMaterialHandler(QTask* task, void* request);
void* SplineObjWaypoint_RegisterHandler(QTask* task, void* request);
void* SplineObjWaypoint_RemoveHandler(QTask* task, void* request);
void* SplineObjWaypoint_EnumerateLightmapHandler(QTask* task, void* context);
void* SplineObjWaypoint_EnumerateEnvmapHandler(QTask* task, void* context);
void* SplineObjWaypoint_CollisionEvalHandler(QTask* task, void* out);
