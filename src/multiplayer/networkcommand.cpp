#include "multiplayer/networkcommand.h"

// STAND-IN: the module's registrations replace these empty bodies.
void NetworkCommand_Open() {}
void NetworkCommand_Close() {}
