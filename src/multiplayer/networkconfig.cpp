#include "multiplayer/networkconfig.h"

// STAND-IN: the module's registrations replace these empty bodies.
void NetworkConfig_Open() {}
void NetworkConfig_Close() {}

ClientConfig ClientConfig_tClientConfig{"", "", 400};
ServerConfig ServerConfig_tServerConfig{"", 1, 0, 150, 400, "", "", 90, 3000};

// STAND-IN: the module's own behaviour replaces these neutral answers.
void NetworkConfig_LoadConfig() {}
void NetworkConfig_SaveConfig() {}
