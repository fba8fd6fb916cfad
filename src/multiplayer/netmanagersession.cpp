// Session start and end on both sides: the server search with its found
// sessions, the server's decision on each connect request, the client's
// connection and its own player, leaving and quitting; and the players' join
// and leave messages (CRPL, DEPL, INIT) with the session settings record.
#include <cstdio>
#include <cstring>

#include "foundation/app.h"
#include "foundation/node.h"
#include "foundation/pc_appcontext.h"
#include "foundation/qreference.h"
#include "foundation/timer.h"
#include "game/flow.h"
#include "game/game.h"
#include "game/level.h"
#include "humans/human.h"
#include "multiplayer/client.h"
#include "multiplayer/mapcontrol.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/netmanager_internal.h"
#include "multiplayer/netmanagermaps.h"
#include "multiplayer/netmanagertraffic.h"
#include "multiplayer/netmission.h"
#include "multiplayer/netshop.h"
#include "multiplayer/network/network.h"
#include "multiplayer/networkconfig.h"
#include "multiplayer/server.h"
#include "multiplayer/spawnarea.h"
#include "multiplayer/teammanager.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"

namespace {

constexpr int32_t SESSION_MAX = 64;
constexpr int32_t CRPL_SIZE = 224;
constexpr int32_t DEPL_SIZE = 16;
constexpr int32_t INIT_SIZE = 8 + 4 + SERVERSETTINGS_SIZE;
constexpr int32_t SETT_SIZE = 88;
constexpr int32_t WEAPON_CATEGORIES = 13;

struct GameSession {
    Node tNode;
    NetworkAddress tAddress;
    ServerSettings tSettings;
    int32_t isLinked;
};

struct SessionState {
    GameSession atSessions[SESSION_MAX]{};
    int32_t nCurrent = 0;  // entries filled by the current search
    int32_t nSelected = -1;
    List tSessionList{};
    List tSortedSessionList{};
    List* ptDestination = nullptr;  // where a search links usable replies
    uint8_t aWire[SERVERSETTINGS_SIZE]{};  // the settings as the info reply sends them
    int32_t nRequestedTeam = -1;
    int32_t nLocalTeam = -1;
};
SessionState Session_t;

void ClearLists() {
    List_Init(&Session_t.tSessionList);
    List_Init(&Session_t.tSortedSessionList);
    for (GameSession& s : Session_t.atSessions) s.isLinked = 0;
}

// The team's tag and a player's model name "%s%d_1" (model 0, face 1 until
// the player set-up chooses others).
const char* TeamTag(int32_t team) { return team == 1 ? "Vevivadora" : "VAQ"; }

void TeamModelName(char* out, size_t size, int32_t team) { NetManager_GetTeamModelName(out, int32_t(size), team, 0, 1); }

// This machine's own record: dead until it spawns, no weapons yet, normal view.
void LocalClientParams(NetworkClientParams* p, int32_t id, int32_t team, int32_t bandwidth) {
    p->bFlags = CLIENT_FLAG_LOCAL;
    p->nNetworkID = id;
    p->nTeam = team;
    p->isDead = 1;
    p->zName = ClientConfig_tClientConfig.zPlayerName;
    p->zSideName = TeamTag(team);
    TeamModelName(p->zModelName, sizeof p->zModelName, team);
    p->nActivateWeaponType = -1;
    for (int32_t k = 0; k < WEAPON_CATEGORIES; ++k) p->anWeaponType[k] = -1;
    p->fZoom = 1.0f;
    p->nBandwidth = bandwidth;
}

// A CRPL describing the player, as the server sends it about players present.
void FillCreatePlayer(uint8_t* m, int32_t id, int32_t team, int32_t bandwidth, const char* name, const char* model,
                      int32_t isDead, int32_t isAnnounce, float zoom, WeaponHandler* inventory) {
    std::memset(m, 0, CRPL_SIZE);
    Network_WriteI32LE(m, NetManager_Code("CRPL"));
    Network_WriteI32LE(m + 4, NetManager_GetTimer());
    Network_WriteI32LE(m + 8, id);
    Network_WriteI32LE(m + 12, team);
    const WeaponType* current = inventory ? Weapon_GetCurrentWeaponType(inventory) : nullptr;
    Network_WriteI32LE(m + 24, current ? current->iWeaponID : -1);
    // Each category: its first enabled weapon and the rounds held of it.
    for (int32_t k = 0; k < WEAPON_CATEGORIES; ++k) {
        WeaponType* type = inventory ? Weapon_GetNextEnabledWeaponTypeFromCategory(inventory, k, nullptr) : nullptr;
        const WeaponHandlerItem* item = type ? Weapon_GetWeaponTypeItemFromWeaponType(inventory, type) : nullptr;
        Network_WriteI32LE(m + 28 + 4 * k, type ? type->iWeaponID : -1);
        Network_WriteI32LE(m + 80 + 4 * k, item ? item->nRounds : 0);
    }
    uint32_t bits;
    std::memcpy(&bits, &zoom, 4);
    Network_WriteU32LE(m + 132, bits);
    m[136] = uint8_t(isDead ? 1 : 0);
    m[137] = uint8_t(isAnnounce ? 1 : 0);
    Network_WriteI32LE(m + 140, bandwidth);
    std::snprintf(reinterpret_cast<char*>(m + 144), 64, "%s", name ? name : "");
    std::snprintf(reinterpret_cast<char*>(m + 208), 16, "%s", model ? model : "");
}

// The params of a record made from a received CRPL (texts terminated before use).
struct ReceivedPlayer {
    char zName[64];
    NetworkClientParams tParams;
};

void ReadCreatePlayer(const uint8_t* m, ReceivedPlayer* out) {
    NetworkClientParams& p = out->tParams;
    p = NetworkClientParams{};
    p.bFlags = 0;
    p.nNetworkID = Network_ReadI32LE(m + 8);
    p.nTeam = Network_ReadI32LE(m + 12);
    p.isDead = m[136] ? 1 : 0;
    p.isAnnounce = m[137] ? 1 : 0;
    std::memcpy(out->zName, m + 144, 64);
    out->zName[63] = 0;
    p.zName = out->zName;
    p.zSideName = TeamTag(p.nTeam);
    std::memcpy(p.zModelName, m + 208, 16);
    p.zModelName[15] = 0;
    p.nActivateWeaponType = Network_ReadI32LE(m + 24);
    for (int32_t k = 0; k < WEAPON_CATEGORIES; ++k) {
        p.anWeaponType[k] = Network_ReadI32LE(m + 28 + 4 * k);
        p.anRounds[k] = Network_ReadI32LE(m + 80 + 4 * k);
    }
    uint32_t bits = Network_ReadU32LE(m + 132);
    std::memcpy(&p.fZoom, &bits, 4);
    p.nBandwidth = Network_ReadI32LE(m + 140);
}

NetManagerQTask* Manager() { return NetManager_GetManager(); }

// Address text "[a.b.c.d:port]".
void FormatAddress(char* out, size_t size, const NetworkAddress* a) {
    uint8_t o[4];
    int32_t port;
    Network_SetSocketData(a, o, &port);
    std::snprintf(out, size, "[%u.%u.%u.%u:%d]", o[0], o[1], o[2], o[3], port);
}

// Compares the first 8 characters of the two passwords in time that does not
// depend on where they differ.
int32_t IsSameEight(const char* a, const char* b) {
    uint8_t diff = 0;
    bool endA = false, endB = false;
    for (int32_t i = 0; i < 8; ++i) {
        const uint8_t ca = endA ? 0 : uint8_t(a[i]);
        const uint8_t cb = endB ? 0 : uint8_t(b[i]);
        diff |= uint8_t(ca ^ cb);
        endA = endA || ca == 0;
        endB = endB || cb == 0;
    }
    return diff == 0 ? 1 : 0;
}

}  // namespace

