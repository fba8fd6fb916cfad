#include "multiplayer/network/network.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Network_Open() {}
void Network_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void Network_CloseGlobalUDPSocket() {}
int32_t Network_GetLastConnectionResponse() { return 0; }
