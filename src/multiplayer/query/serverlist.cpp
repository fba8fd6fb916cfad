/*
 * Implements the server browser's list. A list object owns a fixed pool of server records handed
 * out from a free stack, an array of the records in use in display order, and a queue of queries
 * for the running update. ServerListLANUpdate queues status probes over a port range at the LAN or
 * broadcast address, and ServerListAuxUpdate queues one query to a named server. ServerListThink
 * drives each update: it reads replies on a side socket, times out old queries, sends pending ones
 * up to the concurrency limit, and returns to idle when none remain open. Replies fill per-server
 * key/value tables, while added servers and state changes go to the callback.
 */
#include "multiplayer/query/serverlist.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "foundation/timer.h"
#include "multiplayer/network/network.h"

namespace {

// Longest datagram read; a longer one is cut, as the transport does.
constexpr int32_t SL_MAX_DATAGRAM = 16383;
// 255.255.255.255, the same number in either byte order.
constexpr uint32_t SL_BROADCAST = 0xFFFFFFFFu;
// Datagrams read by one think, so that a flood cannot hold the cycle.
constexpr int32_t SL_MAX_READS = 256;
// nPartsSeen has one bit per part, so a part number outside 1–32 is counted as part 1.
constexpr int32_t SL_MAX_PARTS = 32;
constexpr int32_t SL_MAX_NAME = 64;

// Both texts stay terminated, because CopyField cuts longer fields before StoreKey copies them.
struct KeyValue {
    char zKey[SL_MAX_KEY];
    char zValue[SL_MAX_VALUE];
};

// A query only moves forward: pending, then sent, then done. A pending query whose send fails goes
// straight to done.
enum QueryState : uint8_t { QUERY_PENDING, QUERY_SENT, QUERY_DONE };

struct Query {
    uint32_t nAddress;  // network order
    uint16_t nPort;     // host order
    uint8_t eState;
    uint8_t isBroadcast;  // answers come from any host; done when its time is up
    // Indexes kQueryText directly.
    int32_t eType;
    // Timer_Read time of the send; both the ping and the timeout count from it.
    int32_t nSentAt;
    uint32_t nPartsSeen;  // bit n - 1: part n arrived
    int32_t nFinalPart;   // 0 until "\final\" arrived
    ServerImplementation* ptServer;  // null until a LAN probe's first answer
};

// Module-wide settings shared by every list. The LAN address is read when a LAN update starts, and
// the timeout on every think.
struct Settings {
    char zMaster[256] = "";
    // Kept but ignored while isLANSet is false, so clearing the LAN address returns probes to
    // broadcast.
    uint32_t nLANAddress = SL_BROADCAST;  // network order after the first set
    int32_t nTimeout = SL_DEFAULT_TIMEOUT;
    bool isLANSet = false;
};

Settings ServerList_t;

// Indexed by eType. ServerListAuxUpdate checks that the type lies within qt_basic..qt_status, and
// ServerListLANUpdate always uses qt_status.
const char* const kQueryText[] = {"\\basic\\", "\\info\\", "\\rules\\", "\\players\\", "\\info\\\\rules\\",
                                  "\\status\\"};

uint32_t LANAddress() { return ServerList_t.isLANSet ? ServerList_t.nLANAddress : SL_BROADCAST; }

// The unsigned difference keeps the test right when the millisecond timer wraps: now 10 after
// since −10 is 20 elapsed.
bool IsDue(int32_t now, int32_t since, int32_t wait) {
    return static_cast<uint32_t>(now) - static_cast<uint32_t>(since) >= static_cast<uint32_t>(wait);
}

}  // namespace

// One pool record. Its key table grows with each reply and is emptied only when AddServer reuses
// the record.
struct ServerImplementation {
    uint32_t nAddress;  // network order
    uint16_t nPort;
    char zAddress[16];
    int32_t nPing;
    int32_t nKeys;
    // Backs the text ServerGetStringValue returns for "ping"; it is overwritten by the next such
    // call for this server.
    char zPingText[12];
    KeyValue atKeys[SL_MAX_KEYS];
};

