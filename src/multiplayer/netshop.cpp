#include "multiplayer/netshop.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Netshop_Open() {}
void Netshop_Close() {}
