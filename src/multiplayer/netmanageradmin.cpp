/*
 * Provides the server-administration commands as script functions: remote console login, kick, ban
 * and unban, monitoring, announcements, bandwidth control and several status lists. Each callback
 * first checks where it runs: remote eval on the server, local on the server, or remote on a
 * client. It then checks the caller's rights with NetworkCommand_isRemoteEvalSuper and looks up
 * the requester's record by network ID, where 0 is the server. Answers go back through Reply. The
 * list commands share the one static g_tList, so each must run ListBegin, ListAdd and ListSend in
 * that order within a single callback. NetManager_OpenAdmin registers every kFunctions entry, and
 * NetManager_CloseAdmin removes them by the same names.
 */
#include "multiplayer/netmanageradmin.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "foundation/debugconsole.h"
#include "foundation/timer.h"
#include "level/mission.h"
#include "multiplayer/client.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/netmanager_internal.h"
#include "multiplayer/netmanagermaps.h"
#include "multiplayer/netmanagertraffic.h"
#include "multiplayer/query/consoled.h"
#include "multiplayer/network/network.h"
#include "multiplayer/networkcommand.h"
#include "multiplayer/server.h"
#include "script/symbol.h"

namespace {

// Formats into a 256-byte buffer, so vsnprintf cuts longer text short, and makes the result the
// answer to the eval now running. LDEBUG_PRINTF lets the compiler check each call's arguments
// against its format.
void Reply(const char* format, ...) LDEBUG_PRINTF(1, 2);
void Reply(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    NetworkCommand_SetEvalResponse(text);
}

// The server is the host whose local network ID is 0; a requester ID of 0 likewise means the
// server itself.
bool IsServer() { return NetManager_GetLocalNetworkID() == 0; }
// True only when the command arrived through remote eval and is being evaluated on the server.
bool IsRemoteOnServer() { return NetworkCommand_isRemoteEval() && IsServer(); }
int32_t Requester() { return NetworkCommand_GetRemoteEvalNetworkID(); }

// The requester's name, "SERVER" for the server itself without a record.
const char* NameOf(NetworkClient* client) { return client ? client->zName : "SERVER"; }

// Grants superuser rights to the requesting client. The checks run in order: place, argument
// count, requester record, then an early return of 1 for a client that already has rights. That
// early return comes before the rate check, so it uses up no password try.
ScriptValue RconCB(ScriptContext, ScriptArgs* args) {
    if (!IsRemoteOnServer()) {
        Reply("Not on server or not remote eval");
        return ScriptValue_Int(0);
    }
    if (Script_GetNumArguments(args) != 1) {
        Reply("No password supplied");
        return ScriptValue_Int(0);
    }
    NetworkClient* client = NetManager_GetClientFromNetworkID(Requester());
    if (!client) {
        Reply("Player not found");
        return ScriptValue_Int(0);
    }
    if (client->isSuperUser) {
        Reply("Already rcon authenticated");
        return ScriptValue_Int(1);
    }
    // The remote console's protection: a locked-out address, or guesses beyond
    // the server-wide rate, are neither checked nor answered.
    const uint32_t ip = Network_GetUserIPByNetworkID(client->nNetworkID);
    if (!Consoled_IsPasswordTryAllowed(ip)) {
        NetworkCommand_WithholdEvalAnswer();
        NetManager_LogLimitedF("rcon of [%d] while locked out ignored\n", client->nNetworkID);
        return ScriptValue_Int(0);
    }
    // The password is copied into 128 bytes, and the length passed on is strlen of what was
    // copied.
    char password[128];
    Script_EvalArgString(args, 0, password, sizeof password);
    const int32_t isRight = Consoled_IsSuperUserPassword(password, std::strlen(password));
    // Clears the copy right after the comparison so the password text does not stay in stack
    // memory.
    std::memset(password, 0, sizeof password);
    if (!isRight) {
        // Each failure counts against the address, which feeds Consoled_IsPasswordTryAllowed; a
        // success below resets that count.
        Consoled_CountPasswordFailure(ip);
        Reply("Wrong password");
        return ScriptValue_Int(0);
    }
    Consoled_ForgetPasswordFailures(ip);
    client->isSuperUser = 1;
    Reply("rcon OK");
    return ScriptValue_Int(1);
}

// A requester with ID 0 has no record but is still allowed, while any other unknown requester is
// only logged. Rights are checked after the argument count, and target 0 is refused because that
// is the server.
ScriptValue KickCB(ScriptContext, ScriptArgs* args) {
    if (!IsRemoteOnServer()) {
        DebugConsole_printf("NetManager_KickPlayer: Not on server or not using remote eval\n");
        return ScriptValue_Int(0);
    }
    const int32_t requester = Requester();
    NetworkClient* kicker = NetManager_GetClientFromNetworkID(requester);
    if (!kicker && requester != 0) {
        NetManager_LogMessage("Kick message received from unknown host. Skipping\n");
        return ScriptValue_Int(0);
    }
    if (Script_GetNumArguments(args) != 1) {
        Reply("kick: Inv. params recv. host[%d]\n", requester);
        return ScriptValue_Int(0);
    }
    if (!NetworkCommand_isRemoteEvalSuper()) {
        Reply("kick: Not allowed to kick. id=%d\n", requester);
        return ScriptValue_Int(0);
    }
    const int32_t target = Script_EvalArgInt(args, 0);
    if (target == 0) {
        Reply("kick: Cannot kick server player,id=%d\n", target);
        return ScriptValue_Int(0);
    }
    NetworkClient* victim = NetManager_GetClientFromNetworkID(target);
    if (!victim) {
        Reply("kick: No such player, id=%d\n", target);
        return ScriptValue_Int(0);
    }
    // A requester without a record prints as [0][SERVER]; for example, requester 3 kicking player
    // 5 prints "[3][name] KICKS [5][name]".
    Reply("[%d][%s] KICKS [%d][%s]\n", kicker ? requester : 0, NameOf(kicker), target, victim->zName);
    // The reply is built first, while the victim's record and its name are still read from the
    // client table.
    Server_DestroyPlayer(target, 0);
    return ScriptValue_Int(1);
}

// Unlike KickCB, this checks rights before it looks up the requester. The target must be a present
// player, and when Network_BanPlayer returns 0 the command reports the player as already banned.
ScriptValue BanCB(ScriptContext, ScriptArgs* args) {
    if (!IsRemoteOnServer()) {
        Reply("Ban: Not on server or not using remote eval");
        return ScriptValue_Int(0);
    }
    if (Script_GetNumArguments(args) != 1) {
        Reply("Ban:Invalid parameters");
        return ScriptValue_Int(0);
    }
    if (!NetworkCommand_isRemoteEvalSuper()) {
        Reply("Ban: Not allowed to ban");
        return ScriptValue_Int(0);
    }
    const int32_t requester = Requester();
    NetworkClient* banner = NetManager_GetClientFromNetworkID(requester);
    if (!banner && requester != 0) {
        Reply("Ban: Banner gone");
        return ScriptValue_Int(0);
    }
    const int32_t target = Script_EvalArgInt(args, 0);
    NetworkClient* victim = NetManager_GetClientFromNetworkID(target);
    if (!victim) {
        Reply("Ban: No such player");
        return ScriptValue_Int(0);
    }
    if (!Network_BanPlayer(target)) {
        Reply("Ban: Already banned or non-existing");
        return ScriptValue_Int(0);
    }
    Reply("Ban: [%d][%s] bans [%d][%s]", banner ? requester : 0, NameOf(banner), target, victim->zName);
    return ScriptValue_Int(1);
}

// The argument is an index into the ban list as ListBanCB numbers it, counting from 0, not a
// network ID. Negative values are refused here; an index past the end makes Network_UnbanPlayer
// return 0.
ScriptValue UnbanCB(ScriptContext, ScriptArgs* args) {
    if (!IsRemoteOnServer()) {
        Reply("unban: Not on server or not using remote eval");
        return ScriptValue_Int(0);
    }
    if (Script_GetNumArguments(args) != 1) {
        Reply("unban: Invalid parameters");
        return ScriptValue_Int(0);
    }
    const int32_t requester = Requester();
    if (!NetworkCommand_isRemoteEvalSuper()) {
        Reply("unban: Not allowed to unban player. UserID=%d", requester);
        return ScriptValue_Int(0);
    }
    if (requester != 0 && !NetManager_GetClientFromNetworkID(requester)) {
        Reply("unban: Lost unbanning client. Dropped unban");
        return ScriptValue_Int(0);
    }
    const int32_t index = Script_EvalArgInt(args, 0);
    if (index < 0) {
        Reply("unban: Bad index given");
        return ScriptValue_Int(0);
    }
    const int32_t isDone = Network_UnbanPlayer(index);
    Reply(isDone ? "unban: Address unbanned" : "unban: No such address");
    return ScriptValue_Int(isDone ? 1 : 0);
}

// Toggles the requester's isMonitor flag and returns its new value, 1 or 0. This flag selects who
// receives NetManager_ServerMessage with everybody set to 0. The server itself (ID 0) is refused.
ScriptValue MonitorCB(ScriptContext, ScriptArgs*) {
    if (!NetworkCommand_isRemoteEval()) {
        Reply("Must be called with rcon.\n");
        return ScriptValue_Int(0);
    }
    if (!NetworkCommand_isRemoteEvalSuper()) {
        Reply("Not authorized.\n");
        return ScriptValue_Int(0);
    }
    const int32_t requester = Requester();
    if (requester == 0) {
        Reply("Not effective when called from server\n");
        return ScriptValue_Int(0);
    }
    NetworkClient* client = NetManager_GetClientFromNetworkID(requester);
    if (!client) {
        Reply("Player not found\n");
        return ScriptValue_Int(0);
    }
    client->isMonitor = client->isMonitor ? 0 : 1;
    Reply(client->isMonitor ? "Monitoring ON\n" : "Monitoring OFF\n");
    return ScriptValue_Int(client->isMonitor);
}

// Runs only from the server's own console. The 40-byte buffer keeps at most 39 characters of the
// message, empty text sends nothing, and any other text goes to every player. It returns 1 in
// every case.
ScriptValue AnnounceCB(ScriptContext, ScriptArgs* args) {
    if (NetworkCommand_isRemoteEval() || !IsServer()) {
        Reply("Available from server only");
        return ScriptValue_Int(1);
    }
    if (Script_GetNumArguments(args) != 1) {
        Reply("announce <msg>");
        return ScriptValue_Int(1);
    }
    char text[40];
    Script_EvalArgString(args, 0, text, sizeof text);
    if (text[0]) NetManager_ServerMessage(text, 1);
    return ScriptValue_Int(1);
}

// Runs only from the server's own console, with a bandwidth from 0 to 1000 inclusive. It stores
// the value in the server's record of that client and then asks the client to apply it. For
// example, "rbandwidth 4 250" sets client 4's nBandwidth to 250 and sends it
// NetManager_SetBandwidthFromRemote(250).
ScriptValue RemoteBandwidthCB(ScriptContext, ScriptArgs* args) {
    if (NetworkCommand_isRemoteEval() || !IsServer()) {
        Reply("Locally on server only");
        return ScriptValue_Int(0);
    }
    if (Script_GetNumArguments(args) != 2) {
        NetManager_LogMessage("NetManager_RemoteBandwidthCB called with bad parameters\n");
        return ScriptValue_Int(0);
    }
    const int32_t id = Script_EvalArgInt(args, 0);
    const int32_t bandwidth = Script_EvalArgInt(args, 1);
    char line[128];
    NetworkClient* client = NetManager_GetClientFromNetworkID(id);
    if (!client || bandwidth < 0 || bandwidth > 1000) {
        std::snprintf(line, sizeof line, "NetManager_RemoteBandwidthCB called with bad params [%d]: b=%d\n", id,
                      bandwidth);
        NetManager_LogMessage(line);
        return ScriptValue_Int(0);
    }
    std::snprintf(line, sizeof line, "NetManager_RemoteBandwidthCB called with good params [%d]: b=%d\n", id,
                  bandwidth);
    NetManager_LogMessage(line);
    client->tStats.nBandwidth = bandwidth;
    NetManager_SetRemoteBandwidth(client, bandwidth);
    return ScriptValue_Int(1);
}

// Runs on a client when the server's request arrives by remote eval. It is accepted only if that
// eval is flagged super, and the range 0 to 1000 is checked again on this side.
ScriptValue SetBandwidthFromRemoteCB(ScriptContext, ScriptArgs* args) {
    if (!NetworkCommand_isRemoteEval() || !NetworkCommand_isRemoteEvalSuper()) {
        Reply("RBw: Not remote or not auth.");
        return ScriptValue_Int(0);
    }
    if (IsServer()) {
        Reply("RBw: No effect on server");
        return ScriptValue_Int(0);
    }
    if (Script_GetNumArguments(args) != 1) {
        DebugConsole_printf("SetBandwidthFromRemoteCB: Invalid parameters\n");
        return ScriptValue_Int(0);
    }
    const int32_t bandwidth = Script_EvalArgInt(args, 0);
    char line[128];
    if (bandwidth < 0 || bandwidth > 1000) {
        std::snprintf(line, sizeof line,
                      "SetBandwidthFromRemoteCB: Server requesting net usage set to bad value: %d\n", bandwidth);
        NetManager_LogMessage(line);
        return ScriptValue_Int(0);
    }
    std::snprintf(line, sizeof line, "SetBandwidthFromRemoteCB: Server requesting bandwidth change to %d\n",
                  bandwidth);
    NetManager_LogMessage(line);
    NetManager_SetLocalBandwidth(bandwidth);
    return ScriptValue_Int(1);
}

// Prints each client's ID and socket address to the local console only; there is no check of place
// or rights, and it always returns 0.
ScriptValue ListSocketsCB(ScriptContext, ScriptArgs*) {
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c)) {
        char address[32];
        Network_PrintSocketFromID(address, sizeof address, c->nNetworkID);
        DebugConsole_printf("[%d]: %s\n", c->nNetworkID, address);
    }
    return ScriptValue_Int(0);
}

