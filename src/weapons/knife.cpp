#include "weapons/knife.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Knife_Open() {}
void Knife_Close() {}
