#include "multiplayer/clienthandlers.h"

#include <cstdio>
#include <cstring>

#include "foundation/debugconsole.h"
#include "foundation/timer.h"
#include "game/config.h"
#include "multiplayer/client.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/netmanager_internal.h"
#include "multiplayer/netmanagertraffic.h"
#include "multiplayer/network/network.h"

namespace {

Client_MessageObserverFn Client_pfMessageObserver = nullptr;

int32_t ReadI32(const uint8_t* p) { return int32_t(Network_ReadU32LE(p)); }

// The message of a handler argument when it holds at least size bytes.
const uint8_t* MessageOf(const void* context, int32_t size) {
    const auto* args = static_cast<const GameMessageArgs*>(context);
    if (!args || !args->ptEnvelope || args->nSize < 8 + size) return nullptr;
    return args->ptEnvelope + 8;
}

bool IsLocalRecord(const NetworkClient* c) { return (c->bFlags & CLIENT_FLAG_LOCAL) != 0; }

NetworkClient* LocalClient() {
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c))
        if (IsLocalRecord(c)) return c;
    return nullptr;
}

// STAND-IN: the monitor's classed messages replace this line in the monitor log.
void ShowMessage(int32_t messageClass, const char* key, const char* text) {
    if (Client_pfMessageObserver) Client_pfMessageObserver(messageClass, key, text);
    char line[320];
    std::snprintf(line, sizeof line, "[%d] %s\n", messageClass, text);
    NetManager_LogMonitorMessage(line);
}

// STAND-IN: the weapon types' display names replace this empty name; no id is
// the knife until they exist.
const char* WeaponDisplayName(int32_t weaponType, int32_t* isKnife) {
    (void)weaponType;
    *isKnife = 0;
    return "";
}

}  // namespace

void Client_SetMessageObserver(Client_MessageObserverFn fn) { Client_pfMessageObserver = fn; }

ClientKillText Client_GetKillText(const ClientKillFacts& f) {
    const int32_t named = f.isOwnSide ? CLIENT_MESSAGE_KILL_OWN : CLIENT_MESSAGE_KILL_OTHER;
    if (f.isSpawnKill) {
        if (f.hasAttacker) return {"mp/spawnkilled", CLIENT_MESSAGE_KILL_OWN, 1, 1};
        return {"mp/mine", CLIENT_MESSAGE_KILL_OWN, 0, 0};
    }
    if (f.hasAttacker && f.isSuicide) {
        if (f.nKind == CLIENT_KILL_KIND_FALL) return {"mp/felldeath", CLIENT_MESSAGE_KILL_OWN, 0, 0};
        return {"mp/suicided", CLIENT_MESSAGE_KILL_OWN, 0, 0};
    }
    if (f.hasAttacker) {
        if (f.nKind == CLIENT_KILL_KIND_BLOWN) return {"mp/was_blown", named, 1, 0};
        if (f.isKnife) return {"mp/was_stabbed", named, 1, 0};
        if (f.nKind == CLIENT_KILL_KIND_BEATEN) return {"mp/was_pummeled_to_death_by", named, 1, 1};
        const int32_t p = f.nPart;
        const char* key = "mp/was_shot_leg";
        if (p > 16) key = "mp/maimed";
        else if (p == 16) key = "mp/was_shot_head";
        else if (p == 15) key = "mp/was_shot_groin";
        else if (p == 14) key = "mp/was_shot_back";
        else if (p == 12 || p == 13) key = "mp/was_shot_chest";
        else if ((p >= 3 && p <= 5) || (p >= 9 && p <= 11)) key = "mp/was_shot_arm";
        return {key, named, 1, 1};
    }
    switch (f.nKind) {
        case 0: return {"mp/sentrygun", CLIENT_MESSAGE_KILL_OWN, 0, 0};
        case CLIENT_KILL_KIND_BLOWN: return {"mp/blown", CLIENT_MESSAGE_KILL_OWN, 0, 0};
        case CLIENT_KILL_KIND_MINE: return {"mp/mine", CLIENT_MESSAGE_KILL_OWN, 0, 0};
        default: return {"mp/felldeath", CLIENT_MESSAGE_KILL_OWN, 0, 0};
    }
}

