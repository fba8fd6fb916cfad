#include "game/gamematerial.h"

// STAND-IN: the module's registrations replace these empty bodies.
void GameMaterial_Open() {}
void GameMaterial_Close() {}
