// Session start, server search, connection handshake and session end.
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/node.h"
#include "foundation/qtask.h"
#include "level/netgame.h"
#include "multiplayer/network/network.h"

struct File;

struct NetworkClient;

// The server port when neither the command line nor the configuration gives one.
constexpr int32_t NETMANAGER_DEFAULT_SERVER_PORT = 26001;
// Earlier Multiplayer.log files kept as "Multiplayer.log.1" (newest) and up,
// and the size at which a running log moves to ".1" and starts anew.
constexpr int32_t NETMANAGER_LOG_COPIES = 3;
constexpr int32_t NETMANAGER_LOG_MAX_BYTES = 16 * 1024 * 1024;
// Receives every formatted log line as well (null removes); for tools and tests.
using NetManager_LogObserverFn = void (*)(const char* line);

// The session's description (the server-info record on the wire, 364 bytes
// little-endian; the transport writes it field by field).
struct ServerSettings {
    char zName[64];
    char zVersion[10];
    uint8_t acReserved0[2];
    int32_t nMissionID;
    uint8_t isPassword;
    uint8_t nPlayers;  // NetworkClient records present
    uint8_t nMaxPlayers;
    uint8_t nObjective;
    uint8_t anTeamScore[2];
    uint8_t nLoadingHosts;
    uint8_t anObjectiveState[8];
    uint8_t nReserved1;
    int32_t anObjectiveAchiever[8];
    uint8_t abTeamTerminals[32];
    uint16_t anLevelTimers[32];
    uint8_t aacLifts[16][4];
    uint8_t nMapRound;
    int8_t nMapRoundLimit;
    int8_t nTeamScoreLimit;
    uint8_t nReserved2;
    int32_t nObjectiveEndTime;
    int32_t nMissionEndTime;
    int32_t nObjectiveTime;
    int32_t nWarmUpEndTime;
    int32_t nWarmUp;
    int32_t nMapEndTime;
    int32_t nMapTimeLimit;  // ms, -1 none
    int32_t nSpawnAreaID;
    int32_t nSpawnTimer;
    int32_t nSpawnCost;
    uint8_t isShop;
    uint8_t isTeamDamage;
    uint8_t isAutoBalance;
    uint8_t nReserved3;
    int32_t nSpecMode;
    int32_t nTimeStamp;
    int32_t nAutoKick;
    int32_t nBombRepositionTime;
    uint8_t isForceFirstSpec;
    uint8_t acReserved4[3];
    int32_t nSpawnSafeTime;
    uint8_t isSniperRifles;
    uint8_t acReserved5[3];
};
static_assert(sizeof(ServerSettings) == 364);
// The record on the wire, written and read field by field.
constexpr int32_t SERVERSETTINGS_SIZE = 364;
void NetManager_WriteServerSettings(const ServerSettings* settings, uint8_t* out);
void NetManager_ReadServerSettings(const uint8_t* in, ServerSettings* settings);
// The settings as the server's info reply sends them (refreshed with the settings).
const uint8_t* NetManager_GetServerSettingsWire();

struct NetworkContext;
struct NetworkEventInfo;
struct QObjectVector;

constexpr int32_t NETMANAGER_BUFFERING_DEPTH = 10;
constexpr int32_t NETMANAGER_RUN_RING = 30;
// A message is at most this long (its 8-byte envelope not counted), so that
// it fits the receive queue's 8192-byte slots.
constexpr int32_t NETMANAGER_MAX_MESSAGE = 8184;
constexpr int32_t NETMANAGER_SLOT_SIZE = 8192;
// Messages waiting while buffering: per sender and in all.
constexpr int32_t NETMANAGER_QUEUE_PER_SENDER = 256;
constexpr int32_t NETMANAGER_QUEUE_MAX = 4096;
// Announcements of server log lines to monitoring clients per 10 seconds.
constexpr int32_t NETMANAGER_MAX_ANNOUNCES = 30;

