// Game-message handlers of the NetworkClient records: what every machine
// applies of the server's decisions.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

struct NetworkClient;

constexpr int32_t CLIENT_CHAT_SIZE = 272;
constexpr int32_t CLIENT_KILL_SIZE = 32;
constexpr int32_t CLIENT_PING_SIZE = 8;
constexpr int32_t CLIENT_PONG_SIZE = 12;
constexpr int32_t CLIENT_SPWN_SIZE = 20;
// Round trips outside 0 .. this are not used for the clock.
constexpr int32_t CLIENT_MAX_ROUND_TRIP = 2999;
constexpr int32_t CLIENT_KILL_KIND_BLOWN = 1;
constexpr int32_t CLIENT_KILL_KIND_FALL = 2;
constexpr int32_t CLIENT_KILL_KIND_BEATEN = 3;
constexpr int32_t CLIENT_KILL_KIND_MINE = 4;

// Monitor message classes of the kill and chat texts.
constexpr int32_t CLIENT_MESSAGE_KILL_OWN = 1;
constexpr int32_t CLIENT_MESSAGE_KILL_OTHER = 3;
constexpr int32_t CLIENT_MESSAGE_CRITICAL = 5;
constexpr int32_t CLIENT_MESSAGE_TEAM = 7;

// What a kill is shown as.
struct ClientKillText {
    const char* zKey;  // localised phrase
    int32_t nClass;  // message class
    int32_t isAttackerNamed;
    int32_t isWeaponNamed;
};

// The facts of one kill the text depends on.
struct ClientKillFacts {
    int32_t hasAttacker;
    int32_t isSuicide;  // attacker = victim
    int32_t isSpawnKill;
    int32_t nKind;
    int32_t nPart;  // body part
    int32_t isKnife;
    int32_t isOwnSide;  // attacker and victim share a team, or the local player is on the victim's team
};
ClientKillText Client_GetKillText(const ClientKillFacts& facts);

// Receives every text the handlers show: class, the phrase key (null for
// chat) and the text (null removes).
using Client_MessageObserverFn = void (*)(int32_t messageClass, const char* key, const char* text);
void Client_SetMessageObserver(Client_MessageObserverFn fn);

// Links the handlers to the NetworkClient type.
void Client_LinkGameMessageHandlers(QTaskType type);

void* Client_GameMessageChatHandler(QTask* task, void* context);
void* Client_GameMessageKillHandler(QTask* task, void* context);
void* Client_GameMessagePingHandler(QTask* task, void* context);
void* Client_GameMessagePongHandler(QTask* task, void* context);
void* Client_GameMessageSpawnHandler(QTask* task, void* context);