struct ServerListImplementation {
    char zGameName[SL_MAX_NAME];
    char zEngineName[SL_MAX_NAME];
    char zSecretKey[16];
    int32_t nMaxConcurrent;
    ListCallBackFn pfCallback;
    void* pInstance;
    GServerListState eState;
    int nSocket;
    // Servers: the records, then the list order.
    std::unique_ptr<ServerImplementation[]> atServer;
    std::unique_ptr<ServerImplementation*[]> aptFree;
    int32_t nFree;
    // The records in use, nCount of them, in the order added or last sorted.
    ServerImplementation* aptOrder[SL_MAX_SERVERS];
    int32_t nCount;
    // Queries of the running update, in the order made; [nOpen, nNext) may be in flight.
    Query atQuery[SL_MAX_QUERIES];
    int32_t nQueries;
    // nNext is the next query to send. Every query before nOpen is done, and nInFlight counts
    // those in the sent state, capped by nMaxConcurrent.
    int32_t nNext;
    int32_t nOpen;
    int32_t nInFlight;
    ServerListCounters tCounters;
    // The extra byte holds the terminator ReadReplies writes after a full-length read.
    char acBuffer[SL_MAX_DATAGRAM + 1];
};

namespace {

// Reports only real changes; the new state reaches the callback cast to a pointer.
void SetState(GServerList list, GServerListState state) {
    if (list->eState == state) return;
    list->eState = state;
    if (list->pfCallback)
        list->pfCallback(list, LIST_STATECHANGED, list->pInstance, reinterpret_cast<void*>(static_cast<intptr_t>(state)),
                         nullptr);
}

void ResetQueries(GServerList list) {
    list->nQueries = 0;
    list->nNext = 0;
    list->nOpen = 0;
    list->nInFlight = 0;
}

// Opened on first use and kept until ServerListFree, so repeated updates share one socket.
bool OpenSocket(GServerList list) {
    if (list->nSocket >= 0) return true;
    const int32_t s = Network_OpenSideSocket(nullptr, 1, nullptr);
    if (s < 0) return false;
    list->nSocket = s;
    return true;
}

ServerImplementation* FindServer(GServerList list, uint32_t address, uint16_t port) {
    for (int32_t i = 0; i < list->nCount; ++i) {
        ServerImplementation* s = list->aptOrder[i];
        if (s->nAddress == address && s->nPort == port) return s;
    }
    return nullptr;
}

ServerImplementation* AddServer(GServerList list, uint32_t address, uint16_t port) {
    if (ServerImplementation* s = FindServer(list, address, port)) return s;
    if (list->nFree == 0) return nullptr;
    ServerImplementation* s = list->aptFree[--list->nFree];
    s->nAddress = address;
    s->nPort = port;
    uint8_t octets[4];
    std::memcpy(octets, &address, 4);
    std::snprintf(s->zAddress, sizeof s->zAddress, "%u.%u.%u.%u", octets[0], octets[1], octets[2], octets[3]);
    // SL_SILENT_PING marks that no answer has come yet; TakeReply relies on it to time a
    // broadcast's first answer.
    s->nPing = SL_SILENT_PING;
    s->nKeys = 0;
    s->zPingText[0] = 0;
    list->aptOrder[list->nCount++] = s;
    if (list->pfCallback) list->pfCallback(list, LIST_SERVERADDED, list->pInstance, s, nullptr);
    return s;
}

// Clears the record from every query first, so a later reply cannot write into a reused record.
// The caller has already taken it out of aptOrder.
void ForgetServer(GServerList list, ServerImplementation* server) {
    for (int32_t q = 0; q < list->nQueries; ++q)
        if (list->atQuery[q].ptServer == server) list->atQuery[q].ptServer = nullptr;
    list->aptFree[list->nFree++] = server;
}

// Fails when the query array is full. An SL_BROADCAST address makes a probe that is matched by
// port alone.
Query* AddQuery(GServerList list, uint32_t address, uint16_t port, int32_t type, ServerImplementation* server) {
    if (list->nQueries >= SL_MAX_QUERIES) return nullptr;
    Query& q = list->atQuery[list->nQueries++];
    q = Query{};
    q.nAddress = address;
    q.nPort = port;
    q.eState = QUERY_PENDING;
    q.eType = type;
    q.ptServer = server;
    q.isBroadcast = address == SL_BROADCAST ? 1 : 0;
    return &q;
}

// Only a sent query leaves nInFlight. nOpen then moves past every done query at the front: with
// queries 0 and 1 done and 2 sent, it goes from 0 to 2.
void FinishQuery(GServerList list, Query& q) {
    if (q.eState == QUERY_SENT) --list->nInFlight;
    q.eState = QUERY_DONE;
    while (list->nOpen < list->nNext && list->atQuery[list->nOpen].eState == QUERY_DONE) ++list->nOpen;
}

// The query in flight that a datagram from the sender answers.
Query* MatchQuery(GServerList list, uint32_t address, uint16_t port) {
    // Only the window [nOpen, nNext) can hold sent queries. The first match wins, so between two
    // sent queries to the same server the older one takes the reply.
    for (int32_t i = list->nOpen; i < list->nNext; ++i) {
        Query& q = list->atQuery[i];
        if (q.eState != QUERY_SENT || q.nPort != port) continue;
        if (q.isBroadcast || q.nAddress == address) return &q;
    }
    return nullptr;
}

// Drops replies that match no query or do not start with a backslash. A unicast query uses the
// record it was made for, while a broadcast finds or adds one by sender.
void TakeReply(GServerList list, uint32_t address, uint16_t port, const char* data, int32_t length, int32_t now) {
    Query* q = MatchQuery(list, address, port);
    if (!q || length < 1 || data[0] != '\\') {
        ++list->tCounters.nDropped;
        return;
    }
    ServerImplementation* server = q->isBroadcast ? FindServer(list, address, port) : q->ptServer;
    if (!server) server = AddServer(list, address, port);
    if (!server) {
        ++list->tCounters.nDropped;
        return;
    }
    if (!q->isBroadcast) q->ptServer = server;
    // The ping counts from the query to its first answer.
    if (q->isBroadcast ? server->nPing == SL_SILENT_PING : q->nPartsSeen == 0 && q->nFinalPart == 0) {
        const int32_t ping = now - q->nSentAt;
        server->nPing = ping < 0 ? 0 : ping >= SL_SILENT_PING ? SL_SILENT_PING - 1 : ping;
    }
    int32_t part = 0;
    const int32_t result = ServerParseReply(server, data, length, &part);
    ++list->tCounters.nReplies;
    // Broadcast probes never finish on replies; only TimeOut ends them.
    if (q->isBroadcast) return;
    if (part < 1 || part > SL_MAX_PARTS) part = 1;
    q->nPartsSeen |= 1u << (part - 1);
    if (result & 2) q->nFinalPart = part;
    if (q->nFinalPart > 0) {
        // all has one bit for each part up to the final one, e.g. final part 3 gives 0b111. The
        // query ends once parts 1–3 have all arrived, in any order.
        const uint32_t all = q->nFinalPart >= 32 ? ~0u : (1u << q->nFinalPart) - 1;
        if ((q->nPartsSeen & all) == all) FinishQuery(list, *q);
    }
}

void ReadReplies(GServerList list, int32_t now) {
    if (list->nSocket < 0) return;
    // Reads at most SL_MAX_READS datagrams per think; a negative result ends the loop.
    for (int32_t i = 0; i < SL_MAX_READS; ++i) {
        NetworkAddress from;
        const int32_t n = Network_ReceiveFrom(list->nSocket, list->acBuffer, SL_MAX_DATAGRAM, &from);
        if (n < 0) return;
        if (!Network_IsIPv4Address(&from)) {
            ++list->tCounters.nDropped;
            continue;
        }
        // Terminates the datagram so the parsing below can stop at a zero byte.
        list->acBuffer[n] = 0;
        TakeReply(list, Network_GetAddressIP(&from), static_cast<uint16_t>(Network_GetAddressPort(&from)), list->acBuffer, n,
                  now);
    }
}

void SendQueries(GServerList list, int32_t now) {
    // Sends in queue order until the concurrency limit; queries no longer pending are skipped.
    while (list->nNext < list->nQueries && list->nInFlight < list->nMaxConcurrent) {
        Query& q = list->atQuery[list->nNext++];
        if (q.eState != QUERY_PENDING) continue;
        uint8_t octets[4];
        std::memcpy(octets, &q.nAddress, 4);
        NetworkAddress to;
        Network_MakeAddress(&to, octets, q.nPort);
        const char* text = kQueryText[q.eType];
        q.eState = QUERY_SENT;
        q.nSentAt = now;
        ++list->nInFlight;
        // Resets the ping so that TakeReply times it again from this send.
        if (q.ptServer) q.ptServer->nPing = SL_SILENT_PING;
        if (Network_SendTo(list->nSocket, text, static_cast<int32_t>(std::strlen(text)), &to) > 0)
            ++list->tCounters.nSent;
        else
            FinishQuery(list, q);  // unreachable: nothing will answer
    }
}

// Ends every sent query older than the timeout; for a broadcast probe this is its normal end.
void TimeOut(GServerList list, int32_t now) {
    for (int32_t i = list->nOpen; i < list->nNext; ++i) {
        Query& q = list->atQuery[i];
        if (q.eState == QUERY_SENT && IsDue(now, q.nSentAt, ServerList_t.nTimeout)) FinishQuery(list, q);
    }
}

bool ParseAddress(const char* ip, uint32_t* address) {
    uint8_t octets[4];
    if (!ip || !Network_ParseAddressText(ip, octets)) return false;
    std::memcpy(address, octets, 4);
    return true;
}

// Copies a field of the datagram, cut to size - 1 bytes and at a zero byte.
void CopyField(char* out, int32_t size, const char* field, int32_t length) {
    int32_t n = 0;
    while (n < length && n < size - 1 && field[n] != 0) {
        out[n] = field[n];
        ++n;
    }
    out[n] = 0;
}

// A repeated key overwrites its value in place, and new keys beyond SL_MAX_KEYS are dropped.
void StoreKey(ServerImplementation* server, const char* key, const char* value) {
    for (int32_t i = 0; i < server->nKeys; ++i) {
        if (std::strcmp(server->atKeys[i].zKey, key) == 0) {
            std::memcpy(server->atKeys[i].zValue, value, std::strlen(value) + 1);
            return;
        }
    }
    if (server->nKeys >= SL_MAX_KEYS) return;
    KeyValue& kv = server->atKeys[server->nKeys++];
    std::memcpy(kv.zKey, key, std::strlen(key) + 1);
    std::memcpy(kv.zValue, value, std::strlen(value) + 1);
}

const char* FindValue(GServer server, const char* key) {
    for (int32_t i = 0; i < server->nKeys; ++i)
        if (std::strcmp(server->atKeys[i].zKey, key) == 0) return server->atKeys[i].zValue;
    return nullptr;
}

// "ping" is answered from the measured time, never from a ping key in a reply.
bool IsPingKey(const char* key) { return std::strcmp(key, "ping") == 0; }

}  // namespace

