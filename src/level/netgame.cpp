/*
 * Generates the NetGame_ functions from netgame_entries.inl by expanding it three times: once for
 * the idle implementations, once for the idle table kIdle, and once for wrappers that call through
 * the installed table, with kIdle as the fallback.
 */
#include "level/netgame.h"

#include "foundation/timer.h"

namespace {

#define NETGAME_ENTRY DOOR_NEUTRAL
#include "level/netgame_entries.inl"
#undef NETGAME_ENTRY

constexpr NetGameTable kIdle = {
#define NETGAME_ENTRY DOOR_NEUTRAL_ENTRY
#include "level/netgame_entries.inl"
#undef NETGAME_ENTRY
};

const NetGameTable* NetGame_ptTable = &kIdle;

}  // namespace

void NetGame_Install(const NetGameTable* table) { NetGame_ptTable = table ? table : &kIdle; }
int32_t NetGame_IsInstalled() { return NetGame_ptTable != &kIdle ? 1 : 0; }

#define NETGAME_ENTRY(ret, name, params, args, idle) \
    ret NetGame_##name params { return DOOR_CALL(NetGame_ptTable, kIdle, name) args; }
#include "level/netgame_entries.inl"
#undef NETGAME_ENTRY

int32_t NetGame_SendToServer(int32_t unreliable, const void* message, int32_t size) {
    return NetGame_SendGameMessage(0, NetGame_GetLocalNetworkID(), unreliable, message, size);
}
