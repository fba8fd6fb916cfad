/*
 * Runs a server-browser task that joins the server list to a script-driven menu view.
 * SpyBrowser_Open registers the task type, its create, run and delete handlers, the script
 * functions and the sort constants. The create handler makes the server list and stores its task
 * as the module's browser, which every script callback reaches through SpyBrowser_Get. A script
 * starts a LAN or internet search with SpyBrowser_StartUpdate; SpyBrowser_ThinkList then steps the
 * list once per update interval and, whenever the list goes idle, moves the browser along a chain
 * of states that re-query servers and drop silent ones. The menu reads results through
 * SpyBrowser_FillColumnView, selection, sort and connect calls, and all output goes through the
 * view set by SpyBrowser_SetView.
 */
#include "multiplayer/query/spybrowser.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "foundation/app.h"
#include "foundation/ldebug.h"
#include "foundation/pc_appcontext.h"
#include "foundation/timer.h"
#include "multiplayer/query/gamespy.h"
#include "multiplayer/query/serverinfo.h"
#include "script/symbol.h"

namespace {

// Module-wide state: the registered task type, the one browser that script calls act on, and the
// port range that LAN searches query.
struct SpyBrowserModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    SpyBrowserQTask* ptBrowser = nullptr;
    // SpyBrowser_SetLANTarget changes this range; the next LAN search reads it.
    int32_t nLANFirstPort = SPYBROWSER_LAN_FIRST_PORT;
    int32_t nLANLastPort = SPYBROWSER_LAN_LAST_PORT;
};

// SpyBrowser_Open and SpyBrowser_Close both reset this to its defaults.
SpyBrowserModule SpyBrowser_t;

void NoRows() {}
int32_t NoRow() { return 0; }
void NoCell(int32_t, const char*, int32_t) {}
int32_t NoSelection() { return 0; }
void NoText(const char*) {}
const char* Untranslated(const char* key) { return key; }
// A view whose callbacks do nothing, so View() never yields null; Untranslated hands back the key
// itself, so localized text shows as its key.
constexpr SpyBrowserView kEmptyView = {NoRows, NoRow, NoCell, NoRows, NoSelection, NoText, NoText, Untranslated};
// Only SpyBrowser_SetView replaces this, and it falls back to the empty view when given null.
const SpyBrowserView* SpyBrowser_ptView = &kEmptyView;

const SpyBrowserView* View() { return SpyBrowser_ptView; }

// Passed as it stands to ServerListSort: direction, the key whose values are compared, and the
// compare mode.
struct SortMethod {
    int32_t isAscending;
    const char* zKey;
    int32_t eCompare;
};

// By sort constant.
constexpr SortMethod kSortMethod[] = {
    {1, "ping", cm_int},         {0, "numplayers", cm_int},   {0, "teamdamage", cm_stricase},
    {1, "hostname", cm_stricase}, {1, "mapname", cm_stricase}, {1, "gamever", cm_stricase},
    {0, "password", cm_int},     {0, "dedicated", cm_int},
};
// Bounds the method index in both SpyBrowser_SortCB and SpyBrowser_Sort.
constexpr int32_t kSortMethods = static_cast<int32_t>(sizeof kSortMethod / sizeof kSortMethod[0]);

// Registered as script constants; a script passes one to SpyBrowser_Sort, which uses it as an
// index into kSortMethod, so each constant's value must be its entry's position there.
constexpr struct {
    const char* zName;
    int32_t nValue;
} kSortConstant[] = {
    {"SPYBROWSER_SORT_PING", SPYBROWSER_SORT_PING},
    {"SPYBROWSER_SORT_NUMPLAYERS", SPYBROWSER_SORT_NUMPLAYERS},
    {"SPYBROWSER_SORT_FF", SPYBROWSER_SORT_FF},
    {"SPYBROWSER_SORT_HOSTNAME", SPYBROWSER_SORT_HOSTNAME},
    {"SPYBROWSER_SORT_MAPNAME", SPYBROWSER_SORT_MAPNAME},
    {"SPYBROWSER_SORT_VERSION", SPYBROWSER_SORT_VERSION},
    {"SPYBROWSER_SORT_PASSWORD", SPYBROWSER_SORT_PASSWORD},
    {"SPYBROWSER_SORT_DEDICATED", SPYBROWSER_SORT_DEDICATED},
};