using NetManager_LocalPingFn = void (*)(int32_t, int32_t, int32_t, int32_t);

// The session manager: one task under the flow, parent of every network task.
struct NetManagerQTask {
    QTask tQTask;
    NetworkContext* ptServer;
    NetworkContext* ptClient;
    int32_t nLocalNetworkID;  // -1 before the session has one, 0 on a server
    int32_t nSpectateTarget;
    QTask* ptGameItem;
    int32_t nClockBase;
    int32_t nClockLocal;
    int32_t nLastPing;
    int32_t nDeadTicks;
    int32_t nLastClientCheck;
    int32_t nLastStatistics;
    int32_t nSpeedIndex;
    int32_t anSpeedDiff[5];
    int32_t nNoServerDataWarnings;
    int32_t isForceSpawnMode;
    int32_t isSettingsChanged;
    int32_t isShowTeamMenu;
    int32_t isMapRestarting;
    int32_t isQuitRequested;
    int32_t nLastReceived;
    int32_t isConnected;
    int32_t nRoundStart;  // -1 not started
    int32_t nLastPeriodicRun;  // -1 cleared
    int32_t nLastNetworkRun;  // -1 cleared
    int32_t anStats[18];  // the layout of a NetworkClient's statistics
    int32_t nLastDisplay;
    int32_t nLastFromServer;  // last unreliable number from the server, -1 none
    QObjectVector* ptReceiveQueue;
    int32_t anBuffering[NETMANAGER_BUFFERING_DEPTH];
    int32_t nBufferingTop;  // -1 empty
    int32_t anRunTimes[NETMANAGER_RUN_RING];
    int32_t nRunIndex;
    int32_t nAnnounceCount;
    int32_t nLast10s;
    int32_t nLast30s;
    int32_t nModeCountdown;
    NetManager_LocalPingFn pfLocalPing;
    int32_t isNetworkInterrupt;
    float fOutRate;
};

// Indices into the statistics words.
enum NetManagerStat : int32_t {
    NETMANAGER_STAT_SENT = 6,
    NETMANAGER_STAT_RECEIVED = 7,
    NETMANAGER_STAT_LOST = 8,
    NETMANAGER_STAT_DUPLICATE = 9,
    NETMANAGER_STAT_LATE = 10,
    NETMANAGER_STAT_SENT_BYTES = 12,
    NETMANAGER_STAT_RECEIVED_BYTES = 13,
};

// Why a received message was dropped before any handler saw it.
enum NetManagerDrop : int32_t {
    NETMANAGER_DROP_UNKNOWN = 0,  // code not registered
    NETMANAGER_DROP_SIZE,  // size not that of its code
    NETMANAGER_DROP_COUNT,  // count inside does not fit the size or the session
    NETMANAGER_DROP_SENDER,  // envelope sender is not the member that sent it
    NETMANAGER_DROP_ID,  // the member's own id inside the message is another's
    NETMANAGER_DROP_DIRECTION,  // only the server sends this code
    NETMANAGER_DROP_QUEUE,  // receive queue full
    NETMANAGER_DROP_SEQUENCE,  // repeated unreliable number
    NETMANAGER_DROP_ACTIVATION,  // an activation the sender could not have made
    NETMANAGER_DROP_POSITION,  // a place the body could not have reached, or outside the world
    NETMANAGER_DROP_DEAD,  // an update of a dead body
    NETMANAGER_DROP_FLOOD,  // beyond the sender's rate (activations, chat, settings)
    NETMANAGER_DROP_FIRE,  // a shot the server's copy of the weapon would not fire
    NETMANAGER_DROP_SPAWN,  // a spawn request from a living body or before the death is over
    NETMANAGER_DROP_REASONS
};

void NetManager_Open();
void NetManager_Close();

// ---- Game messages ----

// NetManager_Code and the local modes live with the game-message door (level/netgame.h).

struct NetManagerGameMessage {
    Node tNode;
    int32_t nCode;
    QTaskEvent nEvent;
    int32_t bFlags;
};