// ---- Settings record ----

void NetManager_WriteServerSettings(const ServerSettings* s, uint8_t* out) {
    std::memset(out, 0, SERVERSETTINGS_SIZE);
    std::memcpy(out, s->zName, 64);
    out[63] = 0;
    std::memcpy(out + 64, s->zVersion, 10);
    out[73] = 0;
    Network_WriteI32LE(out + 76, s->nMissionID);
    out[80] = s->isPassword;
    out[81] = s->nPlayers;
    out[82] = s->nMaxPlayers;
    out[83] = s->nObjective;
    out[84] = s->anTeamScore[0];
    out[85] = s->anTeamScore[1];
    out[86] = s->nLoadingHosts;
    std::memcpy(out + 87, s->anObjectiveState, 8);
    for (int32_t i = 0; i < 8; ++i) Network_WriteI32LE(out + 96 + 4 * i, s->anObjectiveAchiever[i]);
    std::memcpy(out + 128, s->abTeamTerminals, 32);
    for (int32_t i = 0; i < 32; ++i) {
        out[160 + 2 * i] = uint8_t(s->anLevelTimers[i]);
        out[161 + 2 * i] = uint8_t(s->anLevelTimers[i] >> 8);
    }
    std::memcpy(out + 224, s->aacLifts, 64);
    out[288] = s->nMapRound;
    out[289] = uint8_t(s->nMapRoundLimit);
    out[290] = uint8_t(s->nTeamScoreLimit);
    const int32_t words[] = {s->nObjectiveEndTime, s->nMissionEndTime, s->nObjectiveTime, s->nWarmUpEndTime,
                             s->nWarmUp,           s->nMapEndTime,     s->nMapTimeLimit,  s->nSpawnAreaID,
                             s->nSpawnTimer,       s->nSpawnCost};
    for (int32_t i = 0; i < 10; ++i) Network_WriteI32LE(out + 292 + 4 * i, words[i]);
    out[332] = s->isShop;
    out[333] = s->isTeamDamage;
    out[334] = s->isAutoBalance;
    Network_WriteI32LE(out + 336, s->nSpecMode);
    Network_WriteI32LE(out + 340, s->nTimeStamp);
    Network_WriteI32LE(out + 344, s->nAutoKick);
    Network_WriteI32LE(out + 348, s->nBombRepositionTime);
    out[352] = s->isForceFirstSpec;
    Network_WriteI32LE(out + 356, s->nSpawnSafeTime);
    out[360] = s->isSniperRifles;
}

void NetManager_ReadServerSettings(const uint8_t* in, ServerSettings* s) {
    *s = ServerSettings{};
    std::memcpy(s->zName, in, 64);
    s->zName[63] = 0;
    std::memcpy(s->zVersion, in + 64, 10);
    s->zVersion[9] = 0;
    s->nMissionID = Network_ReadI32LE(in + 76);
    s->isPassword = in[80];
    s->nPlayers = in[81];
    s->nMaxPlayers = in[82];
    s->nObjective = in[83];
    s->anTeamScore[0] = in[84];
    s->anTeamScore[1] = in[85];
    s->nLoadingHosts = in[86];
    std::memcpy(s->anObjectiveState, in + 87, 8);
    for (int32_t i = 0; i < 8; ++i) s->anObjectiveAchiever[i] = Network_ReadI32LE(in + 96 + 4 * i);
    std::memcpy(s->abTeamTerminals, in + 128, 32);
    for (int32_t i = 0; i < 32; ++i) s->anLevelTimers[i] = uint16_t(in[160 + 2 * i] | (in[161 + 2 * i] << 8));
    std::memcpy(s->aacLifts, in + 224, 64);
    s->nMapRound = in[288];
    s->nMapRoundLimit = int8_t(in[289]);
    s->nTeamScoreLimit = int8_t(in[290]);
    int32_t* words[] = {&s->nObjectiveEndTime, &s->nMissionEndTime, &s->nObjectiveTime, &s->nWarmUpEndTime,
                        &s->nWarmUp,           &s->nMapEndTime,     &s->nMapTimeLimit,  &s->nSpawnAreaID,
                        &s->nSpawnTimer,       &s->nSpawnCost};
    for (int32_t i = 0; i < 10; ++i) *words[i] = Network_ReadI32LE(in + 292 + 4 * i);
    s->isShop = in[332];
    s->isTeamDamage = in[333];
    s->isAutoBalance = in[334];
    s->nSpecMode = Network_ReadI32LE(in + 336);
    s->nTimeStamp = Network_ReadI32LE(in + 340);
    s->nAutoKick = Network_ReadI32LE(in + 344);
    s->nBombRepositionTime = Network_ReadI32LE(in + 348);
    s->isForceFirstSpec = in[352];
    s->nSpawnSafeTime = Network_ReadI32LE(in + 356);
    s->isSniperRifles = in[360];
}

const uint8_t* NetManager_GetServerSettingsWire() { return Session_t.aWire; }

