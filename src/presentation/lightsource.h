// Light sources: the per-draw point and spot lights, the stack of lights that
// reach the objects being drawn, the back end's directional and ambient
// lights, and the directional lights an object gets from nearby lights.
#pragma once
#include <cstdint>

#include "foundation/real.h"

constexpr int32_t LIGHTSOURCE_MAX_POINTLIGHTS = 10;
constexpr int32_t LIGHTSOURCE_MAX_SPOTLIGHTS = 10;
constexpr int32_t LIGHTSOURCE_STACK_SIZE = 23;
constexpr int32_t LIGHTSOURCE_BUFFER_SIZE = 2300;
constexpr int32_t LIGHTSOURCE_DIRLIGHTS = 3;
// Index-list entries: type << 16 | record index.
constexpr int32_t LIGHTSOURCE_TYPE_POINT = 1;
constexpr int32_t LIGHTSOURCE_TYPE_SPOT = 2;
// Kinds of the back end's light requests.
constexpr int32_t LIGHTSOURCE_REQUEST_DIRLIGHT = 0x30000;
constexpr int32_t LIGHTSOURCE_REQUEST_AMBIENT = 0x40000;

struct LightsourcePointlight {
    Real64x3 vPosition;
    Real32x3 vColour;
    float fRadius;
};

struct LightsourceSpotlight {
    Real64x3 vPosition;
    Real32x3 vColour;
    float fRadius;
    Real32x3 vDirection;  // unit
    float fCosHalfAngle;
};

struct LightsourceDirlight {
    Real32x3 vDirection;
    Real32x3 vColour;
    Real32x3 vSecondColour;
    uint8_t bFlag1, bFlag2;
};

// The argument of "AddLightsource" and "RemoveLightsource".
struct LightsourceRequest {
    int32_t nType;  // LIGHTSOURCE_REQUEST_*
    void* ptLight;  // the directional-light record, or the ambient colour
    int32_t nIndex;  // the directional light's slot, or 0
};

extern LightsourcePointlight Lightsource_atPointlight[LIGHTSOURCE_MAX_POINTLIGHTS];
extern LightsourceSpotlight Lightsource_atSpotlight[LIGHTSOURCE_MAX_SPOTLIGHTS];
extern int32_t Lightsource_nNumPointlights, Lightsource_nNumSpotlights;
extern int32_t Lightsource_anLightDataStack[LIGHTSOURCE_STACK_SIZE];
// The real stack depth, and the pushes asked for minus the pops (it runs
// ahead by the pushes that were refused).
extern int32_t Lightsource_nLightDataStackPos, Lightsource_nIdealLightDataStackPos;
extern int32_t Lightsource_nLightDataBufferPos;
extern LightsourceDirlight Lightsource_atDirlight[LIGHTSOURCE_DIRLIGHTS];
// The directional lights of the object asked for last.
extern LightsourceDirlight Lightsource_atTempDirlight[LIGHTSOURCE_STACK_SIZE];

void Lightsource_Open();
void Lightsource_Close();
// -1 while closed.
int32_t Lightsource_GetAddLightsourceRenderModeMethod();
int32_t Lightsource_GetRemoveLightsourceRenderModeMethod();

// At the start of every world draw: no lights, an empty stack and buffer.
void Lightsource_ResetList();
// Refused silently past 10 lights of the kind or 23 stack entries.
void Lightsource_NewPointlight(const Real64x3* position, const Real32x3* colour, float radius);
void Lightsource_NewSpotlight(const Real64x3* position, const Real32x3* colour, float radius,
                              const Real32x3* direction, float coneAngle);
void Lightsource_DeleteLight();
// A copy of the stack in the draw's buffer; null with count 0 once the buffer is full.
const int32_t* Lightsource_CreateIndexList(int32_t* count);
// One directional light per listed light that reaches the object.
LightsourceDirlight* Lightsource_CreateDirlightList(int32_t* count, const Real64x3* position, const int32_t* list,
                                                    int32_t length);

// Null while drawing is off or when all three are taken.
LightsourceDirlight* Lightsource_NewDirlight(const Real32x3* direction, const Real32x3* colour,
                                             const Real32x3* secondColour, uint8_t flag1, uint8_t flag2);
void Lightsource_UpdateDirlight(LightsourceDirlight* light);
void Lightsource_DeleteDirlight(LightsourceDirlight* light);
void Lightsource_SetAmbientlight(Real32x3* colour);
