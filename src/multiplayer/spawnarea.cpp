#include "multiplayer/spawnarea.h"

// STAND-IN: the module's registrations replace these empty bodies.
void SpawnArea_Open() {}
void SpawnArea_Close() {}
