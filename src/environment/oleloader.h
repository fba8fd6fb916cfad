// The world-terrain loader: a level object naming the base name of the cube
// terrain's files; applying its parameters loads that terrain into the
// active world, deleting it unloads it. Before every load and at every
// unload the height-map and texture-modifier patches of the whole task tree
// go.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

constexpr int32_t OLELOADER_NAME_SIZE = 256;

struct OLELoader {
    QTask tQTask;
    char zTerrainFileName[OLELOADER_NAME_SIZE];
    uint8_t isAutoLoad;
    uint8_t isLoad, isUnload;  // push buttons
};

void OLELoader_Open();
void OLELoader_Close();
QTaskType OLELoader_GetQTaskType();
void OLELoader_LoadTerrain(QTask* loader);
void OLELoader_UnloadTerrain(QTask* loader);
// Deletes every height-map and texture-modifier patch in the subtree, the task included.
void OLELoader_DeleteHeightmapsAndLightmaps(QTask* task);
