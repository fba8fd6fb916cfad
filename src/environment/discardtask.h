// Terrain discard rectangles: level objects under a terrain that cut an
// axis-aligned hole into it. The terrain's ground and trace queries pass
// through every live rectangle of the process; the terrain also cuts the
// rectangles out of its discard mesh.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"

constexpr int32_t DISCARDTASK_MAX_TASKS = 256;

struct DiscardTask {
    QTask tQTask;
    Real64x2 avCorner[4];  // (+x, +y), (-x, +y), (+x, -y), (-x, -y) of the rectangle
    Real64x3 vPosition;
    // Relative to the reference terrain (the first of the world's terrain
    // list), world units; both bounds inclusive.
    float fMinX, fMaxX, fMaxY, fMinY;
    Real32x3 vRelativePosition;
    float fWidth, fHeight;  // metres
    uint8_t isUpdate;  // push button: rebuild the parent's mesh at the next update
    int32_t isUpdatePending;  // an edit whose rebuild was not asked for
    int32_t nUpdateRequestTime;  // Timer_Read of that edit
};

void DiscardTask_Open();
void DiscardTask_Close();
QTaskType DiscardTask_GetQTaskType();
// "DiscardMesh" (context: the terrain's Discard2D), answered by the rectangles.
QTaskEvent DiscardTask_GetDiscardMeshQTaskEvent();
// "UpdateDiscardMesh" (no context), answered by the terrain.
QTaskEvent DiscardTask_GetUpdateDiscardMeshQTaskEvent();

// 1 when some live rectangle holds the point (x then y, world units relative
// to the reference terrain), else 0.
int32_t DiscardTask_IsDiscardVertex(const float* point);
// Corners from position, width and height.
void DiscardTask_UpdateCorners(DiscardTask* task);
// Asks the parent to rebuild its discard mesh when its type answers.
void DiscardTask_Update(DiscardTask* task);
