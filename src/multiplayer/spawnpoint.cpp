#include "multiplayer/spawnpoint.h"

// STAND-IN: the module's registrations replace these empty bodies.
void SpawnPoint_Open() {}
void SpawnPoint_Close() {}
