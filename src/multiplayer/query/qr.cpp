/*
 * Keeps one module-wide QrState that qr_init_socket fills from the bound socket and the four reply
 * callbacks; only the master setting is carried across restarts. Each received datagram goes
 * through qr_parse_query_pf. It collects the asked kinds in order, checks the sender with the
 * network limiter, and lets the callbacks and the echo fill acReply. SendReply then cuts that text
 * at pair bounds into acDatagram packets tagged with query id and part. Heartbeats to the master
 * go out from qr_process_queries on a clock schedule, and from the state-change and exit calls
 * once one has been sent. qr_shutdown clears all but the master.
 */
#include "multiplayer/query/qr.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/timer.h"
#include "multiplayer/network/network.h"

namespace {

// Longest datagram looked at; the transport reads no more.
constexpr int32_t QR_MAX_QUERY = 16383;
// Longest echo text sent back; it must fit one reply datagram.
constexpr int32_t QR_MAX_ECHO = 512;
constexpr int32_t QR_MAX_GAMENAME = 64;
constexpr int32_t QR_MAX_MASTER = 256;
// Room kept at the end of each datagram for "\final\" and "\queryid\N.M".
constexpr int32_t QR_SUFFIX_ROOM = 40;

// The first four kinds index apfCallback directly, so their order must match the four callback
// slots that qr_init_socket fills.
enum QrQuery : uint8_t { QR_BASIC, QR_INFO, QR_RULES, QR_PLAYERS, QR_ECHO, QR_QUERY_KINDS };

// The layer's only instance; zero-initialized, so isInit is 0 and every entry point returns early
// until qr_init_socket succeeds.
struct QrState {
    uint8_t isInit;
    int32_t nSocket;
    int32_t nPort;  // the socket's port, announced in heartbeats
    char zGameName[QR_MAX_GAMENAME];
    char zSecretKey[8];
    qr_querycallback_t apfCallback[4];
    void* pUserData;
    // N of "\queryid\N.M": incremented per answered datagram and set back to 1 if it would reach
    // zero or go negative.
    int32_t nQueryId;
    // Master server
    char zMaster[QR_MAX_MASTER];
    // Cleared whenever zMaster changes or a lookup fails, so the next heartbeat tries the lookup
    // again.
    uint8_t isMasterResolved;
    NetworkAddress tMaster;
    // Set at init so the first qr_process_queries call sends a heartbeat without waiting the
    // interval.
    uint8_t isHeartbeatDue;
    uint8_t isRegistered;  // a heartbeat went to the master
    int32_t nLastHeartbeat;
    QrCounters tCounters;
    // Reply assembly: the whole answer, then one datagram at a time.
    char acReply[QR_REPLY_SIZE];
    // The extra byte takes snprintf's terminating NUL when the suffix fills the datagram.
    char acDatagram[QR_MAX_DATAGRAM + 1];
};

QrState Qr_t;
// Null means Now reads Timer_Read; qr_set_clock swaps in another millisecond source.
qr_clock_t Qr_pfClock = nullptr;

int32_t Now() { return Qr_pfClock ? Qr_pfClock() : Timer_Read(); }

// Matches a key slice that has no terminator; the length check keeps "inf" or "infox" from
// matching "info".
bool KeyIs(const char* key, int32_t length, const char* name) {
    return static_cast<size_t>(length) == std::strlen(name) && std::memcmp(key, name, static_cast<size_t>(length)) == 0;
}

// End of the field that starts at from: the next backslash or the end.
int32_t FieldEnd(const char* text, int32_t from, int32_t length) {
    while (from < length && text[from] != '\\') ++from;
    return from;
}

// Splits zMaster at its last colon into a host and a decimal port 1–65535, then looks the host up.
// For example, "ms:28900" gives host "ms" and port 28900, while ":28900", "ms:", "ms:28x" and
// "ms:0" all fail.
bool ResolveMaster() {
    // Cleared first, so any failure below leaves the master marked unresolved.
    Qr_t.isMasterResolved = 0;
    if (Qr_t.zMaster[0] == 0) return false;
    char host[QR_MAX_MASTER];
    std::snprintf(host, sizeof host, "%s", Qr_t.zMaster);
    char* colon = std::strrchr(host, ':');
    if (!colon || colon == host) return false;
    *colon = 0;
    char* end = nullptr;
    const long port = std::strtol(colon + 1, &end, 10);
    // end == colon + 1 rejects an empty port, and *end != 0 rejects trailing characters.
    if (*end != 0 || end == colon + 1 || port < 1 || port > 65535) return false;
    uint8_t octets[4];
    if (!Network_LookupHost(host, octets)) return false;
    Network_MakeAddress(&Qr_t.tMaster, octets, static_cast<int32_t>(port));
    Qr_t.isMasterResolved = 1;
    return true;
}

void SendTo(const char* data, int32_t length, const NetworkAddress* to) {
    const int32_t sent = Network_SendTo(Qr_t.nSocket, data, length, to);
    // Only a datagram sent in full counts toward nDatagrams; a short or failed send is dropped
    // without a retry.
    if (sent == length) ++Qr_t.tCounters.nDatagrams;
}

// "\heartbeat\<port>\gamename\<name>", with "\statechanged\<n>" when n > 0.
void SendHeartbeat(int32_t stateChanged) {
    // The lookup is retried on every heartbeat until it succeeds; while it fails nothing is sent
    // and isRegistered keeps its value.
    if (!Qr_t.isMasterResolved && !ResolveMaster()) return;
    char text[160];
    int32_t length = std::snprintf(text, sizeof text, "\\heartbeat\\%d\\gamename\\%s", Qr_t.nPort, Qr_t.zGameName);
    // For example, port 2302 with state 1 gives "\heartbeat\2302\gamename\<name>\statechanged\1".
    if (stateChanged > 0)
        length += std::snprintf(text + length, sizeof text - static_cast<size_t>(length), "\\statechanged\\%d", stateChanged);
    SendTo(text, length, &Qr_t.tMaster);
    ++Qr_t.tCounters.nHeartbeats;
    // Set whether or not the send went through; from here on qr_send_statechanged and
    // qr_send_exiting also send.
    Qr_t.isRegistered = 1;
}

// Appends the suffix after length bytes of acDatagram: "\final\" on the last part only, then
// "\queryid\N.M". QR_SUFFIX_ROOM keeps the result within QR_MAX_DATAGRAM.
void FlushDatagram(int32_t length, int32_t part, bool isFinal, const NetworkAddress* to) {
    char* d = Qr_t.acDatagram;
    const size_t room = sizeof Qr_t.acDatagram - static_cast<size_t>(length);
    length += std::snprintf(d + length, room, "%s\\queryid\\%d.%d", isFinal ? "\\final\\" : "", Qr_t.nQueryId, part);
    SendTo(d, length, to);
}

// Cuts the answer at pair bounds into datagrams and sends them.
void SendReply(int32_t replyLength, const NetworkAddress* to) {
    const char* r = Qr_t.acReply;
    // 1400 − 40 = 1360 bytes of pairs per datagram.
    constexpr int32_t capacity = QR_MAX_DATAGRAM - QR_SUFFIX_ROOM;
    int32_t length = 0;
    int32_t part = 1;
    // Text before the first backslash is skipped.
    int32_t at = FieldEnd(r, 0, replyLength);
    while (at < replyLength) {
        // One pair: backslash, key, backslash, value.
        const int32_t keyEnd = FieldEnd(r, at + 1, replyLength);
        // A key with no backslash after it ends the pair at the key's end.
        const int32_t pairEnd = keyEnd < replyLength ? FieldEnd(r, keyEnd + 1, replyLength) : keyEnd;
        const int32_t pairLength = pairEnd - at;
        // A single pair longer than capacity is left out whole; it is never split across
        // datagrams.
        if (pairLength <= capacity) {
            // For example, 1300 bytes held plus a 100-byte pair exceeds 1360, so part 1 is flushed
            // and the pair starts part 2.
            if (length + pairLength > capacity) {
                FlushDatagram(length, part++, false, to);
                length = 0;
            }
            std::memcpy(Qr_t.acDatagram + length, r + at, static_cast<size_t>(pairLength));
            length += pairLength;
        }
        at = pairEnd;
    }
    // The last part is sent even when it holds no pairs, so an empty answer still arrives as
    // "\final\\queryid\N.M".
    FlushDatagram(length, part, true, to);
}

}  // namespace