void NetManager_RegisterGameMessage(int32_t code, QTaskEvent event, int32_t flags);
void NetManager_RemoveGameMessage(int32_t code);
NetManagerGameMessage* NetManager_GetGameMessageNode(int32_t code);
QTaskEvent NetManager_GetGameMessageQTaskEvent(int32_t code);
// "%c%c%c%c" into a buffer of at least 5 bytes.
void NetManager_GetMessageDesc(char* text, int32_t code);
// Sends a game message (code and time stamp first) to destination from sender;
// unreliable 0 sends guaranteed. Messages over NETMANAGER_MAX_MESSAGE bytes are
// refused (logged, -1); else 0.
int32_t NetManager_SendGameMessage(int32_t destination, int32_t sender, int32_t unreliable, const void* message,
                                   int32_t size);
// Sees every game message as it is sent (null removes); for tools and tests.
using NetManager_SendObserverFn = void (*)(int32_t destination, int32_t sender, int32_t unreliable,
                                           const uint8_t* message, int32_t size);
void NetManager_SetSendObserver(NetManager_SendObserverFn fn);
int32_t NetManager_GetNewPacketID(int32_t destination, int32_t sender);
void NetManager_ResetPacketNumbers();
// A data packet the transport delivered: its payload is the envelope.
void NetManager_HandleReceivedPacket(const NetworkEventInfo* info, int32_t guaranteed);
int32_t NetManager_CheckNonGuaranteed(int32_t number, int32_t last, NetManagerQTask* manager,
                                      NetworkClient* local);
int32_t NetManager_IsShouldAlwaysTrigger(int32_t localID, int32_t code, int32_t guaranteed);
int32_t NetManager_IsShouldBufferPacket(int32_t localID, int32_t code, int32_t guaranteed);
void NetManager_TriggerReceiveHandlers(const uint8_t* envelope, int32_t size);
void NetManager_TriggerReceiveQueue();
void NetManager_ClearBuffer();
int32_t NetManager_GetReceiveQueueLength();
int32_t NetManager_IsBuffering();
int32_t NetManager_IsBufferStateEmpty();
void NetManager_LogBufferState(const char* caller);
void NetManager_SetNetworkInterrupt(int32_t flag);
// Messages dropped for the reason since the module opened.
int32_t NetManager_GetDroppedMessages(int32_t reason);
// Counts a message a handler or a check dropped for the reason.
void NetManager_CountDroppedMessage(int32_t reason);
void* NetManager_ClientGameMessageUpdateHandler(QTask* task, void* context);
void* NetManager_ZUpdateHandler(QTask* task, void* context);
QTaskEvent NetManager_GetGameMessageCreatePlayerQTaskEvent();
QTaskEvent NetManager_GetGameMessageDestroyPlayerQTaskEvent();
QTaskEvent NetManager_GetGameMessageInitGameSettingsQTaskEvent();
QTaskEvent NetManager_GetGameMessageUpdateQTaskEvent();
QTaskEvent NetManager_GetGameMessageDamageQTaskEvent();
QTaskEvent NetManager_GetGameMessageKillQTaskEvent();
QTaskEvent NetManager_GetGameMessageSpawnQTaskEvent();
QTaskEvent NetManager_GetGameMessageRequestSpawnQTaskEvent();
QTaskEvent NetManager_GetGameMessageSpectateQTaskEvent();
QTaskEvent NetManager_GetGameMessagePickupQTaskEvent();
QTaskEvent NetManager_GetGameMessageRequestPickupQTaskEvent();
QTaskEvent NetManager_GetGameMessageDropQTaskEvent();
QTaskEvent NetManager_GetGameMessageRequestDropQTaskEvent();
QTaskEvent NetManager_GetGameMessageActivateQTaskEvent();
QTaskEvent NetManager_GetGameMessageObjectiveQTaskEvent();
QTaskEvent NetManager_GetGameMessageEquipQTaskEvent();
QTaskEvent NetManager_GetGameMessageTeamScoreQTaskEvent();
QTaskEvent NetManager_GetGameMessageChatQTaskEvent();
QTaskEvent NetManager_GetGameMessageSettingsQTaskEvent();
QTaskEvent NetManager_GetGameMessageStatasQTaskEvent();
QTaskEvent NetManager_GetGameMessagePingQTaskEvent();
QTaskEvent NetManager_GetGameMessagePongQTaskEvent();
QTaskEvent NetManager_GetGameMessageListQTaskEvent();
QTaskEvent NetManager_GetGameMessageBombQTaskEvent();
QTaskEvent NetManager_GetGameMessageGrenadeUpdateQTaskEvent();

