// The heightfield terrain: the Terrain level object, its height maps
// (TerrainMap children, each three grids read from map files or made), its
// ground materials (TerrainMaterial children), the point function and the
// samplers over the maps, the min/max height pyramids and the coverage grids
// that tell which later map lies over each cell of an earlier one.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "environment/terrainmapfile.h"
#include "foundation/real.h"
#include "presentation/texture.h"
#include "presentation/transcontext.h"
#include "world/discard2d.h"
#include "world/dyncubeobj.h"

struct QTaskList;

constexpr int32_t TERRAIN_MAX_TERRAINS = 10;
constexpr int32_t TERRAIN_MAX_MAPS = TERRAINMAP_IDS;  // map IDs 0 to 9, and the active map list
constexpr int32_t TERRAIN_MAX_LEVELS = 20;  // coverage grids and pyramid levels per map
constexpr int32_t TERRAIN_MAX_MATERIALS = 16;  // material IDs 0 to 15
constexpr int32_t TERRAIN_NEW_MATERIAL_IDS = 10;  // new materials take 0 to 9
constexpr uint32_t TERRAIN_QTASK_GROUP = 0x80000000;
constexpr int32_t TERRAIN_NAME_SIZE = 256;
constexpr int32_t TERRAIN_MAP_MIN_SIZE = TERRAINMAP_MIN_SIZE;
constexpr int32_t TERRAIN_MAP_MAX_SIZE = TERRAINMAP_MAX_SIZE;
constexpr float TERRAIN_UNITS_PER_METRE = 4096.0f;

// One entry of a height pyramid: the height range of the ground its cell covers.
struct TerrainMinMax {
    float fMin, fMax;
};

struct TerrainMap {
    QTask tQTask;
    int32_t isNeedsLoad;
    uint8_t isApply;  // push buttons
    uint8_t isImportDEM;
    uint8_t isSoftenHeightmapEdges;
    uint8_t isSoftenLightmapEdges;
    int32_t isHeightsFromFile;  // the grid lies in a loaded resource
    int32_t isMaterialsFromFile;
    int32_t isLightmapFromFile;
    int32_t isIDRegistered;
    int32_t isExcluded;  // samplers and the coverage builder pass it over
    uint8_t isSample;
    int32_t nHeightBytes;
    int32_t nMapWidth;  // edited sizes, powers of two from 2 to 1024
    int32_t nActiveWidth;  // sizes of the grids in memory
    int32_t nMapHeight;
    int32_t nActiveHeight;
    Real64x3 vPosition;  // edited centre
    Real64x3 vActivePosition;  // centre of the grids in memory
    float fSoftenEdgeSize;
    float fWorldWidth, fWorldHeight;  // metres
    float fActiveWorldWidth, fActiveWorldHeight;
    int32_t nID;
    uint8_t* apbCoverage[TERRAIN_MAX_LEVELS];
    int32_t nCoverageOffsetX, nCoverageOffsetY, nCoverageShift, nCoverageLevels;
    float* pfHeights;  // row after row, relative to the terrain's z
    TerrainMinMax* aptMinMax[TERRAIN_MAX_LEVELS];  // level 0 coarsest
    int32_t nMinMaxLevels;
    float afLargestRange[TERRAIN_MAX_LEVELS];
    uint8_t* pbMaterials;
    int32_t nDrawCacheIndex;
    uint32_t* pnLightmap;  // 0xAARRGGBB
    Texture tLightmapTexture;
    int32_t isLightmapTextureMade;
    char zDEMFileName[TERRAIN_NAME_SIZE];
};

// What a lightmap calculation in progress has got to (the editor's).
struct TerrainLightmapCalculation {
    int32_t isRunning, isPreview, nMap, nTexelX, nTexelY, nTexelsDone, nTexels, nStartTime;
};