// Every call resets the state but keeps zMaster, so a master set before init survives. On error
// isInit stays 0 and queries are ignored. *qrec is always set to null because the layer has one
// instance.
int32_t qr_init_socket(qr_t* qrec, int32_t s, const char* gamename, const char* secret_key,
                       qr_querycallback_t qr_basic_callback, qr_querycallback_t qr_info_callback,
                       qr_querycallback_t qr_rules_callback, qr_querycallback_t qr_players_callback,
                       void* userdata) {
    if (qrec) *qrec = nullptr;
    char master[QR_MAX_MASTER];
    std::memcpy(master, Qr_t.zMaster, sizeof master);
    Qr_t = QrState{};
    std::memcpy(Qr_t.zMaster, master, sizeof master);
    // Checked after the reset, so a failed init also stops a layer that was running.
    if (s < 0) return e_qrwsockerror;
    NetworkAddress bound;
    if (!Network_GetSocketAddress(s, &bound)) return e_qrbinderror;
    Qr_t.nSocket = s;
    // The port announced in heartbeats comes from the socket's bound address, not from an
    // argument.
    Qr_t.nPort = Network_GetAddressPort(&bound);
    std::snprintf(Qr_t.zGameName, sizeof Qr_t.zGameName, "%s", gamename ? gamename : "");
    std::snprintf(Qr_t.zSecretKey, sizeof Qr_t.zSecretKey, "%s", secret_key ? secret_key : "");
    Qr_t.apfCallback[QR_BASIC] = qr_basic_callback;
    Qr_t.apfCallback[QR_INFO] = qr_info_callback;
    Qr_t.apfCallback[QR_RULES] = qr_rules_callback;
    Qr_t.apfCallback[QR_PLAYERS] = qr_players_callback;
    Qr_t.pUserData = userdata;
    Qr_t.isHeartbeatDue = 1;
    Qr_t.isInit = 1;
    // A lookup failure here is not an error, because each heartbeat retries it.
    if (Qr_t.zMaster[0]) ResolveMaster();
    return e_qrnoerror;
}

