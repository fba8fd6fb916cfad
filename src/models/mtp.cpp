#include "models/mtp.h"

// STAND-IN: the module's registrations replace these empty bodies.
void MTP_Open() {}
void MTP_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void MTP_SetOpenedLODVirModels() {}
MTP* MTP_Load(const char* /*name*/) { return nullptr; }
void MTP_Free(MTP* /*package*/) {}
LODVirModel* MTP_GetBoneLODVirModel(const char* /*name*/) { return nullptr; }
LODVirModel* MTP_GetLODVirModelExists(const char* /*name*/) { return nullptr; }
LODVirModel* MTP_GetLODVirModel(const char* /*name*/) { return nullptr; }
int32_t MTP_GetInitModelsRenderModeMethod() { return -1; }
int32_t MTP_GetDeinitModelsRenderModeMethod() { return -1; }
void MTP_InitLODVirModelSystem() {}
void MTP_SetRootDir(const char* /*directory*/) {}