struct Terrain {
    DynCubeObj tDynCubeObj;
    Real64x3 vPosition;  // every map height is relative to its z
    Real64x3 vBrushPoint;
    float fShadowSpread;
    float fAdaption;
    float fBrushSize;
    float fBrushPower;
    float fSampledHeight;
    float fDetail;
    float fWorldWidth, fWorldHeight;  // metres
    uint8_t isLightmapsStale;
    uint8_t isSyncronizeMaps;  // push buttons
    uint8_t isUpdateSubmaps;
    uint8_t isClear;
    uint8_t isGenerate;
    uint8_t isCalculateLightmaps;
    uint8_t isCalculatePreviewLightmaps;
    QTask* ptMaterialPalette;
    float fMinBrushSize, fMaxBrushSize;
    float fMinBrushPower, fMaxBrushPower;
    int32_t nShadowSamples;
    uint8_t nPaintMaterial;
    int32_t nBrushes;
    Discard2D tDiscard;
    TerrainLightmapCalculation tLightmapCalculation;
    void* ptProgressWindow;
    void* ptProgressFont;
};

struct TerrainTextureSlot {
    int32_t isLoaded;
    Texture tTexture;
    char zName[TERRAIN_NAME_SIZE];  // the name loaded
    char zEditedName[TERRAIN_NAME_SIZE];
    float fScale;
};

struct TerrainMaterial {
    QTask tQTask;
    int32_t nGameMaterial;  // world material slot 0 to 63
    int32_t nID;  // the value the maps' material grids hold
    TerrainTextureSlot tTexture;
    TerrainTextureSlot tDetailTexture;
    int32_t isIDRegistered;
    int32_t nMappingStyle;
};

// ---- Module (terrain.cpp) ----
void Terrain_Open();
void Terrain_Close();
QTaskType Terrain_GetQTaskType();
QTaskType TerrainMap_GetQTaskType();
QTaskType TerrainMaterial_GetQTaskType();
// Every terrain, in creation order; the world's terrain list.
QTaskList* Terrain_GetQTaskList();
void Terrain_GetPos(const QTask* terrain, Real64x3* out);
void Terrain_SetDetailLevel(float detail);
float Terrain_GetDetailLevel();
QTask* Terrain_GetActiveTerrain();
// Rebuilds the coverage grids, offsets and shifts of all the terrain's maps.
void Terrain_UpdateSubmaps(QTask* terrain);
// The first material child with that ID, or null.
TerrainMaterial* Terrain_GetMaterial(QTask* terrain, int32_t id);
// Keeps the text after the last "/" or "\" behind "MISSION:textures/".
void TerrainMaterial_FixFilename(char* name);
// A texture slot's update: the edited name (TERRAIN_NAME_SIZE bytes) is fixed
// and, when it changed from the loaded one, loaded into the texture, or becomes
// "File not found" when no resource has it; the loaded name then copies it.
void Terrain_UpdateTextureName(char* edited, char* loaded, int32_t* isLoaded, Texture* texture);
// Taken map IDs (for the whole process).
int32_t Terrain_IsMapIDTaken(int32_t id);
// Deletes the terrain's material palette task, when it has one.
void Terrain_DeleteMaterialPalette(QTask* terrain);
// Task text for the editor's tree: the text it is given.
void* Terrain_GetTaskTextHandler(QTask* terrain, void* text);
// A new map child of a terrain from a height grid (world units, added to the
// position's z relative to the terrain's); null when the task is no terrain.
TerrainMap* TerrainHeightmap_New(QTask* terrain, const Real64x3* position, int32_t width, int32_t height,
                                 const float* heights);

