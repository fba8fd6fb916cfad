// BSP tree, its file and its line queries.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"

struct BspTree;

void BspTreeDynCubeObj_Open();
void BspTreeDynCubeObj_Close();

// The tree most recently created; null when none.
extern BspTree* BspTreeDynCubeObj_ptTree;

QTaskType BspTreeDynCubeObj_GetQTaskType();
void BspTreeDynCubeObj_Load(QTask* tree, const char* path);
// Ranks the triangles as splitting planes into scores.
void BspTreeDynCubeObj_GenerateScoreList2(int32_t vertexCount, const Real32x3* positions, int32_t indexCount,
                                          const int32_t* indices, const uint8_t* materials, const Real32x3* normals,
                                          int32_t* scores);
