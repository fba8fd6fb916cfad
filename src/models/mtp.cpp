#include "models/mtp.h"

#include <string>

#include "foundation/calltrace.h"

// STAND-IN: the model packages replace this record: a package is its name,
// nothing is read, and loads and frees are added to the call trace.
struct MTP {
    std::string zName;
};

// STAND-IN: the module's registrations replace these empty bodies.
void MTP_Open() {}
void MTP_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void MTP_SetOpenedLODVirModels() {}
MTP* MTP_Load(const char* name) {
    CallTrace_Add("MTP_Load %s", name ? name : "");
    return new MTP{name ? name : ""};
}
void MTP_Free(MTP* package) {
    if (!package) return;
    CallTrace_Add("MTP_Free %s", package->zName.c_str());
    delete package;
}
LODVirModel* MTP_GetBoneLODVirModel(const char* /*name*/) { return nullptr; }
LODVirModel* MTP_GetLODVirModelExists(const char* /*name*/) { return nullptr; }
LODVirModel* MTP_GetLODVirModel(const char* /*name*/) { return nullptr; }
int32_t MTP_GetInitModelsRenderModeMethod() { return -1; }
int32_t MTP_GetDeinitModelsRenderModeMethod() { return -1; }
void MTP_InitLODVirModelSystem() {}
void MTP_SetRootDir(const char* /*directory*/) {}