void NetManager_UpdateServerSettings() {
    ServerSettings* s = NetManager_GetActiveSettngs();
    const ServerConfig& cfg = ServerConfig_tServerConfig;
    std::snprintf(s->zVersion, sizeof s->zVersion, "%s", App_GetVersionNumberString());
    s->nSpawnCost = cfg.nSpawnCost;
    s->nSpawnTimer = cfg.nSpawnTimer;
    s->isShop = 1;
    s->isTeamDamage = uint8_t(cfg.nTeamDamage);
    s->isAutoBalance = uint8_t(cfg.nAutoBalance);
    s->nMaxPlayers = uint8_t(ServerConfig_GetPlayerLimit());
    s->nSpecMode = cfg.nSpecMode;
    s->nAutoKick = cfg.nAutoKick;
    s->nBombRepositionTime = cfg.nBombRepostime;
    s->isForceFirstSpec = uint8_t(cfg.nForceFirstSpec);
    s->isPassword = cfg.zSvPassword[0] ? 1 : 0;
    std::snprintf(s->zName, sizeof s->zName, "%.63s", cfg.zName);
    s->nObjectiveTime = cfg.nObjTime;
    s->nWarmUp = cfg.nWarmUp;
    s->nSpawnSafeTime = cfg.nSpawnSafeTimer;
    s->isSniperRifles = uint8_t(cfg.nAllowSniperRifles);
    const int32_t loading = Network_NumberOfLoadingHosts();
    s->nLoadingHosts = uint8_t(loading > 255 ? 255 : loading);
    for (int32_t i = 0; i < 8; ++i) {
        s->anObjectiveState[i] = 255;
        s->anObjectiveAchiever[i] = -1;
    }
    if (NetManager_IsShouldSendServerInfo()) {
        // The round runs: its state travels, so a joining player sees it.
        const int32_t objective = NetMission_GetCurrentObjective();
        s->nObjective = uint8_t(objective < 0 || objective > 254 ? 255 : objective);
        s->nObjectiveEndTime = NetMission_GetObjectiveEndTime();
        s->nMissionEndTime = NetMission_GetMissionEndTime();
        s->nWarmUpEndTime = NetMission_GetWarmupEndTime();
        s->nSpawnAreaID = Level_GetLevelQTaskIDFromQTask(SpawnArea_GetActiveAreaTask());
        for (int32_t team = 0; team < 2; ++team) {
            const int32_t score = TeamManager_GetScore(team);
            s->anTeamScore[team] = uint8_t(score < 0 ? 0 : score > 254 ? 254 : score);
        }
        for (int32_t i = 0; i < 8; ++i) {
            const QTask* task = NetMission_GetObjective(i + 1);
            if (!task) continue;
            const auto* o = reinterpret_cast<const NetObjective*>(task);
            if (o->isComplete)
                s->anObjectiveState[i] = uint8_t(o->nTeam == 1 ? 1 : 0);
            else if (o->isFailed)
                s->anObjectiveState[i] = uint8_t(o->nTeam == 1 ? 0 : 1);
            s->anObjectiveAchiever[i] = o->nWhoDidIt;
        }
        NetManager_UpdateTeamTerminals(s, 0);
        NetManager_UpdateLevelTimers(s, 0);
        NetManager_UpdateLifts(s, 0);
    } else {
        s->nObjective = 255;
        s->nObjectiveEndTime = s->nMissionEndTime = s->nWarmUpEndTime = -1;
        s->nSpawnAreaID = -1;
        s->anTeamScore[0] = s->anTeamScore[1] = 255;
    }
    s->nTimeStamp = NetManager_GetTimer();
    NetManager_WriteServerSettings(s, Session_t.aWire);
}

// ---- Server search ----

void NetManager_ClearClientSessionLists() {
    ClearLists();
    Session_t.nSelected = -1;
    Session_t.nCurrent = 0;
}

int32_t NetManager_EnumerateHandler(void* /*user*/, int32_t event, NetworkEventInfo* info) {
    if (event != NETWORKEVENT_SERVERINFO || !info || !info->ptPayload) return 0;
    if (Session_t.nCurrent >= SESSION_MAX) return 0;
    GameSession& e = Session_t.atSessions[Session_t.nCurrent++];
    e.tAddress = info->tAddress;
    e.isLinked = 0;
    const int32_t size = info->nLength >= 2 ? int32_t(info->ptPayload[0] | (info->ptPayload[1] << 8)) : -1;
    // A reply is read only as far as it reaches: one that is too short is
    // no session even when its size field says 364.
    if (size == SERVERSETTINGS_SIZE && info->nLength >= 2 + SERVERSETTINGS_SIZE) {
        NetManager_ReadServerSettings(info->ptPayload + 2, &e.tSettings);
        if (Session_t.ptDestination) {
            List_AddTail(Session_t.ptDestination, &e.tNode);
            e.isLinked = 1;
        }
    } else {
        NetManager_LogMessage("Incompatible initial data size. Setting remote version to 'no version'\n");
        e.tSettings = ServerSettings{};
        std::snprintf(e.tSettings.zVersion, sizeof e.tSettings.zVersion, "NO_VER");
    }
    return 0;
}

int32_t NetManager_FindSession(const char* address, int32_t port, int32_t timeoutMs) {
    uint8_t server[4];
    const bool isAddress = address && Network_ParseIPv4(address, server);
    NetManager_LogMessageF("Requesting %s:%d for server info...\n", address ? address : "", port);
    NetManager_ClearClientSessionLists();
    Session_t.ptDestination = &Session_t.tSessionList;
    Flow_SuspendTiming();
    bool isAnswered = false;
    uint8_t bind[4];
    if (isAddress && Network_ResolveBindAddress(bind)) {
        // One search from the bind address (the adapters only name it in the log).
        NetManager_LogMessageF("Trying local network interface [%d]: %u.%u.%u.%u...\n", 0, bind[0], bind[1], bind[2],
                               bind[3]);
        NetworkContext* c = Network_FindServer(bind, NetManager_EnumerateHandler, server, port,
                                               ServerConfig_tServerConfig.nClientPort);
        // Time is counted in the pauses the search makes, so it ends after the
        // same number of rounds however the pauses are spent.
        int32_t elapsed = 0;
        while (c && !isAnswered && elapsed < timeoutMs) {
            Network_SendRequestInfo(c);
            Flow_Sleep(100);
            elapsed += 100;
            for (int32_t poll = 0; poll < 30 && !isAnswered; ++poll) {
                isAnswered = Network_RunEnumeration(c) != 0 && Session_t.nCurrent > 0 &&
                             Session_t.atSessions[0].isLinked;
                if (!isAnswered) {
                    Flow_Sleep(20);
                    elapsed += 20;
                }
            }
            if (!isAnswered) {
                Flow_Sleep(3000);
                elapsed += 3000;
            }
        }
        Network_StopEnumeration(c);
        if (!isAnswered) {
            NetManager_LogMessage("Giving up on interface, closing socket\n");
            Network_CloseGlobalUDPSocket();
        }
    }
    NetManager_LogMessage(isAnswered ? "Client got response from server\n" : "Client got no response from server\n");
    Flow_ResumeTiming();
    Session_t.ptDestination = nullptr;
    Session_t.nCurrent = 0;
    Session_t.nSelected = isAnswered ? 0 : -1;
    return isAnswered ? 1 : 0;
}

