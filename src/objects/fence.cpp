#include "objects/fence.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Fence_Open() {}
void Fence_Close() {}

// STAND-IN: the fence module replaces this with its own climbing time.
float Fence_GetActivateTime() { return 6.0f; }
