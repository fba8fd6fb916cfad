// Haze layers: fog bands the draw traversal meets in the world's cube tree,
// and the fog along a line through them.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "world/dyncubeobj.h"

struct World;

constexpr int32_t HAZINGLAYERS_STACK_SIZE = 10;
constexpr int32_t HAZINGLAYERS_BUFFER_SIZE = 10000;

// Kept in the cube tree like a DynCubeObj, in draw queue 0.
struct Hazinglayer {
    DynCubeObj tDynCubeObj;
    World* ptWorld;
    float fDensity;  // fog per world unit inside the layer
    double fBottom, fTop;
    Real32x3 vColour;
    int32_t isInsideCamera;  // between EnterCameraCube and LeaveCameraCube
};

extern Hazinglayer* Hazinglayers_aptHazingStack[HAZINGLAYERS_STACK_SIZE];
extern int32_t Hazinglayers_iHazingStack;
extern int32_t Hazinglayers_iHazingBuffer;

void Hazinglayers_Open();
void Hazinglayers_Close();
QTaskType Hazinglayers_GetQTaskType();

// A fog layer over the box between the heights; colour null means black.
QTask* Hazinglayers_New(const Real64x3* boxMin, const Real64x3* boxMax, const Real32x3* colour, float settings,
                        double bottom, double top);
void Hazinglayers_Update(QTask* layer, const Real64x3* boxMin, const Real64x3* boxMax, const Real32x3* colour,
                         float settings, double bottom, double top);
void Hazinglayers_Delete(QTask* layer);

// At the start of every world draw: empty stack and buffer, no layer holding the camera.
void Hazinglayers_ResetList();
// A copy of the stack in the draw's buffer; null with count 0 once the buffer is full.
Hazinglayer* const* Hazinglayers_CreateHazingList(Hazinglayer* const** list, int32_t* count);
// Fog and fog colour along the segment through the listed layers.
void Hazinglayers_TraceLine(Real32x3* colour, float* fog, const Real64x3* start, const Real64x3* end,
                            Hazinglayer* const* list, int32_t count);
// Fog between the camera and the point, 0..1; a null list takes the current one.
void World_GetFogValue(float* fog, const Real64x3* point, float depth, float depthFactor, Hazinglayer* const* list,
                       int32_t count);
