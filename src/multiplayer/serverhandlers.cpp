/*
 * Handles the game messages the server receives: each handler checks a message against its sender
 * and the game, then relays it to the other client records, answers the sender, or drops it. Every
 * handler gets a GameMessageArgs whose envelope holds 8 bytes before the message itself, and reads
 * fixed little-endian offsets only after ArgsOf has checked the length. Refusals go through
 * Refuse, which counts and logs them. Every outgoing message passes through Send, so a registered
 * observer sees all of them. Server_LinkGameMessageHandlers ties the handlers to a task type's
 * events, and a granted spawn restarts the guard's movement allowance for that player.
 */
#include "multiplayer/serverhandlers.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "foundation/qreference.h"
#include "foundation/timer.h"
#include "foundation/tasklist.h"
#include "level/level.h"
#include "humans/human.h"
#include "humans/humanview.h"
#include "humans/player/humanplayer.h"
#include "multiplayer/client.h"
#include "multiplayer/clienthandlers.h"
#include "multiplayer/clientpriority.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/netmanager_internal.h"
#include "multiplayer/netmanagermode.h"
#include "multiplayer/netmission.h"
#include "multiplayer/network/network.h"
#include "multiplayer/networkconfig.h"
#include "multiplayer/netshop.h"
#include "multiplayer/networkgameitem.h"
#include "multiplayer/serverguard.h"
#include "multiplayer/spawnarea.h"
#include "multiplayer/spawnpoint.h"
#include "world/gamefunctions.h"
#include "objects/generictba.h"
#include "objects/gunpickup.h"
#include "objects/switch.h"
#include "objects/terminal.h"
#include "weapons/c4bomb.h"
#include "weapons/grenade.h"
#include "weapons/mine.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"

namespace {

// The session mode in which the kill and damage handlers ignore every message, so warmup counts no
// frags, deaths or damage.
constexpr int32_t SERVER_MODE_WARMUP = 6;
// Message sizes in bytes, counted without the envelope's 8 leading bytes; ArgsOf requires nSize of
// at least 8 plus the size, and handlers copy or relay exactly this many bytes.
constexpr int32_t SERVER_RQSW_SIZE = 16;
constexpr int32_t SERVER_ACTI_SIZE = 24;
// The activation kind at offset 8 that only sender 0 may send; Server_SendAreaActivateMessage
// writes it.
constexpr int32_t SERVER_ACTI_AREA = 14;
constexpr int32_t SERVER_SETT_SIZE = 88;
constexpr int32_t SERVER_SPEC_SIZE = 16;
constexpr int32_t SERVER_OBJT_SIZE = 20;
constexpr int32_t SERVER_DAMG_SIZE = 64;
// The highest body part index the damage handler accepts; the valid range is 0 to 16 inclusive.
constexpr int32_t SERVER_LAST_BODY_PART = 16;
// The kind written at offset 20 of the KILL that the damage handler builds when damage kills.
constexpr int32_t SERVER_KILL_KIND_FALL = 2;
// Game item messages vary in length; this is only the least length accepted, and the whole
// received length is relayed.
constexpr int32_t SERVER_GMIM_MIN_SIZE = 16;
constexpr int32_t SERVER_RQPU_SIZE = 20;
constexpr int32_t SERVER_RQDR_SIZE = 72;
// Holds the area's level id at 28, the defuse flag at 32 and the planted position as three doubles
// at 68 to 92.
constexpr int32_t SERVER_BOMB_SIZE = 132;
// The C4 tool's defaults, for a server that has none.
constexpr float SERVER_C4_ARMING_SECONDS = 0.0f;
// Used only when C4Bomb_GetQTask finds no tool, together with the arming default above.
constexpr float SERVER_C4_EXPLOSION_RADIUS = 3.0f;
// Configured distances are in metres; multiplying by 4096 turns, for example, 50 m into 204800
// world units.
constexpr double SERVER_UNITS_PER_METRE = 4096.0;
// A planter stands within 1 m of the area's box and plants within 3 m of
// himself; a defuser stands within 3 m of the bomb.
constexpr double SERVER_BOMB_AREA_MARGIN = 4096.0;
// 3 m times 4096 units, used for both the plant distance and the defuse distance.
constexpr double SERVER_BOMB_REACH = 12288.0;
// How far a player reaches for a pickup: 5 m.
constexpr double SERVER_PICKUP_REACH = 20480.0;
// A dead player watches his death for 150 ticks before he may choose a spawn;
// a tick of slack for the client's own count.
constexpr int32_t SERVER_RESPAWN_DELAY_MS = 5000 - 34;

// Called with the same arguments just before each real send; null means no observer is called.
Server_SendObserverFn Server_pfSendObserver = nullptr;
// Counts the messages Refuse dropped; Server_GetRefusedMessages reads it.
int32_t Server_nRefused = 0;

// The message starts 8 bytes into the envelope. Returning null for anything shorter than 8 plus
// size guarantees that every fixed offset a handler reads later lies inside the message. Longer
// messages pass, and their extra bytes are ignored.
const GameMessageArgs* ArgsOf(const void* context, int32_t size) {
    const auto* args = static_cast<const GameMessageArgs*>(context);
    if (!args || !args->ptEnvelope || args->nSize < 8 + size) return nullptr;
    return args;
}

// unreliable is passed through unchanged: the ping answer uses 1, a single side-arm shot uses 2,
// and everything else uses 0.
void Send(int32_t destination, int32_t sender, int32_t unreliable, const uint8_t* message, int32_t size) {
    if (Server_pfSendObserver) Server_pfSendObserver(destination, sender, unreliable, message, size);
    NetManager_SendGameMessage(destination, sender, unreliable, message, size);
}

// To every client record that is not this machine's own, but the one excluded.
void SendToClients(int32_t sender, const uint8_t* message, int32_t size, int32_t excluded) {
    // This machine's own id is skipped so the server never sends to itself; callers pass -1 as
    // excluded when the sender is to get the message too.
    const int32_t own = NetManager_GetLocalNetworkID();
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c))
        if (c->nNetworkID != own && c->nNetworkID != excluded) Send(c->nNetworkID, sender, 0, message, size);
}