// ---- Manager record, run cycle and logs ----

NetManagerQTask* NetManager_GetManager();
QTaskType NetManager_GetQTaskType();
void NetManager_SetLocalNetworkID(int32_t id);
NetworkClient* NetManager_GetClientFromNetworkID(int32_t id);
void NetManager_RunAlways(NetManagerQTask* manager, const char* caller);
void NetManager_RunServerAlways(NetManagerQTask* manager);
void NetManager_RunPeriodically(NetManagerQTask* manager);
float NetManager_GetAverageRunDelta();
// The session clock, milliseconds.
int32_t NetManager_GetTimer();
// On a client every 2 s: ends the session when the server fell silent, sent
// three quit notices, or the local record is gone; 1 when it ended it.
int32_t NetManager_ClientWatchdog(NetManagerQTask* manager);
// Status and monitor messages go through the heads-up display's feed in this
// colour class (server announcements).
constexpr int32_t NETMANAGER_STATUS_COLOUR = 5;
void NetManager_ShowStatusMessage(const char* key, const char* argument);
void NetManager_ShowMonitorMessage(const char* key, const char* argument);
int32_t NetManager_IsLocalRoundPlayedFor(NetManagerQTask* manager, int32_t ms);
void NetManager_BlockRunNetwork(float seconds, float pause);
NetworkClient* NetManager_GetPrevClient(NetworkClient* client);
int32_t NetManager_isClientKnown(int32_t id);
// Fatal "Matching client not found" when no record has the human.
NetworkClient* NetManager_GetClientFromHumanQTask(QTask* human);
// The client owning the body; null when none does.
NetworkClient* NetManager_FindClientFromHumanQTask(QTask* human);
int32_t NetManager_GetClientNetworkIDFromHumanQTask(QTask* human);
QTask* NetManager_GetGameItemServerQTask();
const char* NetManager_GetServerName();
void NetManager_SetLocalPingCB(NetManager_LocalPingFn fn);
int32_t NetManager_PrintFPS(char* text);
void NetManager_LogTextAndTime(NetManagerQTask* manager, const char* text);
void NetManager_PrintPacketNumber(const uint8_t* packet, int32_t isSending);
void NetManager_LoadSprites();
void NetManager_DeAllocSprites();
// The counters each new spawn area and spawn point take their ids from: the
// current value, then the counter advances.
// The next spawn area and point numbers (each call takes one).
int32_t NetManager_GetSpawnAreaID();
int32_t NetManager_GetSpawnPointID();
extern int32_t NetManager_iSpawnAreaID;
extern int32_t NetManager_iSpawnPointID;
// Writes the text as it is to the monitor log.
void NetManager_LogMonitorMessage(const char* text);
// Receives every announcement of a server log line to monitoring clients (null removes).
void NetManager_SetAnnounceObserver(NetManager_LogObserverFn fn);
// Sends a server log line to the players who monitor the server.
void NetManager_AnnounceToMonitors(const char* text);

// ---- Session start and end, joining and leaving ----

