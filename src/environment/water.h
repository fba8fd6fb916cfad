// Water: square patches of moving surface at a level. The surface is the sum of
// up to four travelling sine waves (WaterLayer children) and up to five
// circular ripples that swimmers, bullets and explosions start; it serves the
// under-water test, the ripple effects and drawing. Traces meet the flat level.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/qtask.h"
#include "foundation/random.h"
#include "foundation/real.h"
#include "level/levelexpression.h"
#include "presentation/texture.h"
#include "world/dyncubeobj.h"

struct QObjectVector;
struct TraceLinesResult;
struct World;

constexpr uint32_t WATER_QTASK_GROUP = 0x40000000;
constexpr int32_t WATER_MAX_WATERS = 32;
constexpr int32_t WATER_MAX_LAYERS = 4;
constexpr int32_t WATER_MAX_WAVES = 5;
constexpr int32_t WATER_WAVE_DURATION = 150;  // water ticks
constexpr int32_t WATER_MATERIAL_SLOT = 2;  // the world material of water surfaces
constexpr int32_t WATER_NAME_SIZE = 256;
constexpr int32_t WATER_ENVMAP_SLOTS = 6;
constexpr int32_t WATER_INCLUDE_FLAGS = 5;  // sky, terrain, rigid objects, forests, spline objects
constexpr int32_t WATER_MAX_ENVMAP_NUMBERS = 5;
constexpr float WATER_UNITS_PER_METRE = 4096.0f;

// One circular ripple.
struct WaterWave {
    Real64x3 vCentre;  // world units
    Real32x3 vRelativeCentre;  // minus the water's position
    float fMinRadius;  // nothing inside it
    float fBaseAmplitude;
    float fRadius;  // reached at the end; also the extent for the bounds
    float fAmplitude, fOuterRadius, fInnerRadius;  // as of the last update
    float fWidth;  // radius x 0.2
    int32_t nStartTick;
    int32_t nDuration;
};

// One splash of a bullet or one spray ring of an underwater explosion; only
// drawing shows them.
struct WaterSplash {
    Real32x3 vPosition;  // world units
    float fHorizontalSpeed, fVerticalSpeed;
    float fHorizontalOffset, fHeight;  // current flight values
    float fHorizontalStart, fHeightStart;
    void* pAppearance;  // the caller's, for drawing; null for rings
    int32_t isRing;
    float fSize;
    float fAlphaFactor;
    float fAlpha1, fAlpha2;
    int32_t nStartTick;
};

struct WaterTextureSlot {
    char zName[WATER_NAME_SIZE];  // the name loaded last
    char zRequested[WATER_NAME_SIZE];  // the parameter
    int32_t isLoaded;
    Texture tTexture;
};

struct WaterEnvmapTexture {
    Texture tTexture;
    int32_t isLoaded;
};

struct Water {
    DynCubeObj tDynCubeObj;
    World* ptWorld;
    Real64x3 vPosition;  // centre of the square; z is the level
    Real32x3 vDiffuse;
    Real32x3 vSpecular;
    float fAbsorption;  // metres
    float fUVFactor;  // 1 / (UV scale x 4096)
    float fPhaseOffset;  // 2 x size x 4096
    float fFadeFactor;  // fadeout / 4096
    float fDetail;
    float fAlpha;
    float fMaxReflection;  // a cosine
    float fSize;  // metres: half the side of the square
    float fUVScale;
    float fEnvScale;
    float fFadeout;
    WaterTextureSlot atTexture[2];  // surface, environment map
    Real64x3 vCameraPosition;
    Real32x9 mCameraOrientation;
    float fFOV;
    int32_t isCubeMapCopy;
    int32_t nEnvmapResolution;
    int32_t nIncludeMask;
    QObjectVector* ptWaves;  // WaterWave, order kept
    QObjectVector* ptSplashes;  // WaterSplash
    char zResourceList[16];
    char zPlainEnvmapFile[16];
    float fWaveMinX, fWaveMinY, fWaveMaxX, fWaveMaxY;  // relative to the water
    int32_t nTick;  // runs since creation
    int32_t nEnvmapIndex;
    int32_t nEnvmapNumber;
    int32_t isResourcePending;
    int32_t isSaveEnvmap, isMakeResourceFile, isRebuildEnvmap;  // push buttons
    LevelExpression tEnvmapIndex;
    uint8_t isCubemap;
    uint8_t aisInclude[WATER_INCLUDE_FLAGS];
    WaterEnvmapTexture atEnvmap[WATER_ENVMAP_SLOTS];
};

struct WaterLayer {
    QTask tQTask;
    float fK;  // 2 pi / (frequency x 4096)
    float fWorldAmplitude;  // amplitude x 4096
    float fFrequency;  // acts as the wave length in metres
    float fAmplitude;  // metres
    float fSpeed;
    float fAngle;  // degrees
    float fDirectionX, fDirectionY;  // sin and cos of the angle
};