// Writes the float's IEEE bit pattern in little-endian order, so the wire bytes are the same on
// every host.
void WriteF32(uint8_t* p, float v) { Network_WriteU32LE(p, std::bit_cast<uint32_t>(v)); }

// The low 32 bits come from p and the high 32 bits from p + 4, matching the little-endian layout
// of the rest of the message.
double ReadF64(const uint8_t* p) {
    return std::bit_cast<double>(uint64_t(Network_ReadU32LE(p)) | uint64_t(Network_ReadU32LE(p + 4)) << 32);
}
// Three consecutive doubles, 24 bytes, in x, y, z order.
Real64x3 ReadPosition(const uint8_t* p) { return Real64x3{ReadF64(p), ReadF64(p + 8), ReadF64(p + 16)}; }

// Whether the level task id names a task of the type (a type not registered names none).
bool IsLevelTaskOfType(int32_t levelID, QTaskType type) {
    QTask* task = Level_GetQTaskFromLevelQTaskID(levelID);
    return task && type != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(task->nType, type);
}

// Unlike the guard's refusals, this logs through the unlimited NetManager_LogMessageF, so every
// drop appears in the log.
void Refuse(const char* what, int32_t sender) {
    ++Server_nRefused;
    NetManager_LogMessageF("Server: dropped %s from client %d\n", what, sender);
}

}  // namespace

// Passing null removes the observer, since Send checks for null before calling.
void Server_SetSendObserver(Server_SendObserverFn fn) { Server_pfSendObserver = fn; }
int32_t Server_GetRefusedMessages() { return Server_nRefused; }

// Chat layout: the text's 256 bytes at offset 8, the team at 264 and the announcement flag at 268.
// Only sender 0, the server itself, may set the flag.
void* Server_ClientGameMessageChatHandler(QTask*, void* context) {
    const GameMessageArgs* args = ArgsOf(context, CLIENT_CHAT_SIZE);
    if (!args) return nullptr;
    const uint8_t* m = args->ptEnvelope + 8;
    // Announcements are the server's own; a player's would pass as one.
    if (Network_ReadI32LE(m + 268) != 0 && args->nSender != 0) {
        Refuse("announcement", args->nSender);
        return nullptr;
    }
    // A team line goes to that team alone, and a player talks to his own team only.
    const int32_t team = Network_ReadI32LE(m + 264);
    // Team -1 addresses everyone; any other value goes only to the records on that team.
    if (team != -1) {
        const NetworkClient* sender = NetManager_GetClientFromNetworkID(args->nSender);
        // Sender 0 may address any team; a player whose record cannot be found is refused as well.
        if (args->nSender != 0 && (!sender || sender->nTeam != team)) {
            Refuse("team chat to another team", args->nSender);
            return nullptr;
        }
        // The sender is skipped here, as in the broadcast branch, so he does not get his own line
        // back.
        const int32_t own = NetManager_GetLocalNetworkID();
        for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c))
            if (c->nNetworkID != own && c->nNetworkID != args->nSender && c->nTeam == team)
                Send(c->nNetworkID, args->nSender, 0, m, CLIENT_CHAT_SIZE);
    } else {
        SendToClients(args->nSender, m, CLIENT_CHAT_SIZE, args->nSender);
    }
    // With no client record 0, no local player shows the line, so the server logs it. The 256
    // bytes are copied and the last one zeroed, because the text on the wire need not be
    // terminated.
    if (!NetManager_GetClientFromNetworkID(0)) {
        char text[256];
        std::memcpy(text, m + 8, sizeof text);
        text[sizeof text - 1] = 0;
        NetManager_LogMessage(text);
    }
    return nullptr;
}

namespace {

// Who killed whom, by name, in both server logs: a dedicated server has no
// client of its own to write the monitor line.
void LogKill(const NetworkClient* attacker, const NetworkClient* victim, int32_t weaponTypeID) {
    // Weapon id -1 names no weapon. The name is cut to 40 characters so that " [", the name and
    // "]" fit in the 48 bytes of with.
    const WeaponType* weapon = weaponTypeID != -1 ? WeaponType_GetWeaponTypeFromID(weaponTypeID) : nullptr;
    char with[48] = "";
    if (weapon) std::snprintf(with, sizeof with, " [%.40s]", weapon->zName);
    char line[160];
    // Both a missing attacker and a suicide are logged as "died".
    if (attacker && attacker != victim) {
        NetManager_LogMessageF("Server: Kill [%d][%s] killed [%d][%s]%s\n", attacker->nNetworkID, attacker->zName,
                               victim->nNetworkID, victim->zName, with);
        std::snprintf(line, sizeof line, "%s killed %s%s\n", attacker->zName, victim->zName, with);
    } else {
        NetManager_LogMessageF("Server: Kill [%d][%s] died%s\n", victim->nNetworkID, victim->zName, with);
        std::snprintf(line, sizeof line, "%s died%s\n", victim->zName, with);
    }
    if (!NetManager_GetClientFromNetworkID(0)) NetManager_LogMonitorMessage(line);
}

}  // namespace

