#include "environment/discardterrainareatask.h"

// STAND-IN: the module's registrations replace these empty bodies.
void DiscardTerrainAreaTask_Open() {}
void DiscardTerrainAreaTask_Close() {}