// ---- The water type and its surface (water.cpp) ----
// The water the surface function samples, its usable layers (the first four
// children at most), their sample step and the time.
extern Water* Water_ptActiveWater;
extern WaterLayer* Water_aptActiveWaterLayer[WATER_MAX_LAYERS];
extern int32_t Water_nActiveLayers;
extern float Water_vActiveSampleScale;
extern float Water_vTime;
// Draws of the explosion rings.
extern Random Water_tRandomState;

void Water_Open();
void Water_Close();
QTaskType Water_GetQTaskType();
QTaskType WaterLayer_GetQTaskType();
// Every water in creation order; a water's index is its water index.
int32_t Water_GetNumWaters();
Water* Water_GetWater(int32_t index);  // null outside the list

// 1 when the point lies below the surface of a water: the depth (world units;
// depth may be null) and the index of the first such water in list order are
// written. Else 0 and the index -1.
int32_t Water_IsUnderWater(float* depth, const Real64x3* point, int32_t* index);
// Makes the water the one the surface function samples, at the game's time.
void Water_SetVertexFunctionParameters(Water* water);
// The surface of the active water at (x, y) relative to its position: height
// minus z (positive below the surface) and the unit normal. d is the viewing
// distance, 0 on the server. The index is always set to 0.
void Water_VertexFunction(float* heightDifference, int32_t* index, Real32x3* normal, float x, float y, float z,
                          float d);
// Starts a ripple (world units); returns its duration.
int32_t Water_AddWave(Water* water, const Real64x3* centre, float amplitude, float radius, float minRadius);
void Water_UpdateWave(Water* water, WaterWave* wave);
void Water_UpdateWaveBounds(Water* water);
// The id of the render-mode method that draws a water surface.
int32_t Water_GetDrawWaterRenderModeMethod();

void* Water_CreateHandler(QTask* task, void* context);
void* Water_UpdateInternalDataHandler(QTask* task, void* context);
void* Water_DeleteHandler(QTask* task);
void* Water_RunHandler(QTask* task);
void* Water_GetParameterListHandler(QTask* task, void* context);
// TraceLines (10): the crossing of each line with the flat level inside the square.
void* Water_TraceLinesHandler(QTask* task, void* context);
// PhysicsObjHit: the water pushes nothing back.
void* Water_PhysicsObjHitHandler(QTask* task, void* context);
void* WaterLayer_CreateHandler(QTask* task, void* context);
void* WaterLayer_UpdateInternalDataHandler(QTask* task, void* context);
void* WaterLayer_GetParameterListHandler(QTask* task, void* context);
void* WaterLayer_DeleteHandler(QTask* task);

// ---- Effects, looks and drawing (watereffects.cpp) ----
// A swimmer at the position in the water of that index; the flag scales the
// ripple (one step per unit).
void Water_PlayerMovementEffect(const Real64x3* position, int32_t index, uint32_t flag);
// Flag 0: a bullet splash on the water the trace result hit. Flag 1: the
// explosion rings and ripple on the water of that index (the trace result,
// strength and appearance are not used).
void Water_GunShotEffect(const Real64x3* position, const TraceLinesResult* result, float strength, void* appearance,
                         int32_t index, int32_t flag);
// Advances the flight of every splash by one water tick; splashes that fell
// below their start go.
void Water_UpdateSplashes(Water* water);
// "water_<level task id>.res" into buffer (WATER_NAME_SIZE bytes).
char* Water_GetResourceFilename(const QTask* task, char* buffer);
// Rewrites the name in place as "MISSION:textures/" and its file name.
void Water_FixFilename(char* name);
void Water_LoadEnvmapData(Water* water);
// The texture, environment-map and resource work of an update.
void Water_UpdateLooks(Water* water);
// The text of the merge script that lists the files of an environment-map
// resource; names are count entries of a table whose rows are stride bytes.
std::string Water_MergeScriptText(const char* resource, int32_t count, const char* names, int32_t stride);
// Writes the merge script "LOCAL:WaterMergeScript.tmp" and removes it again
// (nothing turns it into the resource yet); the listed files are kept.
void Water_CreateResourceFile(const char* resource, int32_t count, const char* names, int32_t stride);
// Frees the textures and the environment-map resource of a water going away.
void Water_FreeLooks(Water* water);
// The environment-map texture drawing uses: the slot of the environment-map
// index when that slot is loaded, else the first.
const Texture* Water_GetEnvmapTexture(const Water* water);
void* Water_EnterHandler(QTask* task, void* context);

using WaterVertexFn = void (*)(float* heightDifference, int32_t* index, Real32x3* normal, float x, float y, float z,
                               float d);

// What a water hands to the render mode's water method.
struct WaterDrawRecord {
    WaterVertexFn pfVertexFunction;
    float fSize;  // world units
    float fDetail;
    float fAlpha;
    float fUVFactor;
    float fEnvScale;
    float fMaxReflection;
    float fAbsorption;  // world units
    Real32x3 vDiffuse, vSpecular;
    Real32x3 vViewAxis;  // the camera's third row
    Real32x3 vRelativePosition;  // the water minus the camera
    const Texture* ptTexture;  // null when not loaded
    const Texture* ptEnvTexture;
    const Texture* ptEnvmap;
};