// Kill layout: attacker id at 8, victim id at 12, weapon type id at 24 and a team-kill flag at 28.
// The handler updates frags, deaths and money and then relays the message.
void* Server_ClientGameMessageKillHandler(QTask*, void* context) {
    const GameMessageArgs* args = ArgsOf(context, CLIENT_KILL_SIZE);
    if (!args || NetManager_GetMode() == SERVER_MODE_WARMUP) return nullptr;
    const uint8_t* m = args->ptEnvelope + 8;
    const int32_t attackerID = Network_ReadI32LE(m + 8);
    NetworkClient* victim = NetManager_GetClientFromNetworkID(Network_ReadI32LE(m + 12));
    NetworkClient* attacker = attackerID != -1 ? NetManager_GetClientFromNetworkID(attackerID) : nullptr;
    // Attacker -1 means a death with no killer. A named attacker or a victim that has no record
    // drops the whole message.
    if (!victim || (attackerID != -1 && !attacker)) return nullptr;
    // A player's own death (his suicide) kills the server's copy of his body
    // once: one more while it is dead counts nothing.
    if (args->nSender != 0) {
        if (QTask* body = Client_GetHuman(victim)) {
            if (Human_IsDead(body)) return nullptr;
            Human_Get(body)->Damage.vDamage = Human_GetDamageLimit(body);
            Human_UpdateDie(body);
        }
    }
    const ServerConfig& config = ServerConfig_tServerConfig;
    if (attacker && attacker != victim) {
        // A kill of a teammate, or any kill with byte 28 set, counts as a team kill: one frag is
        // taken away, the team kill count rises and the team-kill money is paid instead of the
        // kill money.
        if (attacker->nTeam == victim->nTeam || m[28] != 0) {
            --attacker->tStats.nFrags;
            ++attacker->nTeamKills;
            attacker->isTeamKilledThisLife = 1;
            Netshop_AddMoneyToClient(attacker->nNetworkID, config.nMoneyTeamKill);
        } else {
            ++attacker->tStats.nFrags;
            Netshop_AddMoneyToClient(attacker->nNetworkID, config.nMoneyKill);
        }
    }
    ++victim->tStats.nDeaths;
    // A life with a team kill keeps the count across the death; a clean life resets it to 0.
    if (!victim->isTeamKilledThisLife) victim->nTeamKills = 0;
    NetManager_SetDeathTimer(victim);
    // A null attacker differs from the victim, so a death with no killer also pays the start
    // money; only a suicide does not.
    if (attacker != victim) Netshop_AddMoneyToClient(victim->nNetworkID, config.nMoneyStart);
    LogKill(attacker, victim, Network_ReadI32LE(m + 24));
    NetManagerQTask* manager = NetManager_GetManager();
    // When this machine's player is the victim, it watches its killer if the spectate mode is 2 or
    // the killer is a teammate, and otherwise no one (-1, as for a suicide).
    if (manager && victim->nNetworkID == NetManager_GetLocalNetworkID() && attacker) {
        const int32_t specMode = NetManager_GetActiveSettngs()->nSpecMode;
        const bool watch = attacker != victim && (specMode == 2 || attacker->nTeam == victim->nTeam);
        manager->nSpectateTarget = watch ? attacker->nNetworkID : -1;
    }
    // Relayed to every record but this machine's, including the sender.
    SendToClients(args->nSender, m, CLIENT_KILL_SIZE, -1);
    return nullptr;
}

// The PONG echoes the 4 bytes at message offset 4 (the sender's own stamp) and adds the server
// timer at 8; it goes only to a sender with a record, with unreliable set to 1.
void* Server_GameMessagePingHandler(QTask*, void* context) {
    const GameMessageArgs* args = ArgsOf(context, CLIENT_PING_SIZE);
    if (!args || !NetManager_GetClientFromNetworkID(args->nSender)) return nullptr;
    uint8_t pong[CLIENT_PONG_SIZE];
    Network_WriteU32LE(pong, uint32_t(NetManager_Code("PONG")));
    std::memcpy(pong + 4, args->ptEnvelope + 8 + 4, 4);
    Network_WriteU32LE(pong + 8, uint32_t(NetManager_GetTimer()));
    Send(args->nSender, 0, 1, pong, sizeof pong);
    return nullptr;
}

// The server's own clock needs no answer.
void* Server_GameMessagePongHandler(QTask*, void*) { return nullptr; }

namespace {

// Why the player may not spawn now whatever area he names, null when he may.
const char* SpawnTooSoon(const NetworkClient* c) {
    // A record with no body counts as not alive. nDeathTime -1 means no death has been timed, so
    // no delay applies; otherwise 4966 ms must pass since the death.
    if (QTask* body = Client_GetHuman(c); body && !Human_IsDead(body)) return "alive";
    if (c->nDeathTime != -1 && NetManager_Since(NetManager_GetTimer(), c->nDeathTime) < SERVER_RESPAWN_DELAY_MS)
        return "too early";
    return nullptr;
}

// The requester alone hears the refusal (his request is answered); the others
// have nothing to learn from it.
void DenySpawnToRequester(const NetworkClient* c, const char* reason) {
    // The answer is the SPWN layout with point 0 and granted 0, both zero-initialised, and it goes
    // to the named player alone rather than to destination 0.
    NetManager_CountDroppedMessage(NETMANAGER_DROP_SPAWN);
    NetManager_LogLimitedF("Server: Denying spawn from[%d][%s]: %s\n", c->nNetworkID, c->zName, reason);
    uint8_t spwn[CLIENT_SPWN_SIZE] = {};
    Network_WriteU32LE(spwn, uint32_t(NetManager_Code("SPWN")));
    Network_WriteU32LE(spwn + 4, uint32_t(NetManager_GetTimer()));
    Network_WriteU32LE(spwn + 8, uint32_t(c->nNetworkID));
    Send(c->nNetworkID, 0, 0, spwn, sizeof spwn);
}

}  // namespace