// The concurrency is clamped to 1..SL_MAX_QUERIES. ServerListClear fills the free stack, and since
// the state starts idle it sends no callback.
GServerList ServerListNew(const char* gamename, const char* enginename, const char* seckey, int32_t maxconcupdates,
                          ListCallBackFn callback, void* instance) {
    auto* list = new ServerListImplementation{};
    std::snprintf(list->zGameName, sizeof list->zGameName, "%s", gamename ? gamename : "");
    std::snprintf(list->zEngineName, sizeof list->zEngineName, "%s", enginename ? enginename : "");
    std::snprintf(list->zSecretKey, sizeof list->zSecretKey, "%s", seckey ? seckey : "");
    list->nMaxConcurrent = std::clamp(maxconcupdates, 1, SL_MAX_QUERIES);
    list->pfCallback = callback;
    list->pInstance = instance;
    list->eState = sl_idle;
    list->nSocket = -1;
    list->atServer = std::make_unique<ServerImplementation[]>(SL_MAX_SERVERS);
    list->aptFree = std::make_unique<ServerImplementation*[]>(SL_MAX_SERVERS);
    ServerListClear(list);
    return list;
}

void ServerListFree(GServerList list) {
    if (!list) return;
    Network_CloseSocket(list->nSocket);
    delete list;
}

