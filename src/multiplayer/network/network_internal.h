// Shared between the transport's own files.
#pragma once
#include "foundation/ldebug.h"
#include "multiplayer/network/network.h"

// Formats a line for the multiplayer log.
void Network_Log(const char* format, ...) LDEBUG_PRINTF(1, 2);

// Scratch packet for everything sent once at once (never queued).
uint8_t* Network_GetScratchPacket();

// Hands every packet of the datagram to the side's dispatch (no release pass).
void Network_DispatchDatagram(NetworkContext* context, const uint8_t* data, int32_t length,
                              const NetworkAddress* from);

// The host list, queues and ban list: made at module open, freed at close.
void Network_OpenTables();
void Network_CloseTables();
// The load queue and ban list.
void Network_OpenRoleTables();
void Network_CloseRoleTables();
void Network_ResetUnreliableCounter();
// One pass over the parked list in arrival order; sets *isReleased when it
// delivered a packet.
void Network_ReleasePass(NetworkContext* context, int32_t isServer, bool* isReleased);
