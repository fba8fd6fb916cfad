#include "game/memref.h"

// STAND-IN: the module's registrations replace these empty bodies.
void MemRef_Open() {}
void MemRef_Close() {}
