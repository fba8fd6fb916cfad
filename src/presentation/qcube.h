// World draw traversal: walks a world's cube tree and terrain cube tree from
// the active transform context's camera, queues an Enter call for every
// object of a visible cube into one of 16 draw queues and lists the terrain
// cubes a terrain renderer would draw; also owns the events that ask objects
// for their room and their nearest vertex.
#pragma once
#include <cstdint>

#include "foundation/callqueue.h"
#include "foundation/qtask.h"
#include "foundation/real.h"

struct World;
struct GetSectorRequest;

constexpr int32_t QCUBE_CALL_QUEUES = 16;
constexpr int32_t QCUBE_HASH_SIZE = 2048;
constexpr int32_t QCUBE_MAX_TERRAIN_CUBES = 4096;
constexpr int32_t QCUBE_STACK_SIZE = 128;
constexpr int32_t QCUBE_DEFAULT_DETAIL_LEVEL = 115;
constexpr int32_t QCUBE_HASH_EMPTY = -1;
constexpr int32_t QCUBE_HASH_NEW = 3;  // state of an entry made by the walk

// One terrain cube remembered from pass to pass for the terrain renderer.
struct CubeHashEntry {
    int32_t x, y, z;     // integer world position of the centre
    int32_t nDistance;   // the distance measure when entered
    int32_t nFrame;      // 16-bit frame number of the pass that used it last; -1 empty
    int32_t nState;
    void* pData;         // the terrain renderer's, null until it attaches some
};

// A terrain cube the walk emitted for drawing.
struct FastTerrainCube {
    double x, y, z;
    int32_t nLevel;  // root 0; half size 2^30 >> level
    int32_t nOrientation;
    const uint8_t* pbMeshData;
    int32_t nPatchKey;
    int32_t nTextureKey;
    CubeHashEntry* ptHashEntry;
};

extern CallQueue QCube_atCallQueues[QCUBE_CALL_QUEUES];
extern int32_t QCube_DynCubeDetailLevel;
extern int32_t QCube_nMainDetailLevel;
extern World* QCube_ptWorld;
extern int32_t QCube_tOrigoInt32x3[3];
extern Real32x3 QCube_tOrigoReal32x3;
extern Real64x3 QCube_tOrigoReal64x3;
// Set by the terrain-discard object while its cube is entered.
extern int32_t QCube_isDiscard;

// While a world is drawn: the room and building holding the camera.
extern QTask* QCube_ptInsideSector;
extern QTask* QCube_ptInsideSectorObject;
extern Real64x3 QCube_tInsideSectorObjectPos;
extern float QCube_vInsideSectorObjectRadius;
extern int32_t QCube_isDrawOutside;
extern int32_t QCube_isInsideSectorObjectDrawn;

extern CubeHashEntry QCube_atCubeHash[QCUBE_HASH_SIZE];
extern FastTerrainCube QCube_atFastTerrainCube[QCUBE_MAX_TERRAIN_CUBES];
extern int32_t QCube_nFastTerrainCube;
extern void* QCube_aptDrawHashTerrainCube[QCUBE_MAX_TERRAIN_CUBES];
extern int32_t QCube_nDrawHashTerrainCube;
// Terrain cubes of a pass that found no room in the list or the hash.
extern int32_t QCube_nDroppedTerrainCubes;
// Set by a terrain renderer while it attaches data to the hash entries; only
// then must every cube found from the last pass carry data.
extern int32_t QCube_isTerrainRendererAttached;

extern uint8_t QCube_aabNewOrientation[8][8];
extern int32_t QCube_aanHideLUT[8][64];
extern uint8_t QCube_aabCubeVertexMaskOrientation[8][256];
extern uint8_t QCube_abSubVertexBelongsToCubes[27];
// Corners of the walk's current cube; nothing fills them yet.
extern Real64x3 QCube_atGlobalCubePos[8];

// Builds the tables, creates the system events 15 to 18 at their fixed
// numbers, binds property bits 7 and 8 to events 15 and 16, and creates
// "GetSector" and "GetClosestVertex".
void QCube_Open();
void QCube_Close();

extern QTaskEvent QCube_eGetSectorQTaskEvent;
extern QTaskEvent QCube_eGetClosestVertexQTaskEvent;
QTaskEvent QCube_GetGetSectorQTaskEvent();
// The context of "GetClosestVertex": the nearest view depth found so far,
// lowered by every object that reaches nearer inside the display area.
struct QCubeClosestVertexRequest {
    float fDepth;
};
QTaskEvent QCube_GetGetClosestVertexQTaskEvent();
// The cube hash: emptied with its data when the world loads or unloads its
// terrain cube data, its frames reset by the terrain loader.
void QCube_AllocHashCubeData();
void QCube_FreeHashCubeData();
void QCube_EmptyHash();
void QCube_SetDynCubeDetailLevel(int32_t level);

// Draws the world for the active transform context: walkFlag is the
// viewport's cube-tree switch, request its answered room query (or null).
void World_Draw(World* world, int32_t walkFlag, const GetSectorRequest* request);
void QCube_TraverseWorldTree(World* world);
void QCube_ProcessCube(World* world);
// Runs the 16 queues between the camera-cube events.
void QCube_CallHandlers(World* world);
// Queues the object's Enter call into its draw queue.
void World_DrawManualDynCubeObj(QTask* object);