// The text list being put together for the requester (static: a full list is 7 KB).
NetworkCommandList g_tList;

// Resets g_tList so that an earlier command's entries are not sent again.
void ListBegin() { NetworkCommand_TextlistBegin(&g_tList); }

void ListAdd(int32_t number, const char* format, ...) LDEBUG_PRINTF(2, 3);
// Each entry is tagged with a number (a network ID, ban index or mission ID) and cut to
// NETWORKCOMMAND_REPLY_SIZE.
void ListAdd(int32_t number, const char* format, ...) {
    char text[NETWORKCOMMAND_REPLY_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    NetworkCommand_TextlistAdd(&g_tList, number, text);
}

// Sends to the current remote-eval requester, so it only makes sense inside a callback started by
// remote eval.
void ListSend() { NetworkCommand_Textlist(Requester(), &g_tList); }

// Adds two entries per player, both tagged with the player's ID. The first holds a '*' for
// superuser, the name, time since last input, guaranteed packets buffered out, packets waiting in,
// and bandwidth. The second holds the address, the ping padded to three digits, and the connection
// time divided by 60000 for the minutes column, so 150000 shows as 2m.
ScriptValue FingerCB(ScriptContext, ScriptArgs*) {
    if (!IsRemoteOnServer()) {
        Reply("Not on server or not remote eval");
        return ScriptValue_Int(0);
    }
    ListBegin();
    const int32_t now = Timer_Read();
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c)) {
        const int32_t id = c->nNetworkID;
        ListAdd(id, "%c%s-drec%d-gout%d-gin%d-b%d", c->isSuperUser ? '*' : ' ', c->zName,
                NetManager_Since(now, c->nLastInputTime), Network_NumberOfGuaranteedBufferedForHost(id),
                Network_NumberOfWaitingFromHost(id), c->tStats.nBandwidth);
        char address[22];
        Network_PrintSocketFromID(address, sizeof address, id);
        ListAdd(id, "  %s-%03d-%dm", address, c->tStats.nPing, NetManager_Since(now, c->nCreationTime) / 60000);
    }
    // An empty list means the client walk found nobody, so nothing is sent.
    if (g_tList.nCount == 0) {
        Reply("No players found");
        return ScriptValue_Int(0);
    }
    ListSend();
    Reply("Player status");
    return ScriptValue_Int(1);
}

