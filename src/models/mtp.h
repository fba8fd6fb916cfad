// Model package files.
#pragma once
#include <cstdint>

struct MTP;

// STAND-IN: the level-of-detail model slots replace this record; only the
// level count is used outside the models so far (0: the model draws nothing).
struct LODVirModel {
    int16_t nLevels;
};

void MTP_Open();
void MTP_Close();

// The last step of the start-up chain.
void MTP_SetOpenedLODVirModels();
// Packages and their level-of-detail model slots: nothing is loaded.
MTP* MTP_Load(const char* name);
void MTP_Free(MTP* package);
LODVirModel* MTP_GetBoneLODVirModel(const char* name);
LODVirModel* MTP_GetLODVirModelExists(const char* name);
LODVirModel* MTP_GetLODVirModel(const char* name);
// Render-mode method ids; -1: no such method.
int32_t MTP_GetInitModelsRenderModeMethod();
int32_t MTP_GetDeinitModelsRenderModeMethod();
void MTP_InitLODVirModelSystem();
void MTP_SetRootDir(const char* directory);
