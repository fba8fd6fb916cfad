#include "objects/fence.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Fence_Open() {}
void Fence_Close() {}