// Request layout: the id of the player to spawn at 8 and the level id of the spawn area at 12. The
// client is looked up by that id, not by the sender.
void* Server_GameMessageRequestSpawnHandler(QTask*, void* context) {
    const GameMessageArgs* args = ArgsOf(context, SERVER_RQSW_SIZE);
    if (!args) return nullptr;
    const uint8_t* m = args->ptEnvelope + 8;
    const int32_t id = Network_ReadI32LE(m + 8);
    NetworkClient* c = NetManager_GetClientFromNetworkID(id);
    if (!c) {
        NetManager_LogMessageF("Server_GameMessageRequestSpawnHandler: No client found at input networkID\n");
        return nullptr;
    }
    // Only a client keeps these rules otherwise: a living body would be sent
    // back to spawn, and a dead one could rise before his death is over.
    if (const char* reason = SpawnTooSoon(c)) {
        DenySpawnToRequester(c, reason);
        return nullptr;
    }
    // Point 0 and granted 0 stay as they are in every denying branch below, so each of those
    // branches still answers with a refusal.
    int32_t point = 0;
    uint8_t granted = 0;
    QTask* area = Level_GetQTaskFromLevelQTaskID(Network_ReadI32LE(m + 12));
    const QTaskType areaType = SpawnArea_GetQTaskType();
    if (!area || areaType == QTASK_TYPE_UNDEFINED || !QTask_IsQTaskTypeDerived(area->nType, areaType)) {
        Refuse("spawn request naming no spawn area", args->nSender);
    } else if (SpawnArea_GetTeam(area) != c->nTeam) {
        NetManager_LogMessageF("Server: Client tried to spawn in opponents spawn area. BUG or CHEAT\n");
    } else if (QTask* spawnPoint = SpawnPoint_GetSpawnPoint(area); spawnPoint && Client_isSpawnPaidFor(c)) {
        SpawnPoint_Use(spawnPoint);
        point = SpawnPoint_GetID(spawnPoint);
        granted = 1;
        // Restarts the guard so the first position update after the spawn is judged from the small
        // start allowance; Timer_Read is the clock the guard expects.
        ServerGuard_StartReference(c, Timer_Read());
        NetManager_LogMessageF("Server: Accepting spawn from[%d][%s]\n", c->nNetworkID, c->zName);
    } else {
        NetManager_LogMessageF("Server: Denying spawn from[%d][%s]\n", c->nNetworkID, c->zName);
    }
    uint8_t spwn[CLIENT_SPWN_SIZE] = {};
    Network_WriteU32LE(spwn, uint32_t(NetManager_Code("SPWN")));
    Network_WriteU32LE(spwn + 4, uint32_t(NetManager_GetTimer()));
    Network_WriteU32LE(spwn + 8, uint32_t(id));
    Network_WriteU32LE(spwn + 12, uint32_t(point));
    spwn[16] = granted;
    // Unlike the early denial, this answer goes to destination 0 with the requested id at 8, the
    // point at 12 and the grant byte at 16.
    Send(0, 0, 0, spwn, sizeof spwn);
    return nullptr;
}

// Relays a SPWN to every record but this machine's, the sender included.
void* Server_ClientGameMessageSpawnHandler(QTask*, void* context) {
    const GameMessageArgs* args = ArgsOf(context, CLIENT_SPWN_SIZE);
    if (!args) return nullptr;
    SendToClients(args->nSender, args->ptEnvelope + 8, CLIENT_SPWN_SIZE, -1);
    return nullptr;
}

// The activation kind is at offset 8; every other kind is relayed without a check.
void* Server_ClientGameMessageActivateHandler(QTask*, void* context) {
    const GameMessageArgs* args = ArgsOf(context, SERVER_ACTI_SIZE);
    if (!args) return nullptr;
    const uint8_t* m = args->ptEnvelope + 8;
    // Area activation numbers are the server's to give.
    if (Network_ReadI32LE(m + 8) == SERVER_ACTI_AREA && args->nSender != 0) {
        Refuse("area activation", args->nSender);
        return nullptr;
    }
    SendToClients(args->nSender, m, SERVER_ACTI_SIZE, -1);
    return nullptr;
}

namespace {

// ACTI layout, 24 bytes: code, timer, kind, level id, then the two values at 16 and 20.
void WriteActivate(uint8_t* acti, int32_t kind, int32_t levelID, int32_t a, int32_t b) {
    Network_WriteU32LE(acti, uint32_t(NetManager_Code("ACTI")));
    Network_WriteU32LE(acti + 4, uint32_t(NetManager_GetTimer()));
    Network_WriteU32LE(acti + 8, uint32_t(kind));
    Network_WriteU32LE(acti + 12, uint32_t(levelID));
    Network_WriteU32LE(acti + 16, uint32_t(a));
    Network_WriteU32LE(acti + 20, uint32_t(b));
}

}  // namespace

void Server_SendAreaActivateMessage(QTask* area, int32_t first, int32_t second) {
    uint8_t acti[SERVER_ACTI_SIZE];
    // second is written at offset 16 and first at offset 20. The message goes to every record
    // except id 0, which on a hosting machine may differ from what SendToClients skips.
    WriteActivate(acti, SERVER_ACTI_AREA, Level_GetLevelQTaskIDFromQTask(area), second, first);
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c))
        if (c->nNetworkID != 0) Send(c->nNetworkID, 0, 0, acti, sizeof acti);
}

