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

// STAND-IN: the lightmap task type replaces this: there is none.
QTaskType LightmapInfo_GetQTaskType() { return QTASK_TYPE_UNDEFINED; }
// STAND-IN: the lightmap module's "EnumerateLightmapVirModels" replaces this: none is sent.
QTaskEvent LightmapInfo_GetEnumerateLightmapVirModelsEvent() { return QTASK_EVENT_NULL; }
// STAND-IN: the lightmap model table replaces this: no lightmaps, nothing added.
void LightmapInfo_AddLightmapVirModelToEnumeration(QTask*, LODVirModel*, void**, LightmapEnumeration*) {}
