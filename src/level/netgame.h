// The network game as gameplay sees it: game messages (register, send), this
// machine's network id (0 on the server, -1 alone), the local player's mode,
// the session clock, the members by network id, the match's teams and
// objectives, spawn areas and points, and the network game items. The session
// installs its table when it opens (NetManager_Open) and removes it when it
// closes; until then every function answers as an idle session does: no id,
// no members, nothing sent, mode 0, attackers 0 and defenders 1.
#pragma once
#include <cstdint>

#include "foundation/door.h"
#include "foundation/qtask.h"
#include "foundation/real.h"

// Four-character message code: the first character in the most significant byte.
constexpr int32_t NetManager_Code(const char (&c)[5]) {
    return int32_t((uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) |
                   (uint32_t(uint8_t(c[2])) << 8) | uint32_t(uint8_t(c[3])));
}
// Milliseconds from then to now on the millisecond timer, right across its wrap
// (after 24.8 days).
inline int32_t NetManager_Since(int32_t now, int32_t then) { return int32_t(uint32_t(now) - uint32_t(then)); }

// Local modes; those without a script constant have no name there.
constexpr int32_t NETMANAGER_MODE_SELECTTEAM = 0;
constexpr int32_t NETMANAGER_MODE_SELECTSKIN = 1;
constexpr int32_t NETMANAGER_MODE_SPECTATE = 2;
constexpr int32_t NETMANAGER_MODE_SHOP = 3;
constexpr int32_t NETMANAGER_MODE_RADIO = 4;
constexpr int32_t NETMANAGER_MODE_SPAWN = 5;
constexpr int32_t NETMANAGER_MODE_WARMUP = 6;
constexpr int32_t NETMANAGER_MODE_PLAY = 7;
constexpr int32_t NETMANAGER_MODE_DEAD = 8;
constexpr int32_t NETMANAGER_MODE_ROUNDOVER = 9;
constexpr int32_t NETMANAGER_MODE_LOADED = 10;

// What every message handler receives (the context of its event).
struct GameMessageArgs {
    int32_t nSender;
    int32_t nLocalNetworkID;
    int32_t nSize;  // envelope size
    const uint8_t* ptEnvelope;  // the message starts at offset 8
};

// The weapon-drop request (code and time stamp included).
constexpr int32_t NETMANAGER_RQDR_SIZE = 72;

// Largest game message a session carries (its 8-byte envelope not counted).
constexpr int32_t NETGAME_MAX_MESSAGE = 8184;

// An entry left null answers as the idle session does.
struct NetGameTable {
#define NETGAME_ENTRY DOOR_FIELD
#include "level/netgame_entries.inl"
#undef NETGAME_ENTRY
};

// Null restores the idle answers.
void NetGame_Install(const NetGameTable* table);
// 1 while a session's table is installed.
int32_t NetGame_IsInstalled();

// One wrapper an entry, NetGame_<name> (see level/netgame_entries.inl).
#define NETGAME_ENTRY(ret, name, params, args, idle) ret NetGame_##name params;
#include "level/netgame_entries.inl"
#undef NETGAME_ENTRY

// To the server, from this machine.
int32_t NetGame_SendToServer(int32_t unreliable, const void* message, int32_t size);
// This machine is the server (id 0), a client (id above 0), or alone (-1).
inline bool NetGame_IsServer() { return NetGame_GetLocalNetworkID() == 0; }
inline bool NetGame_IsNetworkClient() { return NetGame_GetLocalNetworkID() > 0; }
inline bool NetGame_IsAlone() { return NetGame_GetLocalNetworkID() < 0; }