// Brings a joiner up to date. It sends one ACTI for each activatable object whose state differs
// from the level's: a changed switch, a finished timed object, or a hacked terminal that does not
// change team. Objects with no level id are skipped, since the joiner could not name them.
void Server_SendActivatedState(int32_t id) {
    const QTaskList* list = GameFunctions_GetActivateQTaskList();
    if (!list) return;
    const QTaskType switchType = Switch_GetQTaskType();
    const QTaskType timedType = GenericTBA_GetQTaskType();
    const QTaskType terminalType = Terminal_GetQTaskType();
    auto isOf = [](const QTask* task, QTaskType type) {
        return type != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(task->nType, type);
    };
    uint8_t acti[SERVER_ACTI_SIZE];
    for (uint32_t i = 0; i < QTaskList_GetCount(list); ++i) {
        QTask* task = QTaskList_Get(list, i);
        const int32_t levelID = task ? Level_GetLevelQTaskIDFromQTask(task) : -1;
        if (levelID < 0) continue;
        int32_t kind = 0;
        // The value at offset 16 is the joiner's id, except for a terminal, where it is the id of
        // the client that hacked it.
        int32_t a = id;
        if (isOf(task, switchType) && Switch_DiffersFromLevel(task)) {
            kind = GAMEFUNCTIONS_ACTIVATE_SWITCH;
        } else if (isOf(task, timedType) && GenericTBA_Get(task)->isFinished) {
            kind = GAMEFUNCTIONS_ACTIVATE_GENERIC_TBA;
        } else if (isOf(task, terminalType) && Terminal_Get(task)->isHacked &&
                   !Terminal_Get(task)->isChangeTeamWhenHacked) {
            kind = GAMEFUNCTIONS_ACTIVATE_TERMINAL;
            a = Terminal_Get(task)->nClientID;
        }
        if (kind == 0) continue;
        WriteActivate(acti, kind, levelID, a, 1);
        // From the joiner itself, so that its own record applies it.
        Send(id, id, 0, acti, sizeof acti);
    }
}

void* Server_ClientGameMessageSettingsHandler(QTask*, void* context) {
    const GameMessageArgs* args = ArgsOf(context, SERVER_SETT_SIZE);
    if (!args) return nullptr;
    const uint8_t* m = args->ptEnvelope + 8;
    // Settings carry the team at offset 12; only -1, 0 and 1 pass, and the message then goes to
    // every other record.
    const int32_t team = Network_ReadI32LE(m + 12);
    if (team < -1 || team > 1) {
        Refuse("settings with an unknown team", args->nSender);
        return nullptr;
    }
    SendToClients(args->nSender, m, SERVER_SETT_SIZE, args->nSender);
    return nullptr;
}

void* Server_ClientGameMessageSpectateHandler(QTask*, void* context) {
    const GameMessageArgs* args = ArgsOf(context, SERVER_SPEC_SIZE);
    if (!args) return nullptr;
    // The server's own record of the spectator learns its target (offset 12) before the relay; an
    // unknown spectator id is still relayed.
    const uint8_t* m = args->ptEnvelope + 8;
    if (NetworkClient* spectator = NetManager_GetClientFromNetworkID(Network_ReadI32LE(m + 8)))
        spectator->nSpectateTarget = Network_ReadI32LE(m + 12);
    SendToClients(args->nSender, m, SERVER_SPEC_SIZE, args->nSender);
    return nullptr;
}

void* Server_GameMessageObjectiveHandler(QTask*, void* context) {
    const GameMessageArgs* args = ArgsOf(context, SERVER_OBJT_SIZE);
    if (!args) return nullptr;
    // Relayed unchanged to every record but this machine's, including the sender.
    SendToClients(args->nSender, args->ptEnvelope + 8, SERVER_OBJT_SIZE, -1);
    return nullptr;
}

void* Server_SpamGuaranteedServerGameMessageToClientsHandler(QTask*, void* context) {
    const GameMessageArgs* args = ArgsOf(context, SERVER_GMIM_MIN_SIZE);
    if (!args) return nullptr;
    // Item states are the server's; a player's would reach everybody as true.
    if (args->nSender != 0) {
        Refuse("game item states", args->nSender);
        return nullptr;
    }
    // The whole received length after the envelope's 8 bytes is relayed to every record without
    // CLIENT_FLAG_LOCAL.
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c))
        if (!(c->bFlags & CLIENT_FLAG_LOCAL)) Send(c->nNetworkID, 0, 0, args->ptEnvelope + 8, args->nSize - 8);
    return nullptr;
}

void* Server_ClientGameMessageDamageHandler(QTask*, void* context) {
    const GameMessageArgs* args = ArgsOf(context, SERVER_DAMG_SIZE);
    // Damage reported by sender 0 is neither applied nor relayed. Layout: the float damage at 8,
    // the body part at 12 and the victim id at 20.
    if (!args || args->nSender == 0 || NetManager_GetMode() == SERVER_MODE_WARMUP) return nullptr;
    const uint8_t* m = args->ptEnvelope + 8;
    NetworkClient* victim = NetManager_GetClientFromNetworkID(Network_ReadI32LE(m + 20));
    if (!victim) return nullptr;
    const float damage = std::bit_cast<float>(Network_ReadU32LE(m + 8));
    const int32_t part = Network_ReadI32LE(m + 12);
    // Damage heals nobody and is a number.
    if (!std::isfinite(damage) || damage < 0.0f || part < 0 || part > SERVER_LAST_BODY_PART) {
        Refuse("damage out of range", args->nSender);
        return nullptr;
    }
    if (QTask* body = Client_GetHuman(victim)) {
        Human* h = Human_Get(body);
        // Read before the damage is applied, so that only the crossing from alive to dead builds a
        // KILL.
        const bool wasAlive = !h->isDead;
        Human_ResolveDamage(body, part, damage);
        Human_UpdateDie(body);
        // Only the damage that kills him is a death; a dead body takes no second one.
        if (wasAlive && Human_GetDamage(body) >= Human_GetDamageLimit(body)) {
            uint8_t kill[CLIENT_KILL_SIZE] = {};
            Network_WriteU32LE(kill, uint32_t(NetManager_Code("KILL")));
            Network_WriteU32LE(kill + 4, uint32_t(NetManager_GetTimer()));
            Network_WriteU32LE(kill + 8, uint32_t(victim->nNetworkID));
            Network_WriteU32LE(kill + 12, uint32_t(victim->nNetworkID));
            Network_WriteU32LE(kill + 16, uint32_t(part));
            Network_WriteU32LE(kill + 20, uint32_t(SERVER_KILL_KIND_FALL));
            Network_WriteU32LE(kill + 24, uint32_t(-1));
            Send(0, 0, 0, kill, sizeof kill);
        }
    }
    // The damage is relayed with the original sender to every record but 0, the sender included,
    // and even when the victim has no body.
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c))
        if (c->nNetworkID != 0) Send(c->nNetworkID, args->nSender, 0, m, SERVER_DAMG_SIZE);
    return nullptr;
}