// Drops all servers and queries at once. The records are stacked so that the first AddServer takes
// atServer[0].
void ServerListClear(GServerList list) {
    if (!list) return;
    list->nCount = 0;
    list->nFree = SL_MAX_SERVERS;
    for (int32_t i = 0; i < SL_MAX_SERVERS; ++i) list->aptFree[i] = &list->atServer[SL_MAX_SERVERS - 1 - i];
    ResetQueries(list);
    SetState(list, sl_idle);
}

int32_t ServerListUpdate2(GServerList list, int32_t /*async*/, const char* /*filter*/, int32_t querytype) {
    if (!list) return GE_DATAERROR;
    if (list->eState != sl_idle) return GE_BUSY;
    if (querytype < qt_basic || querytype > qt_status) return GE_DATAERROR;
    // The master list's protocol is not spoken: with a master set the list
    // still cannot be fetched.
    return ServerList_t.zMaster[0] == 0 ? GE_NODNS : GE_NOCONNECT;
}

// Queues one status probe per port, from startport in steps of delta, at most SL_MAX_SERVERS of
// them. For example, 2302–2310 with step 4 probes 2302, 2306 and 2310.
int32_t ServerListLANUpdate(GServerList list, int32_t /*async*/, int32_t startport, int32_t endport, int32_t delta) {
    if (!list) return GE_DATAERROR;
    if (list->eState != sl_idle) return GE_BUSY;
    if (startport < 1 || endport > 65535 || startport > endport || delta < 1) return GE_DATAERROR;
    if (!OpenSocket(list)) return GE_NOSOCKET;
    ResetQueries(list);
    const uint32_t address = LANAddress();
    for (int32_t port = startport; port <= endport && list->nQueries < SL_MAX_SERVERS; port += delta)
        AddQuery(list, address, static_cast<uint16_t>(port), qt_status, nullptr);
    SetState(list, sl_lanlist);
    return GE_NOERROR;
}

