// Remote administration commands: rights, kicks, bans, monitoring, server
// announcements and bandwidth, as script functions under their long and short
// names.
#pragma once
#include <cstdint>

// Registered and removed with the network manager's module.
void NetManager_OpenAdmin();
void NetManager_CloseAdmin();

// The local client's bandwidth: set on a client, 0 on the server.
void NetManager_SetLocalBandwidth(int32_t bandwidth);
int32_t NetManager_GetLocalBandwidth();

struct NetworkClient;
// Asks the player to take the bandwidth (not the server's own record).
void NetManager_SetRemoteBandwidth(NetworkClient* client, int32_t bandwidth);
// Sends a server message to every player (everybody 1) or to the monitoring ones.
void NetManager_ServerMessage(const char* text, int32_t everybody);

// Kills the player's body through the server's kill handling.
void NetManager_KillClient(int32_t networkID);
