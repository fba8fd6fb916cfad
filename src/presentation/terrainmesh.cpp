#include "presentation/terrainmesh.h"

// No terrain mesh renderer is attached: the draw traversal's terrain cube
// lists have no consumer.
void TerrainMesh_Open() {}
void TerrainMesh_Close() {}
void TerrainMesh_InitRender() {}
void TerrainMesh_Render() {}