// Works before or after qr_init_socket, since the string is kept through both init and shutdown
// resets.
int32_t qr_set_master(const char* hostport) {
    std::snprintf(Qr_t.zMaster, sizeof Qr_t.zMaster, "%s", hostport ? hostport : "");
    Qr_t.isMasterResolved = 0;
    if (Qr_t.zMaster[0] == 0) return e_qrnoerror;
    return ResolveMaster() ? e_qrnoerror : e_qrdnserror;
}

// Works in two passes. First the keys are scanned and the asked kinds recorded in first-asked
// order. Only if something was asked does the limiter see the sender, so a datagram with no known
// key is neither refused nor answered.
void qr_parse_query_pf(char* query, int32_t len, const NetworkAddress* sender) {
    if (!Qr_t.isInit || !query || !sender || len <= 0) return;
    if (len > QR_MAX_QUERY) len = QR_MAX_QUERY;
    // A datagram starting with ';' is dropped before any parsing.
    if (query[0] == ';') return;
    // The queries in the order asked, each kind once.
    uint8_t order[QR_QUERY_KINDS];
    int32_t count = 0;
    uint8_t isAsked[QR_QUERY_KINDS] = {};
    const char* echo = nullptr;
    int32_t echoLength = 0;
    // A repeated kind keeps its first position, so "\rules\\basic\\rules\" answers rules, then
    // basic.
    const auto ask = [&](uint8_t kind) {
        if (!isAsked[kind]) order[count++] = kind;
        isAsked[kind] = 1;
    };
    int32_t at = FieldEnd(query, 0, len);
    while (at < len) {
        const int32_t keyStart = at + 1;
        const int32_t keyEnd = FieldEnd(query, keyStart, len);
        const char* key = query + keyStart;
        const int32_t keyLength = keyEnd - keyStart;
        // A key without a value leaves the next field to be read as a key, so "\basic\info\" asks
        // for basic and info.
        at = keyEnd;
        if (KeyIs(key, keyLength, "basic")) ask(QR_BASIC);
        else if (KeyIs(key, keyLength, "info")) ask(QR_INFO);
        else if (KeyIs(key, keyLength, "rules")) ask(QR_RULES);
        else if (KeyIs(key, keyLength, "players")) ask(QR_PLAYERS);
        else if (KeyIs(key, keyLength, "status")) {
            ask(QR_BASIC);
            ask(QR_INFO);
            ask(QR_RULES);
            ask(QR_PLAYERS);
        } else if (KeyIs(key, keyLength, "echo") || KeyIs(key, keyLength, "secure")) {
            // Both carry a value; a master's challenge is not answered.
            const int32_t valueStart = keyEnd < len ? keyEnd + 1 : len;
            const int32_t valueEnd = FieldEnd(query, valueStart, len);
            // key[0] tells echo from secure. Only the first echo is kept, and a secure value is
            // skipped without an answer.
            if (key[0] == 'e' && !isAsked[QR_ECHO]) {
                ask(QR_ECHO);
                echo = query + valueStart;
                // strnlen stops at a NUL inside the value; the text is then capped at QR_MAX_ECHO.
                echoLength = static_cast<int32_t>(strnlen(echo, static_cast<size_t>(valueEnd - valueStart)));
                if (echoLength > QR_MAX_ECHO) echoLength = QR_MAX_ECHO;
            }
            at = valueEnd;
        }
    }
    if (count == 0) return;
    if (!Network_IsSourceAllowed(sender)) {
        ++Qr_t.tCounters.nRefused;
        return;
    }
    char* r = Qr_t.acReply;
    int32_t used = 0;
    // The callbacks append to a zero-terminated text, so the reply starts empty.
    r[0] = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t room = QR_REPLY_SIZE - used;
        if (order[i] == QR_ECHO) {
            // Needs room for the 6 bytes of "\echo\", the text and a NUL; if that room is missing,
            // the echo is left out.
            if (echoLength + 7 < room) {
                std::memcpy(r + used, "\\echo\\", 6);
                std::memcpy(r + used + 6, echo, static_cast<size_t>(echoLength));
                used += 6 + echoLength;
                r[used] = 0;
            }
        } else if (qr_querycallback_t callback = Qr_t.apfCallback[order[i]]) {
            // Each callback gets the room that is left and writes at the current end of the text.
            callback(r + used, room, Qr_t.pUserData);
            // Forces a terminator at the buffer's end, so the length scan below stays inside
            // acReply whatever the callback wrote.
            r[QR_REPLY_SIZE - 1] = 0;
            used += static_cast<int32_t>(strnlen(r + used, static_cast<size_t>(room)));
        }
    }
    if (++Qr_t.nQueryId <= 0) Qr_t.nQueryId = 1;
    ++Qr_t.tCounters.nAnswered;
    SendReply(used, sender);
}