// Walks ban indices from 0 until Network_GetBannedAddress fails, listing each address as four
// octets under the index that unban takes. The list is sent even when empty, and the count is both
// the reply and the return value.
ScriptValue ListBanCB(ScriptContext, ScriptArgs*) {
    if (!IsRemoteOnServer()) {
        Reply("NetManager_ListBanCB(): Not on server or not remote eval");
        return ScriptValue_Int(0);
    }
    ListBegin();
    uint8_t o[4];
    int32_t n = 0;
    for (; Network_GetBannedAddress(n, o); ++n) ListAdd(n, "%u.%u.%u.%u", o[0], o[1], o[2], o[3]);
    ListSend();
    Reply("%d address(es) banned", n);
    return ScriptValue_Int(n);
}

// Lists at most NETWORKCOMMAND_LIST_MAX_ENTRIES maps, since the loop caps i at that size as well
// as at n. A mission that cannot be found prints as an empty name, right-aligned in 20 columns.
ScriptValue ListMapsCB(ScriptContext, ScriptArgs*) {
    if (!IsRemoteOnServer()) {
        Reply("Not on server or not remote eval");
        return ScriptValue_Int(0);
    }
    Reply("NetManager_ListMapsCB called");
    int32_t ids[NETWORKCOMMAND_LIST_MAX_ENTRIES];
    const int32_t n = NetManager_GetAvailableMaps(ids, NETWORKCOMMAND_LIST_MAX_ENTRIES);
    ListBegin();
    for (int32_t i = 0; i < n && i < NETWORKCOMMAND_LIST_MAX_ENTRIES; ++i) {
        const Mission* mission = Mission_GetMissionFromID(ids[i]);
        const char* name = mission ? mission->zName : "";
        if (NetManager_isMapActive(ids[i])) ListAdd(ids[i], "%20s [ACTIVE]", name);
        else ListAdd(ids[i], "%20s", name);
    }
    ListSend();
    return ScriptValue_Int(1);
}