// The format attribute lets the compiler check the arguments against the format string.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* format, ...) {
    // Text longer than the buffer is cut by vsnprintf, not overflowed.
    char text[SPYBROWSER_TEXT_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Query_GetServerInfo()->pfLog(text);
}

// At most max characters of the text.
void CopyCut(char (&out)[SPYBROWSER_COLUMN_TEXT], const char* text, int32_t max) {
    // Clamps the cut to the buffer; "%.*s" then copies at most n characters and always ends the
    // text, so an empty source gives an empty column.
    const int32_t n = std::min<int32_t>(max, SPYBROWSER_COLUMN_TEXT - 1);
    std::snprintf(out, sizeof out, "%.*s", n, text);
}

// -1 means no selection; the index can also go stale when the list is cleared or servers are
// removed, so every reader checks it against the current count.
bool IsSelectionInList(const SpyBrowserQTask* b) {
    return b->nSelected >= 0 && b->nSelected < ServerListCount(b->ptList);
}

// The port a client joins: the reported game port when it is one.
int32_t JoinPort(GServer server) {
    // A missing key reads as 0, so a server with no game port, or one reporting 0 or 70000, joins
    // on its query port.
    const int32_t port = ServerGetIntValue(server, "hostport", 0);
    return port >= 1 && port <= 65535 ? port : ServerGetQueryPort(server);
}

// The player name of the client configuration, which may fill its field.
void SetPlayerFromConfig() {
    // The configuration hook fills the buffer; the name is then stored in the app context, where
    // the connect log reads it back.
    char name[SPYBROWSER_TEXT_SIZE];
    Query_GetServerInfo()->pfGetPlayerName(name, sizeof name);
    AppContext_SetPlayer(name);
}

// The task's memory is a SpyBrowserQTask because SpyBrowser_Open registered the type with that
// size. The new browser becomes the module's browser, so a later one replaces it. The max ping
// starts at 1000 ms.
void* SpyBrowser_CreateHandler(QTask* task, void*) {
    auto* b = reinterpret_cast<SpyBrowserQTask*>(task);
    char key[7];
    GameSpy_MakeSecretKey(key);
    b->ptList = ServerListNew(GAMESPY_GAME_NAME, GAMESPY_GAME_NAME, key, SPYBROWSER_MAX_CONCURRENT,
                              SpyBrowser_ListCallBack, b);
    b->eState = SPYBROWSER_IDLE;
    b->nSelected = -1;
    b->nLastUpdate = Timer_Read();
    b->nMaxPing = 1000;
    b->nTotalPlayers = 0;
    b->nServers = 0;
    b->nNamedServers = 0;
    b->nResult = GE_NOERROR;
    SpyBrowser_t.ptBrowser = b;
    return nullptr;
}

// Does nothing; the list advances only through SpyBrowser_ThinkList.
void* SpyBrowser_RunHandler(QTask*) { return nullptr; }

// Frees the task's list; the module pointer is cleared only when it still names this task, so
// deleting a replaced browser keeps the newer one reachable.
void* SpyBrowser_DeleteHandler(QTask* task) {
    auto* b = reinterpret_cast<SpyBrowserQTask*>(task);
    ServerListFree(b->ptList);
    b->ptList = nullptr;
    if (SpyBrowser_t.ptBrowser == b) SpyBrowser_t.ptBrowser = nullptr;
    return nullptr;
}

// Script functions. Each acts on the browser task; without one they do nothing.

ScriptValue SpyBrowser_MasterListCB(ScriptContext, ScriptArgs*) {
    // The argument picks the search kind: 1 is internet, 0 (in SpyBrowser_SearchLanSessionsCB) is
    // LAN.
    if (SpyBrowserQTask* b = SpyBrowser_Get()) SpyBrowser_StartUpdate(b, 1);
    return ScriptValue_None();
}

