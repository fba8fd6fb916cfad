#include "presentation/drawterrainmesh.h"

// STAND-IN: the module's registrations replace these empty bodies.
void DrawTerrainMesh_Open() {}
void DrawTerrainMesh_Close() {}

// Nothing is lit where nothing is drawn.
void DrawTerrainMesh_CalculateLightning() {}