// Lists each player's map vote and kick vote as stored in their record.
ScriptValue ShowVotesCB(ScriptContext, ScriptArgs*) {
    if (!IsRemoteOnServer()) {
        Reply("Not on server or not remote eval");
        return ScriptValue_Int(0);
    }
    ListBegin();
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c))
        ListAdd(c->nNetworkID, "[%s][%d][%d]", c->zName, c->nMapVote, c->nKickVote);
    if (g_tList.nCount == 0) {
        Reply("No players found");
        return ScriptValue_Int(0);
    }
    ListSend();
    Reply("Showing votes");
    return ScriptValue_Int(1);
}

// Kills the requester's own body, and only when the requester has a client record.
ScriptValue SuicideCB(ScriptContext, ScriptArgs*) {
    if (!IsRemoteOnServer()) {
        DebugConsole_printf("suicide: Not on server or not using remote eval\n");
        return ScriptValue_Int(0);
    }
    const int32_t requester = Requester();
    if (!NetManager_GetClientFromNetworkID(requester)) {
        DebugConsole_printf("suicide: No such player %d\n", requester);
        return ScriptValue_Int(0);
    }
    DebugConsole_printf("Player with network id %d suicided\n", requester);
    NetManager_KillClient(requester);
    Reply("Executed");
    return ScriptValue_Int(1);
}

