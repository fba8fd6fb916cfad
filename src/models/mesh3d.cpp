#include "models/mesh3d.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Mesh3D_Open() {}
void Mesh3D_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
float Mesh3D_GetLODVirModelRadius(const LODVirModel* /*model*/) { return 1.0f; }
