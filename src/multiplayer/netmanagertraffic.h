// Bandwidth control, the session clock, traffic counters, statistics, team
// scores, list routing and server messages of the session manager.
#pragma once
#include <cstdint>

#include "foundation/node.h"
#include "script/symbol.h"

struct NetManagerQTask;
struct NetworkClient;
struct NetworkClientStats;

// ---- Bandwidth, choke, ping and the resend delay ----

void NetManager_RunClientPing(NetManagerQTask* manager);
int32_t NetManager_GetLastReceivedTimeFromNetworkID(int32_t networkID);
float NetManager_GetLocalPacketLoss();
void NetManager_AdjustLocalBandwidth(int32_t percent);
void NetManager_ReduceClientBandwidth(NetManagerQTask* manager, NetworkClient* client, float factor, int32_t minimum,
                                      int32_t maximum);
void NetManager_ReduceClientBandwidths(NetManagerQTask* manager, float factor, int32_t minimum, int32_t maximum);
void NetManager_CapClientBandwidths(NetManagerQTask* manager, int32_t cap);
void NetManager_TrafficControl(NetManagerQTask* manager);
// The script function "breduce": argument n reduces every player by n / 10
// within 200 to 700; at the server's own console only.
ScriptValue NetManager_ReduceBandwidthsCB(ScriptContext context, ScriptArgs* args);
float NetManager_GetLatestOut();
// max("fillpercent" / 100, 0.01) x "choke", kilobytes a second.
float NetManager_GetChokeLimit();
void NetManager_LatestOutDesc(char* text, int32_t size);
void NetManager_RetrieveUnusedNetworkIDs(NetManagerQTask* manager, int32_t seconds);
// A join is pending from the connect answer until its player record (CRPL)
// arrives. An id whose join has not completed within NETMANAGER_JOIN_GRACE_MS
// goes back to the pool; at most keepAtMost pending joins keep their ids (the
// oldest give way). Ids reclaimed.
constexpr int32_t NETMANAGER_JOIN_GRACE_MS = 5000;
constexpr int32_t NETMANAGER_MAX_PENDING_JOINS = 8;
int32_t NetManager_ReclaimPendingJoins(int32_t keepAtMost);
int32_t NetManager_NumberOfPendingJoins();

// ---- Session clock ----

constexpr int32_t NETMANAGER_PING_SAMPLES = 32;
struct NetManager_atPingNode {
    Node tNode;
    int32_t nRoundTrip;
};
// Sets the session clock outright: it reads serverClock at localNow.
void NetManager_SetClock(NetManagerQTask* manager, int32_t serverClock, int32_t localNow);
// The round trip of the PONG (message from its code) measured at rawNow.
void NetManager_SynchronizeAt(const uint8_t* pong, NetworkClientStats* stats, int32_t rawNow);
void NetManager_Synchronize(const uint8_t* pong, NetworkClientStats* stats);
void NetManager_DetectSpeedHack(NetManagerQTask* manager, int32_t difference);
// The samples in ascending order (for reports and tests).
int32_t NetManager_GetPingSamples(int32_t* out, int32_t size);
void NetManager_ClearPingSamples();

// ---- Traffic counters ----

// Every registered code has a place, and one more entry takes whatever is
// left so a busy server never runs out of room.
constexpr int32_t NETMANAGER_COUNTER_CODES = 32;
constexpr int32_t NETMANAGER_COUNTER_ENTRIES = NETMANAGER_COUNTER_CODES + 1;
constexpr int32_t NETMANAGER_COUNTER_PERIOD = 100000;
struct NetManagerCounterEntry {
    int32_t nCode;  // -1 free
    int32_t nCount;
    int32_t nBytes;
};
struct NetManagerPacketCounter {
    char zName[20];
    int32_t nPeriodStart;
    int32_t nPeriodLength;
    NetManagerCounterEntry atEntry[NETMANAGER_COUNTER_ENTRIES];
};
using NetManager_PrintFn = void (*)(const char* text);
NetManagerPacketCounter* NetManager_GetReceiveCounter();
NetManagerPacketCounter* NetManager_GetSendCounter();
void NetManager_ClearPacketCounter(NetManagerPacketCounter* counter);
void NetManager_CountPacket(NetManagerPacketCounter* counter, int32_t code, int32_t bytes);
void NetManager_RunCountPacket(NetManagerPacketCounter* counter);
void NetManager_PrintCounter(NetManagerPacketCounter* counter, NetManager_PrintFn print);
// As NetManager_PrintCounter with the time now given.
void NetManager_PrintCounterAt(NetManagerPacketCounter* counter, NetManager_PrintFn print, int32_t now);
const char* NetManager_GetMinModem(float bitsPerSecond);

// ---- Player log, statistics, team scores ----

void NetManager_LogClients();
void NetManager_DistributeStats();
// TSCR with both team scores, the map control's and the mission's fields to every player.
void NetManager_SendScoreUpdate();
void NetManager_UpdateStats(NetManagerQTask* manager);
void* NetManager_StatsHandler(struct QTask* task, void* context);
void* NetManager_TeamScoreHandler(struct QTask* task, void* context);
// When the player (by id) last got statistics, local timer.
int32_t NetManager_GetLastStatsSend(int32_t networkID);
void NetManager_SetLastStatsSend(int32_t networkID, int32_t time);

// ---- List commands and server messages ----

constexpr int32_t NETMANAGER_LIST_HEADER = 48;
constexpr int32_t NETMANAGER_LIST_ENTRY = 48;
enum NetManagerRouting : int32_t {
    NETMANAGER_ROUTE_ONLY = 0,
    NETMANAGER_ROUTE_ALL,
    NETMANAGER_ROUTE_ALL_BUT,
    NETMANAGER_ROUTE_ALL_BUT_AND_SERVER,
    NETMANAGER_ROUTE_SAME_TEAM,
    NETMANAGER_ROUTE_OTHER_TEAM,
    NETMANAGER_ROUTE_MONITORS,
};
// record: 48 + 48 x its count (offset 44) bytes, written in place.
void NetManager_SendListCommand(uint8_t* record, int32_t destination);
void NetManager_SendListCommandToMonitors(uint8_t* record);
void NetManager_SendListCommandTo(uint8_t* record, int32_t networkID, int32_t routing);
void* NetManager_ListCommandHandler(struct QTask* task, void* context);
void NetManager_ServerMessageToClient(NetworkClient* client, const char* text);
void NetManager_ServerAnnounce(const char* text);
// "announce <msg>": the server's own console only.
int32_t NetManager_AnnounceCB(int32_t argc, const char* const* argv, int32_t isRemote, char* answer,
                              int32_t answerSize);

// Takes the place of NetManager_SendGameMessage for this module's messages
// (null restores it); for tools and tests.
using NetManager_TrafficSendFn = int32_t (*)(int32_t destination, int32_t sender, int32_t unreliable,
                                             const void* message, int32_t size);
void NetManager_SetTrafficSendHook(NetManager_TrafficSendFn fn);

// Counting, handlers and samples; called by the session manager's open and close.
void NetManager_OpenTraffic();
void NetManager_CloseTraffic();
