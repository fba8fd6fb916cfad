#include "presentation/terrainmesh.h"

// STAND-IN: the module's registrations replace these empty bodies.
void TerrainMesh_Open() {}
void TerrainMesh_Close() {}
