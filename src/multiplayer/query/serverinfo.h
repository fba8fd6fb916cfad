// What the query responders read of the running game: one small interface the
// session manager installs at open (Query_SetServerInfo). The query room sees
// nothing else of the session or the game.
#pragma once
#include <cstdint>

struct QTask;

// The server's state as the replies report it.
struct QueryServerStatus {
    char zHostName[65];    // ended
    char zVersion[11];     // ended
    const char* zMapName;  // "?No map name" without a running map
    int32_t nPlayers;      // player records present
    int32_t nMaxPlayers;
    int32_t nMapTimeLimit;  // ms, -1 none
    int32_t isAutoBalance;
    int32_t isTeamDamage;
    int32_t isSniperRifles;
    int32_t nBombRepositionTime;  // s
    int32_t nSpecMode;
    int32_t nPingMax;   // configured, ms
    int32_t nPlossMax;  // configured, per 1000
    int32_t nBandwidth;
    int32_t isPassword;  // a join password is configured
    int32_t anTeamScore[2];
};

// One player as the replies show him.
struct QueryPlayer {
    int32_t nNetworkID;
    const char* zName;  // "?BAD NAME" for a name without an end; no backslashes
    int32_t nTeam;
    int32_t nFrags;
    int32_t nDeaths;
    int32_t nPing;
};

struct QueryServerInfo {
    // A finished line for the multiplayer log.
    void (*pfLog)(const char* text);
    void (*pfGetStatus)(QueryServerStatus* status);
    // The player after the cursor (null: the first) into *player; null after
    // the last.
    const void* (*pfNextPlayer)(const void* cursor, QueryPlayer* player);
    // The round's time left and the map's state, as texts (cut to size).
    void (*pfTimeLeftText)(char* text, int32_t size);
    void (*pfMapStatText)(char* text, int32_t size);
    // The highest send rate of late (refreshes the rate figures).
    float (*pfGetMaxOut)();
    // The configured master server, "host:port" or empty.
    const char* (*pfGetMaster)();
    // The configured player name (cut to size), the name a join goes with.
    void (*pfGetPlayerName)(char* name, int32_t size);
    // For the remote console: the session manager's task (the console is its
    // child); the super-user password's field, which it may fill without an
    // end, with the field's size; whether that is still the default password;
    // and the run of a console command line.
    QTask* (*pfGetManager)();
    const char* (*pfGetRConPass)(int32_t* fieldSize);
    int32_t (*pfIsDefaultRConPass)();
    void (*pfRunCommandLine)(const char* line);
};

// Null restores the neutral interface (no players, an empty status, no log).
void Query_SetServerInfo(const QueryServerInfo* info);
const QueryServerInfo* Query_GetServerInfo();
