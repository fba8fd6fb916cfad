// The red dot a laser-equipped weapon projects onto the surface it points
// at: a 10 cm textured square drawn from the world's manual list.
#pragma once
#include <cstdint>

#include "foundation/real.h"
#include "foundation/qtask.h"
#include "presentation/polylistdyncubeobj.h"
#include "world/dyncubeobj.h"

struct World;

struct LaserDot {
    DynCubeObj tDynCubeObj;
    int32_t isDrawingEnabled;  // 0 at creation
    int32_t isDrawOverride;  // 1 at creation
    Real64x3 vPosition;
    Real32x9 mOrientation;
    QTask* ptPolyList;  // child square; null when it could not be made
    World* ptWorld;  // whose manual list holds the dot
    Real32x3 avCorner[4];  // in the square's plane
    Real32x3 vColour;
    Real32x3 avNormal[4];
    PolyListPolygon atPolygon[2];
};

// Half the square's side: 5 cm.
constexpr float LASERDOT_HALF_SIZE = 204.8f;

void LaserDot_Open();
void LaserDot_Close();
QTaskType LaserDot_GetQTaskType();

// A dot with no parent; null while the module is closed.
QTask* LaserDot_New();
void LaserDot_SetPosAndNormal(QTask* dot, const Real64x3* position, const Real32x3* normal);
void LaserDot_EnableDrawing(QTask* dot, int32_t on);
void LaserDot_OverrideDraw(QTask* dot, int32_t on);