int32_t NetManager_EnumerateHandler(void* user, int32_t event, NetworkEventInfo* info);
int32_t NetManager_ServerHandler(void* user, int32_t event, NetworkEventInfo* info);
int32_t NetManager_ClientHandler(void* user, int32_t event, NetworkEventInfo* info);
int32_t NetManager_IsConnectionJustSetup(const NetworkAddress* address);
int32_t NetManager_IsSocketInUse(const NetworkAddress* address);
// The first 8 characters of "svpassword" (none set: any password).
int32_t NetManager_IsPasswordCorrect(const char* password);
int32_t NetManager_IsClientMapCorrect(int32_t clientMission);
// The address of the chosen session, or null.
const NetworkAddress* NetManager_GetSelectedSessionAddress();
void NetManager_ClearClientSessionLists();
void NetManager_ClearSession(NetManagerQTask* manager);
void NetManager_StopNetwork(NetManagerQTask* manager);
void NetManager_KickIdle(NetManagerQTask* manager);
void NetManager_ClearVotes(int32_t networkID);
void* NetManager_CreatePlayerHandler(QTask* task, void* context);
void* NetManager_DestroyPlayerHandler(QTask* task, void* context);
void* NetManager_InitGameSettingsHandler(QTask* task, void* context);
// Deletes the query responders (GameSpy, ASE) and the remote console under the manager.
void NetManager_DeleteQueryChildren();
void NetManager_CountMapVotes();
void NetManager_CountKickVotes();
// A status message with two arguments.
void NetManager_ShowStatusMessage2(const char* key, const char* first, const char* second);