int32_t NetManager_isSessionSelected() { return Session_t.nSelected >= 0 ? 1 : 0; }

const char* NetManager_GetSelectedSessionVersion() {
    return Session_t.nSelected >= 0 ? Session_t.atSessions[Session_t.nSelected].tSettings.zVersion : "";
}

int32_t NetManager_IsSelectedSessionNonFull() {
    if (Session_t.nSelected < 0) return 0;
    const ServerSettings& s = Session_t.atSessions[Session_t.nSelected].tSettings;
    if (s.nLoadingHosts + s.nPlayers < s.nMaxPlayers) return 1;
    NetManager_LogMessageF("Server full:(%d+%d/%d)\n", s.nLoadingHosts, s.nPlayers, s.nMaxPlayers);
    return 0;
}

int32_t NetManager_IsSelectedSessionNonProtected() {
    return Session_t.nSelected >= 0 && Session_t.atSessions[Session_t.nSelected].tSettings.isPassword == 0 ? 1 : 0;
}

int32_t NetManager_IsSelectedSessionCompatible() {
    if (Session_t.nSelected < 0) return 0;
    const char* remote = Session_t.atSessions[Session_t.nSelected].tSettings.zVersion;
    const char* local = App_GetVersionNumberString();
    if (std::strncmp(remote, local, 10) == 0) {
        NetManager_LogMessageF("Compatible versions: '%s'\n", local);
        return 1;
    }
    NetManager_LogMessageF("Incompatible versions. Local '%s'. Server '%s'\n", local, remote);
    return 0;
}

void NetManager_CopySelectedServerSettings() {
    if (Session_t.nSelected < 0) return;
    *NetManager_GetActiveSettngs() = Session_t.atSessions[Session_t.nSelected].tSettings;
    if (NetManagerQTask* m = Manager()) {
        m->nClockBase = NetManager_GetActiveSettngs()->nTimeStamp + 150;
        m->nClockLocal = Timer_Read();
    }
    NetManager_LogMessage("Initial clock synchronization\n");
    NetMission_EvaluateWarmUp(NetManager_GetActiveSettngs()->nWarmUpEndTime);
}

int32_t NetManager_GetMissionID() {
    if (Session_t.nSelected >= 0) return Session_t.atSessions[Session_t.nSelected].tSettings.nMissionID;
    return NetManager_GetActiveSettngs()->nMissionID;
}

const NetworkAddress* NetManager_GetSelectedSessionAddress() {
    return Session_t.nSelected >= 0 ? &Session_t.atSessions[Session_t.nSelected].tAddress : nullptr;
}

// ---- Session start ----

void NetManager_InitData() {
    Session_t.nSelected = -1;
    if (NetManagerQTask* m = Manager()) {
        m->nClockBase = 0;
        m->nClockLocal = 0;
        m->nLastPing = 0;
    }
    NetManager_ClearPingSamples();
}

void NetManager_InitSessionData() {
    ServerSettings* s = NetManager_GetActiveSettngs();
    const int32_t first = NetManager_GetFirstActiveMap();
    // Without a map list the session hosts the game's own mission (the "Level" option).
    s->nMissionID = first >= 0 ? first : Game_GetGameMission();
    NetManager_UpdateServerSettings();
    MapControl_LoadServerConfig(&ServerConfig_tServerConfig);
    MapControl_WriteState(s);
}

void NetManager_InitCommonSettings() {
    if (NetManagerQTask* m = Manager()) {
        m->nSpectateTarget = -1;
        m->nModeCountdown = 0;
    }
    NetManager_iSpawnPointID = 0;
    NetManager_iSpawnAreaID = 0;
}

void NetManager_SetupNetworkPartForServer(int32_t port) {
    NetManagerQTask* m = Manager();
    if (!m) return;
    m->isConnected = 0;
    // The adapters only name themselves in the log: the server binds the bind
    // address (all interfaces when none is set).
    Network_EnumAdapters();
    const int32_t count = List_Length(Network_GetAdapterList());
    int32_t chosen = 0;
    if (count >= 2) {
        chosen = ServerConfig_tServerConfig.nInterface;
        NetManager_LogMessageF("Server: Reading interface from config: [%d]\n", chosen);
        if (chosen < 0 || chosen >= count) {
            NetManager_LogMessage("Server: Config'd interface not found. Using last interface in list\n");
            chosen = count - 1;
        }
    }
    int32_t i = 0;
    for (Node* n = List_First(Network_GetAdapterList()); n && i <= chosen; n = Node_Next(n), ++i) {
        const uint8_t* a = reinterpret_cast<NetworkAdapter*>(n)->ptAddress;
        NetManager_LogMessageF(i < chosen ? "Server: Not using adapter [%d] : %u.%u.%u.%u\n"
                                          : "Server: Using adapter [%d] : %u.%u.%u.%u\n",
                               i, a[0], a[1], a[2], a[3]);
    }
    Network_FreeAdapters();
    if (port < 1 || port > 65535) return;
    NetworkServerEntry entry{};
    if (!Network_ResolveBindAddress(entry.aBind)) return;
    entry.nPort = port;
    NetManager_UpdateServerSettings();
    entry.ptInfo = Session_t.aWire;
    entry.nInfoLength = SERVERSETTINGS_SIZE;
    m->ptServer = Network_StartServer(&entry, NetManager_ServerHandler, m);
    if (!m->ptServer) return;
    m->nLocalNetworkID = 0;
    ServerSettings* s = NetManager_GetActiveSettngs();
    s->nObjectiveTime = ServerConfig_tServerConfig.nObjTime;
    s->nWarmUp = ServerConfig_tServerConfig.nWarmUp;
    int32_t params[7] = {0, 0, 0, 0, 0, 5000, 6000};
    NetworkServer* server = Server_New(&m->tQTask, params);
    Server_InitNIDPool(server);
    m->isConnected = 1;
}