// Each entry holds a script name, a callback and an argument count. Most callbacks appear twice,
// under a long and a short name, so both names reach the same code.
constexpr ScriptExport kFunctions[] = {
    {"NetManager_SetBandwidthFromRemote", SetBandwidthFromRemoteCB, 1},
    {"rbandwidth", RemoteBandwidthCB, 2},
    {"breduce", NetManager_ReduceBandwidthsCB, 1},
    {"NetManager_KickPlayer", KickCB, 1},
    {"kick", KickCB, 1},
    {"NetManager_BanPlayer", BanCB, 1},
    {"ban", BanCB, 1},
    {"NetManager_UnbanPlayer", UnbanCB, 1},
    {"unban", UnbanCB, 1},
    {"rcon", RconCB, 1},
    {"NetManager_Monitor", MonitorCB, 0},
    {"monitor", MonitorCB, 0},
    {"announce", AnnounceCB, 1},
    {"NetManager_ListSockets", ListSocketsCB, 0},
    {"finger", FingerCB, 0},
    {"NetManager_ListMaps", ListMapsCB, 0},
    {"listmaps", ListMapsCB, 0},
    {"NetManager_ShowVotes", ShowVotesCB, 0},
    {"showvotes", ShowVotesCB, 0},
    {"suicide", SuicideCB, 0},
    {"NetManager_ListBan", ListBanCB, 0},
    {"listban", ListBanCB, 0},
};

}  // namespace

