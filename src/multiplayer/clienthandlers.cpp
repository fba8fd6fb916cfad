/*
 * Applies incoming game messages to the session member records on this machine. Each handler is
 * linked to one event of a record's task type and gets a GameMessageArgs whose envelope holds an
 * 8-byte header and then the message, whose little-endian fields sit at fixed offsets. A handler
 * checks the size first, then usually that the message names this record or that the record is the
 * local player's, and only then changes the body, a level object, an inventory, the status feed or
 * the record's own fields. A local network id of 0 marks this machine as the server, and that
 * changes scoring, logging, bomb fuses and how weapon events are numbered and relayed. Every
 * handler returns null, and Client_GetKillText is the one pure function: it turns the facts of a
 * death into a phrase key and a message class.
 */
#include "multiplayer/clienthandlers.h"

#include "presentation/uilink.h"

#include <cstdio>
#include <cstring>

#include "foundation/debugconsole.h"
#include "foundation/qreference.h"
#include "foundation/timer.h"
#include "level/gamestate.h"
#include "level/configtext.h"
#include "level/level.h"
#include "levelobjects/areaactivateqtask.h"
#include "humans/human.h"
#include "humans/humandamage.h"
#include "humans/humanremote.h"
#include "humans/player/humanplayer.h"
#include "multiplayer/client.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/netmanager_internal.h"
#include "multiplayer/netmanagermode.h"
#include "multiplayer/netmanagertraffic.h"
#include "multiplayer/netmission.h"
#include "multiplayer/network/network.h"
#include "multiplayer/networkgameitem.h"
#include "multiplayer/serverhandlers.h"
#include "multiplayer/spawnpoint.h"
#include "objects/ammopickup.h"
#include "objects/door.h"
#include "objects/generictba.h"
#include "objects/gunpickup.h"
#include "objects/switch.h"
#include "objects/terminal.h"
#include "models/bonedyncubeobj.h"
#include "presentation/soundsys.h"
#include "weapons/aistationarygunholder.h"
#include "weapons/c4bomb.h"
#include "weapons/grenade.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "world/dyncubeobj.h"

namespace {

// Shared by every handler through ShowMessage and set by Client_SetMessageObserver; while it is
// null, lines go only to the status screen.
Client_MessageObserverFn Client_pfMessageObserver = nullptr;

// The four little-endian bytes are copied bit for bit into a float through memcpy, so the float is
// not converted from an integer value.
float ReadF32(const uint8_t* p) {
    const uint32_t bits = Network_ReadU32LE(p);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}
// The low 32-bit word comes first: bytes 0 to 3 form the low half and bytes 4 to 7 the high half,
// and then the 64 bits are reinterpreted as a double.
double ReadF64(const uint8_t* p) {
    const uint64_t bits = uint64_t(Network_ReadU32LE(p)) | uint64_t(Network_ReadU32LE(p + 4)) << 32;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}
// A position is three doubles in a row, 24 bytes in all, with x at offset 0, y at 8 and z at 16.
Real64x3 ReadPosition(const uint8_t* p) { return Real64x3{ReadF64(p), ReadF64(p + 8), ReadF64(p + 16)}; }

// The message of a handler argument when it holds at least size bytes.
const uint8_t* MessageOf(const void* context, int32_t size) {
    // The envelope starts with an 8-byte header, so a message of size 20 needs an nSize of at
    // least 28. The returned pointer skips the header, and every offset the handlers read counts
    // from it.
    const auto* args = static_cast<const GameMessageArgs*>(context);
    if (!args || !args->ptEnvelope || args->nSize < 8 + size) return nullptr;
    return args->ptEnvelope + 8;
}

// CLIENT_FLAG_LOCAL marks the record of this machine's own player.
bool IsLocalRecord(const NetworkClient* c) { return (c->bFlags & CLIENT_FLAG_LOCAL) != 0; }

// Walks the manager's records from the first and returns the first one with the local flag, or
// null when no record has it.
NetworkClient* LocalClient() {
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c))
        if (IsLocalRecord(c)) return c;
    return nullptr;
}

// The feed shows the line and writes it to the multiplayer log.
void ShowMessage(int32_t messageClass, const char* key, const char* text) {
    // The observer runs before the status screen and gets the phrase key, which is null for chat
    // lines and announcements.
    if (Client_pfMessageObserver) Client_pfMessageObserver(messageClass, key, text);
    StatusScreen_ShowMessage(text, messageClass);
}

// A weapon type id that names no weapon type has an empty name.
const char* WeaponDisplayName(int32_t weaponType, int32_t* isKnife) {
    // With no type the name is empty and isKnife is 0. The knife test compares only within the
    // size of the id field, so an unterminated id still compares.
    const WeaponType* type = WeaponType_GetWeaponTypeFromID(weaponType);
    *isKnife = type && std::strncmp(type->zWeaponID, "WEAPON_ID_KNIFE", sizeof type->zWeaponID) == 0 ? 1 : 0;
    if (!type) return "";
    return type->zName;
}

// Gives false for a null task or an undefined type, so callers can pass a missing body or an
// unregistered type as they are. A derived type counts as a match.
bool IsOfType(const QTask* task, QTaskType type) {
    return task && type != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(task->nType, type);
}

// The level task of the id when it is of the type: a message naming another
// object is not applied to it.
QTask* LevelTaskOf(int32_t levelID, QTaskType type) {
    // An id with no task also gives null, and callers use that to skip the whole action.
    QTask* task = Level_GetQTaskFromLevelQTaskID(levelID);
    return IsOfType(task, type) ? task : nullptr;
}

// Null when there is no body; any other body is read as a Human.
WeaponHandler* InventoryOf(QTask* body) { return body ? Human_Get(body)->ptWeapon : nullptr; }

// This machine's player's body of the record, or null.
QTask* LocalPlayerBody(const NetworkClient* c, QTask* body) {
    // Gives null for a non-local record or for a body that is not a HumanPlayer, and the handlers
    // use that to choose the player-only path.
    return IsLocalRecord(c) && IsOfType(body, HumanPlayer_GetQTaskType()) ? body : nullptr;
}

// Takes the body out of the world; the local player is no longer shown.
void RemoveFromWorld(NetworkClient* c, QTask* body) {
    // Does nothing without a body, with an unregistered body or with no world. The removal itself
    // is an event that carries the world.
    if (!body || !DynCubeObj_IsRegistered(body) || !GameState_GetWorld()) return;
    DynCubeObjRemoveRequest request{GameState_GetWorld()};
    QTask_TriggerQTaskEvent(body, DynCubeObj_GetRemoveQTaskEvent(), &request);
    // Only the local player's body has its display flag cleared; a remote's body is only taken out
    // of the world.
    if (QTask* player = LocalPlayerBody(c, body)) HumanPlayer_Get(player)->isDisplayPlayer = 0;
}