// ---- Maps (terrainmap.cpp) ----
// "MISSION:heightmaps".
const char* TerrainMap_GetDirectory();
// "MISSION:heightmaps/heightmaps.res".
const char* TerrainMap_GetResourceFilename();
// The two names of a grid file: "<dir>/heightmap<ID>.<ext>" and "heightmap<ID>.<ext>".
void TerrainMap_GetFilename(char* out, int32_t size, int32_t id, const char* extension, int32_t isSecond);
// The loaded data of a map file when the resource exists and its header
// matches the map, else null (what was loaded is flushed).
void* TerrainMap_LoadTerrainMap(TerrainMap* map, const char* name);
void* TerrainMap_LoadTerrainMaterial(TerrainMap* map, const char* name);
void* TerrainMap_LoadTerrainLightmap(TerrainMap* map, const char* name);
void TerrainMap_Alloc(TerrainMap* map);
void TerrainMap_Free(TerrainMap* map);
// Imports an elevation model file into the height grid; nothing when it cannot be loaded.
void TerrainMap_LoadDEM(TerrainMap* map, const char* name);
// A map size as the edited sizes are kept: a power of two from 2 to 1024.
int32_t TerrainMap_RoundSize(int32_t size);
float TerrainMap_GetCellWidth(const TerrainMap* map);
float TerrainMap_GetCellHeight(const TerrainMap* map);
void TerrainMap_FreeCoverage(TerrainMap* map);
// Kept for old editor data; nothing to convert.
void TerrainMap_ConvertData(TerrainMap* map);
// Editor run step: a finished sample click ends when the left button is up.
void* TerrainMap_QEditorRunHandler(QTask* map, void* context);
void TerrainMap_Open(QTaskType terrainType);
void TerrainMap_Close();

// ---- Sampling (terrainsample.cpp) ----
// Fills the active map list with the terrain's first ten maps; the count.
int32_t Terrain_SetActiveHeightmaps(QTask* terrain);
int32_t Terrain_GetActiveHeightmapCount();
TerrainMap* Terrain_GetActiveHeightmap(int32_t index);
void Terrain_ClearActiveHeightmaps();
// Empties the active map list when it holds the map (which is going away);
// the next fill takes the maps that remain.
void Terrain_ForgetActiveHeightmap(const TerrainMap* map);
// The light level of the last point sample.
float Terrain_GetLightIntensity();
// Height, normal, material and map at a point relative to the terrain's
// position, from the active map list; see the module notes in the source.
void Terrain_VertexFunction(float* height, Real32x3* normal, int32_t* index, uint8_t* material, uint8_t* mapIndex,
                            float x, float y);
float Terrain_SampleHeightBilinear(QTask* terrain, TerrainMap* below, float x, float y);
float Terrain_SampleHeightBicubic(QTask* terrain, TerrainMap* below, float x, float y);
int32_t Terrain_SampleMaterial(QTask* terrain, TerrainMap* below, float x, float y);
Real32x3 Terrain_SampleColor(QTask* terrain, TerrainMap* below, float x, float y);
// Catmull-Rom patch through 4 x 4 heights (rows along y) at (fx, fy).
float Terrain_SampleBicubicPatch(const float patch[16], float fy, float fx);
int32_t Terrain_LineVSTriangle(Real32x3* hit, const Real32x3* from, const Real32x3* to, const Real32x3* p,
                               const Real32x3* q, const Real32x3* r);
void TerrainMap_AllocateMinMaxHeightMipMaps(TerrainMap* map);
void TerrainMap_DeallocateMinMaxHeightMipMaps(TerrainMap* map);
void TerrainMap_MakeMinMaxHeightMipMaps(TerrainMap* const* maps, int32_t count, int32_t index);
void Terrain_MakeMipMaps(QTask* terrain);
// Whether the pyramids are up to date; cleared when some grid changed.
int32_t TerrainMap_IsMipMapsUpdated();
void TerrainMap_SetMipMapsUpdated(int32_t isUpdated);
void TerrainMap_GetNormal(const TerrainMap* map, float* height, Real32x3* normal, int32_t i, int32_t j);
// Whether the point (relative to the terrain) lies strictly inside the map's
// rectangle shrunk by half a cell, the test of the point function.
int32_t TerrainMap_IsInside(const TerrainMap* map, float x, float y);
// Clips the segment a-b (sample coordinates) to the map's active grid
// rectangle, moving whichever end lies outside. 0 when nothing is left.
int32_t TerrainMap_ClipLineToTerrainMap(const TerrainMap* map, Real32x3* a, Real32x3* b);
// Height of the active terrain under world x, y (0 without one).
void Terrain_GetZFromWorldCoordinates(double x, double y, double* z);
void Terrain_SetActiveTerrain(QTask* terrain);
// The terrain's maps in child order (at most TERRAIN_MAX_MAPS); the count.
int32_t Terrain_CollectMaps(QTask* terrain, TerrainMap** maps);

