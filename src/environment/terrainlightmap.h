// Terrain lightmap patches: one of the world terrain's lightmap textures
// bound to one cube of the cube tree. They work only while terrain lightmaps
// are enabled, which a dedicated server switches off (and deletes them after
// a level has loaded).
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "presentation/texture.h"
#include "world/dyncubeobj.h"

struct World;

constexpr int32_t TERRAINLIGHTMAP_MAX = 2048;
constexpr int32_t TERRAINLIGHTMAP_STACK_SIZE = 64;

struct TerrainLightMap {
    DynCubeObj tDynCubeObj;
    World* ptWorld;
    Real64x3 vPosition;
    Real64x3 vCubeMin, vCubeMax;
    int32_t nLevel;
    int32_t nScaleShift;
    uint8_t isGenerateAll, isRenderAll, isSaveAll, isShowBox, isShadow, isRecalculate, isShading;
    uint8_t isRegistered;
    uint8_t isGeneratedWhenCreated;
    uint8_t isFixupEdges;
    uint8_t isCopy;
    uint8_t isTopTrace, isTraceAdvanced;
    uint8_t isUpdated;
    int32_t nSize;  // lightmap texels per side
    int32_t nRenderIndex;
    int32_t nTextureIndex;  // slot of the world's lightmap table, -1 none
    int32_t isInStack;
    const Texture* ptTexture;  // the world's; never freed here
    QTask* ptCopies;
};

// Where a patch's lightmap lies.
struct TerrainLightMapRenderItem {
    int32_t nLightmapShift;  // 23 - level
    float fScale;  // texels per world unit across a 256-texel cube
    float fTexelFactor;  // 256 / size x 0.5
    double fMinX, fMinY;
    const Texture* ptTexture;
};

void TerrainLightMap_Open();
void TerrainLightMap_Close();
// The "TerrainLightMap" type.
QTaskType TerrainLightMap_GetQTaskType();
void TerrainLightMap_CreateRenderItem(QTask* patch);
QTask* TerrainLightMap_NewCopy(QTask* parent, QTask* primary, const Real64x3* position);
int32_t TerrainLightMap_SnapSize(int32_t size);
QTask* TerrainLightMap_New(QTask* parent, const Real64x3* position, int32_t level, int32_t size);
void* TerrainLightMap_DUVStartHandler(QTask* task, void* context);
void TerrainLightMap_SaveBitmap();

QTask* TerrainLightMap_GetPatch(int32_t index);
const TerrainLightMapRenderItem* TerrainLightMap_GetRenderItem(int32_t index);
int32_t TerrainLightMap_GetStackDepth();
void* TerrainLightMap_EnterHandler(QTask* task, void* context);
void* TerrainLightMap_LeaveHandler(QTask* task, void* context);