// Allowed while idle or already querying, so several aux queries can share one run. The server is
// added at once, before it answers.
int32_t ServerListAuxUpdate(GServerList list, const char* ip, int32_t port, int32_t /*async*/, int32_t querytype) {
    if (!list) return GE_DATAERROR;
    uint32_t address = 0;
    if (!ParseAddress(ip, &address) || port < 1 || port > 65535 || querytype < qt_basic || querytype > qt_status)
        return GE_DATAERROR;
    if (list->eState == sl_lanlist || list->eState == sl_listxfer) return GE_BUSY;
    if (!OpenSocket(list)) return GE_NOSOCKET;
    const auto p = static_cast<uint16_t>(port);
    ServerImplementation* server = AddServer(list, address, p);
    if (!server) return GE_BUSY;
    // Starting from idle discards the finished queries of the last run.
    if (list->eState == sl_idle) ResetQueries(list);
    // A server has one query at a time.
    for (int32_t i = list->nOpen; i < list->nQueries; ++i)
        if (list->atQuery[i].ptServer == server && list->atQuery[i].eState != QUERY_DONE) return GE_NOERROR;
    if (!AddQuery(list, address, p, querytype, server)) return GE_BUSY;
    SetState(list, sl_querying);
    return GE_NOERROR;
}

