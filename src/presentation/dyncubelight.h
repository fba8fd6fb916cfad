// Light objects in the world's cube tree: their draw call puts their light on
// the light-source stack for the objects drawn after them.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "world/dyncubeobj.h"

struct World;

struct PointlightDynCubeObj {
    DynCubeObj tDynCubeObj;  // the bounding radius is the light radius
    Real32x3 vColour;
    float fRadius;
    QTask** pptEntry;  // in the point-light collection
};

struct SpotlightDynCubeObj {
    DynCubeObj tDynCubeObj;
    Real32x3 vColour;
    float fRadius;
    Real32x3 vDirection;
    float fConeAngle;  // radians, the full angle
    QTask** pptEntry;
};

void DynCubeLight_Open();
void DynCubeLight_Close();
QTaskType DynCubeLight_GetQTaskTypePointlight();
QTaskType DynCubeLight_GetQTaskTypeSpotlight();

QTask* DynCubeLight_NewPointlight(World* world, const Real64x3* position, const Real32x3* colour, float radius);
QTask* DynCubeLight_NewSpotlight(World* world, const Real64x3* position, const Real32x3* colour, float radius,
                                 const Real32x3* direction, float coneAngle);
void DynCubeLight_DeletePointlight(World* world, QTask* light);
void DynCubeLight_DeleteSpotlight(World* world, QTask* light);
void DynCubeLight_SetPointlightPosAndRadius(World* world, QTask* light, const Real64x3* position, float radius);
void DynCubeLight_SetSpotlightPosAndRadius(World* world, QTask* light, const Real64x3* position, float radius);

int32_t DynCubeLight_GetNumPointlights();
int32_t DynCubeLight_GetNumSpotlights();
// Null outside the collection.
QTask* DynCubeLight_GetPointlight(int32_t index);
QTask* DynCubeLight_GetSpotlight(int32_t index);
