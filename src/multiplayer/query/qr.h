// The server's GameSpy query-and-reporting layer: answers the backslash
// queries of server browsers on the game socket from four reply callbacks, and
// announces the server to a master server with heartbeats.
//
// Queries: "\basic\", "\info\", "\rules\", "\players\", "\status\" (all four)
// and "\echo\<text>\", several per datagram, answered in order, each kind at
// most once per datagram. Replies are "\key\value" pairs cut at pair bounds
// into datagrams of at most QR_MAX_DATAGRAM bytes; each ends with
// "\queryid\N.M" (N counts answered queries from 1, M the part from 1), the
// last with "\final\" before it. A datagram starting with ';' is ignored.
// Every reply passes the per-source limiter.
#pragma once
#include <cstdint>

struct NetworkAddress;

constexpr int32_t QR_MAX_DATAGRAM = 1400;
// Room the callbacks of one datagram's answer share.
constexpr int32_t QR_REPLY_SIZE = 16384;
// Milliseconds between heartbeats.
constexpr int32_t QR_HEARTBEAT_INTERVAL = 300000;

enum : int32_t {
    e_qrnoerror = 0,
    e_qrwsockerror = 1,  // no usable socket
    e_qrbinderror = 2,   // its address cannot be read
    e_qrdnserror = 3,    // the master's address cannot be resolved
};

// The layer has one instance; a record handle is accepted for the calls'
// shape and must be null.
struct qr_implementation;
using qr_t = qr_implementation*;

// Writes (basic) or appends (the others) "\key\value" pairs at outbuf, which
// holds a zero-terminated text and has room for maxlen bytes with the NUL.
using qr_querycallback_t = void (*)(char* outbuf, int32_t maxlen, void* userdata);

// Starts the layer on a bound UDP socket; returns e_qrnoerror or an error.
int32_t qr_init_socket(qr_t* qrec, int32_t s, const char* gamename, const char* secret_key,
                       qr_querycallback_t qr_basic_callback, qr_querycallback_t qr_info_callback,
                       qr_querycallback_t qr_rules_callback, qr_querycallback_t qr_players_callback,
                       void* userdata);
// Sets the master server, "host:port"; empty or null: none, no heartbeat is
// ever sent. Resolved when set and, failing that, again at each heartbeat.
int32_t qr_set_master(const char* hostport);
// One received datagram (zero-terminated at len) and its sender.
void qr_parse_query_pf(char* query, int32_t len, const NetworkAddress* sender);
// Periodic work: heartbeats to the master when one is set (at the first call
// and every QR_HEARTBEAT_INTERVAL), or none.
void qr_process_queries(qr_t qrec);
void qr_process_queries_no_heartbeat(qr_t qrec);
// Tell a master that has had a heartbeat that the state changed or that the
// server goes away.
void qr_send_statechanged(qr_t qrec);
void qr_send_exiting(qr_t qrec);
void qr_shutdown(qr_t qrec);

// The millisecond clock of the heartbeat schedule (null: Timer_Read).
using qr_clock_t = int32_t (*)();
void qr_set_clock(qr_clock_t clock);

// Counters since the start: answered queries, datagrams sent, heartbeats sent,
// queries refused by the limiter.
struct QrCounters {
    int32_t nAnswered;
    int32_t nDatagrams;
    int32_t nHeartbeats;
    int32_t nRefused;
};
QrCounters qr_get_counters();