void* Client_GameMessageChatHandler(QTask* task, void* context) {
    auto* c = reinterpret_cast<NetworkClient*>(task);
    const uint8_t* m = MessageOf(context, CLIENT_CHAT_SIZE);
    if (!m || !IsLocalRecord(c)) return nullptr;
    const auto* args = static_cast<const GameMessageArgs*>(context);
    char text[256];
    std::memcpy(text, m + 8, sizeof text);
    text[sizeof text - 1] = 0;
    const int32_t team = ReadI32(m + 264);
    if (ReadI32(m + 268) != 0) {
        // Only the server announces; a player's message with the flag is forged.
        if (args->nSender != 0) return nullptr;
        ShowMessage(CLIENT_MESSAGE_CRITICAL, nullptr, text);
        if (NetManager_GetLocalNetworkID() != 0) NetManager_LogMessageF("SERVER ANNOUNCE: %s\n", text);
        return nullptr;
    }
    if (team == -1) ShowMessage(CLIENT_MESSAGE_CRITICAL, nullptr, text);
    else if (team == c->nTeam) ShowMessage(CLIENT_MESSAGE_TEAM, nullptr, text);
    return nullptr;
}

void* Client_GameMessageKillHandler(QTask* task, void* context) {
    auto* victim = reinterpret_cast<NetworkClient*>(task);
    const uint8_t* m = MessageOf(context, CLIENT_KILL_SIZE);
    if (!m || ReadI32(m + 12) != victim->nNetworkID) return nullptr;
    const int32_t attackerID = ReadI32(m + 8);
    const int32_t part = ReadI32(m + 16);
    const int32_t kind = ReadI32(m + 20);
    const int32_t weapon = ReadI32(m + 24);
    const int32_t isSpawnKill = m[28] != 0;
    NetworkClient* attacker = attackerID != -1 ? NetManager_GetClientFromNetworkID(attackerID) : nullptr;
    int32_t isKnife = 0;
    const char* weaponName = weapon != -1 ? WeaponDisplayName(weapon, &isKnife) : "";
    NetworkClient* local = LocalClient();

    // STAND-IN: the body's death (damage 4.0, Human_UpdateDie, the fire slots
    // released, knife and side pistol given) and the local chat input's cancel
    // join here with the humans' network handlers.

    ClientKillFacts facts{};
    facts.hasAttacker = attacker != nullptr;
    facts.isSuicide = attacker == victim;
    facts.isSpawnKill = isSpawnKill;
    facts.nKind = kind;
    facts.nPart = part;
    facts.isKnife = isKnife;
    facts.isOwnSide = (attacker && attacker->nTeam == victim->nTeam) || (local && local->nTeam == victim->nTeam);
    const ClientKillText k = Client_GetKillText(facts);
    char text[CONFIG_PHRASE_TEMPLATE_SIZE];
    Config_SetLocalizedPhrase(text, sizeof text, k.zKey, victim->zName,
                              k.isAttackerNamed && attacker ? attacker->zName : nullptr,
                              k.isWeaponNamed && weaponName[0] ? weaponName : nullptr);
    ShowMessage(k.nClass, k.zKey, text);

    // The server keeps its score in its own handler.
    if (NetManager_GetLocalNetworkID() != 0) {
        if (attacker && attacker != victim) {
            if (attacker->nTeam == victim->nTeam || isSpawnKill) {
                --attacker->tStats.nFrags;
                ++attacker->nTeamKills;
                attacker->isTeamKilledThisLife = 1;
            } else {
                ++attacker->tStats.nFrags;
            }
        }
        ++victim->tStats.nDeaths;
        if (!victim->isTeamKilledThisLife) victim->nTeamKills = 0;
    }
    NetManagerQTask* manager = NetManager_GetManager();
    if (manager && IsLocalRecord(victim) && attacker) {
        const int32_t specMode = NetManager_GetActiveSettngs()->nSpecMode;
        const bool watch = attacker != victim && (specMode == 2 || attacker->nTeam == victim->nTeam);
        manager->nSpectateTarget = watch ? attacker->nNetworkID : -1;
    }
    DebugConsole_printf("\nClient: Set death timer on client %d\n", victim->nNetworkID);
    NetManager_SetDeathTimer(victim);
    return nullptr;
}