void NetManager_SetupLocalClientNetwork() {
    NetManagerQTask* m = Manager();
    if (!m) return;
    m->isConnected = 0;
    const NetworkAddress* server = NetManager_GetSelectedSessionAddress();
    if (!server) return;
    NetworkServerEntry entry{};
    entry.tServer = *server;
    m->ptClient = Network_StartClient(&entry, NetManager_ClientHandler, m);
    if (!m->ptClient) return;
    m->isConnected = 1;
    m->nLastReceived = Timer_Read();
}

void NetManager_StartServerClient() {
    NetManagerQTask* m = Manager();
    if (!m) return;
    if (!AppContext_GetServerDedicatedState()) {
        const int32_t team = TeamManager_GetFairTeam(-1);
        NetworkClientParams p{};
        LocalClientParams(&p, 0, team, 0);
        Client_New(&m->tQTask, &p);
        Session_t.nLocalTeam = team;
    }
    Netshop_FillShop(NetManager_GetActiveSettngs()->isShop ? 0 : 1);
}

// ---- Connect decisions ----

int32_t NetManager_IsConnectionJustSetup(const NetworkAddress* address) {
    const NetworkID id = Network_GetNetworkIDFromAddr(address);
    if (id < 0) return 0;
    if (NetManager_GetClientFromNetworkID(id)) return 0;
    char text[32];
    FormatAddress(text, sizeof text, address);
    NetManager_LogMessageF("Connection already set up for %s\n", text);
    return 1;
}

int32_t NetManager_IsSocketInUse(const NetworkAddress* address) {
    const NetworkID id = Network_GetNetworkIDFromAddr(address);
    if (id < 0) return 0;
    NetManager_LogMessageF("NetManager_IsSocketInUse: Client[%d] already using the input socket\n", id);
    return 1;
}

int32_t NetManager_IsPasswordCorrect(const char* password) {
    const char* wanted = ServerConfig_tServerConfig.zSvPassword;
    if (!wanted[0]) return 1;
    if (IsSameEight(wanted, password)) {
        NetManager_LogMessage("IsPasswordCorrect: Identical to 8 chars: OK\n");
        return 1;
    }
    NetManager_LogMessage("IsPasswordCorrect: Incorrect: FAILED\n");
    return 0;
}

int32_t NetManager_IsClientMapCorrect(int32_t clientMission) {
    const int32_t server = NetManager_GetActiveSettngs()->nMissionID;
    NetManager_LogMessageF("IsClientMapCorrect: Client %d Server %d\n", clientMission, server);
    return clientMission == server ? 1 : 0;
}

int32_t NetManager_IsServerFullIncludingLoading() {
    const ServerSettings* s = NetManager_GetActiveSettngs();
    return Network_NumberOfLoadingHosts() + s->nPlayers >= ServerConfig_GetPlayerLimit() ? 1 : 0;
}

int32_t NetManager_ServerHandler(void* /*user*/, int32_t event, NetworkEventInfo* info) {
    switch (event) {
        case NETWORKEVENT_CONNECT: {
            char address[32];
            FormatAddress(address, sizeof address, &info->tAddress);
            // The request: mission id, then the password text (terminated here).
            char password[17] = {};
            int32_t mission = -1;
            if (info->nLength >= 4) mission = Network_ReadI32LE(info->ptPayload);
            if (info->nLength > 4) {
                const int32_t n = info->nLength - 4 < 16 ? info->nLength - 4 : 16;
                std::memcpy(password, info->ptPayload + 4, size_t(n));
            }
            int32_t result;
            const char* text = nullptr;
            const ServerSettings* s = NetManager_GetActiveSettngs();
            uint8_t octets[4];
            int32_t port;
            Network_SetSocketData(&info->tAddress, octets, &port);
            if (NetManager_IsConnectionJustSetup(&info->tAddress)) {
                return NETWORKCONNECTIONRESPONSE_ALREADY_UP;
            } else if (NetManager_IsSocketInUse(&info->tAddress)) {
                result = NETWORKCONNECTIONRESPONSE_SOCKET_BUSY;
                text = "mp/access_IN_USE";
            } else if (!NetManager_IsPasswordCorrect(password)) {
                result = NETWORKCONNECTIONRESPONSE_PASSWORD;
                text = "mp/access_password";
            } else if (Network_IsBanned(octets)) {
                result = NETWORKCONNECTIONRESPONSE_BANNED;
                text = "mp/access_banned";
            } else if (s->nPlayers >= ServerConfig_GetPlayerLimit()) {
                result = NETWORKCONNECTIONRESPONSE_SERVERFULL;
                text = "mp/access_full";
            } else if (!NetManager_IsClientMapCorrect(mission)) {
                result = NETWORKCONNECTIONRESPONSE_WRONG_MAP;
                text = "mp/access_wrongmap";
            } else {
                result = NETWORKCONNECTIONRESPONSE_SUCCESS;
                text = "mp/access_granted";
            }
            NetManager_ShowStatusMessage(text, address);
            return result;
        }
        case NETWORKEVENT_INFOREQUEST:
            return 1;
        case NETWORKEVENT_UNRELIABLE:
        case NETWORKEVENT_GUARANTEED:
            NetManager_HandleReceivedPacket(info, event == NETWORKEVENT_GUARANTEED ? 1 : 0);
            return 0;
        default:
            return 0;
    }
}

// The local player's CRPL to the server.
void SendOwnCreatePlayer(NetworkClient* me) {
    uint8_t m[CRPL_SIZE];
    QTask* body = Client_GetHuman(me);
    FillCreatePlayer(m, me->nNetworkID, me->nTeam, ClientConfig_tClientConfig.nBandwidth,
                     ClientConfig_tClientConfig.zPlayerName, me->zModelName, 1, 1, 1.0f,
                     body ? Human_Get(body)->ptWeapon : nullptr);
    NetManager_SendGameMessage(0, me->nNetworkID, 0, m, CRPL_SIZE);
}