void* Server_GameMessageRequestPickupHandler(QTask*, void* context) {
    const GameMessageArgs* args = ArgsOf(context, SERVER_RQPU_SIZE);
    if (!args) return nullptr;
    NetworkClient* c = NetManager_GetClientFromNetworkID(args->nSender);
    if (!c) {
        NetManager_LogMessageF("Server_GameMessageRequestPickupHandler: no client\n");
        return nullptr;
    }
    // The request is copied and only its code changed to PICK; the item id stays at offset 8 and
    // the value at 12 is kept unless the pickup fails.
    uint8_t pick[SERVER_RQPU_SIZE];
    std::memcpy(pick, args->ptEnvelope + 8, sizeof pick);
    Network_WriteU32LE(pick, uint32_t(NetManager_Code("PICK")));
    // Only a gun pickup under a game item id that exists can be taken.
    const int32_t itemID = Network_ReadI32LE(pick + 8);
    // Ids outside 0 to 65535 cannot name a game item and are treated like a missing pickup.
    QTask* pickup = itemID >= 0 && itemID <= 0xFFFF ? NetworkGameItem_GetQTaskFromID(uint16_t(itemID)) : nullptr;
    const QTaskType pickupType = GunPickup_GetQTaskType();
    if (pickup && (pickupType == QTASK_TYPE_UNDEFINED || !QTask_IsQTaskTypeDerived(pickup->nType, pickupType)))
        pickup = nullptr;
    if (!pickup) NetManager_LogMessageF("Server_GameMessageRequestPickupHandler: no pickup task\n");
    QTask* body = QReference_GetQTask(c->ptHuman);
    HumanViewEye eye{};
    // Without a body the eye stays zero-initialised, but isAble is false in that case anyway.
    if (body) HumanView_GetEye(&eye, body);
    const bool isAble = pickup && body && GunPickup_IsAbleToPickup(pickup, &eye.vPosition, SERVER_PICKUP_REACH, c->nTeam);
    // A refusal writes -1 at offset 12 and goes to the requester alone.
    if (!isAble) {
        Network_WriteU32LE(pick + 12, uint32_t(-1));
        Send(args->nSender, 0, 0, pick, sizeof pick);
        return nullptr;
    }
    // The weapon of the same kind he holds now makes room for the new one.
    Human* h = Human_Get(body);
    const WeaponType* type = GunPickup_GetWeaponType(pickup);
    // Found before the pickup, while the hands still hold the old weapon of the new one's
    // category.
    const WeaponType* held =
        type ? Weapon_GetNextEnabledWeaponTypeFromCategory(h->ptWeapon, type->eWeaponCategory, nullptr) : nullptr;
    GunPickup_Pickup(pickup, body);
    if (body->nType == HumanPlayer_GetQTaskType()) HumanPlayer_Get(body)->eWeaponStatus = 2;  // the host's own request is granted
    // A granted PICK goes to every record except id 0, the requester included.
    for (NetworkClient* other = NetManager_GetNextClient(nullptr); other; other = NetManager_GetNextClient(other))
        if (other->nNetworkID != 0) Send(other->nNetworkID, 0, 0, pick, sizeof pick);
    // Dropped only after the PICK has gone out, and only when the weapon held before differs from
    // the one picked up.
    if (held && held != type) NetManager_DropWeapon(c->nNetworkID, held->iWeaponID);
    return nullptr;
}

void* Server_GameMessageRequestDropHandler(QTask*, void* context) {
    const GameMessageArgs* args = ArgsOf(context, SERVER_RQDR_SIZE);
    if (!args || !NetManager_GetClientFromNetworkID(args->nSender)) return nullptr;
    const uint8_t* m = args->ptEnvelope + 8;
    // Layout: the weapon id at 48 and the player at 68; sender 0 may drop a weapon for any player.
    const int32_t player = Network_ReadI32LE(m + 68);
    // A player drops his own weapons only.
    if (args->nSender != 0 && player != args->nSender) {
        Refuse("drop request for another player", args->nSender);
        return nullptr;
    }
    NetManager_DropWeapon(player, Network_ReadI32LE(m + 48));
    return nullptr;
}

void Server_WriteBombFuse(uint8_t* bomb) {
    // The fuse is the server's: its C4 tool's arming time and falloff radius
    // and the configured time to the explosion; a player's values never reach
    // the others, also when the server has no tool.
    const C4Bomb* tool = C4Bomb_GetQTask();
    // Offsets 8, 12 and 20 are overwritten: arming seconds, the configured bomb time in seconds,
    // and the radius. Every other byte keeps the sender's value.
    WriteF32(bomb + 8, tool ? tool->fTimeBeforeArming : SERVER_C4_ARMING_SECONDS);
    WriteF32(bomb + 12, float(ServerConfig_tServerConfig.nBombTime));
    WriteF32(bomb + 20, tool ? tool->fExplosionRadius : SERVER_C4_EXPLOSION_RADIUS);
}

