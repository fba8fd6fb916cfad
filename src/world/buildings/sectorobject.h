// Buildings, rooms and portal counters.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"

struct World;

void SectorObject_Open();
void SectorObject_Close();

QTaskType SectorInteriorObject_GetQTaskType();
// Interior objects of building rooms.
int32_t SectorObject_RegisterInteriorDynCubeObj(World* world, QTask* object, const Real64x3* point);
void SectorObject_MoveInteriorDynCubeObj(World* world, QTask* object, const Real64x3* point);
void SectorObject_RemoveInteriorDynCubeObj(QTask* object);
