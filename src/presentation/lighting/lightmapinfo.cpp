#include "presentation/lighting/lightmapinfo.h"

// STAND-IN: the module's registrations replace these empty bodies.
void LightmapInfo_Open() {}
void LightmapInfo_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void LightmapInfo_LoadResource() {}
void LightmapInfo_FreeResource() {}
