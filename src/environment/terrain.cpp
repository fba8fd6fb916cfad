#include "environment/terrain.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Terrain_Open() {}
void Terrain_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void Terrain_SetDetailLevel(float /*detail*/) {}
