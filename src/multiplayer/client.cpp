#include "multiplayer/client.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Client_Open() {}
void Client_Close() {}