ScriptValue SpyBrowser_SearchLanSessionsCB(ScriptContext, ScriptArgs*) {
    if (SpyBrowserQTask* b = SpyBrowser_Get()) SpyBrowser_StartUpdate(b, 0);
    return ScriptValue_None();
}

ScriptValue SpyBrowser_SetSocketCB(ScriptContext, ScriptArgs*) {
    if (SpyBrowserQTask* b = SpyBrowser_Get()) SpyBrowser_SetSocket(b);
    return ScriptValue_None();
}

// Needs no browser; it acts on the app context alone, and the text is cut to the column buffer.
ScriptValue SpyBrowser_SetManualSocketCB(ScriptContext, ScriptArgs* args) {
    char text[SPYBROWSER_COLUMN_TEXT];
    Script_EvalArgString(args, 0, text, sizeof text);
    SpyBrowser_SetManualSocket(text);
    return ScriptValue_None();
}

// Parses only to test the text; the address and port it fills are thrown away, and the script gets
// 1 or 0.
ScriptValue SpyBrowser_IsManualSocketValidCB(ScriptContext, ScriptArgs* args) {
    char text[SPYBROWSER_COLUMN_TEXT];
    Script_EvalArgString(args, 0, text, sizeof text);
    char ip[16];
    int32_t port = 0;
    return ScriptValue_Int(SpyBrowser_ParseManualSocket(text, ip, &port));
}

ScriptValue SpyBrowser_FillColumnViewCB(ScriptContext, ScriptArgs*) {
    if (SpyBrowserQTask* b = SpyBrowser_Get()) SpyBrowser_FillColumnView(b);
    return ScriptValue_None();
}

// Checking here raises a script error, so a bad value never reaches the fatal check in
// SpyBrowser_Sort.
ScriptValue SpyBrowser_SortCB(ScriptContext, ScriptArgs* args) {
    const int32_t method = Script_EvalArgInt(args, 0);
    // A script's bad value is its own error, not the program's.
    if (method < 0 || method >= kSortMethods) {
        Script_Error("Bad sort method");
        return ScriptValue_None();
    }
    if (SpyBrowserQTask* b = SpyBrowser_Get()) SpyBrowser_Sort(b, method);
    return ScriptValue_None();
}

ScriptValue SpyBrowser_GetSelectedCB(ScriptContext, ScriptArgs*) {
    const SpyBrowserQTask* b = SpyBrowser_Get();
    return ScriptValue_Int(b ? b->nSelected : -1);
}

// Stores the index unchecked; readers guard it with IsSelectionInList or rely on
// ServerListGetServer giving null out of range.
ScriptValue SpyBrowser_SetSelectedCB(ScriptContext, ScriptArgs* args) {
    const int32_t index = Script_EvalArgInt(args, 0);
    if (SpyBrowserQTask* b = SpyBrowser_Get()) b->nSelected = index;
    return ScriptValue_None();
}

ScriptValue SpyBrowser_IsItemEnabledCB(ScriptContext, ScriptArgs* args) {
    const int32_t index = Script_EvalArgInt(args, 0);
    SpyBrowserQTask* b = SpyBrowser_Get();
    return ScriptValue_Int(b ? SpyBrowser_IsItemEnabled(b, index) : 0);
}

// Text that does not start with a number, or a negative number, leaves the max ping as it was;
// sscanf stops at the first non-digit, so "250ms" sets 250.
ScriptValue SpyBrowser_SetMaxPingCB(ScriptContext, ScriptArgs* args) {
    char text[SPYBROWSER_COLUMN_TEXT];
    Script_EvalArgString(args, 0, text, sizeof text);
    int32_t ping = 0;
    SpyBrowserQTask* b = SpyBrowser_Get();
    if (b && std::sscanf(text, "%d", &ping) == 1 && ping >= 0) b->nMaxPing = ping;
    return ScriptValue_None();
}

// Puts the current max ping into the view's input field as decimal text.
ScriptValue SpyBrowser_GetMaxPingCB(ScriptContext, ScriptArgs*) {
    if (const SpyBrowserQTask* b = SpyBrowser_Get()) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", b->nMaxPing);
        View()->pfSetInputText(text);
    }
    return ScriptValue_None();
}

using TextFn = void (*)(SpyBrowserQTask*, char*, int32_t);