// Runs only with a master set. The elapsed time is an unsigned difference, so it stays right
// across clock wraparound: now 5 after last 0xFFFFFFF0 gives 21.
void qr_process_queries(qr_t /*qrec*/) {
    if (!Qr_t.isInit || Qr_t.zMaster[0] == 0) return;
    const int32_t now = Now();
    const uint32_t since = static_cast<uint32_t>(now) - static_cast<uint32_t>(Qr_t.nLastHeartbeat);
    if (!Qr_t.isHeartbeatDue && since < static_cast<uint32_t>(QR_HEARTBEAT_INTERVAL)) return;
    Qr_t.isHeartbeatDue = 0;
    // Recorded even when SendHeartbeat sends nothing, so a failing lookup is retried only once per
    // interval.
    Qr_t.nLastHeartbeat = now;
    SendHeartbeat(0);
}

void qr_process_queries_no_heartbeat(qr_t /*qrec*/) {}

void qr_send_statechanged(qr_t /*qrec*/) {
    // State 1 reports a change and 2, below, reports exit. Both go out only after a heartbeat has
    // registered the server.
    if (Qr_t.isInit && Qr_t.isRegistered) SendHeartbeat(1);
}

void qr_send_exiting(qr_t /*qrec*/) {
    if (Qr_t.isInit && Qr_t.isRegistered) SendHeartbeat(2);
}

void qr_shutdown(qr_t /*qrec*/) {
    char master[QR_MAX_MASTER];
    std::memcpy(master, Qr_t.zMaster, sizeof master);
    Qr_t = QrState{};
    std::memcpy(Qr_t.zMaster, master, sizeof master);
}

void qr_set_clock(qr_clock_t clock) { Qr_pfClock = clock; }

QrCounters qr_get_counters() { return Qr_t.tCounters; }
