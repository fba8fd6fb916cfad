#include "multiplayer/server.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Server_Open() {}
void Server_Close() {}
