#include "weapons/flashbang.h"

// STAND-IN: the module's registrations replace these empty bodies.
void FlashBang_Open() {}
void FlashBang_Close() {}
