// Model package files.
#pragma once
#include <cstdint>

struct LODVirModel;
struct MTP;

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
