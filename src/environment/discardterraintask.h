// Discarded terrain cubes: one cube of the world's cube tree marked as
// discarded for the world terrain, so that the ground-material query no
// longer takes the world terrain's material inside it.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "models/rigiddyncubeobj.h"

struct DiscardTerrain {
    RigidDynCubeObj tRigid;  // the marker model's part
    Real64x3 vPosition;
    Real64x3 vCubeMin, vCubeMax;
    Real64x3 vCubeCentre;
    int32_t nLevel;
};

void DiscardTerrainTask_Open();
void DiscardTerrainTask_Close();
QTaskType DiscardTerrainTask_GetQTaskType();
// A discarded cube as the area's last child, at the cube centre and level.
QTask* DiscardTerrainTask_New(QTask* area, const Real64x3* centre, int32_t level);
// The draw traversal's discard flag the cube sets when it is entered.
int32_t DiscardTerrainTask_IsDiscard();
void* DiscardTerrainTask_GetCameraTargetInfoHandler(QTask* task, void* context);
