// Server and client configuration records, the network configuration file and
// the configuration script functions with their remote authorisation.
#pragma once
#include <cstdint>

constexpr int32_t NETWORKCONFIG_TEXT_SIZE = 64;
constexpr int32_t NETWORKCONFIG_LINE_SIZE = 1024;  // a file line keeps 1023 characters
constexpr int32_t NETWORKCONFIG_NAME_SIZE = 260;  // characters of a file name appended to the device
constexpr int32_t NETWORKCONFIG_MAX_PLAYERS = 32;  // player records of a session
constexpr int32_t NETWORKCONFIG_REGISTRATIONS = 141;  // the setting functions and the two address keys

void NetworkConfig_Open();
void NetworkConfig_Close();

// The client configuration record.
struct ClientConfig {
    char zPlayerName[NETWORKCONFIG_TEXT_SIZE];  // "playername"
    char zPassword[NETWORKCONFIG_TEXT_SIZE];  // join password; never written to the file
    int32_t nBandwidth;  // "bandwidth": 0 to 1000
};
extern ClientConfig ClientConfig_tClientConfig;

// The server configuration record. Flags hold the low 8 bits of the value
// given, read as signed; any nonzero value is on.
struct ServerConfig {
    char zName[NETWORKCONFIG_TEXT_SIZE];  // "svname"
    char zSvPassword[NETWORKCONFIG_TEXT_SIZE];  // "svpassword": join password, empty for none
    char zRConPass[NETWORKCONFIG_TEXT_SIZE];  // "rconpass": super-user password
    int32_t nPort;  // "svport"
    int32_t nInterface;  // "svinterface"
    int32_t nClientPort;  // "clport"
    int32_t nMaxPlayers;  // "maxplayers": capped at 32 when set; see ServerConfig_GetPlayerLimit
    int32_t nSpecMode;  // "specmode": 0 none, 1 own team, 2 all
    int32_t nMoneyStart;
    int32_t nMoneyCap;
    int32_t nMoneyKill;
    int32_t nMoneyTeamKill;
    int32_t nMoneyPlayerObjWin;
    int32_t nMoneyTeamObjWin;
    int32_t nMoneyTeamObjLost;
    int32_t nMoneyMissionWin;
    int32_t nMoneyMissionLost;
    int32_t nMapMaxRounds;
    int32_t nMapMaxTime;  // minutes
    int32_t nMapMaxTeamScore;
    int32_t nObjTime;  // minutes
    int32_t nBombTime;  // seconds
    int32_t nSpawnCost;
    int32_t nSpawnTimer;  // seconds
    int32_t nSpawnSafeTimer;  // seconds
    int32_t nTimeout;  // "timeout": seconds without data before a connection ends
    int32_t nAutoKick;  // seconds
    int32_t nUpdateNearDistance;  // metres
    int32_t nUpdateFarDistance;  // metres
    int32_t nWeaponNearDistance;  // metres
    int32_t nWeaponFarDistance;  // metres
    int32_t nSmoothPercent;
    int32_t nTeamDamage;  // flag
    int32_t nPublic;  // flag: announce to the master server
    int32_t nAutoBalance;  // flag
    int32_t nWarmUp;  // seconds
    int32_t nPacketLoss;  // "ploss": simulated loss on sending, per 1000
    int32_t nAllowSniperRifles;  // flag
    int32_t nForceFirstSpec;  // flag
    int32_t nBombRepostime;  // seconds
    int32_t nPlossMax;  // per 1000
    int32_t nPingMax;  // ms
    int32_t nGoutMax;  // guaranteed packets waiting
    int32_t nIdleMax;  // "idlemax": ms without data before a connection counts as bad
    int32_t nFillPercent;
    int32_t nChoke;  // kilobytes per second
    char zGsMaster[256];  // "gsmaster": master server "host:port", empty for none
    char zBind[16];  // "svbind": local IPv4 address to bind; empty for all interfaces
};
extern ServerConfig ServerConfig_tServerConfig;
// Kept as the default because operators and players rely on it; the server
// warns at start while it is in use.
constexpr char SERVERCONFIG_DEFAULT_RCONPASS[] = "TRELVU";

// The player limit the session uses for its settings and admission: the
// stored value brought into 1 to 32.
int32_t ServerConfig_GetPlayerLimit();

void NetworkConfig_DefaultOptions();
// Defaults, then the file from "SESSION:" or else "LOCAL:". A missing or
// unreadable file leaves the defaults.
void NetworkConfig_Load(const char* name);
void NetworkConfig_LoadConfig();
// Writes "SESSION:"name owner-only through a temporary file renamed over the
// old one. 1 on success; on failure logs "Could not create config file %s."
// and keeps the old file.
int32_t NetworkConfig_Save(const char* name);
void NetworkConfig_SaveConfig();

struct File;
void NetworkConfig_WriteComment(File* file, const char* text);
void NetworkConfig_WriteInt(File* file, const char* key);
void NetworkConfig_WriteString(File* file, const char* key);
void NetworkConfig_WriteFloat(File* file, const char* key);

struct ScriptArgs;
struct ScriptValue;
ScriptValue NetworkConfig_SetIntFromStringArg(ScriptArgs* args, int32_t* setting);
ScriptValue NetworkConfig_SetIntFromIntArg(ScriptArgs* args, int32_t* setting);
ScriptValue NetworkConfig_SetBoolFromIntArg(ScriptArgs* args, int32_t* flag);
ScriptValue NetworkConfig_FillInputBoxInt(int32_t value);
ScriptValue NetworkConfig_SetFloatFromFloatArg(ScriptArgs* args, float* setting);

// Whether name is one of the configuration's script functions.
int32_t NetworkConfig_IsSettingFunction(const char* name);