void* Client_GameMessagePingHandler(QTask* task, void* context) {
    auto* c = reinterpret_cast<NetworkClient*>(task);
    const uint8_t* m = MessageOf(context, CLIENT_PING_SIZE);
    if (!m || !IsLocalRecord(c)) return nullptr;
    uint8_t pong[CLIENT_PONG_SIZE];
    Network_WriteU32LE(pong, uint32_t(NetManager_Code("PONG")));
    Network_WriteU32LE(pong + 4, uint32_t(Timer_Read()));
    std::memcpy(pong + 8, m + 4, 4);
    NetManager_SendGameMessage(0, c->nNetworkID, 1, pong, sizeof pong);
    return nullptr;
}

void* Client_GameMessagePongHandler(QTask* task, void* context) {
    auto* c = reinterpret_cast<NetworkClient*>(task);
    const uint8_t* m = MessageOf(context, CLIENT_PONG_SIZE);
    if (!m || !IsLocalRecord(c) || NetManager_GetLocalNetworkID() == 0) return nullptr;
    const int32_t roundTrip = NetManager_Since(Timer_Read(), ReadI32(m + 4));
    if (roundTrip < 0 || roundTrip > CLIENT_MAX_ROUND_TRIP) {
        NetManager_LogMessageF("Client_Pong: Skipping round trip value out of range: %d ms\n", roundTrip);
        return nullptr;
    }
    NetManager_Synchronize(m, &c->tStats);
    return nullptr;
}

void* Client_GameMessageSpawnHandler(QTask* task, void* context) {
    auto* c = reinterpret_cast<NetworkClient*>(task);
    const uint8_t* m = MessageOf(context, CLIENT_SPWN_SIZE);
    if (!m || ReadI32(m + 8) != c->nNetworkID) return nullptr;
    c->isSpawnRequestPending = 0;
    if (m[16] == 0) {
        NetManager_LogMessageF("Client_GameMessageSpawnHandler: server sent DENIED spawn\n");
        return nullptr;
    }
    c->nSpawnProtectionTicks = NetManager_GetActiveSettngs()->nSpawnSafeTime * 30;
    c->nDeathTime = -1;
    c->isTeamKilledThisLife = 0;
    if (NetManagerQTask* manager = NetManager_GetManager()) manager->nSpectateTarget = -1;
    // STAND-IN: the body's revival (world register, damage, blood, weapons,
    // the local player's spawn at the point and a remote body's placement on
    // it with its splines) joins here with the humans' network handlers.
    if (IsLocalRecord(c)) NetManager_LogMessageF("Client: Local spawned[%d][%s]\n", c->nNetworkID, c->zName);
    else NetManager_LogMessageF("Client: Remote spawned[%d][%s]\n", c->nNetworkID, c->zName);
    return nullptr;
}

void Client_LinkGameMessageHandlers(QTaskType type) {
    if (NetManager_GetGameMessageChatQTaskEvent() == QTASK_EVENT_NULL) return;  // no session manager
    QTask_LinkQTaskEventHandlerFn(type, NetManager_GetGameMessageChatQTaskEvent(), Client_GameMessageChatHandler);
    QTask_LinkQTaskEventHandlerFn(type, NetManager_GetGameMessageKillQTaskEvent(), Client_GameMessageKillHandler);
    QTask_LinkQTaskEventHandlerFn(type, NetManager_GetGameMessagePingQTaskEvent(), Client_GameMessagePingHandler);
    QTask_LinkQTaskEventHandlerFn(type, NetManager_GetGameMessagePongQTaskEvent(), Client_GameMessagePongHandler);
    QTask_LinkQTaskEventHandlerFn(type, NetManager_GetGameMessageSpawnQTaskEvent(), Client_GameMessageSpawnHandler);
}
