#include "presentation/lighting/lightmapinfo.h"

// STAND-IN: the module's registrations replace these empty bodies.
void LightmapInfo_Open() {}
void LightmapInfo_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void LightmapInfo_LoadResource() {}
void LightmapInfo_FreeResource() {}

// STAND-IN: the lightmap baker's hemicube replaces this record; nothing samples it.
LightmapHemicube* LightmapInfo_NewHemicube(int32_t resolution) { return new LightmapHemicube{resolution}; }
// STAND-IN: see LightmapInfo_NewHemicube.
void LightmapInfo_DeleteHemicube(LightmapHemicube* hemicube) { delete hemicube; }
