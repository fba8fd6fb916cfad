#include "multiplayer/networkgameitem.h"

// STAND-IN: the module's registrations replace these empty bodies.
void NetworkGameItem_Open() {}
void NetworkGameItem_Close() {}
