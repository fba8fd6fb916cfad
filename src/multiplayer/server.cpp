#include "multiplayer/server.h"

#include "multiplayer/network/network.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Server_Open() {}
void Server_Close() {}

// STAND-IN: the NetworkServer's id pool replaces this lowest id without a host-list entry.
int32_t Server_PopFreeNID() {
    for (int32_t id = 1; id < NETWORK_MAX_IDS; ++id)
        if (!Network_GetIDItemFromID(id)) return id;
    return -1;
}

// STAND-IN: the NetworkServer's id pool replaces this empty body.
void Server_ResynchPool() {}