// With no browser the text stays empty, yet it is still sent, so the menu text is cleared rather
// than left stale.
void SetMenuText(TextFn fn) {
    char text[SPYBROWSER_TEXT_SIZE] = "";
    if (SpyBrowserQTask* b = SpyBrowser_Get()) fn(b, text, sizeof text);
    View()->pfSetMenuText(text);
}

ScriptValue SpyBrowser_PlayersOnlineCB(ScriptContext, ScriptArgs*) {
    SetMenuText(SpyBrowser_PlayersOnlineText);
    return ScriptValue_None();
}

ScriptValue SpyBrowser_ServersOnlineCB(ScriptContext, ScriptArgs*) {
    SetMenuText(SpyBrowser_ServersOnlineText);
    return ScriptValue_None();
}

ScriptValue SpyBrowser_SearchStatusCB(ScriptContext, ScriptArgs*) {
    SetMenuText(SpyBrowser_SearchStatusText);
    return ScriptValue_None();
}

ScriptValue SpyBrowser_IsSearchErrorCB(ScriptContext, ScriptArgs*) {
    SpyBrowserQTask* b = SpyBrowser_Get();
    return ScriptValue_Int(b ? SpyBrowser_IsSearchError(b) : 0);
}

ScriptValue SpyBrowser_ServerDetailsCB(ScriptContext, ScriptArgs*) {
    SetMenuText(SpyBrowser_ServerDetails);
    return ScriptValue_None();
}

// Fixed column header labels, the same letters SpyBrowser_FormatRow writes into its flag columns.
ScriptValue SpyBrowser_FFTextCB(ScriptContext, ScriptArgs*) {
    View()->pfSetMenuText("FF");
    return ScriptValue_None();
}

ScriptValue SpyBrowser_PWTextCB(ScriptContext, ScriptArgs*) {
    View()->pfSetMenuText("P");
    return ScriptValue_None();
}

ScriptValue SpyBrowser_DETextCB(ScriptContext, ScriptArgs*) {
    View()->pfSetMenuText("D");
    return ScriptValue_None();
}

// Each entry is registered under its name by SpyBrowser_Open and removed by that name in
// SpyBrowser_Close.
constexpr ScriptExport kFunction[] = {
    {"SpyBrowser_MasterList", SpyBrowser_MasterListCB, 1},
    {"SpyBrowser_SearchLanSessions", SpyBrowser_SearchLanSessionsCB, 2},
    {"SpyBrowser_SetSocket", SpyBrowser_SetSocketCB, 1},
    {"SpyBrowser_SetManualSocket", SpyBrowser_SetManualSocketCB, 1},
    {"SpyBrowser_IsManualSocketValidCB", SpyBrowser_IsManualSocketValidCB, 1, SCRIPT_EXPORT_INT},
    {"SpyBrowser_FillColumnView", SpyBrowser_FillColumnViewCB, 0},
    {"SpyBrowser_Sort", SpyBrowser_SortCB, 1},
    {"SpyBrowser_GetSelected", SpyBrowser_GetSelectedCB, 0, SCRIPT_EXPORT_INT},
    {"SpyBrowser_SetSelected", SpyBrowser_SetSelectedCB, 1},
    {"SpyBrowser_IsItemEnabled", SpyBrowser_IsItemEnabledCB, 1, SCRIPT_EXPORT_INT},
    {"SpyBrowser_SetMaxPing", SpyBrowser_SetMaxPingCB, 1},
    {"SpyBrowser_GetMaxPing", SpyBrowser_GetMaxPingCB, 0},
    {"SpyBrowser_PlayersOnline", SpyBrowser_PlayersOnlineCB, 0},
    {"SpyBrowser_ServersOnline", SpyBrowser_ServersOnlineCB, 0},
    {"SpyBrowser_SearchStatus", SpyBrowser_SearchStatusCB, 0},
    {"SpyBrowser_IsSearchError", SpyBrowser_IsSearchErrorCB, 0, SCRIPT_EXPORT_INT},
    {"SpyBrowser_ServerDetails", SpyBrowser_ServerDetailsCB, 0},
    {"SpyBrowser_FFText", SpyBrowser_FFTextCB, 0},
    {"SpyBrowser_PWText", SpyBrowser_PWTextCB, 0},
    {"SpyBrowser_DEText", SpyBrowser_DETextCB, 0},
};

}  // namespace

