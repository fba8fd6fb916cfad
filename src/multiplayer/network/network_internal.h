// Shared between the transport's own files.
#pragma once
#include "foundation/ldebug.h"
#include "multiplayer/network/network.h"

// Formats a line for the multiplayer log.
void Network_Log(const char* format, ...) LDEBUG_PRINTF(1, 2);
// The same for lines that outside datagrams cause: limited by format text
// (the reason), with a count of the lines left out.
void Network_LogLimited(const char* format, ...) LDEBUG_PRINTF(1, 2);
// A line that can come every run or every packet: once a minute by its format,
// with the count of those left out.
void Network_LogOncePerMinute(const char* format, ...) LDEBUG_PRINTF(1, 2);

// One send or receive in the traffic rings (kinds as NetworkStatRecord's).
void Network_RecordSendStat(int32_t bytes, int32_t kind, int32_t error);
void Network_RecordReceiveStat(int32_t bytes, int32_t kind, int32_t error);

// Binds the game socket to the address and port; 1 on success.
int32_t Network_BindGlobalUDPSocket(const uint8_t octets[4], int32_t port);
// Forgets the added wait sockets.
void Network_ClearWaitSockets();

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
