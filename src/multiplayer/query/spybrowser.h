// Server browser of the join menus: the SpyBrowser task (a child of the
// network manager) searches the local network or the master list through the
// server list, removes servers that stay silent, and gives the menu scripts
// the list as a column view, its counts and details, sorting, and the join
// target.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "multiplayer/query/serverlist.h"

enum SpyBrowserState : int32_t {
    SPYBROWSER_IDLE = 0,
    SPYBROWSER_LAN = 1,
    SPYBROWSER_INTERNET = 2,
    SPYBROWSER_REQUERY = 3,  // re-query of servers that did not answer
    SPYBROWSER_STATUS = 4,   // final status query of every listed server
};

enum SpyBrowserSort : int32_t {
    SPYBROWSER_SORT_PING = 0,
    SPYBROWSER_SORT_NUMPLAYERS = 1,
    SPYBROWSER_SORT_FF = 2,
    SPYBROWSER_SORT_HOSTNAME = 3,
    SPYBROWSER_SORT_MAPNAME = 4,
    SPYBROWSER_SORT_VERSION = 5,
    SPYBROWSER_SORT_PASSWORD = 6,
    SPYBROWSER_SORT_DEDICATED = 7,
};

constexpr int32_t SPYBROWSER_MAX_CONCURRENT = 10;
constexpr int32_t SPYBROWSER_UPDATE_INTERVAL = 11;  // ms between list steps
constexpr int32_t SPYBROWSER_LAN_FIRST_PORT = 26001;
constexpr int32_t SPYBROWSER_LAN_LAST_PORT = 26011;
constexpr int32_t SPYBROWSER_COLUMNS = 8;
constexpr int32_t SPYBROWSER_COLUMN_TEXT = 64;
constexpr int32_t SPYBROWSER_TEXT_SIZE = 512;

struct SpyBrowserQTask {
    QTask tQTask;
    GServerList ptList;
    int32_t eState;
    int32_t nSelected;  // -1 none
    int32_t nLastUpdate;
    int32_t nMaxPing;
    int32_t nTotalPlayers;
    int32_t nServers;
    int32_t nNamedServers;  // servers that report a host name
    int32_t nResult;        // of the last search start
};

// One row of the column view.
struct SpyBrowserRow {
    char aacText[SPYBROWSER_COLUMNS][SPYBROWSER_COLUMN_TEXT];
};

// The menu widgets the browser fills and its texts' translation, installed by
// the interface (the browser itself draws nothing). Until one is installed the
// browser shows nothing and texts stay untranslated.
struct SpyBrowserView {
    void (*pfClearRows)();
    int32_t (*pfAddRow)();
    void (*pfSetCell)(int32_t row, const char* text, int32_t column);
    void (*pfClearSelection)();
    int32_t (*pfIsSelection)();
    // The input box's text, and the text of the menu text being drawn.
    void (*pfSetInputText)(const char* text);
    void (*pfSetMenuText)(const char* text);
    const char* (*pfLocalize)(const char* key);
};
// Null restores the empty view.
void SpyBrowser_SetView(const SpyBrowserView* view);

void SpyBrowser_Open();
void SpyBrowser_Close();
QTaskType SpyBrowser_GetQTaskType();
QTask* SpyBrowser_New(QTask* parent);
// The browser task the script functions act on, or null.
SpyBrowserQTask* SpyBrowser_Get();

// Where LAN searches look: address (null or empty: the broadcast address) and
// port range. The defaults are the broadcast address and 26001 to 26011.
void SpyBrowser_SetLANTarget(const char* address, int32_t firstPort, int32_t lastPort);

void SpyBrowser_StartUpdate(SpyBrowserQTask* browser, int32_t isInternet);
// One step of the search; the network manager calls it every cycle.
void SpyBrowser_ThinkList(QTask* task);
void SpyBrowser_RemoveUnresponsive(SpyBrowserQTask* browser);
void SpyBrowser_RefreshUnresponsive(SpyBrowserQTask* browser);
void SpyBrowser_StatusRefreshList(SpyBrowserQTask* browser);
void SpyBrowser_ListCallBack(GServerList list, int32_t msg, void* instance, void* param1, void* param2);
void SpyBrowser_ClearSelection(SpyBrowserQTask* browser);

// The row the column view shows for a server.
void SpyBrowser_FormatRow(GServer server, SpyBrowserRow* row);
void SpyBrowser_FillColumnView(SpyBrowserQTask* browser);
// 1 when the server at the index can be joined.
int32_t SpyBrowser_IsItemEnabled(SpyBrowserQTask* browser, int32_t index);
// The details text of the selected server; empty with none.
void SpyBrowser_ServerDetails(SpyBrowserQTask* browser, char* out, int32_t size);
// Sorts by a sort constant; any other value is a fatal internal fault.
void SpyBrowser_Sort(SpyBrowserQTask* browser, int32_t method);
void SpyBrowser_SetSocket(SpyBrowserQTask* browser);
// 1 when the text reads "a.b.c.d:port" with parts 0 to 255 and a port of 1 to
// 65535; the address goes to ip (16 bytes) and the port to port.
int32_t SpyBrowser_ParseManualSocket(const char* text, char* ip, int32_t* port);
void SpyBrowser_SetManualSocket(const char* text);
// The menu texts.
void SpyBrowser_PlayersOnlineText(SpyBrowserQTask* browser, char* out, int32_t size);
void SpyBrowser_ServersOnlineText(SpyBrowserQTask* browser, char* out, int32_t size);
void SpyBrowser_SearchStatusText(SpyBrowserQTask* browser, char* out, int32_t size);
int32_t SpyBrowser_IsSearchError(SpyBrowserQTask* browser);
