#include "environment/discardterraintask.h"

// STAND-IN: the module's registrations replace these empty bodies.
void DiscardTerrainTask_Open() {}
void DiscardTerrainTask_Close() {}