namespace {

// Why the server will not have the plant or defuse, or none.
const char* BombRefusal(const uint8_t* bomb, int32_t sender) {
    // Checked in this order: the area type is tested before C4BombArea_Get reads the task as an
    // area, and the body before its position and weapons are used.
    QTask* areaTask = Level_GetQTaskFromLevelQTaskID(Network_ReadI32LE(bomb + 28));
    if (!IsLevelTaskOfType(Network_ReadI32LE(bomb + 28), C4BombArea_GetQTaskType())) return "bomb naming no bomb area";
    const NetworkClient* c = NetManager_GetClientFromNetworkID(sender);
    QTask* body = c ? Client_GetHuman(c) : nullptr;
    if (!body || Human_IsDead(body)) return "bomb from a player not alive";
    const C4BombArea* area = C4BombArea_Get(areaTask);
    if (!area->isActive) return "bomb in an inactive area";
    const Real64x3 at = *Human_GetPos(body);
    // A nonzero value at offset 32 is a defuse, allowed only for the defending team at an armed
    // area and within 3 m of the area's position.
    if (Network_ReadI32LE(bomb + 32) != 0) {
        if (c->nTeam != NetMission_GetDefendingTeam()) return "defuse by an attacker";
        if (!C4BombArea_IsArmed(areaTask)) return "defuse of no armed bomb";
        if (!(Real64x3_Distance(&at, &area->tContext.vPosition) <= SERVER_BOMB_REACH)) return "defuse far from the bomb";
        return nullptr;
    }
    // A plant needs the attacking team, an enabled C4, an area that has not yet had a bomb, a body
    // inside the area grown by 1 m, and a planted position within 3 m of the body.
    if (c->nTeam != NetMission_GetAttackingTeam()) return "plant by a defender";
    if (!Weapon_IsWeaponTypeEnabled(Human_Get(body)->ptWeapon, "WEAPON_ID_C4BOMB")) return "plant without C4";
    if (area->isBombPlanted || area->isDisarmed || area->isExploded) return "plant in an area that had its bomb";
    if (!C4BombArea_IsInsideAreaGrown(areaTask, &at, SERVER_BOMB_AREA_MARGIN)) return "plant from outside the area";
    const Real64x3 position = ReadPosition(bomb + 68);
    // A non-finite position fails the comparison.
    if (!(Real64x3_Distance(&at, &position) <= SERVER_BOMB_REACH)) return "plant out of reach";
    return nullptr;
}

}  // namespace

int32_t Server_AcceptsBomb(const GameMessageArgs* args) {
    // Messages too short to read are let through, because ArgsOf in the bomb handler drops them.
    if (!args || !args->ptEnvelope || args->nSize < 8 + SERVER_BOMB_SIZE) return 1;  // the handlers drop it themselves
    const char* refusal = BombRefusal(args->ptEnvelope + 8, args->nSender);
    if (!refusal) return 1;
    Refuse(refusal, args->nSender);
    return 0;
}

void* Server_GameMessageBombHandler(QTask*, void* context) {
    const GameMessageArgs* args = ArgsOf(context, SERVER_BOMB_SIZE);
    if (!args) return nullptr;
    uint8_t bomb[SERVER_BOMB_SIZE];
    // Copied so that the fuse can be written without changing the received envelope.
    std::memcpy(bomb, args->ptEnvelope + 8, sizeof bomb);
    // The dispatch has judged the message against the game (Server_AcceptsBomb).
    if (!IsLevelTaskOfType(Network_ReadI32LE(bomb + 28), C4BombArea_GetQTaskType())) {
        Refuse("bomb naming no bomb area", args->nSender);
        return nullptr;
    }
    Server_WriteBombFuse(bomb);
    // The bomb with the server's fuse goes to every record but this machine's, the planter
    // included.
    SendToClients(args->nSender, bomb, sizeof bomb, -1);
    return nullptr;
}

