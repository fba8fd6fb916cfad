#include "multiplayer/netmission.h"

// STAND-IN: the module's registrations replace these empty bodies.
void NetMission_Open() {}
void NetMission_Close() {}