// Replies are read before timeouts, so an answer that has arrived is taken first, and queries are
// sent last. Once every query is done, the list returns to idle.
int32_t ServerListThink(GServerList list) {
    if (!list || list->eState == sl_idle) return GE_NOERROR;
    const int32_t now = Timer_Read();
    ReadReplies(list, now);
    TimeOut(list, now);
    if (list->nSocket >= 0) SendQueries(list, now);
    if (list->nOpen >= list->nQueries) {
        ResetQueries(list);
        SetState(list, sl_idle);
    }
    return GE_NOERROR;
}

int32_t IsServerListIdling(GServerList list) { return !list || list->eState == sl_idle ? 1 : 0; }

GServerListState ServerListState(GServerList list) { return list ? list->eState : sl_idle; }

const char* ServerListErrorDesc(GServerList /*list*/, int32_t error) {
    switch (error) {
        case GE_NOERROR: return "No error";
        case GE_NOSOCKET: return "Unable to create a socket";
        case GE_NODNS: return "No master server address";
        case GE_NOCONNECT: return "Unable to fetch the master server list";
        case GE_BUSY: return "The server list is busy";
        case GE_DATAERROR: return "Bad address, port range or query type";
        default: return "Unknown error";
    }
}

int32_t ServerListCount(GServerList list) { return list ? list->nCount : 0; }

GServer ServerListGetServer(GServerList list, int32_t index) {
    if (!list || index < 0 || index >= list->nCount) return nullptr;
    return list->aptOrder[index];
}

void ServerListRemoveServer(GServerList list, const char* ip, int32_t port) {
    uint32_t address = 0;
    if (!list || !ParseAddress(ip, &address) || port < 1 || port > 65535) return;
    for (int32_t i = 0; i < list->nCount; ++i) {
        ServerImplementation* s = list->aptOrder[i];
        if (s->nAddress != address || s->nPort != port) continue;
        std::memmove(&list->aptOrder[i], &list->aptOrder[i + 1],
                     static_cast<size_t>(list->nCount - i - 1) * sizeof list->aptOrder[0]);
        --list->nCount;
        ForgetServer(list, s);
        return;
    }
}

// The sort is stable, so equal servers keep their prior order, and descending order only flips the
// comparison. Ping sorts like any key through the value getters.
void ServerListSort(GServerList list, int32_t ascending, const char* sortkey, int32_t comparemode) {
    if (!list || !sortkey || list->nCount < 2) return;
    ServerImplementation** begin = list->aptOrder;
    ServerImplementation** end = begin + list->nCount;
    const auto before = [&](GServer a, GServer b) -> bool {
        int order = 0;
        switch (comparemode) {
            case cm_int: {
                const int32_t x = ServerGetIntValue(a, sortkey, 0);
                const int32_t y = ServerGetIntValue(b, sortkey, 0);
                order = x < y ? -1 : x > y ? 1 : 0;
                break;
            }
            case cm_float: {
                const double x = ServerGetFloatValue(a, sortkey, 0);
                const double y = ServerGetFloatValue(b, sortkey, 0);
                order = x < y ? -1 : x > y ? 1 : 0;
                break;
            }
            case cm_strcase:
                order = std::strcmp(ServerGetStringValue(a, sortkey, ""), ServerGetStringValue(b, sortkey, ""));
                break;
            default:
                order = strcasecmp(ServerGetStringValue(a, sortkey, ""), ServerGetStringValue(b, sortkey, ""));
                break;
        }
        return ascending ? order < 0 : order > 0;
    };
    std::stable_sort(begin, end, before);
}

const char* ServerGetAddress(GServer server) { return server ? server->zAddress : ""; }
int32_t ServerGetQueryPort(GServer server) { return server ? server->nPort : 0; }
int32_t ServerGetPing(GServer server) { return server ? server->nPing : SL_SILENT_PING; }

