// The session's side of the query responders' server-info interface: the
// settings, configuration and players they report.
#include <cstdio>
#include <cstring>

#include "level/flowclock.h"
#include "level/mission.h"
#include "multiplayer/client.h"
#include "multiplayer/mapcontrol.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/netmission.h"
#include "multiplayer/networkcommand.h"
#include "multiplayer/networkconfig.h"
#include "multiplayer/query/queryutil.h"
#include "multiplayer/query/serverinfo.h"
#include "multiplayer/teammanager.h"

namespace {

// A player's name as query replies show it: "?BAD NAME" for a name that fills
// its field without an end; otherwise every backslash, which would break the
// key/value framing of the replies, becomes "." in the record itself.
const char* Query_ClientName(NetworkClient* client) {
    char* name = client->zName;
    if (strnlen(name, sizeof client->zName) >= sizeof client->zName) return "?BAD NAME";
    for (char* c = name; *c; ++c)
        if (*c == '\\') *c = '.';
    return name;
}

// The running map's name, or "?No map name".
const char* Query_MapName(int32_t missionID) {
    const Mission* mission = Mission_GetMissionFromID(missionID);
    return mission ? mission->zName : "?No map name";
}

// The tick of the record's last refresh for a browser, -1 before the first.
int32_t Query_nRefreshTick = -1;

// A setting changed at the console reaches the next answer; a burst of
// queries refreshes the record once a tick.
void RefreshSettings() {
    const int32_t tick = FlowClock_GetTicks();
    if (tick == Query_nRefreshTick) return;
    Query_nRefreshTick = tick;
    NetManager_UpdateServerSettings();
}

void GetStatus(QueryServerStatus* out) {
    if (NetManager_GetLocalNetworkID() == 0) RefreshSettings();
    const ServerSettings* s = NetManager_GetActiveSettngs();
    const ServerConfig& config = ServerConfig_tServerConfig;
    *out = QueryServerStatus{};
    Query_CopyField(out->zHostName, sizeof out->zHostName, s->zName, sizeof s->zName);
    Query_CopyField(out->zVersion, sizeof out->zVersion, s->zVersion, sizeof s->zVersion);
    out->zMapName = Query_MapName(s->nMissionID);
    out->nPlayers = s->nPlayers;
    out->nMaxPlayers = s->nMaxPlayers;
    out->nMapTimeLimit = s->nMapTimeLimit;
    out->isAutoBalance = s->isAutoBalance ? 1 : 0;
    out->isTeamDamage = s->isTeamDamage ? 1 : 0;
    out->isSniperRifles = s->isSniperRifles ? 1 : 0;
    out->nBombRepositionTime = s->nBombRepositionTime;
    out->nSpecMode = s->nSpecMode;
    out->nPingMax = config.nPingMax;
    out->nPlossMax = config.nPlossMax;
    out->nBandwidth = ClientConfig_tClientConfig.nBandwidth;
    out->isPassword = config.zSvPassword[0] ? 1 : 0;
    out->anTeamScore[0] = TeamManager_GetScore(0);
    out->anTeamScore[1] = TeamManager_GetScore(1);
}

const void* NextPlayer(const void* cursor, QueryPlayer* player) {
    NetworkClient* c = NetManager_GetNextClient(static_cast<NetworkClient*>(const_cast<void*>(cursor)));
    if (!c) return nullptr;
    player->nNetworkID = c->nNetworkID;
    player->zName = Query_ClientName(c);
    player->nTeam = c->nTeam;
    player->nFrags = c->tStats.nFrags;
    player->nDeaths = c->tStats.nDeaths;
    player->nPing = c->tStats.nPing;
    return c;
}

const char* GetMaster() { return ServerConfig_tServerConfig.zGsMaster; }

// The player name may fill its field without an end.
void GetPlayerName(char* name, int32_t size) {
    if (size <= 0) return;
    std::snprintf(name, size_t(size), "%.*s", static_cast<int>(sizeof ClientConfig_tClientConfig.zPlayerName),
                  ClientConfig_tClientConfig.zPlayerName);
}

const char* GetRConPass(int32_t* fieldSize) {
    *fieldSize = int32_t(sizeof ServerConfig_tServerConfig.zRConPass);
    return ServerConfig_tServerConfig.zRConPass;
}

int32_t IsDefaultRConPass() {
    return std::strcmp(ServerConfig_tServerConfig.zRConPass, SERVERCONFIG_DEFAULT_RCONPASS) == 0 ? 1 : 0;
}

constexpr QueryServerInfo NetManager_tQueryInfo = {
    NetManager_LogMessage,        GetStatus,               NextPlayer,           NetMission_SetUnlocDesc,
    MapControl_PrintUnlocMapStat, NetManager_MaxServerOut, GetMaster,            GetPlayerName,
    NetManager_GetQTask,          GetRConPass,             IsDefaultRConPass,    NetworkCommand_ParseEvalCommandLine};

}  // namespace

void NetManager_LinkQuery() {
    Query_SetServerInfo(&NetManager_tQueryInfo);
}
