// Lightmap information and resources.
#pragma once

void LightmapInfo_Open();
void LightmapInfo_Close();

void LightmapInfo_LoadResource();
void LightmapInfo_FreeResource();

#include <cstdint>

// A hemicube for lightmap baking: its resolution.
struct LightmapHemicube {
    int32_t nResolution;
};
LightmapHemicube* LightmapInfo_NewHemicube(int32_t resolution);
void LightmapInfo_DeleteHemicube(LightmapHemicube* hemicube);

#include "foundation/qtask.h"

struct LODVirModel;

// What "EnumerateLightmapVirModels" hands each object: names of new entries
// come from the letter, object and sub numbers.
struct LightmapEnumeration {
    QTask* ptLightmapTask;  // the enumerating task
    int32_t nLetter;  // 0: none, 1: "a", 2: "b", ...
    int32_t nObject;  // level task id in names
    int32_t nSub;  // counter of models within that id
    void* ptEntries;  // the collecting vector
    float afAmbient[3];
};

QTaskType LightmapInfo_GetQTaskType();
QTaskEvent LightmapInfo_GetEnumerateLightmapVirModelsEvent();
// Fills the five per-level references of the model (null model: nothing).
void LightmapInfo_AddLightmapVirModelToEnumeration(QTask* object, LODVirModel* model, void* lightmaps[5],
                                                   LightmapEnumeration* enumeration);
