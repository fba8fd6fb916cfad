// Spline paths: an ordered set of node children joined by cubic Hermite
// segments. Whenever a node changes the path prepares what a guide needs per
// tick: tangents, segment lengths, times from the start, per-tenth arc lengths
// and node orientations as quaternions.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"

constexpr int32_t SPLINEPATH_MAX_NODES = 100;
constexpr int32_t SPLINEPATH_TENTHS = 10;
// Viewing distance of a node's camera target: 5 m.
constexpr float SPLINEPATH_CAMERA_DISTANCE = 20480.0f;

struct SplinePathNodeQTask {
    QTask tQTask;
    Real64x3 vPosition;  // world units
    Real32x9 mOrientation;  // columns: right, forward, up
    Quat32 qOrientation;  // derived from the orientation
    Real64x3 vTangent;  // world units per unit of curve parameter
    float fSpeed;  // km/h, never below 0
    float fTimeFromStart;  // seconds
    float fDistanceToNext;  // arc length to the next node; 0 at the last
    float afTenthLength[SPLINEPATH_TENTHS];
    uint8_t isFreeOrientation;
    uint8_t isComputedTangent;
};

struct SplinePathDynCubeObj {
    QTask tQTask;
    QTask* aptNode[SPLINEPATH_MAX_NODES];
    int32_t nNodes;
    int32_t nSpare;  // cleared at creation
    uint8_t isShowInEditor;
};

inline SplinePathNodeQTask* SplinePathNodeQTask_Get(QTask* task) {
    return reinterpret_cast<SplinePathNodeQTask*>(task);
}
inline SplinePathDynCubeObj* SplinePathDynCubeObj_Get(QTask* task) {
    return reinterpret_cast<SplinePathDynCubeObj*>(task);
}

void SplinePathDynCubeObj_Open();
void SplinePathDynCubeObj_Close();
void SplinePathNodeQTask_Open();
void SplinePathNodeQTask_Close();

void SplinePath_SetFlowFrequency(double ticksPerSecond);
double SplinePath_GetFlowFrequency();
void SplinePath_SetDisplay(int32_t isDisplayed);

QTaskType SplinePathDynCubeObj_GetQTaskType();
QTaskType SplinePathNodeQTask_GetQTaskType();
void SplinePathDynCubeObj_ResetPath(QTask* path);
void SplinePathDynCubeObj_InitPath(QTask* path);
void SplinePathDynCubeObj_UpdateOrientations(QTask* path);
void SplinePathDynCubeObj_RemoveNode(QTask* path, QTask* node);
// Segment i runs from node i to node i + 1, t from 0 to 1. A segment the path
// does not have gives the nearest node's position, a zero tangent and its
// orientation.
Real64x3 SplinePathDynCubeObj_GetInterpolatedPosition(QTask* path, int32_t i, float t);
Real32x3 SplinePathDynCubeObj_GetInterpolatedTangent(QTask* path, int32_t i, float t);
void SplinePathDynCubeObj_GetInterpolatedOrientation(QTask* path, Real32x9* out, int32_t i, float t);
int32_t SplinePathDynCubeObj_GetNodeCount(QTask* path);
QTask* SplinePathDynCubeObj_GetNode(QTask* path, int32_t i);

float SplinePathNodeQTask_GetSpeed(QTask* node);
float SplinePathNodeQTask_GetDistanceToNext(QTask* node);
// Curve parameter per world unit near t, from the tenth that holds t.
float SplinePathNodeQTask_GetEstimatedTPerMeter(QTask* node, float t);
void SplinePathNodeQTask_LimitOrientation(QTask* node);
void* SplinePathNodeQTask_ManipulateHandler(QTask* node, void* context);