int32_t NetManager_ClientHandler(void* /*user*/, int32_t event, NetworkEventInfo* info) {
    NetManagerQTask* m = Manager();
    if (!m) return 0;
    switch (event) {
        case NETWORKEVENT_CONNECTED: {
            if (m->nLocalNetworkID != -1) {
                NetManager_LogMessageF("NetManager: Received client connect success, but is already connected[%d]\n",
                                       m->nLocalNetworkID);
                return 0;
            }
            const uint8_t* p = info->ptPayload;
            const int32_t team = TeamManager_GetFairTeam(-1);
            m->nLocalNetworkID = Network_ReadI32LE(p + 8);
            m->nClockBase = Network_ReadI32LE(p + 4) + 150;
            m->nClockLocal = Timer_Read();
            NetworkClientParams params{};
            LocalClientParams(&params, m->nLocalNetworkID, team, ClientConfig_tClientConfig.nBandwidth);
            NetworkClient* me = Client_New(&m->tQTask, &params);
            Session_t.nLocalTeam = team;
            if (me) {
                NetManager_LogMessageF("Local client [%d] has been created\n", m->nLocalNetworkID);
                SendOwnCreatePlayer(me);
            } else {
                NetManager_LogMessage("Could not create local client\n");
            }
            return 0;
        }
        case NETWORKEVENT_CONNECTFAILED:
            NetManager_LogMessage("NetManager_ClientHandler():NETWORKMESSAGE_CLIENT_CONNECTIONFAILED\n");
            return 0;
        case NETWORKEVENT_SERVERINFO:
            NetManager_LogMessage("NetManager_ClientHandler():NETWORKMESSAGE_CLIENT_SERVERINFO\n");
            return 0;
        case 5:
            NetManager_LogMessage("NetManager_ClientHandler():NETWORKMESSAGE_LOSTCONNECTION\n");
            return 0;
        case NETWORKEVENT_UNRELIABLE:
        case NETWORKEVENT_GUARANTEED:
            if (m->nLocalNetworkID != -1)
                NetManager_HandleReceivedPacket(info, event == NETWORKEVENT_GUARANTEED ? 1 : 0);
            return 0;
        default:
            NetManager_LogMessage("NetManager_ClientHandler(): Unknown type\n");
            return 0;
    }
}

int32_t NetManager_BlockClientConnect(float seconds, int32_t pauseMs) {
    NetManagerQTask* m = Manager();
    if (!m || !m->ptClient) return 0;
    const int32_t start = Timer_Read();
    for (int32_t tries = 1;
         NetManager_Since(Timer_Read(), start) < int32_t(seconds * 1000.0f) && Network_IsInConnectState(m->ptClient, 1);
         ++tries) {
        NetManager_LogMessageF("ClientConnect: Sending connect request # %d...\n", tries);
        Network_PostLoadServerContact(m->ptClient, ClientConfig_tClientConfig.zPassword);
        m = Manager();
        if (!m || !m->ptClient) return 0;
        if (!Network_IsInConnectState(m->ptClient, 1)) {
            NetManager_LogMessage("ClientConnect: Got connect response\n");
            break;
        }
        NetManager_LogMessage("ClientConnect: Got no response, pausing and trying again...\n");
        Flow_Sleep(pauseMs);
    }
    return m && m->ptClient && !Network_IsInConnectState(m->ptClient, 1) ? 1 : 0;
}

int32_t NetManager_IsNetworkConnected() {
    NetManagerQTask* m = Manager();
    if (!m) return 0;
    return m->ptServer || Network_IsInConnectState(m->ptClient, 2) ? 1 : 0;
}

int32_t NetManager_isConnected() {
    NetManagerQTask* m = Manager();
    return m ? m->isConnected : 0;
}

// ---- Waits and map change ----

int32_t NetManager_WaitUntilState(int32_t state, int32_t steps, float seconds, float timeout) {
    NetManagerQTask* m = Manager();
    while (m) {
        if (MapControl_IsLoading() == state) return 1;
        const int32_t before = m->nLastReceived;
        NetManager_BlockRunNetwork(float(steps), seconds);
        m = Manager();
        if (!m) return 0;
        if (MapControl_IsLoading() == state) return 1;
        const int32_t since = NetManager_Since(Timer_Read(), m->nLastReceived);
        if (m->nLastReceived == before)
            NetManager_LogMessageF("WaitUntilState: Since received is %.1f seconds...\n", double(since) / 1000.0);
        if (since > int32_t(timeout * 1000.0f)) return 0;
    }
    return 0;
}

void NetManager_ChangeLocalMap(int32_t missionID) {
    NetManagerQTask* m = Manager();
    if (!m) return;
    if (m->nLocalNetworkID != 0) {
        NetManager_LogMessage("Waiting for server to start loading map...\n");
        if (!NetManager_WaitUntilState(1, 2, 0.2f, 50.0f)) {
            NetManager_LogMessage("NetManager_ChangeLocalMap: Server did not send map finished, exiting game...\n");
            NetManager_LeaveGame();
            NetManager_Quit();
            return;
        }
    }
    Client_CancelLocalTalk();
    NetManager_PushBufferingState(1, "NetManager_ChangeLocalMap");
    App_RunNetworkInterruptWhileLoading("Netmission restarting...");
    NetMission_Restart();
    NetManager_SetRandom();
    App_RunNetworkInterruptWhileLoading("Initiating common settings...");
    NetManager_InitCommonSettings();
    Game_SetGameMission(missionID);
    App_RunNetworkInterruptWhileLoading("Initiating data...");
    Session_t.nSelected = -1;
    if (m->nLocalNetworkID == 0) NetManager_GetActiveSettngs()->nMissionID = missionID;
    Game_SetGameStatus(1);
    NetManager_PopBufferingState("NetManager_ChangeLocalMap");
}

// ---- Session end ----

void NetManager_StopNetwork(NetManagerQTask* m) {
    if (!m) return;
    if (m->ptClient) {
        Network_StopClient(m->ptClient);
        m->ptClient = nullptr;
    }
    if (m->ptServer) {
        NetManager_DeleteQueryChildren();
        if (NetworkServer* s = Server_GetServer()) QTask_Delete(&s->tQTask);
        Network_StopServer(m->ptServer);
        m->ptServer = nullptr;
    }
    m->isConnected = 0;
    m->nLocalNetworkID = -1;
    m->nSpectateTarget = -1;
    NetManager_ResetPacketNumbers();
    m->nLastDisplay = m->nLast10s = m->nLast30s = 0;
    ServerSettings* s = NetManager_GetActiveSettngs();
    s->nPlayers = 0;
    s->nLoadingHosts = 0;
    m->nLastFromServer = -1;
    NetManager_ClearSession(m);
    m->isMapRestarting = 0;
    for (int32_t i = 0; i < 8; ++i) {
        s->anObjectiveState[i] = 255;
        s->anObjectiveAchiever[i] = -1;
    }
    m->nAnnounceCount = 0;
}

void NetManager_AbortInit() {
    NetManagerQTask* m = Manager();
    if (!m) return;
    NetManager_ClearSession(m);
    NetManager_ClearBuffer();
    NetManager_StopNetwork(m);
}

