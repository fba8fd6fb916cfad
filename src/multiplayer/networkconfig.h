// Configuration script functions and remote authorisation.
#pragma once
#include <cstdint>

void NetworkConfig_Open();
void NetworkConfig_Close();

// The client configuration record; only the fields written outside the
// multiplayer code so far.
struct ClientConfig {
    char zPlayerName[64];
    char zPassword[64];
};
extern ClientConfig ClientConfig_tClientConfig;

// The server configuration record; only the fields in use so far.
struct ServerConfig {
    int32_t nPacketLoss;  // "ploss": simulated loss on sending, per 1000
};
extern ServerConfig ServerConfig_tServerConfig;

// Read and write the network configuration file.
void NetworkConfig_LoadConfig();
void NetworkConfig_SaveConfig();
