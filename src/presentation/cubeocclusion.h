// Cube occlusion: a small coverage buffer standing for the screen of the view
// being drawn. Nothing draws cubes into it yet, so the queries answer
// "visible" for rectangles and 0 for cubes.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

constexpr int32_t CUBEOCCLUSION_COLUMNS = 64;
constexpr int32_t CUBEOCCLUSION_ROWS = 48;

struct CubeOcclusionPoint {
    double x, y;  // buffer cells
};

// Row r is two words: columns 0-31 in the first, 32-63 in the second.
extern uint32_t CubeOcclusion_abFrameBuffer[CUBEOCCLUSION_ROWS][2];
extern double CubeOcclusion_vScreenFOVX, CubeOcclusion_vScreenFOVY;
extern double CubeOcclusion_vVertexMaxX, CubeOcclusion_vVertexMaxY;
extern const uint8_t CubeOcclusion_aaiFaceTable[6][4];
extern const uint8_t CubeOcclusion_aabEdgeMap[8][6];
extern const uint8_t CubeOcclusion_aabEdgeMapInverse[8][6];
extern uint8_t CubeOcclusion_aabEdgeMaskMap[8][64];
extern uint8_t CubeOcclusion_aabEdgeMaskMapInverse[8][64];
extern uint8_t CubeOcclusion_abEnableVertex[64];
extern int32_t CubeOcclusion_nPrimTypeFixme;

void CubeOcclusion_Open();
void CubeOcclusion_Close();
QTaskEvent CubeOcclusion_GetOcclusionDrawQTaskEvent();

// Clears the buffer and takes the view scales of the active transform context.
void CubeOcclusion_ResetList();
int32_t CubeOcclusion_CheckRectangle(const CubeOcclusionPoint* min, const CubeOcclusionPoint* max);
int32_t CubeOcclusion_CheckCube(const void* cube);
void CubeOcclusion_DrawRectangle(const CubeOcclusionPoint* min, const CubeOcclusionPoint* max);
// Fills the triangle's rows into the buffer.
void CubeOcclusion_DrawTriangle(const CubeOcclusionPoint* a, const CubeOcclusionPoint* b, const CubeOcclusionPoint* c);
// Queues a primitive that would let a back end show the buffer.
void CubeOcclusion_DrawBufferFixme();