void NetManager_Quit() {
    NetManagerQTask* m = Manager();
    if (!m) return;
    const bool wasHost = m->nLocalNetworkID == 0;
    m->nLastReceived = Timer_Read();
    if (m->nLocalNetworkID != 0) NetManager_ClearClientSessionLists();
    if (!NetManager_IsBufferStateEmpty()) NetManager_LogMessage("NetManager_Quit: Buffer state not empty\n");
    while (NetworkClient* c = NetManager_GetNextClient(nullptr)) QTask_Delete(&c->tQTask);
    NetManager_ClearSession(m);
    Netshop_Clear();
    NetManager_ClearBuffer();
    Session_t.nRequestedTeam = -1;
    NetManager_StopNetwork(m);
    if (Game_GetGameMode() == 0 || AppContext_GetMainMenuState())
        Flow_RequestEvent(wasHost ? FLOW_EVENT_ABORT_TO_MENU_ALT : FLOW_EVENT_ABORT_TO_MENU);
    else
        Flow_RequestEvent(FLOW_EVENT_QUIT);
}

void NetManager_LeaveGame() {
    NetManagerQTask* m = Manager();
    if (!m) return;
    if (m->ptServer || m->ptClient) {
        NetManager_LogClients();
        NetManager_LogMessage("\n");
        NetManager_PrintCounter(NetManager_GetReceiveCounter(), NetManager_LogMessage);
        NetManager_LogMessage("\n");
        NetManager_PrintCounter(NetManager_GetSendCounter(), NetManager_LogMessage);
        NetManager_LogMessage("\n");
        Network_PrintNetworkStats(NetManager_LogMessage);
        NetManager_LogMessage("\n");
    }
    if (m->ptServer) {
        NetManager_LogMessage("Server removing all players...\n");
        for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c))
            if (c->nNetworkID != 0) Server_DestroyPlayer(c, 3);
        NetManager_BlockRunNetwork(2.0f, 0.2f);
        m = Manager();
        if (!m) return;
    }
    if (!m->ptServer && !m->ptClient) {
        NetManager_LogMessage("LeaveGame: No net running, no player to destroy\n");
        return;
    }
    const int32_t self = m->nLocalNetworkID;
    NetManager_LogMessageF("LeaveGame: Signaling that self[%d] is leaving game\n", self);
    uint8_t message[DEPL_SIZE];
    Network_WriteI32LE(message, NetManager_Code("DEPL"));
    Network_WriteI32LE(message + 4, NetManager_GetTimer());
    Network_WriteI32LE(message + 8, self);
    Network_WriteI32LE(message + 12, 1);
    NetManager_SendGameMessage(0, self, 0, message, DEPL_SIZE);
    if (m->ptClient) {
        for (int32_t i = 0; i < 5 && NetManager_GetClientFromNetworkID(self); ++i) {
            NetManager_BlockRunNetwork(1.0f, 0.2f);
            if (!Manager()) return;
        }
        NetManager_LogMessage(NetManager_GetClientFromNetworkID(self)
                                  ? "LeaveGame: Server did not respond to client destroy message, quitting anyway\n"
                                  : "LeaveGame: Server responded to client destroy message\n");
    }
    NetManager_ClearBuffer();
}

void NetManager_KickIdle(NetManagerQTask* /*m*/) {
    int32_t seconds = ServerConfig_tServerConfig.nAutoKick;
    if (seconds < 1) return;
    if (seconds < 30) seconds = 30;
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c)) {
        if (Client_IsRemoteIdleFor(c, seconds * 1000)) {
            NetManager_LogMessageF("NetManager: Idle Client[%d]\n", c->nNetworkID);
            Server_DestroyPlayer(c, 4);
            return;
        }
    }
}

void NetManager_ClearVotes(int32_t networkID) {
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c))
        if (c->nKickVote == networkID) c->nKickVote = -1;
}

// ---- Join and leave messages ----

void* NetManager_CreatePlayerHandler(QTask* task, void* context) {
    auto* m = reinterpret_cast<NetManagerQTask*>(task);
    auto* args = static_cast<GameMessageArgs*>(context);
    if (args->nSize - 8 != CRPL_SIZE) return nullptr;
    uint8_t msg[CRPL_SIZE];
    std::memcpy(msg, args->ptEnvelope + 8, CRPL_SIZE);
    const int32_t id = Network_ReadI32LE(msg + 8);
    if (id < 0 || id >= NETWORK_MAX_IDS) return nullptr;
    int32_t team = Network_ReadI32LE(msg + 12);
    // A team outside the two sides is no request: the player gets the fair team.
    const int32_t fair = TeamManager_GetFairTeam(team == 0 || team == 1 ? team : -1);
    if (NetManager_GetClientFromNetworkID(id)) {
        if (id == m->nLocalNetworkID)
            NetManager_LogMessageF("Host received create message on self[%d]\n", id);
        else
            NetManager_LogMessageF("Createplayer: Client already exists[%d]\n", id);
        return nullptr;
    }
    const bool isServer = m->nLocalNetworkID == 0;
    if (isServer) {
        Network_WriteI32LE(msg + 4, NetManager_GetTimer());
        if (team != fair) {
            team = fair;
            Network_WriteI32LE(msg + 12, team);
            char model[16];
            TeamModelName(model, sizeof model, team);
            std::memset(msg + 208, 0, 16);
            std::snprintf(reinterpret_cast<char*>(msg + 208), 16, "%s", model);
        }
        MapControl_WriteState(NetManager_GetActiveSettngs());
        for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c))
            if (!(c->bFlags & CLIENT_FLAG_LOCAL)) NetManager_SendGameMessage(c->nNetworkID, 0, 0, msg, CRPL_SIZE);
        for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c)) {
            QTask* body = Client_GetHuman(c);
            uint8_t present[CRPL_SIZE];
            FillCreatePlayer(present, c->nNetworkID, c->nTeam, c->tStats.nBandwidth, c->zName, c->zModelName,
                             body ? Human_Get(body)->isDead : 1, 0, body ? Human_Get(body)->tView.fZoom : 1.0f,
                             body ? Human_Get(body)->ptWeapon : nullptr);
            NetManager_SendGameMessage(id, 0, 0, present, CRPL_SIZE);
        }
        NetManager_UpdateServerSettings();
        uint8_t init[INIT_SIZE];
        Network_WriteI32LE(init, NetManager_Code("INIT"));
        Network_WriteI32LE(init + 4, NetManager_GetTimer());
        Network_WriteI32LE(init + 8, 0);
        NetManager_WriteServerSettings(NetManager_GetActiveSettngs(), init + 12);
        NetManager_SendGameMessage(id, 0, 0, init, INIT_SIZE);
    } else if (team != 0 && team != 1) {
        team = fair;
        Network_WriteI32LE(msg + 12, team);
    }
    ReceivedPlayer player;
    ReadCreatePlayer(msg, &player);
    player.tParams.nTeam = team;
    player.tParams.zSideName = TeamTag(team);
    Client_New(&m->tQTask, &player.tParams);
    NetManager_LogMessageF("Client[%d][%s] created locally\n", id, player.zName);
    if (isServer) {
        uint8_t sett[SETT_SIZE] = {};
        Network_WriteI32LE(sett, NetManager_Code("SETT"));
        Network_WriteI32LE(sett + 4, NetManager_GetTimer());
        Network_WriteI32LE(sett + 8, id);
        Network_WriteI32LE(sett + 12, team);
        Network_WriteI32LE(sett + 16, 0);
        Network_WriteI32LE(sett + 20, 1);
        std::snprintf(reinterpret_cast<char*>(sett + 24), 64, "%s", player.zName);
        NetManager_SendGameMessage(id, 0, 0, sett, SETT_SIZE);
    }
    return nullptr;
}

