// NetworkServer task, network-id pool and connection checks.
#pragma once
#include <cstdint>

void Server_Open();
void Server_Close();

// The next free NetworkID for a joining client, -1 when none is free.
int32_t Server_PopFreeNID();
// Gives back the ids no member holds.
void Server_ResynchPool();