// ---- Ground height and traces (terrainquery.cpp) ----
// GetNextZ (system event 11): the ground under each vertical line's start,
// from the terrain's own maps. Context: the world's TraceLinesRequest.
void* Terrain_GetNextZHandler(QTask* terrain, void* context);
// TraceLines (system event 10): the nearest crossing of each segment with the
// triangles of the terrain's maps, the topmost map deciding where maps overlap.
void* Terrain_TraceLinesHandler1(QTask* terrain, void* context);

// ---- Drawing (terrain.cpp) ----
// One map as the draw request hands it on.
struct TerrainDrawMap {
    const Texture* ptLightmapTexture;  // null without a lightmap grid
    Real32x2 vLowerLeft;  // relative to the terrain
    float fInvWidth, fInvHeight;  // 1 / extent in world units
    const float* pfHeights;
    const uint8_t* pbMaterials;
    const float* pfLargestRange;
    TerrainMinMax* const* pptMinMax;
    uint8_t* const* ppbCoverage;
    int32_t nCoverageLevels, nCoverageOffsetX, nCoverageOffsetY, nCoverageShift;
    Real32x2 vCentre;  // relative to the terrain
    int32_t nWidth, nHeight;
};

// A request to draw a terrain into a lightmap (the lightmap tools make one).
struct TerrainLightmapDrawContext {
    TransContext tTransContext;  // the lightmap's camera
    int32_t isForce;  // draw whether or not lightmaps are switched on
    void* ptTarget;  // what is drawn into; nothing is drawn without one
};

// An enumeration of what an environment map or a lightmap sees.
struct TerrainEnumerateElement {
    QTask* ptTask;
    int32_t nValue;
};
struct TerrainEnumerateRequest {
    uint32_t nFlags;  // bit 1: terrains
    TerrainEnumerateElement* ptElements;
    int32_t nElements, nCapacity;  // a full vector takes no more
};

using TerrainVertexFn = void (*)(float* height, Real32x3* normal, int32_t* index, uint8_t* material,
                                 uint8_t* mapIndex, float x, float y);

// What the terrain hands to method slot 1 of the active render mode.
struct TerrainDrawRequest {
    Real32x9 mCamera;
    float fZoom;
    Real32x3 vCamera;  // relative to the terrain
    const Discard2D* ptDiscard;
    int32_t isLightmapsStale;
    float fAdaption;
    TerrainVertexFn pfVertexFunction;
    float fWorldWidth, fWorldHeight;  // world units
    float fScale;  // 1 / 122880
    float fDetail;  // level of detail from the manual detail and the terrain's
    TerrainDrawMap atMap[TERRAIN_MAX_MAPS];
    int32_t nMaps;
    const TerrainMaterial* aptMaterial[TERRAIN_MAX_MATERIALS];  // by ID
    int32_t anMaterialOrder[TERRAIN_MAX_MATERIALS];
    int32_t nMaterials;
};
constexpr int32_t TERRAIN_DRAW_METHOD = 1;
// The terrain's Enter handler: builds the request and calls the render
// method when the active render mode has one (none on the server).
void* Terrain_EnterHandler(QTask* terrain, void* context);
// The lightmap being drawn into while a terrain draws for one, else null.
const TerrainLightmapDrawContext* Terrain_GetDrawLightmapContext();
// Environment maps draw the terrain as a camera does.
void* Terrain_DrawEnvmapHandler(QTask* terrain, void* context);
// Adds the terrain (value 1) to an environment-map enumeration that asks for terrains.
void* Terrain_EnumerateEnvmapHandler(QTask* terrain, void* context);
// Adds the terrain to a lightmap enumeration, then its children's light sources.
void* Terrain_EnumerateLightmapHandler(QTask* terrain, void* context);
// Draws the terrain into a lightmap when asked to and there is a target.
void* Terrain_DrawLightmapHandler(QTask* terrain, void* context);
// Rebuilds the discard mesh from the terrain's rectangle and discard children.
void* Terrain_UpdateDiscardMeshHandler(QTask* terrain);
