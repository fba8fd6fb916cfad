// NetworkClient record and its life.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

struct QReference;
struct ClientDeadReckoning;

constexpr int32_t CLIENT_NAME_SIZE = 64;
constexpr int32_t CLIENT_MAX_NETWORK_IDS = 35;
constexpr int32_t CLIENT_FLAG_LOCAL = 1;
// Weapon categories a player carries one weapon of each.
constexpr int32_t CLIENT_WEAPON_CATEGORIES = 13;

// Connection statistics, in the order of the STAT record.
struct NetworkClientStats {
    int32_t nNetworkID;
    int32_t nPing;  // last round trip, ms
    int32_t nPingLow;
    int32_t nPingMiddle;
    int32_t nPingHigh;
    float fPacketLoss;  // percent
    int32_t nSent;
    int32_t nReceived;
    int32_t nLost;
    int32_t nDuplicate;
    int32_t nLate;
    int32_t nLost2;
    int32_t nSentBytes;
    int32_t nReceivedBytes;
    int32_t nBandwidth;
    int32_t nFrags;
    int32_t nDeaths;
    int32_t nScore3;
};

// One session member; a child of the network manager's task.
struct NetworkClient {
    QTask tQTask;
    int32_t nNetworkID;
    int32_t nSpectateTarget;
    int32_t nCreationTime;
    int32_t isJoinPending;
    int32_t nTeam;  // -1 none, 0 and 1 the sides
    int32_t nModel;
    int32_t nFace;
    int32_t nKickVote;
    int32_t nMapVote;
    char zName[CLIENT_NAME_SIZE];
    char zSideName[CLIENT_NAME_SIZE];
    char zModelName[16];
    int32_t bFlags;
    int32_t nLastInputTime;
    int32_t nLastUpdateArrival;
    int32_t nLastUpdateTimeStamp;
    int32_t nLastUnreliableSequence;
    NetworkClientStats tStats;
    uint8_t isSayAllActive;
    uint8_t isSayTeamActive;
    int32_t nChatLength;
    char zChat[256];
    int32_t nMoney;
    int32_t nBadConnectionStrikes;
    int32_t nDeathTime;
    int32_t nLastGameItemSendTime;
    int32_t isSpawnRequestPending;
    int32_t isFirstPersonSpectating;
    int32_t nSpawnProtectionTicks;
    int32_t nTeamKills;
    int32_t isTeamKilledThisLife;
    QReference* ptHuman;
    int32_t nLastHighRateSend;
    int32_t nLastLowRateSend;
    int32_t iUpdateArrival;
    int32_t anUpdateArrival[5];
    QReference* ptActivationSound;
    ClientDeadReckoning* aptDeadReckoning[CLIENT_MAX_NETWORK_IDS];  // by the subject's NetworkID
    int32_t isSuperUser;  // granted by "rcon"
    int32_t isMonitor;  // receives the server's log lines
    int32_t isOwnHuman;  // the body was made by Client_CreateHuman and goes with the record
};

// What the session manager fills in when a player joins.
struct NetworkClientParams {
    int32_t bFlags;
    int32_t nNetworkID;
    int32_t nTeam;
    uint8_t isDead;
    uint8_t isAnnounce;
    const char* zName;
    const char* zSideName;
    char zModelName[16];
    int32_t nActivateWeaponType;
    int32_t anWeaponType[CLIENT_WEAPON_CATEGORIES];
    int32_t anRounds[CLIENT_WEAPON_CATEGORIES];
    float fZoom;
    int32_t nBandwidth;
};

void Client_Open();
void Client_Close();

QTaskType Client_GetQTaskType();
// Counts the player in the active settings and creates its record under parent.
NetworkClient* Client_New(QTask* parent, const NetworkClientParams* params);

// Creates or rebinds the client's body under the level (none without a level).
void Client_CreateHuman(NetworkClient* client);
// Shows the join of the player.
void Client_Present(NetworkClient* client);
// Adds amount, kept within 0 and the money cap; 1 when the money changed.
int32_t Client_ChangeMoney(NetworkClient* client, int32_t amount);
int32_t Client_CostToSpawn(NetworkClient* client);
int32_t Client_isSpawnAffordable(NetworkClient* client);
int32_t Client_isSpawnPaidFor(NetworkClient* client);
void Client_DebugSpawnInfo(const char* label, NetworkClient* client);
int32_t Client_IsDeathSequenceOver(NetworkClient* client);
int32_t Client_IsRemoteIdleFor(NetworkClient* client, int32_t ms);
void Client_UpdateWorldRegister(NetworkClient* client);
void Client_PrintToConsole(NetworkClient* client);
int32_t Client_GetModel(const NetworkClient* client);
// The body, or null.
QTask* Client_GetHuman(const NetworkClient* client);

// -1 while fewer than five updates arrived; else the mean gap of the last five.
int32_t Client_GetAveTimeBetweenUpdates(const NetworkClient* client);
// The body's display flag: a player's isDisplayPlayer, a remote's in-play flag.
int32_t Client_IsPlayerVisible(NetworkClient* client);

// Sends the player his account with a text of up to 40 characters.
void Client_UpdateMoneyRemote(NetworkClient* client, const char* text);
// Takes the spawn price from the client's money when he has it: 1; else 0.
int32_t Client_isSpawnPaidFor(NetworkClient* client);
// Creates or rebinds the client's body.
void Client_CreateHuman(NetworkClient* client);
// The account covers the current spawn price.
int32_t Client_isSpawnAffordable(NetworkClient* client);
// The local player's chat input, run every tick: starts on a newly pressed
// "Say" or "TeamSay" button, takes one typed key per tick, sends CHAT on enter.
void Client_UpdateTalk(NetworkClient* client);
// Ends the chat input without sending.
void Client_CancelTalk(NetworkClient* client);
void Client_CancelLocalTalk();
