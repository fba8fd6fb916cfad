/*
 * Runs the GameSpy query-and-reporting task. The create handler builds the key and starts the qr
 * library on the given socket with four reply callbacks. It also routes datagrams beginning with
 * '\\' or ';' to qr_parse_query_pf, and each run lets qr answer waiting queries. The callbacks
 * write "\key\value" pairs into qr's buffer from Query_GetServerInfo's status and player walk,
 * plus GameSpy_t's mode, type, host port and start time. GameSpy_Open must register the type
 * before GameSpy_New, and deleting the task sets the mode to "exiting" and shuts qr down.
 */
#include "multiplayer/query/gamespy.h"

#include <cstdio>
#include <cstring>

#include "foundation/app.h"
#include "foundation/pc_appcontext.h"
#include "foundation/timer.h"
#include "multiplayer/network/network.h"
#include "multiplayer/query/qr.h"
#include "multiplayer/query/serverinfo.h"

namespace {

// Texts the replies report.
struct GameSpyData {
    // "openplaying" from task creation; "exiting" before it and after deletion.
    const char* zGameMode;
    const char* zGameType;
    int32_t nLocation;
    int32_t nHostPort;
    // Timer milliseconds; the info reply's uptime counts from here.
    int32_t nStartTime;  // when the server role started
};

struct GameSpyState {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    GameSpyData tGameData{"exiting", "Team match", 0, 0, 0};
};

GameSpyState GameSpy_t;

// Players above which a player is reported without frags and deaths, and above
// which by name only, so that a full server still fits the reply.
constexpr int32_t GAMESPY_FULL_PLAYER_LIMIT = 14;
// Example: 10 players are reported in full, 18 by ping and team, and 23 by name only.
constexpr int32_t GAMESPY_SHORT_PLAYER_LIMIT = 22;
constexpr int32_t GAMESPY_STATUS_TEXT_SIZE = 256;

// Appends "\key\value" when the whole pair fits; backslashes in the value
// would break the framing and are left out.
void AppendPair(char* out, int32_t size, const char* key, const char* value) {
    // out must already hold a terminated string within size, otherwise used reaches size and
    // nothing is added.
    if (size <= 0) return;
    size_t used = strnlen(out, static_cast<size_t>(size));
    if (used >= static_cast<size_t>(size)) return;
    const size_t keyLength = std::strlen(key);
    size_t valueLength = 0;
    for (const char* v = value; *v; ++v)
        if (*v != '\\') ++valueLength;
    // Example: used 100, size 110, key "ping", value "35": 100 + 2 + 4 + 2 + 1 = 109 fits. A pair
    // that does not fit is left out whole, never cut.
    if (used + 2 + keyLength + valueLength + 1 > static_cast<size_t>(size)) return;
    out[used++] = '\\';
    std::memcpy(out + used, key, keyLength);
    used += keyLength;
    out[used++] = '\\';
    for (const char* v = value; *v; ++v)
        if (*v != '\\') out[used++] = *v;
    out[used] = 0;
}

void AppendPairInt(char* out, int32_t size, const char* key, int32_t value) {
    // Sixteen bytes hold any int32 with its sign.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    AppendPair(out, size, key, text);
}

void AppendPairReal(char* out, int32_t size, const char* key, double value) {
    char text[48];
    // One decimal place; for example plossmax 25 is reported as 2.5.
    std::snprintf(text, sizeof text, "%.1f", value);
    AppendPair(out, size, key, text);
}

// "<stem>_<n>" keys of the players reply.
const char* IndexedKey(char (&key)[32], const char* stem, int32_t n) {
    // The key is cut at 31 characters.
    std::snprintf(key, sizeof key, "%s_%d", stem, n);
    return key;
}

void GameSpy_Log(const char* text) { Query_GetServerInfo()->pfLog(text); }

void* GameSpy_CreateHandler(QTask* task, void* context) {
    auto* g = reinterpret_cast<GameSpyQTask*>(task);
    const auto* p = static_cast<const GameSpyParams*>(context);
    GameSpyData& data = GameSpy_t.tGameData;
    data.zGameMode = "openplaying";
    data.zGameType = "Team match";
    data.nStartTime = Timer_Read();
    g->isPublic = p && p->isPublic ? 1 : 0;
    char key[7];
    // The key array leaves room for the terminator GameSpy_MakeSecretKey writes.
    GameSpy_MakeSecretKey(key);
    // Heartbeats go only to the configured master, and only from a public server.
    qr_set_master(g->isPublic ? Query_GetServerInfo()->pfGetMaster() : "");
    // Without params the socket is -1.
    if (qr_init_socket(nullptr, p ? p->nSocket : -1, GAMESPY_GAME_NAME, key, basic_callback, info_callback,
                       rules_callback, players_callback, nullptr) != e_qrnoerror)
        GameSpy_Log("Error starting Q&R SDK\n");
    // The port is kept for the info reply's hostport pair.
    init_game(p ? p->nPort : 0);
    Network_SetExternalReceiveHandler('\\', ';', qr_parse_query_pf);
    GameSpy_Log(g->isPublic ? "Gamespy (public mode) link created\n" : "Gamespy (private mode) link created\n");
    return nullptr;
}

void* GameSpy_RunHandler(QTask* task) {
    // A private server answers queries without the heartbeat work.
    if (reinterpret_cast<GameSpyQTask*>(task)->isPublic) qr_process_queries(nullptr);
    else qr_process_queries_no_heartbeat(nullptr);
    return nullptr;
}

void* GameSpy_DeleteHandler(QTask*) {
    // The handler is unhooked first, so no query is parsed while qr shuts down.
    Network_SetExternalReceiveHandler(0, 0, nullptr);
    GameSpy_t.tGameData.zGameMode = "exiting";
    qr_send_exiting(nullptr);
    qr_shutdown(nullptr);
    GameSpy_Log("Gamespy was shut down\n");
    return nullptr;
}

}  // namespace

