// Game-message handlers of the NetworkServer record: the server's decisions
// (scores and money of kills) and the relays to the other clients.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

struct GameMessageArgs;

// Receives every message the handlers send: destination, envelope sender,
// unreliable flag, message and size (null removes).
using Server_SendObserverFn = void (*)(int32_t destination, int32_t sender, int32_t unreliable,
                                       const uint8_t* message, int32_t size);
void Server_SetSendObserver(Server_SendObserverFn fn);
// Player messages the handlers refused since the module opened.
int32_t Server_GetRefusedMessages();

// Links the handlers to the NetworkServer type.
void Server_LinkGameMessageHandlers(QTaskType type);

void* Server_ClientGameMessageChatHandler(QTask* task, void* context);
void* Server_ClientGameMessageKillHandler(QTask* task, void* context);
void* Server_GameMessagePingHandler(QTask* task, void* context);
void* Server_GameMessagePongHandler(QTask* task, void* context);
void* Server_GameMessageRequestSpawnHandler(QTask* task, void* context);
void* Server_ClientGameMessageSpawnHandler(QTask* task, void* context);
void* Server_ClientGameMessageActivateHandler(QTask* task, void* context);
void* Server_ClientGameMessageSettingsHandler(QTask* task, void* context);
void* Server_ClientGameMessageSpectateHandler(QTask* task, void* context);
void* Server_GameMessageObjectiveHandler(QTask* task, void* context);
void* Server_SpamGuaranteedServerGameMessageToClientsHandler(QTask* task, void* context);
void* Server_ClientGameMessageDamageHandler(QTask* task, void* context);
// The area-activation numbers to every client (ACTI of kind 14): the
// clients apply them in the caller's order.
void Server_SendAreaActivateMessage(QTask* area, int32_t first, int32_t second);
// What a newcomer cannot learn from its INIT, to it alone right after it, as
// ACTIs from its own id: switches toggled away from their level state (kind
// 1), finished timed objects (kind 10) and terminals hacked outside team play
// (kind 4, A the hacker).
void Server_SendActivatedState(int32_t id);
void* Server_GameMessageRequestPickupHandler(QTask* task, void* context);
// RQDR: the player's drop, decided and sent by the session manager.
void* Server_GameMessageRequestDropHandler(QTask* task, void* context);
// Writes the server's fuse values into a 132-byte BOMB message.
void Server_WriteBombFuse(uint8_t* bomb);
// BOMB: the server's fuse values, then to every client.
void* Server_GameMessageBombHandler(QTask* task, void* context);
// Whether a player's plant or defuse stands: the sender's body alive, the
// area active, and for a plant the attacking team, C4 carried, no bomb yet,
// the sender in the area (grown by 1 m) and the position within 3 m of him;
// for a defuse the defending team within 3 m of the armed bomb. A refusal
// is counted and logged. Every handler's, the server's and the client
// records', waits for it.
int32_t Server_AcceptsBomb(const GameMessageArgs* args);
// The five weapon events to the clients they matter to, from the server's id.
void* Server_SpamWeaponGameMessageHandler(QTask* task, void* context);
