#include "environment/heightmap.h"

// STAND-IN: the module's registrations replace these empty bodies.
void HeightMap_Open() {}
void HeightMap_Close() {}