// Put together at run time from byte constants.
void GameSpy_MakeSecretKey(char (&key)[7]) {
    constexpr uint8_t kBytes[6] = {0x4b, 0x37, 0x71, 0x52, 0x66, 0x54};
    // Six bytes are copied, and the seventh is the terminator.
    for (int32_t i = 0; i < 6; ++i) key[i] = static_cast<char>(kBytes[i]);
    key[6] = 0;
}

void init_game(int32_t port) { GameSpy_t.tGameData.nHostPort = port; }

void basic_callback(char* outbuf, int32_t maxlen, void*) {
    if (!outbuf || maxlen <= 0) return;
    // snprintf cuts the reply to maxlen.
    std::snprintf(outbuf, static_cast<size_t>(maxlen), "\\gamename\\%s\\gamever\\%s\\location\\%d", GAMESPY_GAME_NAME,
                  App_GetVersionNumberString(), GameSpy_t.tGameData.nLocation);
}

void info_callback(char* outbuf, int32_t maxlen, void*) {
    const QueryServerInfo* info = Query_GetServerInfo();
    QueryServerStatus s;
    info->pfGetStatus(&s);
    char text[GAMESPY_STATUS_TEXT_SIZE];
    AppendPair(outbuf, maxlen, "hostname", s.zHostName);
    AppendPairInt(outbuf, maxlen, "hostport", GameSpy_t.tGameData.nHostPort);
    AppendPair(outbuf, maxlen, "mapname", s.zMapName);
    AppendPair(outbuf, maxlen, "gametype", GameSpy_t.tGameData.zGameType);
    // Hosts still loading count as players.
    AppendPairInt(outbuf, maxlen, "numplayers", s.nPlayers + Network_NumberOfLoadingHosts());
    AppendPairInt(outbuf, maxlen, "maxplayers", s.nMaxPlayers);
    AppendPair(outbuf, maxlen, "gamemode", GameSpy_t.tGameData.zGameMode);
    AppendPairInt(outbuf, maxlen, "bwidth", s.nBandwidth);
    AppendPairReal(outbuf, maxlen, "maxout", info->pfGetMaxOut());
    // The unsigned difference stays right across the timer wrap. Example: 150000 ms gives 2
    // minutes.
    const int32_t minutes = static_cast<int32_t>(static_cast<uint32_t>(Timer_Read()) -
                                                 static_cast<uint32_t>(GameSpy_t.tGameData.nStartTime)) / 60000;
    AppendPairInt(outbuf, maxlen, "uptime", minutes);
    // Starts empty so a callback that writes nothing gives an empty value; the last byte is forced
    // to zero either way.
    text[0] = 0;
    info->pfTimeLeftText(text, sizeof text);
    text[sizeof text - 1] = 0;
    AppendPair(outbuf, maxlen, "timeleft", text);
    text[0] = 0;
    info->pfMapStatText(text, sizeof text);
    text[sizeof text - 1] = 0;
    AppendPair(outbuf, maxlen, "mapstat", text);
}

