// Flat sky: a sky dome with textured, scrolling cloud layers drawn as a plane
// above the eye that fades into the fog, and keyframes that colour the dome by
// the time of day.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "presentation/texture.h"
#include "world/dyncubeobj.h"

struct ParameterList;
struct SkyDome;
struct World;

// A textured, scrolling layer of the flat sky or the flat water.
struct FlatLayer {
    QTask tQTask;
    Texture tTexture;
    int32_t isTextureLoaded;
    char zAppliedName[256];  // the name last applied
    char zTextureFileName[256];
    float fScale;  // texture repeats per world unit
    float fXSpeed, fYSpeed;  // texture units per logic tick
    float fXOffset, fYOffset;  // scroll position in [0, 1)
    float fAlpha;
    Real32x3 vColour;
};

struct FlatSky {
    DynCubeObj tDynCubeObj;
    World* ptWorld;
    float fHeight;    // metres above the eye
    float fDistance;  // metres
    float fFogAmount;
    Real32x3 vFogColour;
    SkyDome* ptSkyDome;
    float fDomeAngle;  // degrees
    Real32x3 vTop, vMiddle2, vMiddle1, vBottom2, vBottom1;
    uint8_t isSnapColours;
    float fSkyTime;  // hours, last applied
};

void FlatSky_Open();
void FlatSky_Close();
QTaskType FlatSky_GetQTaskType();
QTaskType FlatSkyLayer_GetQTaskType();

// Applies a time of day (hours) to every FlatSky.
void FlatSky_SetTime(float t);
void FlatSky_SetTimeCallback(FlatSky* sky, float t);
// Rewrites a layer's texture file name in place to "MISSION:textures/" and its
// base name; a result that would not fit the 256-byte field is cut.
void FlatSkyLayer_FixFilename(char* name);

void* FlatSky_CreateHandler(QTask* task, void* context);
void* FlatSky_DeleteHandler(QTask* task);
void* FlatSky_RunHandler(QTask* task);
void* FlatSky_EnterHandler(QTask* task, void* context);
void* FlatSky_UpdateInternalDataHandler(QTask* task, void* context);
void* FlatSky_GetParameterListHandler(QTask* task, void* context);
void* FlatSky_DrawEnvmapHandler(QTask* task, void* context);
void* FlatSky_EnumerateEnvmapHandler(QTask* task, void* context);
void* FlatSkyLayer_CreateHandler(QTask* task, void* context);
void* FlatSkyLayer_DeleteHandler(QTask* task);
void* FlatSkyLayer_RunHandler(QTask* task);
void* FlatSkyLayer_UpdateInternalDataHandler(QTask* task, void* context);
void* FlatSkyLayer_GetParameterListHandler(QTask* task, void* context);

// Shared with the flat water's layers.
// Defaults of a new layer.
void FlatLayer_Init(FlatLayer* layer);
// Advances the offsets by the speeds and wraps them into [0, 1); a speed that
// is not finite counts as 0.
void FlatLayer_Scroll(FlatLayer* layer);
// Clamps the colour and applies the texture name: path is where the name is
// looked up. A missing file turns the name into "File not found".
void FlatLayer_ApplyTexture(FlatLayer* layer, const char* path);
// Frees the texture when loaded.
void FlatLayer_Free(FlatLayer* layer);
// The six entries of a layer's parameter list.
ParameterList* FlatLayer_BuildParameterList();
