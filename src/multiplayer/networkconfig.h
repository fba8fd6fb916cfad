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
    int32_t nBandwidth;  // 0 to 1000
};
extern ClientConfig ClientConfig_tClientConfig;

// The server configuration record; only the fields read outside the
// configuration module so far, in the record's order.
struct ServerConfig {
    char zSvPassword[64];  // join password, empty for none
    int32_t nPublic;  // announce to the master server
    int32_t nPacketLoss;  // "ploss": simulated loss on sending, per 1000
    int32_t nPlossMax;  // per 1000
    int32_t nPingMax;  // ms
    char zGsMaster[256];  // master server "host:port", empty for none
    char zBind[16];  // "svbind": local IPv4 address to bind; empty for all interfaces
    int32_t nTimeout;  // "timeout": seconds without data before a connection ends
    int32_t nIdleMax;  // "idlemax": ms without data before a connection counts as bad
    // STAND-IN: the full record in its order replaces these fields kept at
    // the end with their defaults; map limits 0 are no limit.
    int32_t nMapMaxRounds = 0;  // "maprounds"
    int32_t nMapMaxTime = 0;  // "maptime", minutes
    int32_t nMapMaxTeamScore = 3;  // "mapteamscore"
    int32_t nMoneyStart = 1000;  // "moneystart"
    int32_t nMoneyCap = 15000;  // "moneycap"
    int32_t nAllowSniperRifles = 1;  // "allowsniperrifles"
    char zRConPass[64] = "TRELVU";  // "rconpass": super-user and remote console password
    int32_t nFillPercent = 60;  // "fillpercent": share of "choke" the server may fill
    int32_t nChoke = 12;  // "choke": outgoing capacity, kilobytes a second
    int32_t nMoneyKill = 800;  // "moneykill"
    int32_t nMoneyTeamKill = -4000;  // "moneyteamkill"
    int32_t nWarmUp = 0;  // "warmup", seconds
    int32_t nMoneyPlayerObjWin = 1000;  // "moneyplayerobjwin"
    int32_t nMoneyTeamObjWin = 2250;  // "moneyteamobjwin"
    int32_t nMoneyTeamObjLost = 1250;  // "moneyteamobjlost"
    int32_t nMoneyMissionWin = 1250;  // "moneymissionwin"
    int32_t nMoneyMissionLost = 750;  // "moneymissionlost"
    char zName[64] = "VAQ2 Server";  // "svname"
    int32_t nInterface = 0;  // "svinterface"
    int32_t nClientPort = 26015;  // "clport"
    int32_t nMaxPlayers = 16;  // "maxplayers"
    int32_t nSpecMode = 1;  // "specmode"
    int32_t nObjTime = 15;  // "objtime", minutes
    int32_t nSpawnCost = 1000;  // "spawncost"
    int32_t nSpawnTimer = 20;  // "spawntimer", seconds
    int32_t nSpawnSafeTimer = 10;  // "spawnsafetimer", seconds
    int32_t nAutoKick = 300;  // "autokick", seconds
    int32_t nTeamDamage = 0;  // "teamdamage"
    int32_t nAutoBalance = 0;  // "autobalance"
    int32_t nForceFirstSpec = 0;  // "forcefirstspec"
    int32_t nBombRepostime = 0;  // "bombrepostime"
    int32_t nGoutMax = 45;  // "goutmax"
};
extern ServerConfig ServerConfig_tServerConfig;
// Kept as the default because operators and players rely on it; the server
// warns at start while it is in use.
constexpr char SERVERCONFIG_DEFAULT_RCONPASS[] = "TRELVU";

// Read and write the network configuration file.
void NetworkConfig_LoadConfig();
void NetworkConfig_SaveConfig();
