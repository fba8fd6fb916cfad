// Rain and snow around the camera. One tile of at most 80 drops is simulated
// every logic tick; drawing repeats the tile over a 12 x 12 grid of cells that
// follows the camera, three layers of 6 m stacked in each, and a cell's drops
// stop at the highest ground under it. The grid, its traces and the vertex
// data are only computed when the rain is drawn.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/random.h"
#include "foundation/real.h"
#include "world/dyncubeobj.h"

struct Texture;
struct World;

constexpr int32_t RAIN_MAX_DROPS = 80;
constexpr int32_t RAIN_OFFSETS = 32;  // copies of each drop
constexpr int32_t RAIN_VARIANTS = 4;
constexpr int32_t RAIN_RING = 12;  // grid points a side
constexpr int32_t RAIN_GRID = 2 * RAIN_RING;
constexpr int32_t RAIN_MAX_DENSITY = 32;
constexpr float RAIN_CELL = 10895.36f;  // tile and cell size, 2.66 m
constexpr float RAIN_LAYER = 24576.0f;  // 6 m
constexpr float RAIN_SPAWN_STEP = 307.2f;
constexpr float RAIN_FALL = 2048.0f;  // a tick
constexpr float RAIN_SNOW_FALL = 204.8f;
constexpr uint32_t RAIN_TRACE_MASK = 0xC8000000;  // terrain, water and rigid objects
constexpr int32_t RAIN_OUTCODE_VISIBLE = 32;

struct RainDrop {
    float x, y;  // within the tile
    float z;  // above the layer bottom
    int32_t nTimer;
    float fDriftX, fDriftY;
    uint8_t nVariant;  // bit 0: wrapped in x, bit 1: in y
};

struct RainVariantTable {
    int32_t nCount;
    float afZ[RAIN_MAX_DROPS];  // in drawing order
};

struct RainCell {
    double x, y, z;  // z: the ground under the point
    float fDepth;
    int32_t nOutcode;
};

struct RainVertex {
    float x, y, z;  // view axes
    uint32_t nColour;
    float u, v;
};

struct Rain {
    DynCubeObj tDynCubeObj;
    World* ptWorld;
    RainDrop atDrop[RAIN_MAX_DROPS];
    int32_t nDrops;
    RainVariantTable atVariant[RAIN_VARIANTS];
    RainCell aatGrid[RAIN_GRID][RAIN_GRID];  // rows along x, columns along y
    int32_t nRingX, nRingY;
    float fSpawn;
    int32_t nTick;  // +3 a tick, 0 after a grid update
    int32_t isSnow;
    Texture* ptTexture;
    double fTraceStart, fTraceExtent;
    float fIntensity;
    uint8_t isOn;
    uint8_t isGridValid;
    Real64x3 vGridCamera;
    float fAlpha, fRed, fGreen, fBlue;
    uint32_t nColour;  // alpha, red, green, blue bytes
    float afOrientation[16];
    int32_t isRegistered;
    int32_t nDensity;
    int32_t nBatches, nQuads;  // of the running draw
    // Four quads a drop copy, per variant; made at the first draw.
    RainVertex (*patQuads)[RAIN_MAX_DROPS * RAIN_OFFSETS][4];
};

inline Rain* Rain_Get(QTask* task) { return reinterpret_cast<Rain*>(task); }

// A queued cell: the window's row and column of its first corner.
struct RainSortItem {
    QTask* ptRain;
    int32_t nRow, nColumn;
    double fBaseZ;
};

extern Random Rain_tRandomState;
extern Real32x3 Rain_atRainOffset[RAIN_OFFSETS];

void Rain_Open();
void Rain_Close();
QTaskType Rain_GetQTaskType();
// The last rain made, or null.
QTask* Rain_GetActive();

// A rain (or snow) kept in the world's manual-object list; its ground traces
// start a above the camera and reach a + b down.
QTask* Rain_New(World* world, Texture* texture, int32_t isRain, double traceStart, double traceEnd);
void Rain_Delete(QTask* rain, World* world);
void Rain_UpdateParticles(QTask* rain);
void Rain_UpdateStatus(QTask* rain, int32_t on);
void Rain_RemoveParticles(QTask* rain);
void Rain_SetAlpha(QTask* rain, float alpha);
void Rain_SetRGB(QTask* rain, float r, float g, float b);
void Rain_SetDensity(QTask* rain, int32_t n);
void Rain_SetEnabled(int32_t flag);
int32_t Rain_GetEnabled();

// Drawing steps, with the active transform context.
void Rain_UpdateGridPosition(QTask* rain);
void Rain_ComputeGridOutcodes(QTask* rain, double baseZ);
void Rain_UpdateVertexBuffer(QTask* rain);
void Rain_DrawGrid(QTask* rain);
void Rain_SortRenderCallbackVB(void* item);
void Rain_DestroyCallback();
void Rain_RestoreCallback();

void* Rain_EnterHandler(QTask* task, void* context);
void* Rain_RegisterHandler(QTask* task, void* context);
void* Rain_RemoveHandler(QTask* task, void* context);