void NetManager_OpenAdmin() {
    // Registers every name with 0 as the third argument and the entry's argument count as the
    // fourth.
    for (const ScriptExport& f : kFunctions) Script_RegisterFunction(f.zName, f.pf, 0, f.nArgs);
}

void NetManager_CloseAdmin() {
    for (const ScriptExport& f : kFunctions) Script_RemoveSymbol(f.zName);
}

// Does nothing for a null client or for the server (ID 0). Otherwise it builds a call for the
// client to evaluate, for example "NetManager_SetBandwidthFromRemote(250)", which
// SetBandwidthFromRemoteCB then handles there.
void NetManager_SetRemoteBandwidth(NetworkClient* client, int32_t bandwidth) {
    if (!client || client->nNetworkID == 0) return;
    char text[40];
    std::snprintf(text, sizeof text, "NetManager_SetBandwidthFromRemote(%d)", bandwidth);
    NetworkCommand_RemoteEval(text, client->nNetworkID, 0);
}

// Does nothing without a manager or without a record for the local client. On the server the
// argument is ignored and the bandwidth is forced to 0.
void NetManager_SetLocalBandwidth(int32_t bandwidth) {
    NetManagerQTask* m = NetManager_GetManager();
    if (!m) return;
    NetworkClient* local = NetManager_GetClientFromNetworkID(m->nLocalNetworkID);
    if (!local) return;
    char line[128];
    if (m->nLocalNetworkID == 0) {
        NetManager_LogMessage("NetManager_SetLocalBandwidth: At server - setting to 0\n");
        local->tStats.nBandwidth = 0;
        return;
    }
    std::snprintf(line, sizeof line, "NetManager_SetLocalBandwidth: Changing from [%d] to [%d]\n",
                  local->tStats.nBandwidth, bandwidth);
    NetManager_LogMessage(line);
    local->tStats.nBandwidth = bandwidth;
}

// Returns 0 on the server, when there is no manager, or when the local client has no record.
int32_t NetManager_GetLocalBandwidth() {
    NetManagerQTask* m = NetManager_GetManager();
    if (!m || m->nLocalNetworkID == 0) return 0;
    NetworkClient* local = NetManager_GetClientFromNetworkID(m->nLocalNetworkID);
    return local ? local->tStats.nBandwidth : 0;
}

