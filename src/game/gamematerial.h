// Surface materials.
#pragma once

struct World;

void GameMaterial_Open();
void GameMaterial_Close();

// Loads the surface materials from "LOCAL:material/material.qsc".
void GameMaterial_LoadParameters();
// Points the world's material slots at the materials.
void GameMaterial_RegisterParameters(World* world);