void NetManager_AbortInit();
void NetManager_ClearRunTimers();
void NetManager_CopySelectedServerSettings();
// The query responders as children of the manager, on the game socket and the
// server port; GameSpy announces the server when the configuration says public.
void NetManager_CreateASE();
void NetManager_CreateGameSpy();
void NetManager_InitCommonSettings();
void NetManager_InitData();
void NetManager_InitSessionData();
void NetManager_UpdateServerSettings();
void NetManager_LeaveGame();
void NetManager_LocalRestartMap();
void NetManager_Quit();
void NetManager_ResetAllInput();
void NetManager_RunNetworkInterrupt();
void NetManager_SetupLocalClientNetwork();
void NetManager_StartConsoleListener();
void NetManager_StartServerClient();
// No response: 0.
int32_t NetManager_BlockClientConnect(float seconds, int32_t pauseMs);
void NetManager_ChangeLocalMap(int32_t missionID);
// Nothing found: 0.
int32_t NetManager_FindSession(const char* address, int32_t port, int32_t timeoutMs);
// The server is 0.
int32_t NetManager_GetLocalNetworkID();
int32_t NetManager_GetMissionID();
// The manager's NetworkClient children in order: the first when given none,
// none after the last.
NetworkClient* NetManager_GetNextClient(NetworkClient* client);
const char* NetManager_GetSelectedSessionVersion();
// The "Port" option when at least 1, else the configuration's port.
int32_t NetManager_GetServerPort();
// Answers about the session: none is open or selected.
int32_t NetManager_isConnected();
int32_t NetManager_IsNetworkConnected();
int32_t NetManager_IsSelectedSessionCompatible();
int32_t NetManager_IsSelectedSessionNonFull();
int32_t NetManager_IsSelectedSessionNonProtected();
int32_t NetManager_isSessionSelected();
// This program is a server.
int32_t NetManager_IsServerSupported();
// Writes "[hh:mm:ss] text" (UTC) to the multiplayer log, ending in CR LF
// whatever the text ends in; control characters inside the line become
// blanks. The observer gets the line ending in one line feed when the text
// ends in a line ending, without one otherwise. On a server the
// line is also announced to
// monitoring clients, at most 30 lines in 10 seconds.
void NetManager_LogMessage(const char* text);
void NetManager_SetLogObserver(NetManager_LogObserverFn fn);
// 1 while hosting and sending faster than the choke limit.
int32_t NetManager_IsChoke();
// Simulated loss on sending, in packets per 1000 ("ploss").
int32_t NetManager_GetPacketLoss();
// Installs the session's table of the transport (NetManager_Open does); it
// stays installed until another replaces it.
void NetManager_LinkTransport();
// Installs the session's answers to gameplay's game-message door (level/netgame.h);
// NetManager_Open does, NetManager_Close removes them.
void NetManager_LinkGame();
void NetManager_UnlinkGame();
// Installs the query responders' server-info interface (NetManager_Open does).
void NetManager_LinkQuery();
// The flow waits on the game socket while a role runs: installed when a role
// starts unless a wait is set already (a test driving the flow), removed when
// the role stops.
void NetManager_InstallNetworkWait();
void NetManager_RemoveNetworkWait();
// Milliseconds to wait after a guaranteed packet's sends before the next;
// never less than NETMANAGER_LEAST_RESEND_DELAY once it was sent.
constexpr int32_t NETMANAGER_LEAST_RESEND_DELAY = 100;
int32_t NetManager_GetResendDelay(int32_t sends, int32_t destination);
// A packet from the member arrived (its idle clock).
void NetManager_RegisterInput(int32_t networkID);
// When the last packet from the member arrived (0 never).
int32_t NetManager_GetLastInputTime(int32_t networkID);
int32_t NetManager_GetPing(int32_t networkID);
// The round has started: the server answers server-info requests.
int32_t NetManager_IsShouldSendServerInfo();
// Players and loading hosts fill the server.
int32_t NetManager_IsServerFullIncludingLoading();
QTask* NetManager_New(QTask* parent);
// The radio and shop children of the manager.
void NetManager_CreateRadio();
void NetManager_CreateShop();
// The map control and team manager children of the manager.
void NetManager_CreateMapControl();
void NetManager_CreateTeamManager();
// The team scores and map state to every player (TSCR).
void NetManager_SendScoreUpdate();
// The network manager's task, or null.
QTask* NetManager_GetQTask();
// The session's settings record.
ServerSettings* NetManager_GetActiveSettngs();
// The highest outgoing rate measured, kilobytes a second.
float NetManager_MaxServerOut();
void NetManager_PushBufferingState(int32_t state, const char* label);
void NetManager_PopBufferingState(const char* label);
// The network manager's "Run" handler.
void* NetManager_RunHandler(QTask* task);
void NetManager_SetLoadingAndSendUpdate(int32_t loading);
void NetManager_SetMode(int32_t mode);
// The local player's step in a network game (6 play during warm-up).
int32_t NetManager_GetMode();
// The session clock becomes the client's death time.
void NetManager_SetDeathTimer(NetworkClient* client);
// Puts the local player into spawn choice.
void NetManager_ForceSpawnMode();
// Server: the level restarts, or the next map of the cycle loads, on every machine.
void NetManager_InitiateRestart();
void NetManager_InitiateChangeToNextMap();
// The local player's team.
void NetManager_SetTeam(int32_t team);
void NetManager_SetStartGameStatus(int32_t status);
void NetManager_SetupNetworkPartForServer(int32_t port);
// The level's shared object states and the settings' tables: apply 0 reads
// the level into the table (server), 1 writes the table into the level
// (joining client). Team terminals (32 slots, team byte), level timers (32
// slots, low 16 bits of the time), lifts (16 slots: floor, target floor,
// 16-bit travel value little-endian); a level that fills every slot is fatal.
void NetManager_UpdateTeamTerminals(ServerSettings* settings, int32_t apply);
void NetManager_UpdateLevelTimers(ServerSettings* settings, int32_t apply);
void NetManager_UpdateLifts(ServerSettings* settings, int32_t apply);
// The state is never reached: 0.
int32_t NetManager_WaitUntilState(int32_t state, int32_t steps, float seconds, float timeout);

#include "multiplayer/netmanagermaps.h"

// Hands a bought shop item to the player with that network id (EQUI).
void NetManager_AddEquipment(int32_t networkID, int32_t itemID);
#include "multiplayer/netmanagermode.h"
#include "multiplayer/netmanagervotes.h"
