// Mesh queries.
#pragma once

struct LODVirModel;

void Mesh3D_Open();
void Mesh3D_Close();

// No model: radius 1.
float Mesh3D_GetLODVirModelRadius(const LODVirModel* model);
