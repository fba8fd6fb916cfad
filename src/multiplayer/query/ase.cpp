/*
 * Ties the ASE query layer to the server. The ASE task's create handler reads the address of the
 * game socket it is given and opens the query socket on that address at the game port plus
 * ASEQUERY_PORT_OFFSET. Its run handler polls for queries while the link is active, and its delete
 * handler closes the link. While building a reply, the query layer calls back the three
 * ASEQuery_want functions, which fill it from the server-info callbacks.
 */
#include "multiplayer/query/ase.h"

#include <cerrno>

#include <cstdio>

#include "foundation/pc_appcontext.h"
#include "multiplayer/network/network.h"
#include "multiplayer/query/asequery.h"
#include "multiplayer/query/serverinfo.h"

namespace {

struct ASEState {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
};

ASEState ASE_t;

// Formats with up to two string arguments and hands the text to the server info's log callback; b
// defaults to empty for formats with one argument.
void ASE_Log(const char* format, const char* a, const char* b = "") {
    char text[512];
    std::snprintf(text, sizeof text, format, a, b);
    Query_GetServerInfo()->pfLog(text);
}

// Decimal text of at most four characters (a score of 12345 reads "1234").
const char* Short(char (&text)[5], int32_t value) {
    std::snprintf(text, sizeof text, "%d", value);
    return text;
}

const char* TeamTag(int32_t team) {
    switch (team) {
        case 0: return "VAQ";
        case 1: return "CON";
        case -1: return "NONE";
        default: return "???";
    }
}

// isActive is cleared first, so after a failed start the task's run handler does nothing.
void* ASE_CreateHandler(QTask* task, void* context) {
    auto* a = reinterpret_cast<ASEQTask*>(task);
    const auto* p = static_cast<const ASEParams*>(context);
    a->isActive = 0;
    NetworkAddress bound;
    if (!p || !Network_GetSocketAddress(p->nSocket, &bound)) {
        Network_DebugError("ASE_CreateHandler- getsockname\n", errno);
        return nullptr;
    }
    char address[32];
    Network_PrintIP(address, sizeof address, &bound);
    if (ASEQuery_initialize(p->nPort, 1, address)) {
        // The address and port the ASE socket really holds.
        NetworkAddress ase;
        char where[48];
        if (Network_GetSocketAddress(ASEQuery_getsocket(), &ase))
            Network_PrintSocket(where, sizeof where, &ase);
        else
            std::snprintf(where, sizeof where, "%s:%d", address, p->nPort + ASEQUERY_PORT_OFFSET);
        ASE_Log("ASE link created at [%s]\n", where);
        a->isActive = 1;
        // Its queries wake the idle server as the game socket's do.
        Network_AddWaitSocket(ASEQuery_getsocket());
    } else {
        ASE_Log("ASE: Error initializing: '%s' at [%s]\n", ASEQuery_error, address);
    }
    return nullptr;
}

void* ASE_RunHandler(QTask* task) {
    if (reinterpret_cast<ASEQTask*>(task)->isActive && !ASEQuery_check())
        ASE_Log("ASEQuery_check() error: '%s'\n", ASEQuery_error);
    return nullptr;
}

void* ASE_DeleteHandler(QTask* task) {
    Network_RemoveWaitSocket(ASEQuery_getsocket());
    ASEQuery_shutdown();
    reinterpret_cast<ASEQTask*>(task)->isActive = 0;
    Query_GetServerInfo()->pfLog("ASE was shut down\n");
    return nullptr;
}

}  // namespace

void ASEQuery_wantstatus() {
    QueryServerStatus s;
    Query_GetServerInfo()->pfGetStatus(&s);
    // "teams" is passed as the game type.
    ASEQuery_status(s.zHostName, "teams", s.zMapName, s.zVersion, s.isPassword, s.nPlayers, s.nMaxPlayers);
}

void ASEQuery_wantrules() {
    QueryServerStatus s;
    Query_GetServerInfo()->pfGetStatus(&s);
    char text[16];
    std::snprintf(text, sizeof text, "%d", s.nMapTimeLimit);
    ASEQuery_addrule("maptime", text);
    ASEQuery_addrule("autobalance", s.isAutoBalance ? "1" : "0");
    ASEQuery_addrule("dedicated", AppContext_GetServerDedicatedState() ? "1" : "0");
    ASEQuery_addrule("teamdamage", s.isTeamDamage ? "1" : "0");
}

void ASEQuery_wantplayers() {
    const QueryServerInfo* info = Query_GetServerInfo();
    char score[5];
    char ping[5];
    QueryPlayer p;
    // pfNextPlayer takes the previous cursor, null to start, and returns null after the last
    // player. Skin and time are passed as null, so they are left out of each player's record.
    for (const void* c = info->pfNextPlayer(nullptr, &p); c; c = info->pfNextPlayer(c, &p))
        ASEQuery_addplayer(p.zName, TeamTag(p.nTeam), nullptr, Short(score, p.nFrags), Short(ping, p.nPing), nullptr);
}

// ASE_New passes its parameters as the create context, so they must name the game socket and port.
void ASE_Open() {
    ASE_t = ASEState{};
    ASE_t.eType = QTask_NewQTaskType("ASE", sizeof(ASEQTask), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(ASE_t.eType, QTASK_EVENT_CREATE, ASE_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(ASE_t.eType, QTASK_EVENT_RUN, ASE_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(ASE_t.eType, QTASK_EVENT_DELETE, ASE_DeleteHandler);
}

void ASE_Close() {
    if (ASE_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(ASE_t.eType);
    ASE_t = ASEState{};
}

QTaskType ASE_GetQTaskType() { return ASE_t.eType; }

QTask* ASE_New(QTask* parent, const ASEParams* params) {
    return QTask_NewFn(parent, ASE_t.eType, const_cast<ASEParams*>(params));
}

void ASE_StateChanged() {}
