#include "game/gamematerial.h"

// STAND-IN: the module's registrations replace these empty bodies.
void GameMaterial_Open() {}
void GameMaterial_Close() {}

// STAND-IN: the surface materials replace these; none is loaded yet.
void GameMaterial_LoadParameters() {}
void GameMaterial_RegisterParameters(World* /*world*/) {}
// STAND-IN: the surface materials replace this; until then every material counts.
float GameMaterial_GetSolidity(const GameMaterial* /*material*/) { return 1.0f; }
