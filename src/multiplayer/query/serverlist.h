// The client's server list: finds servers on the local network, queries each
// with the backslash queries the servers' query layer answers, stores every
// key a server reports with its measured ping, and sorts the list.
//
// A LAN search sends a status query to each port of a range on the LAN
// address (the broadcast address unless ServerListSetLANAddress names
// another); every answer from a port of the range adds its sender. A reply may
// come in several datagrams; a query is done once every part up to the one
// carrying "\final\" has arrived, or when its time is up. Each datagram is
// parsed on its own; keys and values are cut to SL_MAX_KEY and SL_MAX_VALUE,
// a server keeps at most SL_MAX_KEYS keys and the list at most SL_MAX_SERVERS
// servers. Replies count only from an address and port with a query in flight.
//
// Fetching a master list is not supported: an internet update fails with
// GE_NODNS when no master is set and with GE_NOCONNECT otherwise.
#pragma once
#include <cstdint>

constexpr int32_t SL_MAX_SERVERS = 256;
constexpr int32_t SL_MAX_KEYS = 128;
constexpr int32_t SL_MAX_KEY = 32;    // bytes with the end
constexpr int32_t SL_MAX_VALUE = 64;  // bytes with the end
// Most queries one search can hold (a LAN range is cut to SL_MAX_SERVERS ports).
constexpr int32_t SL_MAX_QUERIES = 2 * SL_MAX_SERVERS;
// Ping of a server that has not answered its last query.
constexpr int32_t SL_SILENT_PING = 9999;
constexpr int32_t SL_DEFAULT_TIMEOUT = 2000;  // ms a query waits for its reply

enum GError : int32_t {
    GE_NOERROR = 0,
    GE_NOSOCKET = 1,    // the list's socket cannot be made
    GE_NODNS = 2,       // no usable master server address
    GE_NOCONNECT = 3,   // the master list cannot be fetched
    GE_BUSY = 4,        // the list is already updating
    GE_DATAERROR = 5,   // a bad address, port range or query type
};

enum GServerListState : int32_t {
    sl_idle = 0,
    sl_listxfer = 1,  // fetching a master list
    sl_lanlist = 2,   // LAN search
    sl_querying = 3,  // querying listed servers
};

// Callback messages.
enum : int32_t {
    LIST_STATECHANGED = 1,  // param1: the new state
    LIST_SERVERADDED = 2,   // param1: the server
};

// Query types: "\basic\", "\info\", "\rules\", "\players\", "\info\\rules\",
// "\status\".
enum : int32_t { qt_basic = 0, qt_info = 1, qt_rules = 2, qt_players = 3, qt_info_rules = 4, qt_status = 5 };

// Compare modes of ServerListSort.
enum : int32_t { cm_int = 0, cm_float = 1, cm_strcase = 2, cm_stricase = 3 };

struct ServerListImplementation;
struct ServerImplementation;
using GServerList = ServerListImplementation*;
using GServer = ServerImplementation*;

using ListCallBackFn = void (*)(GServerList list, int32_t msg, void* instance, void* param1, void* param2);

// A list that runs at most maxconcupdates queries at a time (1 to
// SL_MAX_QUERIES). The names and key are kept for the master list.
GServerList ServerListNew(const char* gamename, const char* enginename, const char* seckey, int32_t maxconcupdates,
                          ListCallBackFn callback, void* instance);
void ServerListFree(GServerList list);
// Forgets every server and every query; the list idles.
void ServerListClear(GServerList list);

// Internet update: fetch the master list and query each server with querytype.
int32_t ServerListUpdate2(GServerList list, int32_t async, const char* filter, int32_t querytype);
// LAN update: a status query to every delta-th port from startport to endport.
int32_t ServerListLANUpdate(GServerList list, int32_t async, int32_t startport, int32_t endport, int32_t delta);
// Queries one server (added when not listed) with querytype; its ping reads
// SL_SILENT_PING until it answers.
int32_t ServerListAuxUpdate(GServerList list, const char* ip, int32_t port, int32_t async, int32_t querytype);
// Reads replies, times out queries, sends due queries; idles when all are done.
int32_t ServerListThink(GServerList list);
int32_t IsServerListIdling(GServerList list);
GServerListState ServerListState(GServerList list);
const char* ServerListErrorDesc(GServerList list, int32_t error);

int32_t ServerListCount(GServerList list);
// Null outside 0 .. count - 1.
GServer ServerListGetServer(GServerList list, int32_t index);
void ServerListRemoveServer(GServerList list, const char* ip, int32_t port);
// Stable sort by the key's value; "ping" is the measured ping.
void ServerListSort(GServerList list, int32_t ascending, const char* sortkey, int32_t comparemode);

// Dotted text of the server's address.
const char* ServerGetAddress(GServer server);
int32_t ServerGetQueryPort(GServer server);
int32_t ServerGetPing(GServer server);
// A reported key's value ("ping": the measured ping); the default when the
// server did not report it.
int32_t ServerGetIntValue(GServer server, const char* key, int32_t idefault);
double ServerGetFloatValue(GServer server, const char* key, double fdefault);
const char* ServerGetStringValue(GServer server, const char* key, const char* sdefault);

// Stores the keys of one reply datagram in the server. Returns 0 when the
// datagram is no reply; else 1, plus 2 when it carries "\final\". *part gets
// the part number of its "\queryid\N.M" (0 when it has none).
int32_t ServerParseReply(GServer server, const char* data, int32_t length, int32_t* part);

// The master server "host:port" of internet updates (empty: none).
void ServerListSetMaster(const char* hostport);
// The address LAN updates go to: dotted IPv4 text; null or empty: the
// broadcast address.
void ServerListSetLANAddress(const char* ip);
// Milliseconds a query waits for its reply (at least 1).
void ServerListSetTimeout(int32_t milliseconds);

// Counters since the list was made: query datagrams sent, reply datagrams
// taken, datagrams dropped (no query in flight for the sender, no reply, or
// no room in the list).
struct ServerListCounters {
    int32_t nSent;
    int32_t nReplies;
    int32_t nDropped;
};
ServerListCounters ServerListGetCounters(GServerList list);
