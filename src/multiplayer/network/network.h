// UDP transport: socket, packet framing and checksum.
#pragma once
#include <cstdint>

void Network_Open();
void Network_Close();

void Network_CloseGlobalUDPSocket();
int32_t Network_GetLastConnectionResponse();
