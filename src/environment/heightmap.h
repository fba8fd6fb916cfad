// Height-map patches: a slot of the world's height-bitmap table bound to one
// cube of the cube tree; while a traversal is inside that cube the terrain
// mesh's heights are offset by the bitmap.
#pragma once
#include <cstdint>

#include "environment/terrainpatch.h"

constexpr int32_t HEIGHTMAP_STACK_SIZE = 10;

struct HeightMap {
    TerrainPatch tPatch;
    int32_t nNormalSmooth, nBlurSmooth, nHeightSmooth;  // kept for the editor
    uint8_t isSave, isTraceTop;
    uint8_t isFixUpAll, isAutoSmooth, isAutoSmoothAll;  // push buttons
};

void HeightMap_Open();
void HeightMap_Close();
QTaskType HeightMap_GetQTaskType();
int32_t HeightMap_SnapSize(int32_t size);
QTask* HeightMap_NewCopy(QTask* parent, QTask* primary, const Real64x3* position);
// Writes the world's height bitmaps to the terrain's name with ".hmp".
void HeightMap_SaveBitmap(World* world);
void HeightMap_DrawInBitmap();

// The patches in use, by render index, and their render items.
int32_t HeightMap_GetCount();
QTask* HeightMap_GetPatch(int32_t index);
const WorldPatchRenderItem* HeightMap_GetRenderItem(int32_t index);
// The height-map stack.
int32_t HeightMap_GetStackDepth();
int32_t HeightMap_GetStackItem(int32_t index);
void HeightMap_ClearStack();
// Render items naming the bitmap lose it.
void HeightMap_ForgetBitmap(const uint8_t* bitmap);

void* HeightMap_EnterHandler(QTask* task, void* context);
void* HeightMap_LeaveHandler(QTask* task, void* context);
void* HeightMap_ModifyGroundMaterialHandler(QTask* task, void* context);