// Null restores the empty view instead of leaving a null pointer for View() to return.
void SpyBrowser_SetView(const SpyBrowserView* view) { SpyBrowser_ptView = view ? view : &kEmptyView; }

// Resets the LAN address to the broadcast address before registering, so a target set before a
// previous Close does not carry over.
void SpyBrowser_Open() {
    SpyBrowser_t = SpyBrowserModule{};
    ServerListSetLANAddress(nullptr);
    SpyBrowser_t.eType = QTask_NewQTaskType("SpyBrowser", sizeof(SpyBrowserQTask), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(SpyBrowser_t.eType, QTASK_EVENT_CREATE, SpyBrowser_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(SpyBrowser_t.eType, QTASK_EVENT_RUN, SpyBrowser_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(SpyBrowser_t.eType, QTASK_EVENT_DELETE, SpyBrowser_DeleteHandler);
    for (const ScriptExport& f : kFunction) Script_RegisterExport(&f);
    for (const auto& c : kSortConstant) Script_RegisterConst(c.zName, c.nValue);
}

// Removes every symbol Open registered, then deletes the task type only if Open made one.
void SpyBrowser_Close() {
    for (const auto& f : kFunction) Script_RemoveSymbol(f.zName);
    for (const auto& c : kSortConstant) Script_RemoveSymbol(c.zName);
    if (SpyBrowser_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(SpyBrowser_t.eType);
    SpyBrowser_t = SpyBrowserModule{};
}

QTaskType SpyBrowser_GetQTaskType() { return SpyBrowser_t.eType; }

QTask* SpyBrowser_New(QTask* parent) {
    if (SpyBrowser_t.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    return QTask_NewFn(parent, SpyBrowser_t.eType, nullptr);
}

SpyBrowserQTask* SpyBrowser_Get() { return SpyBrowser_t.ptBrowser; }

// The address goes straight to the server list (null or empty means broadcast); the ports take
// effect from the next LAN search.
void SpyBrowser_SetLANTarget(const char* address, int32_t firstPort, int32_t lastPort) {
    ServerListSetLANAddress(address);
    SpyBrowser_t.nLANFirstPort = firstPort;
    SpyBrowser_t.nLANLastPort = lastPort;
}

void SpyBrowser_ClearSelection(SpyBrowserQTask* browser) { browser->nSelected = -1; }

// Clears the counts, the selection and the list first, so servers from the last search vanish.
// Internet searches re-read the master from the server info each time and send status queries; LAN
// searches query every port of the range (delta 1). The state is set even when the update fails,
// and the result is kept for SpyBrowser_IsSearchError.
void SpyBrowser_StartUpdate(SpyBrowserQTask* b, int32_t isInternet) {
    b->nTotalPlayers = 0;
    b->nServers = 0;
    b->nNamedServers = 0;
    SpyBrowser_ClearSelection(b);
    ServerListClear(b->ptList);
    int32_t result = GE_NOERROR;
    if (isInternet) {
        ServerListSetMaster(Query_GetServerInfo()->pfGetMaster());
        result = ServerListUpdate2(b->ptList, 1, nullptr, qt_status);
        Log("GameSpy Internet search initated: %d, %s\n", result, ServerListErrorDesc(b->ptList, result));
        b->eState = SPYBROWSER_INTERNET;
    } else {
        result = ServerListLANUpdate(b->ptList, 1, SpyBrowser_t.nLANFirstPort, SpyBrowser_t.nLANLastPort, 1);
        Log("GameSpy LAN search initated: %d, %s\n", result, ServerListErrorDesc(b->ptList, result));
        b->eState = SPYBROWSER_LAN;
    }
    b->nResult = result;
    // The first step runs 1 ms later.
    b->nLastUpdate = Timer_Read() - (SPYBROWSER_UPDATE_INTERVAL - 1);
}

// Steps the list at most once per update interval. Unsigned subtraction keeps the check right
// across timer wrap: a last update of -16 and a now of 16 give 32 elapsed.
void SpyBrowser_ThinkList(QTask* task) {
    auto* b = reinterpret_cast<SpyBrowserQTask*>(task);
    if (!b || b->eState == SPYBROWSER_IDLE) return;
    const int32_t now = Timer_Read();
    if (static_cast<uint32_t>(now) - static_cast<uint32_t>(b->nLastUpdate) < SPYBROWSER_UPDATE_INTERVAL) return;
    ServerListThink(b->ptList);
    b->nLastUpdate = now;
    // While queries are still in flight the state stays put; the chain below advances only on an
    // idle list.
    if (!IsServerListIdling(b->ptList)) return;
    // Internet: first info-query servers that sent no maxplayers; when those finish, drop the
    // still-silent ones and status-query the rest; when that finishes (the default case, reached
    // from STATUS), drop silent servers again and idle. LAN: drop silent servers and idle.
    switch (b->eState) {
        case SPYBROWSER_LAN:
            SpyBrowser_RemoveUnresponsive(b);
            b->eState = SPYBROWSER_IDLE;
            break;
        case SPYBROWSER_INTERNET:
            SpyBrowser_RefreshUnresponsive(b);
            b->eState = SPYBROWSER_REQUERY;
            break;
        case SPYBROWSER_REQUERY:
            SpyBrowser_RemoveUnresponsive(b);
            SpyBrowser_StatusRefreshList(b);
            b->eState = SPYBROWSER_STATUS;
            break;
        default:
            SpyBrowser_RemoveUnresponsive(b);
            b->eState = SPYBROWSER_IDLE;
            break;
    }
}

// A server counts as unresponsive when it reports no or zero maxplayers, or its ping still reads
// SL_SILENT_PING. The index moves on only when a server stays, because removal shifts the later
// servers down: with A, B silent and C answering, i = 0 removes A, then B, then keeps C.
void SpyBrowser_RemoveUnresponsive(SpyBrowserQTask* b) {
    // One pass leaves what rescanning from the start after each removal would.
    for (int32_t i = 0; i < ServerListCount(b->ptList);) {
        GServer s = ServerListGetServer(b->ptList, i);
        if (ServerGetIntValue(s, "maxplayers", 0) == 0 || ServerGetIntValue(s, "ping", SL_SILENT_PING) == SL_SILENT_PING)
            ServerListRemoveServer(b->ptList, ServerGetAddress(s), ServerGetQueryPort(s));
        else
            ++i;
    }
}

// The servers queried here stay listed with SL_SILENT_PING until they answer, so the REQUERY
// step's removal drops those that never do.
void SpyBrowser_RefreshUnresponsive(SpyBrowserQTask* b) {
    for (int32_t i = 0; i < ServerListCount(b->ptList); ++i) {
        GServer s = ServerListGetServer(b->ptList, i);
        if (ServerGetIntValue(s, "maxplayers", 0) == 0)
            ServerListAuxUpdate(b->ptList, ServerGetAddress(s), ServerGetQueryPort(s), 1, qt_info);
    }
}

// Re-queries every listed server; since each ping reads SL_SILENT_PING until its reply, servers
// that stay silent are removed when the list next idles.
void SpyBrowser_StatusRefreshList(SpyBrowserQTask* b) {
    for (int32_t i = 0; i < ServerListCount(b->ptList); ++i) {
        GServer s = ServerListGetServer(b->ptList, i);
        ServerListAuxUpdate(b->ptList, ServerGetAddress(s), ServerGetQueryPort(s), 1, qt_status);
    }
}

// Only logs a state change to a state beyond sl_querying; other messages are ignored.
void SpyBrowser_ListCallBack(GServerList list, int32_t msg, void*, void*, void*) {
    if (msg == LIST_STATECHANGED && ServerListState(list) > sl_querying) Log("?UNKNOWN STATE\n");
}

// Columns in order: dedicated flag, password flag, host name (34), version (7), map (19), team
// damage, players as "n/max" or "-" when maxplayers is under 1, and ping.
void SpyBrowser_FormatRow(GServer s, SpyBrowserRow* row) {
    auto& t = row->aacText;
    CopyCut(t[0], ServerGetIntValue(s, "dedicated", 0) ? "D" : "", 1);
    CopyCut(t[1], ServerGetIntValue(s, "password", 0) ? "P" : "", 1);
    CopyCut(t[2], ServerGetStringValue(s, "hostname", "-"), 34);
    CopyCut(t[3], ServerGetStringValue(s, "gamever", "-"), 7);
    CopyCut(t[4], ServerGetStringValue(s, "mapname", "-"), 19);
    CopyCut(t[5], ServerGetStringValue(s, "teamdamage", "-"), SPYBROWSER_COLUMN_TEXT - 1);
    const int32_t maxPlayers = ServerGetIntValue(s, "maxplayers", 0);
    if (maxPlayers < 1) {
        CopyCut(t[6], "-", 1);
    } else {
        char players[32];
        std::snprintf(players, sizeof players, "%d/%d", ServerGetIntValue(s, "numplayers", 0), maxPlayers);
        CopyCut(t[6], players, 9);
    }
    const int32_t ping = ServerGetPing(s);
    // A ping of SL_SILENT_PING or more shows "-", so servers that have not answered show no
    // number.
    if (ping > SL_SILENT_PING - 1) CopyCut(t[7], "-", 1);
    else std::snprintf(t[7], sizeof t[7], "%d", ping);
}

// Rebuilds every row from the list and recounts the totals. A server counts as named unless its
// hostname is missing (which reads as "(NONE)") or is literally "(NONE)".
void SpyBrowser_FillColumnView(SpyBrowserQTask* b) {
    View()->pfClearRows();
    const int32_t count = ServerListCount(b->ptList);
    b->nServers = count;
    int32_t named = 0;
    int64_t players = 0;
    SpyBrowserRow row;
    for (int32_t i = 0; i < count; ++i) {
        GServer s = ServerListGetServer(b->ptList, i);
        const int32_t entry = View()->pfAddRow();
        SpyBrowser_FormatRow(s, &row);
        for (int32_t c = 0; c < SPYBROWSER_COLUMNS; ++c) View()->pfSetCell(entry, row.aacText[c], c);
        if (std::strcmp(ServerGetStringValue(s, "hostname", "(NONE)"), "(NONE)") != 0) ++named;
        // Reported counts are the servers' word: negative ones add nothing.
        players += std::max(0, ServerGetIntValue(s, "numplayers", 0));
    }
    b->nNamedServers = named;
    // The sum is kept in 64 bits and capped, so many large reported counts cannot overflow the
    // field.
    b->nTotalPlayers = static_cast<int32_t>(std::min<int64_t>(players, INT32_MAX));
    // Clears the view's selection when the browser has none, then clears the browser's when the
    // view has none, keeping both in step after a refill.
    if (b->nSelected == -1) View()->pfClearSelection();
    if (!View()->pfIsSelection()) SpyBrowser_ClearSelection(b);
}

// Out of range gives null and so 0. Otherwise a server is enabled only when its reported gamever
// equals this program's version string exactly and its query port is positive.
int32_t SpyBrowser_IsItemEnabled(SpyBrowserQTask* b, int32_t index) {
    GServer s = ServerListGetServer(b->ptList, index);
    if (!s) return 0;
    return std::strcmp(ServerGetStringValue(s, "gamever", "?NO VER"), App_GetVersionNumberString()) == 0 &&
                   ServerGetQueryPort(s) > 0
               ? 1
               : 0;
}

// Leaves empty text when there is no valid selection. The address shows "addr:27910" when both
// ports match, or "addr:[27910]" with the game port when it differs from the query port.
void SpyBrowser_ServerDetails(SpyBrowserQTask* b, char* out, int32_t size) {
    if (!out || size <= 0) return;
    out[0] = 0;
    if (!IsSelectionInList(b)) return;
    GServer s = ServerListGetServer(b->ptList, b->nSelected);
    const int32_t queryPort = ServerGetQueryPort(s);
    // A server that reports no game port takes it on its query port.
    const int32_t hostPort = ServerGetIntValue(s, "hostport", queryPort);
    char address[48];
    if (queryPort == hostPort) std::snprintf(address, sizeof address, "%s:%d", ServerGetAddress(s), queryPort);
    else std::snprintf(address, sizeof address, "%s:[%d]", ServerGetAddress(s), hostPort);
    std::snprintf(out, static_cast<size_t>(size), "roundtime_%s  %s  balance_%s  snipers_%s  spectate_%s  IP_%s",
                  ServerGetStringValue(s, "timeleft", "?"), ServerGetStringValue(s, "mapstat", "?"),
                  ServerGetStringValue(s, "autobalance", "?"), ServerGetStringValue(s, "sniper", "?"),
                  ServerGetStringValue(s, "specmode", "?"), address);
}

// Clears the selection first, since the row order changes and the old index would name another
// server.
void SpyBrowser_Sort(SpyBrowserQTask* b, int32_t method) {
    SpyBrowser_ClearSelection(b);
    if (method < 0 || method >= kSortMethods) LDebug_Fatal("Bad sort method");
    const SortMethod& m = kSortMethod[method];
    ServerListSort(b->ptList, m.isAscending, m.zKey, m.eCompare);
}

// Copies the selected server's address and join port into the app context, then the player name,
// and logs the connect.
void SpyBrowser_SetSocket(SpyBrowserQTask* b) {
    if (!IsSelectionInList(b)) return;
    GServer s = ServerListGetServer(b->ptList, b->nSelected);
    AppContext_SetIP(ServerGetAddress(s));
    AppContext_SetPort(JoinPort(s));
    SetPlayerFromConfig();
    Log("%s connecting to %s:%d...\n", AppContext_GetPlayer(), AppContext_GetIP(), AppContext_GetPort());
}

int32_t SpyBrowser_ParseManualSocket(const char* text, char* ip, int32_t* port) {
    if (!text) return 0;
    int32_t a = -1, b = -1, c = -1, d = -1, p = -1, used = 0;
    if (std::sscanf(text, "%d.%d.%d.%d:%d%n", &a, &b, &c, &d, &p, &used) != 5 || text[used] != 0) return 0;
    for (const int32_t part : {a, b, c, d})
        if (part < 0 || part > 255) return 0;
    if (p < 1 || p > 65535) return 0;
    if (ip) std::snprintf(ip, 16, "%d.%d.%d.%d", a, b, c, d);
    if (port) *port = p;
    return 1;
}

// Invalid text leaves the app context unchanged, yet the log still prints whatever address it
// already held.
void SpyBrowser_SetManualSocket(const char* text) {
    char ip[16];
    int32_t port = 0;
    if (SpyBrowser_ParseManualSocket(text, ip, &port)) {
        AppContext_SetIP(ip);
        AppContext_SetPort(port);
        SetPlayerFromConfig();
    }
    Log("%s manually connecting to %s:%d...\n", AppContext_GetPlayer(), AppContext_GetIP(), AppContext_GetPort());
}

void SpyBrowser_PlayersOnlineText(SpyBrowserQTask* b, char* out, int32_t size) {
    // Shows the total cached by the last SpyBrowser_FillColumnView, not a live count.
    std::snprintf(out, static_cast<size_t>(size), "%d", b->nTotalPlayers);
}

void SpyBrowser_ServersOnlineText(SpyBrowserQTask* b, char* out, int32_t size) {
    // Named servers over all servers, both from the last fill.
    std::snprintf(out, static_cast<size_t>(size), "%d / %d", b->nNamedServers, b->nServers);
}

// GE_BUSY does not count, so starting a search while one runs shows no error.
int32_t SpyBrowser_IsSearchError(SpyBrowserQTask* b) {
    return b->nResult != GE_NOERROR && b->nResult != GE_BUSY ? 1 : 0;
}

// Shows the localized connection-problem text on an error, and nothing otherwise.
void SpyBrowser_SearchStatusText(SpyBrowserQTask* b, char* out, int32_t size) {
    std::snprintf(out, static_cast<size_t>(size), "%s",
                  SpyBrowser_IsSearchError(b) ? View()->pfLocalize("/CONNECTION_PROBLEM") : "");
}
