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
constexpr int32_t CLIENT_ACTI_SIZE = 24;
constexpr int32_t CLIENT_SETT_SIZE = 88;
constexpr int32_t CLIENT_EQUI_SIZE = 24;
constexpr int32_t CLIENT_PICK_SIZE = 20;
constexpr int32_t CLIENT_DROP_SIZE = 72;
constexpr int32_t CLIENT_DAMG_SIZE = 64;
constexpr int32_t CLIENT_SPEC_SIZE = 16;
constexpr int32_t CLIENT_OBJT_SIZE = 20;
constexpr int32_t CLIENT_BOMB_SIZE = 132;
constexpr int32_t CLIENT_UPGR_SIZE = 52;
// The weapon name text of a WSAT, from offset 20 to the end.
constexpr int32_t CLIENT_WSAT_NAME_SIZE = 32;
// Activation kinds.
constexpr int32_t CLIENT_ACTI_SWITCH = 1;
constexpr int32_t CLIENT_ACTI_DOOR = 2;
constexpr int32_t CLIENT_ACTI_TERMINAL = 4;
constexpr int32_t CLIENT_ACTI_LADDER = 8;
constexpr int32_t CLIENT_ACTI_TIMED = 10;
constexpr int32_t CLIENT_ACTI_C4 = 11;
constexpr int32_t CLIENT_ACTI_AREA = 14;
// Equipment kinds.
constexpr int32_t CLIENT_EQUI_WEAPON = 0;
constexpr int32_t CLIENT_EQUI_AMMO = 1;
// eWeaponStatus of the player.
constexpr int32_t CLIENT_WEAPON_STATUS_GRANTED = 2;
constexpr int32_t CLIENT_WEAPON_STATUS_REFUSED = 3;
// Round trips outside 0 .. this are not used for the clock.
constexpr int32_t CLIENT_MAX_ROUND_TRIP = 2999;
constexpr int32_t CLIENT_KILL_KIND_BLOWN = 1;
constexpr int32_t CLIENT_KILL_KIND_FALL = 2;
constexpr int32_t CLIENT_KILL_KIND_BEATEN = 3;
constexpr int32_t CLIENT_KILL_KIND_MINE = 4;
constexpr int32_t CLIENT_KILL_KIND_MINE_FIELD = 5;
// The damage a killed body is given: past any limit.
constexpr float CLIENT_KILL_DAMAGE = 4.0f;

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

void* Client_GameMessageActivateHandler(QTask* task, void* context);
void* Client_GameMessageSettingsHandler(QTask* task, void* context);
void* Client_GameMessageEquipHandler(QTask* task, void* context);
void* Client_GameMessagePickupHandler(QTask* task, void* context);
void* Client_GameMessageDropHandler(QTask* task, void* context);
void* Client_GameMessageDamageHandler(QTask* task, void* context);
void* Client_GameMessageSpectateHandler(QTask* task, void* context);
void* Client_GameMessageObjectiveHandler(QTask* task, void* context);
void* Client_GameMessageBombHandler(QTask* task, void* context);
void* Client_GameMessageGrenadeUpdateHandler(QTask* task, void* context);
void* Client_GameMessageWeaponHandler(QTask* task, void* context);
void* Client_GameMessageChatHandler(QTask* task, void* context);
void* Client_GameMessageKillHandler(QTask* task, void* context);
void* Client_GameMessagePingHandler(QTask* task, void* context);
void* Client_GameMessagePongHandler(QTask* task, void* context);
void* Client_GameMessageSpawnHandler(QTask* task, void* context);