void* NetManager_DestroyPlayerHandler(QTask* task, void* context) {
    auto* m = reinterpret_cast<NetManagerQTask*>(task);
    auto* args = static_cast<GameMessageArgs*>(context);
    if (args->nSize - 8 != DEPL_SIZE) return nullptr;
    uint8_t msg[DEPL_SIZE];
    std::memcpy(msg, args->ptEnvelope + 8, DEPL_SIZE);
    const int32_t id = Network_ReadI32LE(msg + 8);
    const int32_t reason = Network_ReadI32LE(msg + 12);
    if (m->nLocalNetworkID == 0) {
        // A player's id leaves the pool here when it is there, so the
        // record's deletion gives it back exactly once.
        if (NetManager_GetClientFromNetworkID(id)) Server_RemoveFromPool(id);
        NetManager_ClearVotes(id);
        Network_WriteI32LE(msg + 4, NetManager_GetTimer());
        for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c))
            if (c->nNetworkID != 0) NetManager_SendGameMessage(c->nNetworkID, 0, 0, msg, DEPL_SIZE);
        m->isNetworkInterrupt = 0;
        NetManager_RunAlways(m, "DestroyPlayerHandler I");
        NetManager_RunAlways(m, "DestroyPlayerHandler II");
        if (NetManager_GetManager() != m) return nullptr;
    }
    NetworkClient* c = NetManager_GetClientFromNetworkID(id);
    if (!c) {
        NetManager_LogMessageF("NetManager:DestroyPlayerHandler: No client found for [%d]\n", id);
        return nullptr;
    }
    char who[101];
    std::snprintf(who, sizeof who, "[%d][%s]", id, c->zName);
    static const char* const reasons[] = {"mp/kicked", "mp/left", "mp/lost", "mp/shutdown", "mp/idling"};
    const char* text = reason >= 0 && reason <= 4 ? reasons[reason] : "mp/goneunknown";
    if (c->isJoinPending)
        NetManager_LogMessageF("Unannounced: %s\n", who);
    else
        NetManager_ShowStatusMessage(text, who);
    QTask_Delete(&c->tQTask);
    return nullptr;
}

void* NetManager_InitGameSettingsHandler(QTask* /*task*/, void* context) {
    auto* args = static_cast<GameMessageArgs*>(context);
    if (args->nSize - 8 != INIT_SIZE) return nullptr;
    // Only a client takes the server's settings.
    if (NetManager_GetLocalNetworkID() == 0) return nullptr;
    ServerSettings* s = NetManager_GetActiveSettngs();
    NetManager_ReadServerSettings(args->ptEnvelope + 8 + 12, s);
    MapControl_ReadState(s);
    Netshop_FillShop(s->isShop ? 0 : 1);
    // Fields the server did not send (round not running) leave the round as it is.
    if (s->nObjective != 255) NetMission_SetCurrentObjective(s->nObjective);
    if (s->nMissionEndTime != -1) NetMission_SetMissionEndTime(s->nMissionEndTime);
    if (s->nWarmUpEndTime != -1) NetMission_SetWarmupEndTime(s->nWarmUpEndTime);
    for (int32_t i = 0; i < 8; ++i) {
        QTask* task = NetMission_GetObjective(i + 1);
        if (!task) continue;
        auto* o = reinterpret_cast<NetObjective*>(task);
        const uint8_t state = s->anObjectiveState[i];
        if (state != 255) {
            o->isComplete = state == o->nTeam ? 1 : 0;
            o->isFailed = state == o->nTeam ? 0 : 1;
        }
        o->nWhoDidIt = s->anObjectiveAchiever[i];
    }
    NetManager_UpdateTeamTerminals(s, 1);
    NetManager_UpdateLevelTimers(s, 1);
    NetManager_UpdateLifts(s, 1);
    for (int32_t team = 0; team < 2; ++team)
        if (s->anTeamScore[team] != 255) TeamManager_SetScore(team, s->anTeamScore[team]);
    // Only a spawn area of this level can become the active one.
    QTask* area = s->nSpawnAreaID >= 0 ? Level_GetQTaskFromLevelQTaskID(s->nSpawnAreaID) : nullptr;
    const QTaskType areaType = SpawnArea_GetQTaskType();
    if (area && areaType != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(area->nType, areaType))
        SpawnArea_SetActiveAreaTask(area);
    NetManager_ForceSpawnMode();
    return nullptr;
}

void NetManager_OpenSession(QTaskType type) {
    ClearLists();
    Session_t.nSelected = -1;
    Session_t.nCurrent = 0;
    Session_t.nRequestedTeam = -1;
    QTask_LinkQTaskEventHandlerFn(type, NetManager_GetGameMessageCreatePlayerQTaskEvent(),
                                  NetManager_CreatePlayerHandler);
    QTask_LinkQTaskEventHandlerFn(type, NetManager_GetGameMessageDestroyPlayerQTaskEvent(),
                                  NetManager_DestroyPlayerHandler);
    QTask_LinkQTaskEventHandlerFn(type, NetManager_GetGameMessageInitGameSettingsQTaskEvent(),
                                  NetManager_InitGameSettingsHandler);
}