void rules_callback(char* outbuf, int32_t maxlen, void*) {
    const QueryServerInfo* info = Query_GetServerInfo();
    QueryServerStatus s;
    info->pfGetStatus(&s);
    // The limit is turned from milliseconds to minutes; for example 1200000 becomes 20.
    AppendPairInt(outbuf, maxlen, "timelimit", s.nMapTimeLimit / 60000);
    AppendPairInt(outbuf, maxlen, "autobalance", s.isAutoBalance);
    AppendPairInt(outbuf, maxlen, "teamdamage", s.isTeamDamage);
    AppendPairInt(outbuf, maxlen, "sniper", s.isSniperRifles);
    AppendPairInt(outbuf, maxlen, "bombrepos", s.nBombRepositionTime / 60);
    AppendPairInt(outbuf, maxlen, "specmode", s.nSpecMode);
    AppendPairInt(outbuf, maxlen, "pingmax", s.nPingMax);
    AppendPairReal(outbuf, maxlen, "plossmax", s.nPlossMax / 10.0);
    AppendPairInt(outbuf, maxlen, "bwidth", s.nBandwidth);
    AppendPairReal(outbuf, maxlen, "maxout", info->pfGetMaxOut());
    AppendPairInt(outbuf, maxlen, "dedicated", AppContext_GetServerDedicatedState() ? 1 : 0);
    AppendPairInt(outbuf, maxlen, "password", s.isPassword);
}

// The team keys follow the players: stock query tools read a "team_t0" before
// any player as a player numbered 0 and then drop the last real one.
void players_callback(char* outbuf, int32_t maxlen, void*) {
    // Keys are numbered by network ID, not by place in the walk.
    const QueryServerInfo* info = Query_GetServerInfo();
    QueryServerStatus s;
    info->pfGetStatus(&s);
    const int32_t players = s.nPlayers;
    char key[32];
    QueryPlayer p;
    // The thresholds use the status player count, not how many the walk visits.
    for (const void* c = info->pfNextPlayer(nullptr, &p); c; c = info->pfNextPlayer(c, &p)) {
        const int32_t n = p.nNetworkID;
        AppendPair(outbuf, maxlen, IndexedKey(key, "player", n), p.zName);
        if (players > GAMESPY_SHORT_PLAYER_LIMIT) continue;
        if (players <= GAMESPY_FULL_PLAYER_LIMIT) {
            AppendPairInt(outbuf, maxlen, IndexedKey(key, "frags", n), p.nFrags);
            AppendPairInt(outbuf, maxlen, IndexedKey(key, "deaths", n), p.nDeaths);
        }
        AppendPairInt(outbuf, maxlen, IndexedKey(key, "ping", n), p.nPing);
        AppendPairInt(outbuf, maxlen, IndexedKey(key, "team", n), p.nTeam);
    }
    AppendPair(outbuf, maxlen, "team_t0", "VAQ");
    AppendPair(outbuf, maxlen, "team_t1", "CON");
    AppendPairInt(outbuf, maxlen, "score_t0", s.anTeamScore[0]);
    AppendPairInt(outbuf, maxlen, "score_t1", s.anTeamScore[1]);
}

void GameSpy_Open() {
    GameSpy_t = GameSpyState{};
    // This must come before GameSpy_New, since the task type is only made here.
    GameSpy_t.eType = QTask_NewQTaskType("GameSpy", sizeof(GameSpyQTask), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(GameSpy_t.eType, QTASK_EVENT_CREATE, GameSpy_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(GameSpy_t.eType, QTASK_EVENT_RUN, GameSpy_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(GameSpy_t.eType, QTASK_EVENT_DELETE, GameSpy_DeleteHandler);
}

void GameSpy_Close() {
    if (GameSpy_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(GameSpy_t.eType);
    GameSpy_t = GameSpyState{};
}

QTaskType GameSpy_GetQTaskType() { return GameSpy_t.eType; }

// QTask_NewFn takes a plain context; the create handler only reads the params through it.
QTask* GameSpy_New(QTask* parent, const GameSpyParams* params) {
    return QTask_NewFn(parent, GameSpy_t.eType, const_cast<GameSpyParams*>(params));
}

void GameSpy_StateChanged() { qr_send_statechanged(nullptr); }