// Relays weapon events: the event code at the message's start decides its one exact size, and a
// message of any other length or of an unknown code (size 0) is dropped without being counted.
void* Server_SpamWeaponGameMessageHandler(QTask*, void* context) {
    const auto* args = static_cast<const GameMessageArgs*>(context);
    if (!args || !args->ptEnvelope || args->nSize < 8 + WEAPON_WSRL_SIZE) return nullptr;
    const int32_t code = Network_ReadI32LE(args->ptEnvelope + 8);
    const int32_t size = Weapon_GetMessageSize(code);
    if (size == 0 || args->nSize - 8 != size) return nullptr;
    uint8_t event[WEAPON_WSRS_SIZE];
    std::memcpy(event, args->ptEnvelope + 8, size_t(size));
    // What the sender's own body could not have done is neither applied nor passed on.
    const char* refusal = nullptr;
    if (!Weapon_IsRemoteEventAllowed(event, size, args->nSender, &refusal)) {
        Refuse(refusal, args->nSender);
        return nullptr;
    }
    // The object number is the server's to give.
    if (code == NetManager_Code("WSFR") && args->nSender != NetManager_GetLocalNetworkID()) event[23] = 0;

    const ServerConfig& config = ServerConfig_tServerConfig;
    const double nearDistance = double(config.nWeaponNearDistance) * SERVER_UNITS_PER_METRE;
    double farDistance = double(config.nWeaponFarDistance) * SERVER_UNITS_PER_METRE;
    NetworkClient* shooter = NetManager_GetClientFromNetworkID(args->nSender);
    const bool isFire = code == NetManager_Code("WSFR");
    const WeaponType* type = nullptr;
    // A fire carries the weapon type id in byte 20 and the slot in byte 21; other events use slot
    // 0 and no type.
    const int32_t slot = isFire ? event[21] : 0;
    // Without a shooter record the type stays null, and the event is then sent unchanged to every
    // record that is not local.
    if (isFire && shooter) {
        type = WeaponType_GetWeaponTypeFromID(event[20]);
        if (!type) {
            // No category to decide the receivers by: nobody gets it.
            Refuse("fire of no weapon type", args->nSender);
            return nullptr;
        }
        // A launcher slot throwing grenades, like a grenade below.
        if (Grenade_IsGrenadeSlot(type, slot)) return nullptr;
        switch (type->eWeaponType) {
            case WEAPONTYPE_GUN:
            case WEAPONTYPE_PISTOL:
            case WEAPONTYPE_SHOTGUN:
                // A slot without a gun keeps the configured distance.
                if (const float range = WeaponType_GetEffectiveRange(type, slot); range > 0.0f)
                    farDistance = double(range) * SERVER_UNITS_PER_METRE;
                break;
            case WEAPONTYPE_GRENADE:
                return nullptr;  // the server's own weapon handler numbers the grenade and sends it
            case WEAPONTYPE_PROXIMITYMINE: {
                // The server's own mine, laid when its record applies the fire,
                // registers under the whole id; the wire carries its low byte.
                const uint16_t id = NetworkGameItem_GetNextGameItemID();
                event[23] = uint8_t(id);
                Mine_SetGameItemID(id);
                break;
            }
            default:
                break;
        }
    }
    // Thrown weapons also go back to the shooter; any other fire skips him.
    const bool isThrown = type && (type->eWeaponCategory == WEAPONCATEGORY_GRENADE ||
                                   type->eWeaponCategory == WEAPONCATEGORY_PROXIMITYMINE ||
                                   type->eWeaponCategory == WEAPONCATEGORY_FLASHBANG ||
                                   type->eWeaponCategory == WEAPONCATEGORY_SMOKEGRENADE);
    // A single shot of a side arm matters only while it is fresh.
    const int32_t unreliable = type && slot == 0 && type->eWeaponCategory == WEAPONCATEGORY_SIDEARM &&
                                       type->anFiremodeRoundsInSuccession[0] == 1
                                   ? 2
                                   : 0;
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c)) {
        if (c->bFlags & CLIENT_FLAG_LOCAL) continue;
        if (!type) {
            Send(c->nNetworkID, 0, 0, event, size);
            continue;
        }
        // Slot 1 reaches every record. Another player gets the event when either of the two
        // priority checks, with the shooter or with himself first, passes with the near and far
        // distances.
        const bool isSent = slot == 1 || (c == shooter ? isThrown
                                                       : Client_GetClientPriority(c, shooter, nearDistance, farDistance) ||
                                                             Client_GetClientPriority(shooter, c, nearDistance, farDistance));
        if (isSent) Send(c->nNetworkID, 0, unreliable, event, size);
    }
    return nullptr;
}

void Server_LinkGameMessageHandlers(QTaskType type) {
    // A null chat event stands for no session manager, so no handler is linked at all.
    if (NetManager_GetGameMessageChatQTaskEvent() == QTASK_EVENT_NULL) return;  // no session manager
    QTask_LinkQTaskEventHandlerFn(type, NetManager_GetGameMessageChatQTaskEvent(), Server_ClientGameMessageChatHandler);
    QTask_LinkQTaskEventHandlerFn(type, NetManager_GetGameMessageKillQTaskEvent(), Server_ClientGameMessageKillHandler);
    QTask_LinkQTaskEventHandlerFn(type, NetManager_GetGameMessagePingQTaskEvent(), Server_GameMessagePingHandler);
    QTask_LinkQTaskEventHandlerFn(type, NetManager_GetGameMessagePongQTaskEvent(), Server_GameMessagePongHandler);
    QTask_LinkQTaskEventHandlerFn(type, NetManager_GetGameMessageRequestSpawnQTaskEvent(),
                                  Server_GameMessageRequestSpawnHandler);
    QTask_LinkQTaskEventHandlerFn(type, NetManager_GetGameMessageSpawnQTaskEvent(), Server_ClientGameMessageSpawnHandler);
    QTask_LinkQTaskEventHandlerFn(type, NetManager_GetGameMessageActivateQTaskEvent(),
                                  Server_ClientGameMessageActivateHandler);
    QTask_LinkQTaskEventHandlerFn(type, NetManager_GetGameMessageSettingsQTaskEvent(),
                                  Server_ClientGameMessageSettingsHandler);
    QTask_LinkQTaskEventHandlerFn(type, NetManager_GetGameMessageSpectateQTaskEvent(),
                                  Server_ClientGameMessageSpectateHandler);
    QTask_LinkQTaskEventHandlerFn(type, NetManager_GetGameMessageObjectiveQTaskEvent(), Server_GameMessageObjectiveHandler);
    QTask_LinkQTaskEventHandlerFn(type, NetManager_GetGameMessageDamageQTaskEvent(), Server_ClientGameMessageDamageHandler);
    QTask_LinkQTaskEventHandlerFn(type, NetManager_GetGameMessageRequestPickupQTaskEvent(),
                                  Server_GameMessageRequestPickupHandler);
    QTask_LinkQTaskEventHandlerFn(type, NetManager_GetGameMessageRequestDropQTaskEvent(),
                                  Server_GameMessageRequestDropHandler);
    QTask_LinkQTaskEventHandlerFn(type, NetManager_GetGameMessageBombQTaskEvent(), Server_GameMessageBombHandler);
    // Each weapon event is linked only when it is defined, all of them to the one relay handler.
    for (const QTaskEvent event : {Weapon_GetFireQTaskEvent(), Weapon_GetReleaseQTaskEvent(), Weapon_GetReloadQTaskEvent(),
                                   Weapon_GetZoomQTaskEvent(), Weapon_GetActivateQTaskEvent()})
        if (event != QTASK_EVENT_NULL) QTask_LinkQTaskEventHandlerFn(type, event, Server_SpamWeaponGameMessageHandler);
    if (NetworkGameItem_GetGameMessageGameItemQTaskEvent() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerFn(type, NetworkGameItem_GetGameMessageGameItemQTaskEvent(),
                                      Server_SpamGuaranteedServerGameMessageToClientsHandler);
}