// A dead or respawned body holds the knife and its side's pistol only.
void GiveStartWeapons(WeaponHandler* inventory, int32_t team) {
    // Every weapon is cleared first, so exactly these two types are left. Team 1 gets the Makarov,
    // and any other team, -1 included, gets the Glock.
    if (!inventory) return;
    Weapon_ClearAllWeapons(inventory);
    Weapon_EnableWeaponType(inventory, "WEAPON_ID_KNIFE", 1);
    Weapon_EnableWeaponType(inventory, team == 1 ? "WEAPON_ID_MAKAROV" : "WEAPON_ID_GLOCK", 1);
}

// A fire event in one of these four categories is taken from the server's echo even by the player
// who threw it.
bool IsThrownCategory(int32_t category) {
    return category == WEAPONCATEGORY_GRENADE || category == WEAPONCATEGORY_PROXIMITYMINE ||
           category == WEAPONCATEGORY_FLASHBANG || category == WEAPONCATEGORY_SMOKEGRENADE;
}

}  // namespace

// Only one observer is held at a time, and passing null removes it.
void Client_SetMessageObserver(Client_MessageObserverFn fn) { Client_pfMessageObserver = fn; }

ClientKillText Client_GetKillText(const ClientKillFacts& f) {
    // isOwnSide matters only for killings by another player; every other branch always uses the
    // own-side class.
    const int32_t named = f.isOwnSide ? CLIENT_MESSAGE_KILL_OWN : CLIENT_MESSAGE_KILL_OTHER;
    // The flag speaks of a killer; a death without one is told by its kind
    // (a mine's kind is its own).
    if (f.isSpawnKill && f.hasAttacker && !f.isSuicide) return {"mp/spawnkilled", CLIENT_MESSAGE_KILL_OWN, 1, 1};
    // The cases are tried in order. A spawn kill by another player wins over every kind, so a
    // spawn kill with a knife still reads mp/spawnkilled. For a suicide, only a fall changes the
    // key.
    if (f.hasAttacker && f.isSuicide) {
        if (f.nKind == CLIENT_KILL_KIND_FALL) return {"mp/felldeath", CLIENT_MESSAGE_KILL_OWN, 0, 0};
        return {"mp/suicided", CLIENT_MESSAGE_KILL_OWN, 0, 0};
    }
    // Blown, knife and beaten come before the body part, so a knife kill reads mp/was_stabbed
    // whatever part was hit.
    if (f.hasAttacker) {
        if (f.nKind == CLIENT_KILL_KIND_BLOWN) return {"mp/was_blown", named, 1, 0};
        if (f.isKnife) return {"mp/was_stabbed", named, 1, 0};
        if (f.nKind == CLIENT_KILL_KIND_BEATEN) return {"mp/was_pummeled_to_death_by", named, 1, 1};
        // The part picks the key: above 16 maimed, 16 head, 15 groin, 14 back, 12 or 13 chest, 3
        // to 5 or 9 to 11 arm. Any other part, such as 7 or 0, keeps the leg key.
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
    // Without an attacker the kind alone decides, and any kind not listed gets the fall message.
    switch (f.nKind) {
        case 0: return {"mp/sentrygun", CLIENT_MESSAGE_KILL_OWN, 0, 0};
        case CLIENT_KILL_KIND_BLOWN: return {"mp/blown", CLIENT_MESSAGE_KILL_OWN, 0, 0};
        // A mine field's mines kill as a mine does, not as a fall.
        case CLIENT_KILL_KIND_MINE:
        case CLIENT_KILL_KIND_MINE_FIELD: return {"mp/mine", CLIENT_MESSAGE_KILL_OWN, 0, 0};
        default: return {"mp/felldeath", CLIENT_MESSAGE_KILL_OWN, 0, 0};
    }
}

// The text is at offset 8 and 256 bytes long, the team at 264 and the announce flag at 268. Only
// the local record shows chat, so each message is shown once on each machine.
void* Client_GameMessageChatHandler(QTask* task, void* context) {
    auto* c = reinterpret_cast<NetworkClient*>(task);
    const uint8_t* m = MessageOf(context, CLIENT_CHAT_SIZE);
    if (!m || !IsLocalRecord(c)) return nullptr;
    const auto* args = static_cast<const GameMessageArgs*>(context);
    char text[256];
    // The text is copied whole and its last byte set to zero, so an unterminated 256-byte text is
    // cut to 255 characters.
    std::memcpy(text, m + 8, sizeof text);
    text[sizeof text - 1] = 0;
    const int32_t team = Network_ReadI32LE(m + 264);
    if (Network_ReadI32LE(m + 268) != 0) {
        // Only the server announces; a player's message with the flag is forged.
        if (args->nSender != 0) return nullptr;
        ShowMessage(CLIENT_MESSAGE_CRITICAL, nullptr, text);
        // Only machines other than the server log the announcement.
        if (NetManager_GetLocalNetworkID() != 0) NetManager_LogMessageF("SERVER ANNOUNCE: %s\n", text);
        return nullptr;
    }
    // Team -1 goes to everyone. A team message is shown only when it matches this machine's team,
    // and is dropped otherwise.
    if (team == -1) ShowMessage(CLIENT_MESSAGE_CRITICAL, nullptr, text);
    else if (team == c->nTeam) ShowMessage(CLIENT_MESSAGE_TEAM, nullptr, text);
    return nullptr;
}

// The attacker is at offset 8, the victim at 12, the part at 16, the kind at 20, the weapon at 24
// and the spawn-kill byte at 28. Every record gets the event, but only the victim's record goes
// on.
void* Client_GameMessageKillHandler(QTask* task, void* context) {
    auto* victim = reinterpret_cast<NetworkClient*>(task);
    const uint8_t* m = MessageOf(context, CLIENT_KILL_SIZE);
    if (!m || Network_ReadI32LE(m + 12) != victim->nNetworkID) return nullptr;
    const int32_t attackerID = Network_ReadI32LE(m + 8);
    const int32_t part = Network_ReadI32LE(m + 16);
    const int32_t kind = Network_ReadI32LE(m + 20);
    const int32_t weapon = Network_ReadI32LE(m + 24);
    const int32_t isSpawnKill = m[28] != 0;
    // An attacker id of -1, or one with no record, counts as no attacker. A weapon of -1 gives an
    // empty name and no knife.
    NetworkClient* attacker = attackerID != -1 ? NetManager_GetClientFromNetworkID(attackerID) : nullptr;
    int32_t isKnife = 0;
    const char* weaponName = weapon != -1 ? WeaponDisplayName(weapon, &isKnife) : "";
    NetworkClient* local = LocalClient();

    // The body is made to die here: its damage is set to the kill value before Human_UpdateDie,
    // both fire triggers are released so no shot goes on, and the inventory is reset to the start
    // weapons.
    if (QTask* body = Client_GetHuman(victim)) {
        Human* h = Human_Get(body);
        h->Damage.vDamage = CLIENT_KILL_DAMAGE;
        Human_UpdateDie(body);
        if (WeaponHandler* inventory = h->ptWeapon) {
            Weapon_ReleaseFire(inventory, 0);
            Weapon_ReleaseFire(inventory, 1);
        }
        GiveStartWeapons(h->ptWeapon, victim->nTeam);
    }
    // A local player who dies loses any chat he was typing.
    if (IsLocalRecord(victim)) Client_CancelTalk(victim);

    ClientKillFacts facts{};
    facts.hasAttacker = attacker != nullptr;
    facts.isSuicide = attacker == victim;
    facts.isSpawnKill = isSpawnKill;
    facts.nKind = kind;
    facts.nPart = part;
    facts.isKnife = isKnife;
    // The own-side class is used when the killer shares the victim's team, or when this machine's
    // player does. So an enemy killing the local player's teammate still reads as own side.
    facts.isOwnSide = (attacker && attacker->nTeam == victim->nTeam) || (local && local->nTeam == victim->nTeam);
    const ClientKillText k = Client_GetKillText(facts);
    char text[CONFIG_PHRASE_TEMPLATE_SIZE];
    // The attacker and weapon names are passed only when isAttackerNamed and isWeaponNamed ask for
    // them and they exist; otherwise null is passed.
    Config_SetLocalizedPhrase(text, sizeof text, k.zKey, victim->zName,
                              k.isAttackerNamed && attacker ? attacker->zName : nullptr,
                              k.isWeaponNamed && weaponName[0] ? weaponName : nullptr);
    ShowMessage(k.nClass, k.zKey, text);

    // The server keeps its score in its own handler.
    if (NetManager_GetLocalNetworkID() != 0) {
        // A team kill or a spawn kill costs the attacker a frag, adds a team kill and marks his
        // current life. Any other kill adds a frag. A suicide changes no frags but still counts a
        // death.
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
        // On death the victim's team-kill count goes back to 0, unless he killed a teammate during
        // the life that just ended.
        if (!victim->isTeamKilledThisLife) victim->nTeamKills = 0;
    }
    NetManagerQTask* manager = NetManager_GetManager();
    // The local victim watches his killer when the spec mode is 2 or the killer is a teammate;
    // otherwise, and for a suicide, the target becomes -1. With no attacker the target is left as
    // it is.
    if (manager && IsLocalRecord(victim) && attacker) {
        const int32_t specMode = NetManager_GetActiveSettngs()->nSpecMode;
        const bool watch = attacker != victim && (specMode == 2 || attacker->nTeam == victim->nTeam);
        manager->nSpectateTarget = watch ? attacker->nNetworkID : -1;
    }
    DebugConsole_printf("\nClient: Set death timer on client %d\n", victim->nNetworkID);
    // The death timer is set for every victim, local or remote, after the text and the score.
    NetManager_SetDeathTimer(victim);
    return nullptr;
}

void* Client_GameMessagePingHandler(QTask* task, void* context) {
    auto* c = reinterpret_cast<NetworkClient*>(task);
    const uint8_t* m = MessageOf(context, CLIENT_PING_SIZE);
    // Only the local record answers. The reply holds the PONG code, this machine's timer at offset
    // 4, and the ping's 4 bytes from offset 4 copied to offset 8.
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
    // Only a local record on a machine other than the server measures. The time since the value at
    // offset 4 is taken with the local timer, and a result below 0 or above CLIENT_MAX_ROUND_TRIP
    // is logged and dropped before it reaches the statistics.
    if (!m || !IsLocalRecord(c) || NetManager_GetLocalNetworkID() == 0) return nullptr;
    const int32_t roundTrip = NetManager_Since(Timer_Read(), Network_ReadI32LE(m + 4));
    if (roundTrip < 0 || roundTrip > CLIENT_MAX_ROUND_TRIP) {
        NetManager_LogMessageF("Client_Pong: Skipping round trip value out of range: %d ms\n", roundTrip);
        return nullptr;
    }
    // The whole message and the record's statistics are handed to NetManager_Synchronize together.
    NetManager_Synchronize(m, &c->tStats);
    return nullptr;
}

void* Client_GameMessageSpawnHandler(QTask* task, void* context) {
    auto* c = reinterpret_cast<NetworkClient*>(task);
    const uint8_t* m = MessageOf(context, CLIENT_SPWN_SIZE);
    // The client id is at offset 8, the spawn point at 12 and the granted byte at 16. The pending
    // flag is cleared before the grant is checked, so a denied reply also ends the wait.
    if (!m || Network_ReadI32LE(m + 8) != c->nNetworkID) return nullptr;
    c->isSpawnRequestPending = 0;
    if (m[16] == 0) {
        NetManager_LogMessageF("Client_GameMessageSpawnHandler: server sent DENIED spawn\n");
        return nullptr;
    }
    // Protection lasts the setting times 30 ticks, so a setting of 3 gives 90. The death time is
    // reset to -1.
    c->nSpawnProtectionTicks = NetManager_GetActiveSettngs()->nSpawnSafeTime * 30;
    c->nDeathTime = -1;
    QTask* body = Client_GetHuman(c);
    if (body) {
        // The body leaves the world before Human_Revive; an unregistered body is left where it is.
        RemoveFromWorld(c, body);
        Human_Revive(body);
    }
    c->isTeamKilledThisLife = 0;
    if (NetManagerQTask* manager = NetManager_GetManager()) manager->nSpectateTarget = -1;
    // Without a body only the log line is written, because every later step needs one.
    if (!body) {
        if (IsLocalRecord(c)) NetManager_LogMessageF("Client: Local spawned[%d][%s]\n", c->nNetworkID, c->zName);
        else NetManager_LogMessageF("Client: Remote spawned[%d][%s]\n", c->nNetworkID, c->zName);
        return nullptr;
    }
    // Damage and blood stains are cleared, and the stains are set up again for the new life.
    HumanDamage_ClearDamage(&Human_Get(body)->Damage);
    BoneDynCubeObj_DeInitBloodStains(body);
    BoneDynCubeObj_InitBloodStains(body);
    // The knife is always enabled. The weapon in hand is the first enabled primary, or else the
    // first sidearm. With neither, the side pistol is enabled (team 0 gets the Glock, any other
    // team the Makarov) and then activated.
    if (WeaponHandler* inventory = InventoryOf(body)) {
        Weapon_EnableWeaponType(inventory, "WEAPON_ID_KNIFE", 1);
        const WeaponType* hand = Weapon_GetNextEnabledWeaponTypeFromCategory(inventory, WEAPONCATEGORY_PRIMARY, nullptr);
        if (!hand) hand = Weapon_GetNextEnabledWeaponTypeFromCategory(inventory, WEAPONCATEGORY_SIDEARM, nullptr);
        if (!hand) {
            Weapon_EnableWeaponType(inventory, c->nTeam == 0 ? "WEAPON_ID_GLOCK" : "WEAPON_ID_MAKAROV", 1);
            hand = Weapon_GetNextEnabledWeaponTypeFromCategory(inventory, WEAPONCATEGORY_SIDEARM, nullptr);
        }
        if (hand) Weapon_Activate(inventory, hand->zWeaponID, 1);
    }
    const int32_t point = Network_ReadI32LE(m + 12);
    // The local player spawns through HumanPlayer_Spawn with the point id. A remote body is placed
    // by the point instead, and a body of any other type stops here.
    if (QTask* player = LocalPlayerBody(c, body)) {
        HumanPlayer_Spawn(player, point);
        NetManager_LogMessageF("Client: Local spawned[%d][%s]\n", c->nNetworkID, c->zName);
        return nullptr;
    }
    if (!IsOfType(body, HumanRemote_GetQTaskType())) return nullptr;
    // An unknown spawn point leaves the remote's path as it is, but the body is still put into the
    // world and its view settled.
    if (QTask* spawnPoint = SpawnPoint_GetSpawnPointFromID(point)) {
        Real64x3 position{};
        float heading = 0.0f;
        SpawnPoint_GetPositionAndOrientation(&position, &heading, spawnPoint);
        HumanRemote_RestartSplines(body, &position, heading);
    }
    HumanRemote_MoveInWorld(body, 1);
    HumanRemote_SettleView(body);
    NetManager_LogMessageF("Client: Remote spawned[%d][%s]\n", c->nNetworkID, c->zName);
    return nullptr;
}

void* Client_GameMessageActivateHandler(QTask* task, void* context) {
    auto* c = reinterpret_cast<NetworkClient*>(task);
    const uint8_t* m = MessageOf(context, CLIENT_ACTI_SIZE);
    // The kind is at offset 8, the level id at 12, a at 16 and b at 20. Normally only the sender's
    // own record acts; an area message acts on the local record instead.
    if (!m) return nullptr;
    const auto* args = static_cast<const GameMessageArgs*>(context);
    const int32_t kind = Network_ReadI32LE(m + 8);
    const bool isArea = kind == CLIENT_ACTI_AREA;
    if (c->nNetworkID != args->nSender && !(isArea && IsLocalRecord(c))) return nullptr;
    // Area activation numbers are the server's to give.
    if (isArea && args->nSender != 0) return nullptr;
    // This client's previous activation sound is deleted and its reference cleared before a new
    // one can start.
    QTask_DeleteQTaskAndQTaskRefSafe(&c->ptActivationSound);
    const int32_t levelID = Network_ReadI32LE(m + 12);
    const int32_t a = Network_ReadI32LE(m + 16);
    const int32_t b = Network_ReadI32LE(m + 20);
    QTask* body = Client_GetHuman(c);
    const char* sound = nullptr;
    // For doors, terminals and timed actions, a b of 1 completes the action and any other b only
    // plays the object's activation sound. Objects are looked up by their type, so an id naming
    // another kind of object does nothing.
    switch (kind) {
        case CLIENT_ACTI_SWITCH:
            if (QTask* o = LevelTaskOf(levelID, Switch_GetQTaskType())) Switch_Pressed(o, a);
            break;
        case CLIENT_ACTI_DOOR:
            if (QTask* o = LevelTaskOf(levelID, Door_GetQTaskType())) {
                // A finished door is marked picked and is toggled from the body's position when
                // there is a body.
                if (b == 1) {
                    Door_SetPicked(o, 1);
                    if (body)
                        Door_ToggleOpenDoorEx(o, Human_GetPos(body));
                    else
                        Door_ToggleOpenDoor(o);
                } else {
                    sound = Door_GetActivateSound(o);
                }
            }
            break;
        case CLIENT_ACTI_TERMINAL:
            if (QTask* o = LevelTaskOf(levelID, Terminal_GetQTaskType())) {
                if (b == 1)
                    Terminal_Hacked(o, a);
                else
                    sound = Terminal_GetActivateSound(o);
            }
            break;
        case CLIENT_ACTI_LADDER:
            // The ladder value is stored only on a remote's body.
            if (IsOfType(body, HumanRemote_GetQTaskType())) HumanRemote_Get(body)->nLadder = b;
            break;
        case CLIENT_ACTI_TIMED:
            if (QTask* o = LevelTaskOf(levelID, GenericTBA_GetQTaskType())) {
                if (b == 1)
                    GenericTBA_SetFinished(o, a);
                else
                    sound = GenericTBA_GetActivateSound(o);
            }
            break;
        case CLIENT_ACTI_C4:
            // For C4 a b of 1 plays nothing here; any other value plays the placing sound.
            if (b != 1) sound = "tba_placec4_2";
            break;
        case CLIENT_ACTI_AREA:
            // The area gets b and then a, in that order.
            if (QTask* o = LevelTaskOf(levelID, AreaActivateQTask_GetQTaskType()))
                AreaActivateQTask_SetNumberOfActive(o, b, a);
            break;
        default:
            break;
    }
    // A sound plays only with a non-empty name and a body. Its reference is kept so that the next
    // activation can stop it.
    if (sound && sound[0] && body)
        if (QTask* playing = SoundSys_NewSoundFn(body, sound)) c->ptActivationSound = QTask_NewQTaskRef(playing);
    return nullptr;
}

void* Client_GameMessageSettingsHandler(QTask* task, void* context) {
    auto* c = reinterpret_cast<NetworkClient*>(task);
    const uint8_t* m = MessageOf(context, CLIENT_SETT_SIZE);
    // The id is at offset 8, the team at 12, the model at 16, the variant at 20 and the name at
    // 24, 64 bytes long. A team outside -1 to 1 drops the whole message.
    if (!m || Network_ReadI32LE(m + 8) != c->nNetworkID) return nullptr;
    const int32_t team = Network_ReadI32LE(m + 12);
    if (team < -1 || team > 1) {
        NetManager_LogMessageF("Client_GameMessageSettingsHandler: Unknown team %d for [%d]\n", team, c->nNetworkID);
        return nullptr;
    }
    const int32_t model = Network_ReadI32LE(m + 16);
    const int32_t variant = Network_ReadI32LE(m + 20);
    // When this machine's own player changes team, the change goes to the manager and spawn mode
    // is forced.
    if (IsLocalRecord(c) && team != c->nTeam) {
        NetManager_SetTeam(team);
        NetManager_ForceSpawnMode();
    }
    char modelName[sizeof c->zModelName] = {};
    // The model name is built from team, model and variant, and compared with the old name before
    // it is stored. Only a change takes the body out of the world.
    NetManager_GetTeamModelName(modelName, sizeof modelName, team, model, variant);
    QTask* body = Client_GetHuman(c);
    if (std::strncmp(modelName, c->zModelName, sizeof modelName) != 0) RemoveFromWorld(c, body);
    c->nTeam = team;
    c->nModel = model;
    // Start weapons are given on every settings message, even when the team stays the same.
    GiveStartWeapons(InventoryOf(body), team);
    std::memcpy(c->zModelName, modelName, sizeof c->zModelName);
    // The name is copied whole and ended at its last byte, so an unterminated name keeps 63
    // characters.
    std::memcpy(c->zName, m + 24, sizeof c->zName);
    c->zName[sizeof c->zName - 1] = 0;
    const char* side = NetManager_GetTeamName(team);
    // A team without a name gives an empty side name.
    std::snprintf(c->zSideName, sizeof c->zSideName, "%s", side ? side : "");
    if (body) Human_SetTeam(body, team, c->zModelName);
    return nullptr;
}

void* Client_GameMessageEquipHandler(QTask* task, void* context) {
    auto* c = reinterpret_cast<NetworkClient*>(task);
    const uint8_t* m = MessageOf(context, CLIENT_EQUI_SIZE);
    // The kind is at offset 8, the item at 12, the rounds at 16 and the owner at 20.
    if (!m || Network_ReadI32LE(m + 20) != c->nNetworkID) return nullptr;
    const int32_t kind = m[8];  // written as an int32, read as its low byte
    const int32_t itemID = Network_ReadI32LE(m + 12);
    const int32_t rounds = Network_ReadI32LE(m + 16);
    NetManager_LogMessageF("Client_EquipHandler[%d] got pickuptype=%d, pickupid=%d,ammo=%d\n", c->nNetworkID, kind,
                           itemID, rounds);
    QTask* body = Client_GetHuman(c);
    if (kind == CLIENT_EQUI_AMMO) {
        // Ammo reaches the body as an ammo pickup event and is lost when there is no body.
        AmmoPickupEventData request{itemID, rounds, 1};
        if (body) QTask_TriggerQTaskEvent(body, AmmoPickup_GetAmmoPickupQTaskEvent(), &request);
        return nullptr;
    }
    if (kind != CLIENT_EQUI_WEAPON) {
        // A kind nobody sends is dropped rather than ending the game.
        NetManager_LogMessageF("Client_EquipHandler: Unknown pickuptype %d dropped\n", kind);
        return nullptr;
    }
    WeaponType* type = WeaponType_GetWeaponTypeFromID(itemID);
    WeaponHandler* inventory = InventoryOf(body);
    // An unknown weapon type or a missing body ends the message here.
    if (!type || !body) return nullptr;
    QTask* player = LocalPlayerBody(c, body);
    WeaponType* current = Weapon_GetCurrentWeaponType(inventory);
    // Only this machine's living player, whose current weapon is another type, waits before taking
    // the weapon. Binoculars and every remote body take it at once.
    if (player && !Human_IsDead(player) && current && current != type &&
        std::strncmp(type->zWeaponID, "WEAPON_ID_BINOCULARS", sizeof type->zWeaponID) != 0) {
        // Taken once the weapon in hand is put away for the knife.
        HumanPlayer* h = HumanPlayer_Get(player);
        h->isEquip = 1;
        h->nEquipWeaponID = itemID;
        h->nEquipValue = rounds;
        h->nChangeWeaponID = WeaponType_GetIDFromScriptID("WEAPON_ID_KNIFE");
        HumanPlayer_SelectWeapon(player, 1);
        return nullptr;
    }
    // The weapon held in the new type's category is read before the pickup event. Afterwards the
    // local player loses it when it differs from the new type, while a remote body keeps it.
    WeaponType* held = Weapon_GetNextEnabledWeaponTypeFromCategory(inventory, type->eWeaponCategory, nullptr);
    GunPickupEventData request{rounds, {rounds, 0}, itemID, 1, 1};
    QTask_TriggerQTaskEvent(body, GunPickup_GetGunPickupQTaskEvent(), &request);
    if (player && held && held != type) Weapon_DisableWeaponType(inventory, held->zWeaponID, 1);
    return nullptr;
}

void* Client_GameMessagePickupHandler(QTask* task, void* context) {
    auto* c = reinterpret_cast<NetworkClient*>(task);
    const uint8_t* m = MessageOf(context, CLIENT_PICK_SIZE);
    // The item is at offset 8, the weapon at 12 and the owner at 16. An item id outside 0 to
    // 65535, or one naming no gun pickup, gives no pickup.
    if (!m || Network_ReadI32LE(m + 16) != c->nNetworkID) return nullptr;
    const int32_t itemID = Network_ReadI32LE(m + 8);
    const int32_t weapon = Network_ReadI32LE(m + 12);
    QTask* pickup = itemID >= 0 && itemID <= 0xFFFF ? NetworkGameItem_GetQTaskFromID(uint16_t(itemID)) : nullptr;
    if (!IsOfType(pickup, GunPickup_GetQTaskType())) pickup = nullptr;
    // The pickup's requested mark is cleared whether the request was granted or refused.
    if (pickup) GunPickup_SetRequested(pickup, 0);
    QTask* body = Client_GetHuman(c);
    QTask* player = LocalPlayerBody(c, body);
    // A weapon of -1 is a refusal: the local player's status is set to refused and nothing is
    // picked up.
    if (weapon == -1) {
        if (player) HumanPlayer_Get(player)->eWeaponStatus = CLIENT_WEAPON_STATUS_REFUSED;
        return nullptr;
    }
    if (player) HumanPlayer_Get(player)->eWeaponStatus = CLIENT_WEAPON_STATUS_GRANTED;
    if (pickup) {
        if (body) GunPickup_Pickup(pickup, body);
        return nullptr;
    }
    // With no matching local pickup, the weapon goes straight to the body through a pickup event.
    NetManager_LogMessageF("Warning: Client picked up weapon that did not exist locally, ePickupID=%d\n", itemID);
    GunPickupEventData request{0, {0, 0}, weapon, 1, 0};
    if (body) QTask_TriggerQTaskEvent(body, GunPickup_GetGunPickupQTaskEvent(), &request);
    return nullptr;
}

void* Client_GameMessageDropHandler(QTask* task, void* context) {
    auto* c = reinterpret_cast<NetworkClient*>(task);
    const uint8_t* m = MessageOf(context, CLIENT_DROP_SIZE);
    // The position is at offsets 8 to 31, the three angles at 32, 36 and 40, the toss at 44, the
    // weapon at 48, the item at 52, a value at 56, the ammo at 60 and 64, and the owner at 68.
    if (!m || Network_ReadI32LE(m + 68) != c->nNetworkID) return nullptr;
    const Real64x3 position = ReadPosition(m + 8);
    // The pickup falls as the server's: the dropper's angles and the same toss.
    Real32x9 orientation;
    Real32x9_Create(&orientation, ReadF32(m + 32), ReadF32(m + 36), ReadF32(m + 40));
    const int32_t weapon = Network_ReadI32LE(m + 48);
    const int32_t itemID = Network_ReadI32LE(m + 52);
    const WeaponType* type = WeaponType_GetWeaponTypeFromID(weapon);
    const int32_t ammo[2] = {Network_ReadI32LE(m + 60), Network_ReadI32LE(m + 64)};
    // The item id is set just before GunPickup_New, and ids outside 1 to 65535 become 0.
    GunPickup_SetGameItemID(itemID > 0 && itemID <= 0xFFFF ? uint16_t(itemID) : 0);
    GunPickup_New(type, &position, &orientation, ReadF32(m + 44), 1, 0, Network_ReadI32LE(m + 56), ammo);
    WeaponHandler* inventory = InventoryOf(Client_GetHuman(c));
    // The dropped type leaves the dropper's inventory.
    if (type && inventory) Weapon_DisableWeaponType(inventory, type->zWeaponID, 1);
    return nullptr;
}

void* Client_GameMessageDamageHandler(QTask* task, void* context) {
    auto* c = reinterpret_cast<NetworkClient*>(task);
    const uint8_t* m = MessageOf(context, CLIENT_DAMG_SIZE);
    // Only the local record acts, and only with a body. A flag is at offset 16, the victim at 20,
    // the attacker at 24, the position at 28 and the direction at 52.
    if (!m || !IsLocalRecord(c)) return nullptr;
    QTask* body = Client_GetHuman(c);
    if (!body) return nullptr;
    const int32_t victim = Network_ReadI32LE(m + 20);
    const int32_t attacker = Network_ReadI32LE(m + 24);
    // When this machine's player is the victim, the whole handler argument goes on to the body as
    // the damage event.
    if (victim == c->nNetworkID) QTask_TriggerQTaskEvent(body, NetManager_GetGameMessageDamageQTaskEvent(), context);
    // Hitting someone else plays one of three hit sounds, and a flag of 0 also draws a flesh
    // effect at the hit position. Hitting oneself gives neither.
    if (attacker == c->nNetworkID && victim != c->nNetworkID) {
        static const char* const kHitSounds[] = {"player_hit_1", "player_hit_2", "player_hit_3"};
        Human_HitSound(body, kHitSounds, 3);
        if (Network_ReadI32LE(m + 16) == 0) {
            const Real64x3 position = ReadPosition(m + 28);
            const Real32x3 direction{ReadF32(m + 52), ReadF32(m + 56), ReadF32(m + 60)};
            HumanDamage_CreateFleshEnterEffect(&Human_Get(body)->Damage, &direction, &position, body);
        }
    }
    return nullptr;
}

void* Client_GameMessageSpectateHandler(QTask* task, void* context) {
    auto* c = reinterpret_cast<NetworkClient*>(task);
    const uint8_t* m = MessageOf(context, CLIENT_SPEC_SIZE);
    // The id is at offset 8 and the target at 12; the target is stored as it was sent.
    if (!m || Network_ReadI32LE(m + 8) != c->nNetworkID) return nullptr;
    c->nSpectateTarget = Network_ReadI32LE(m + 12);
    return nullptr;
}

void* Client_GameMessageObjectiveHandler(QTask* task, void* context) {
    auto* c = reinterpret_cast<NetworkClient*>(task);
    const uint8_t* m = MessageOf(context, CLIENT_OBJT_SIZE);
    // Skipped on the server, and acted on only by the record whose id matches the local network id
    // in the arguments.
    if (!m || NetManager_GetLocalNetworkID() == 0) return nullptr;
    const auto* args = static_cast<const GameMessageArgs*>(context);
    if (c->nNetworkID != args->nLocalNetworkID) return nullptr;
    QTask* named = LevelTaskOf(Network_ReadI32LE(m + 8), NetObjective_GetQTaskType());
    if (!named) return nullptr;
    const NetObjective* objective = reinterpret_cast<const NetObjective*>(named);
    // The objective's level id is at offset 8 and the fulfilled byte at 12. The value at 16 goes
    // to NetMission_SetObjectiveComplete along with the objective's order.
    const int32_t fulfilled = m[12] != 0 ? 1 : 0;
    const int32_t order = objective->nOrder;
    const int32_t team = objective->nTeam;
    NetMission_SetObjectiveComplete(order, fulfilled, Network_ReadI32LE(m + 16));
    NetObjective_DisplayCompleteState(team, fulfilled, order);
    return nullptr;
}

void* Client_GameMessageBombHandler(QTask* task, void* context) {
    auto* c = reinterpret_cast<NetworkClient*>(task);
    const uint8_t* m = MessageOf(context, CLIENT_BOMB_SIZE);
    // The owner is at offset 24, the area at 28, the disarm flag at 32, the times and radii at 8
    // to 23, the model at 36, the position at 68, the orientation at 92 and the operations at 128.
    if (!m || Network_ReadI32LE(m + 24) != c->nNetworkID) return nullptr;
    QTask* area = LevelTaskOf(Network_ReadI32LE(m + 28), C4BombArea_GetQTaskType());
    if (!area) return nullptr;
    // When there is a current mission objective, this client is credited with either the disarm or
    // the plant.
    auto* objective = reinterpret_cast<NetObjective*>(NetMission_GetObjective(NetMission_GetCurrentObjective()));
    char text[CONFIG_PHRASE_TEMPLATE_SIZE];
    if (Network_ReadI32LE(m + 32) != 0) {
        Config_SetLocalizedPhrase(text, sizeof text, "mp/BOMB_DISARMED", nullptr, nullptr, nullptr);
        ShowMessage(CLIENT_MESSAGE_CRITICAL, "mp/BOMB_DISARMED", text);
        C4BombArea_DisarmBomb(area);
        if (objective) objective->nWhoDidIt = c->nNetworkID;
        return nullptr;
    }
    Config_SetLocalizedPhrase(text, sizeof text, "mp/BOMB_PLACED", nullptr, nullptr, nullptr);
    ShowMessage(CLIENT_MESSAGE_CRITICAL, "mp/BOMB_PLACED", text);
    uint8_t bomb[CLIENT_BOMB_SIZE];
    // The message is copied so that the server can write its fuse without touching the received
    // bytes.
    std::memcpy(bomb, m, sizeof bomb);
    // The server plants with its own fuse, as it tells the others.
    if (NetManager_GetLocalNetworkID() == 0) Server_WriteBombFuse(bomb);
    C4BombContext plant{};
    // The name is read within its 32 bytes, terminated or not.
    std::memcpy(plant.zModel, bomb + 36, sizeof plant.zModel - 1);
    plant.vPosition = ReadPosition(bomb + 68);
    // The nine floats from offset 92 fill the matrix in order, starting at m00.
    float* orientation = &plant.mOrientation.m00;
    for (int32_t i = 0; i < 9; ++i) orientation[i] = ReadF32(bomb + 92 + 4 * i);
    plant.mOrientation.nOperations = Network_ReadI32LE(bomb + 128);
    plant.fTimeBeforeArm = ReadF32(bomb + 8);
    plant.fTimeBeforeExplode = ReadF32(bomb + 12);
    plant.fExplosionRadius = ReadF32(bomb + 16);
    plant.fFalloffRadius = ReadF32(bomb + 20);
    // On the server the explosion radius is taken from the C4 tool's effective range when the tool
    // exists.
    if (const C4Bomb* tool = C4Bomb_GetQTask(); tool && NetManager_GetLocalNetworkID() == 0)
        plant.fExplosionRadius = tool->fEffectiveRange;
    // A position in no area plants in the area the message names.
    C4BombArea_PlaceBomb(&plant, area);
    if (objective) objective->nWhoDidIt = c->nNetworkID;
    // The planter loses the C4 from his inventory.
    Weapon_DisableWeaponType(InventoryOf(Client_GetHuman(c)), "WEAPON_ID_C4BOMB", 1);
    return nullptr;
}

void* Client_GameMessageGrenadeUpdateHandler(QTask* task, void* context) {
    auto* c = reinterpret_cast<NetworkClient*>(task);
    const uint8_t* m = MessageOf(context, CLIENT_UPGR_SIZE);
    // Only the local record applies updates, and never on the server. The sequence number is at
    // offset 4 of the envelope header.
    if (!m || NetManager_GetLocalNetworkID() == 0 || !IsLocalRecord(c)) return nullptr;
    const auto* args = static_cast<const GameMessageArgs*>(context);
    const int32_t sequence = Network_ReadI32LE(args->ptEnvelope + 4);
    const NetworkClient* sender = NetManager_GetClientFromNetworkID(args->nSender);
    const NetManagerQTask* manager = NetManager_GetManager();
    // The sequence is compared with the sender's last unreliable sequence, or with the manager's
    // last one from the server when the sender has no record, or else with -1. An equal sequence
    // is still applied.
    const int32_t last = sender ? sender->nLastUnreliableSequence : manager ? manager->nLastFromServer : -1;
    if (sequence < last) {
        NetManager_LogMessage("Client: UPGR: Dropping old packet\r\n");
        return nullptr;
    }
    Grenade_HandleUpdatePacket(m);
    return nullptr;
}

void* Client_GameMessageWeaponHandler(QTask* task, void* context) {
    auto* c = reinterpret_cast<NetworkClient*>(task);
    const auto* args = static_cast<const GameMessageArgs*>(context);
    // This check only makes the code, owner and flag readable; the message must then have exactly
    // the size its code asks for.
    if (!args || !args->ptEnvelope || args->nSize < 8 + 8) return nullptr;
    const uint8_t* m = args->ptEnvelope + 8;
    const int32_t code = Network_ReadI32LE(m);
    const int32_t size = args->nSize - 8;
    if (size != Weapon_GetMessageSize(code)) return nullptr;
    // The code is at offset 0, the owner at 8, the holder's level id at 12, the player byte at 16,
    // the type byte at 20, the slot at 21 and the object number at 23.
    const int32_t owner = Network_ReadI32LE(m + 8);
    const bool isPlayer = m[16] != 0;
    NetworkClient* ownerRecord = NetManager_GetClientFromNetworkID(owner);
    QTask* body = Client_GetHuman(c);
    // A known owner's message is handled only by that owner's record, and a player's message also
    // needs a body. With an unknown owner, only a mounted-gun message goes on.
    if (ownerRecord) {
        if (c != ownerRecord || (isPlayer && !body)) return nullptr;
    } else if (isPlayer || c != NetManager_GetNextClient(nullptr)) {
        // A mounted gun without a player is handled once, by the first record.
        return nullptr;
    }
    // On the server the relay refuses (and counts) what the sender's body could not do.
    if (NetManager_GetLocalNetworkID() == 0 && !Weapon_IsRemoteEventAllowed(m, size, args->nSender, nullptr))
        return nullptr;
    const QTaskEvent event = NetManager_GetGameMessageQTaskEvent(code);
    const bool isFire = code == NetManager_Code("WSFR");
    const bool isActivate = code == NetManager_Code("WSAT");
    const bool isZoom = code == NetManager_Code("WSZM");
    // Events naming a weapon type by its id are applied only for a known type.
    const WeaponType* type = nullptr;
    // Fire and reload name their type by the byte at offset 20, and an unknown type drops the
    // event.
    if (isFire || code == NetManager_Code("WSRS")) {
        type = WeaponType_GetWeaponTypeFromID(m[20]);
        if (!type) return nullptr;
    }
    // The server's echo of this machine's own events: only thrown weapons and
    // launcher slots throwing grenades are numbered by the server and taken
    // from its echo.
    if (IsLocalRecord(c) && owner == c->nNetworkID) {
        // In the echo of its own events the local record drops zoom, drops fire except thrown
        // weapons and grenade slots, and drops binocular activation when the name is ended within
        // its size.
        if (isZoom) return nullptr;
        if (isFire && !IsThrownCategory(type->eWeaponCategory) && !Grenade_IsGrenadeSlot(type, m[21])) return nullptr;
        if (isActivate && strnlen(reinterpret_cast<const char*>(m + 20), CLIENT_WSAT_NAME_SIZE) < CLIENT_WSAT_NAME_SIZE &&
            std::strcmp(reinterpret_cast<const char*>(m + 20), "WEAPON_ID_BINOCULARS") == 0)
            return nullptr;
    }
    WeaponHandler* inventory = nullptr;
    // A player's event goes to the body's inventory; otherwise it goes to the mounted gun holder
    // named at offset 12, when the task is of that type.
    if (isPlayer) {
        inventory = InventoryOf(body);
    } else {
        QTask* holder = LevelTaskOf(Network_ReadI32LE(m + 12), AIStationaryGunHolder_GetQTaskType());
        inventory = holder ? AIStationaryGunHolder_GetWeaponHandler(holder) : nullptr;
    }
    if (!inventory) return nullptr;
    // A copy of the arguments is passed on so that the envelope pointer can be swapped for a
    // rewritten one.
    GameMessageArgs forwarded = *args;
    uint8_t numbered[8 + WEAPON_WSRS_SIZE];
    // On the server, a fire from a player has its object number byte zeroed in a copy.
    if (isFire && NetManager_GetLocalNetworkID() == 0 && args->nSender != 0) {
        // A player's object number is not his to give.
        std::memcpy(numbered, args->ptEnvelope, size_t(args->nSize));
        numbered[8 + 23] = 0;
        forwarded.ptEnvelope = numbered;
    }
    const bool isGrenade = isFire && (type->eWeaponType == WEAPONTYPE_GRENADE || Grenade_IsGrenadeSlot(type, m[21]));
    // For a grenade thrown on the server, this copy with a new number replaces the zeroed one. It
    // is sent without its header to every record but the server's own.
    if (isGrenade && NetManager_GetLocalNetworkID() == 0) {
        // The server numbers each thrown grenade and tells every player,
        // the thrower included.
        std::memcpy(numbered, args->ptEnvelope, size_t(args->nSize));
        numbered[8 + 23] = uint8_t(Grenade_GetNextTaskID());
        for (NetworkClient* r = NetManager_GetNextClient(nullptr); r; r = NetManager_GetNextClient(r))
            if (!IsLocalRecord(r)) NetManager_SendGameMessage(r->nNetworkID, 0, 0, numbered + 8, size);
        forwarded.ptEnvelope = numbered;
    }
    // The inventory gets the event with the received envelope or with the rewritten copy.
    QTask_TriggerQTaskEvent(&inventory->tQTask, event, &forwarded);
    return nullptr;
}

void Client_LinkGameMessageHandlers(QTaskType type) {
    // Each message event below gets its own handler on the given type.
    if (NetManager_GetGameMessageChatQTaskEvent() == QTASK_EVENT_NULL) return;  // no session manager
    QTask_LinkQTaskEventHandlerFn(type, NetManager_GetGameMessageChatQTaskEvent(), Client_GameMessageChatHandler);
    QTask_LinkQTaskEventHandlerFn(type, NetManager_GetGameMessageKillQTaskEvent(), Client_GameMessageKillHandler);
    QTask_LinkQTaskEventHandlerFn(type, NetManager_GetGameMessagePingQTaskEvent(), Client_GameMessagePingHandler);
    QTask_LinkQTaskEventHandlerFn(type, NetManager_GetGameMessagePongQTaskEvent(), Client_GameMessagePongHandler);
    QTask_LinkQTaskEventHandlerFn(type, NetManager_GetGameMessageSpawnQTaskEvent(), Client_GameMessageSpawnHandler);
    QTask_LinkQTaskEventHandlerFn(type, NetManager_GetGameMessageActivateQTaskEvent(), Client_GameMessageActivateHandler);
    QTask_LinkQTaskEventHandlerFn(type, NetManager_GetGameMessagePickupQTaskEvent(), Client_GameMessagePickupHandler);
    QTask_LinkQTaskEventHandlerFn(type, NetManager_GetGameMessageDropQTaskEvent(), Client_GameMessageDropHandler);
    QTask_LinkQTaskEventHandlerFn(type, NetManager_GetGameMessageEquipQTaskEvent(), Client_GameMessageEquipHandler);
    QTask_LinkQTaskEventHandlerFn(type, NetManager_GetGameMessageSettingsQTaskEvent(), Client_GameMessageSettingsHandler);
    QTask_LinkQTaskEventHandlerFn(type, NetManager_GetGameMessageDamageQTaskEvent(), Client_GameMessageDamageHandler);
    QTask_LinkQTaskEventHandlerFn(type, NetManager_GetGameMessageSpectateQTaskEvent(), Client_GameMessageSpectateHandler);
    QTask_LinkQTaskEventHandlerFn(type, NetManager_GetGameMessageObjectiveQTaskEvent(),
                                  Client_GameMessageObjectiveHandler);
    QTask_LinkQTaskEventHandlerFn(type, NetManager_GetGameMessageBombQTaskEvent(), Client_GameMessageBombHandler);
    QTask_LinkQTaskEventHandlerFn(type, NetManager_GetGameMessageGrenadeUpdateQTaskEvent(),
                                  Client_GameMessageGrenadeUpdateHandler);
    // The weapon module opens before the records and registers its events.
    const QTaskEvent weaponEvents[] = {Weapon_GetFireQTaskEvent(), Weapon_GetReleaseQTaskEvent(),
                                       Weapon_GetReloadQTaskEvent(), Weapon_GetZoomQTaskEvent(),
                                       Weapon_GetActivateQTaskEvent()};
    // Weapon events that were never registered are skipped, so any of the five may be missing.
    for (QTaskEvent e : weaponEvents)
        if (e != QTASK_EVENT_NULL) QTask_LinkQTaskEventHandlerFn(type, e, Client_GameMessageWeaponHandler);
}