// A value that does not start with a number reads as 0, and numbers out of range are clamped to
// int32.
int32_t ServerGetIntValue(GServer server, const char* key, int32_t idefault) {
    if (!server || !key) return idefault;
    if (IsPingKey(key)) return server->nPing;
    const char* value = FindValue(server, key);
    if (!value) return idefault;
    const long n = std::strtol(value, nullptr, 10);
    return static_cast<int32_t>(std::clamp<long>(n, INT32_MIN, INT32_MAX));
}

double ServerGetFloatValue(GServer server, const char* key, double fdefault) {
    if (!server || !key) return fdefault;
    if (IsPingKey(key)) return server->nPing;
    const char* value = FindValue(server, key);
    return value ? std::strtod(value, nullptr) : fdefault;
}

const char* ServerGetStringValue(GServer server, const char* key, const char* sdefault) {
    if (!server || !key) return sdefault;
    if (IsPingKey(key)) {
        std::snprintf(server->zPingText, sizeof server->zPingText, "%d", server->nPing);
        return server->zPingText;
    }
    const char* value = FindValue(server, key);
    return value ? value : sdefault;
}

// Returns 0 for a non-reply, and otherwise 1, with the value 2 added when "\final\" appears. *part
// receives the M of "\queryid\N.M", or 1 when the value has no dot.
int32_t ServerParseReply(GServer server, const char* data, int32_t length, int32_t* part) {
    if (part) *part = 0;
    if (!server || !data || length < 1 || data[0] != '\\') return 0;
    int32_t result = 1;
    char key[SL_MAX_KEY];
    char value[SL_MAX_VALUE];
    int32_t at = 0;  // at a backslash that starts a key
    while (at < length) {
        const int32_t keyStart = at + 1;
        int32_t keyEnd = keyStart;
        while (keyEnd < length && data[keyEnd] != '\\') ++keyEnd;
        int32_t valueStart = keyEnd < length ? keyEnd + 1 : length;
        int32_t valueEnd = valueStart;
        while (valueEnd < length && data[valueEnd] != '\\') ++valueEnd;
        at = valueEnd;
        CopyField(key, sizeof key, data + keyStart, keyEnd - keyStart);
        // An empty key, as in "\\", is skipped together with its value.
        if (key[0] == 0) continue;
        // "final" takes no value, and the empty field after it is consumed, so
        // "\final\\queryid\3.2" still yields its queryid.
        if (std::strcmp(key, "final") == 0) {
            result |= 2;
            continue;
        }
        CopyField(value, sizeof value, data + valueStart, valueEnd - valueStart);
        if (std::strcmp(key, "queryid") == 0) {
            const char* dot = std::strchr(value, '.');
            // "3.2" gives part 2; the number is clamped to 0..1000.
            if (part) *part = dot ? static_cast<int32_t>(std::clamp<long>(std::strtol(dot + 1, nullptr, 10), 0, 1000)) : 1;
            continue;
        }
        StoreKey(server, key, value);
    }
    return result;
}

void ServerListSetMaster(const char* hostport) {
    std::snprintf(ServerList_t.zMaster, sizeof ServerList_t.zMaster, "%s", hostport ? hostport : "");
}

void ServerListSetLANAddress(const char* ip) {
    uint32_t address = 0;
    // A null, empty or unparsable address switches probes back to broadcast.
    if (ip && ip[0] && ParseAddress(ip, &address)) {
        ServerList_t.nLANAddress = address;
        ServerList_t.isLANSet = true;
    } else {
        ServerList_t.isLANSet = false;
    }
}

// Timeouts below 1 ms become 1.
void ServerListSetTimeout(int32_t milliseconds) { ServerList_t.nTimeout = milliseconds < 1 ? 1 : milliseconds; }

ServerListCounters ServerListGetCounters(GServerList list) { return list ? list->tCounters : ServerListCounters{}; }
