// Sending, the raw traffic counters and rings, the simulated loss, the
// hand-off of raw datagrams and the session's table (the socket calls
// themselves are in pc_network.cpp).
#include "multiplayer/network/network.h"

#include <errno.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/debugconsole.h"
#include "foundation/linelimit.h"
#include "foundation/memory.h"
#include "foundation/pc_appcontext.h"
#include "foundation/random.h"
#include "foundation/timer.h"
#include "multiplayer/network/network_internal.h"

// Shared traffic counters, declared extern in the header. Network_Open and
// Network_ResetTrafficCounters zero all of them. Network_ClearNetworkStats keeps nHandedToSocket,
// nLost, nEmptyDropped and nScanGivenUp.
NetworkCounters Network_tCounters;

namespace {

// Private module state: the random source used for simulated loss and quit draws, two raw-datagram
// handlers with their first-byte markers, the send and receive stat rings with their next-write
// indexes, one scratch packet and the line limiter used by the limited logs.
struct NetworkState {
    Random tRandom{};
    int32_t isRandomSeeded = 0;
    Network_ReceiveHandlerFn pfExternal = nullptr;
    char cExternal1 = 0;
    char cExternal2 = 0;
    Network_ReceiveHandlerFn pfConsole = nullptr;
    char cConsole = 0;
    // Each index names the slot written next. Once a ring has wrapped, that slot holds the oldest
    // record, which is why Rate and the Get*Stats callers start reading there.
    NetworkStatRecord atSend[NETWORK_STAT_RING_SIZE]{};
    NetworkStatRecord atReceive[NETWORK_STAT_RING_SIZE]{};
    int32_t nSendIndex = 0;
    int32_t nReceiveIndex = 0;
    // A single buffer shared by every caller of Network_GetScratchPacket. A packet built here must
    // be sent before anything else builds into it, and it is never passed to Network_FreePacket.
    uint8_t aScratch[NETWORK_BUFFER_SIZE]{};
    LineLimit tLines{};
};
NetworkState Network_t;

constexpr int32_t NETWORK_RANDOM_SEED = 422648085;

// Overwrites the slot at *index and advances the index modulo 200; for example, index 199 wraps to
// 0. The stamp comes from Timer_Read, and Rate treats a zero stamp as an unused slot.
void RecordStat(NetworkStatRecord* ring, int32_t* index, int32_t bytes, int32_t kind, int32_t error) {
    NetworkStatRecord& r = ring[*index];
    r.nTime = Timer_Read();
    r.nBytes = bytes;
    r.nKind = kind;
    r.nError = error;
    *index = (*index + 1) % NETWORK_STAT_RING_SIZE;
}

// The source is seeded on first use. Network_Open clears isRandomSeeded, so the draws start the
// same sequence again after every open.
Random* GetRandom() {
    if (!Network_t.isRandomSeeded) {
        Random_RandomizeState(&Network_t.tRandom, NETWORK_RANDOM_SEED);
        Network_t.isRandomSeeded = 1;
    }
    return &Network_t.tRandom;
}

// |n| of a signed draw; the one value without a positive twin counts as itself.
uint32_t AbsDraw() {
    int32_t n = int32_t(Random_GetRandomNumber(GetRandom()));
    return n < 0 ? uint32_t(0) - uint32_t(n) : uint32_t(n);
}

// The neutral table: the transport on its own, without a session.
void NoLog(const char*) {}
int32_t NoLoss() { return 0; }
const char* NoBind() { return ""; }
// -1 means no free id, so a joining client gets none while no session is installed.
int32_t NoFreeID() { return -1; }
void NoResynch() {}
void NoInput(NetworkID) {}
void NoUpdate() {}
int32_t AnswerInfo() { return 1; }
int32_t NotFull() { return 0; }
int32_t NoMission() { return 0; }
// Doubling from a second, as the session does for a silent destination.
int32_t FixedResendDelay(int32_t sends, int32_t) { return sends <= 0 ? 0 : 1000 << ((sends > 8 ? 8 : sends) - 1); }
// The initialisers follow the field order of NetworkSessionTable, from pfLog to pfGetResendDelay.
// With FixedResendDelay, sends 1 gives 1000 ms, sends 3 gives 4000 ms, and sends 12 is capped at
// 8, giving 128000 ms.
constexpr NetworkSessionTable kNeutralTable = {NoLog,    NoLoss,     NoBind,  NoFreeID,  NoResynch,       NoInput,
                                               NoUpdate, AnswerInfo, NotFull, NoMission, FixedResendDelay};
const NetworkSessionTable* Network_ptSession = &kNeutralTable;
// Equals FixedResendDelay(1, …). This is the smallest delay the neutral table returns for a packet
// sent at least once.
constexpr int32_t kNeutralLeastResendDelay = 1000;
int32_t Network_nLeastResendDelay = kNeutralLeastResendDelay;

// Formats into 512 bytes, truncating longer lines, and hands the text to the installed table's
// pfLog. Under the neutral table the text is discarded.
void LogV(const char* format, va_list args) {
    char text[512];
    vsnprintf(text, sizeof text, format, args);
    Network_ptSession->pfLog(text);
}

}  // namespace

// Null restores the neutral table together with its known least delay of 1000. Any other table
// sets the delay to -1, which means unknown. A session must therefore call
// Network_SetLeastResendDelay after this call, not before.
void Network_SetSessionTable(const NetworkSessionTable* table) {
    Network_ptSession = table ? table : &kNeutralTable;
    Network_nLeastResendDelay = table ? -1 : kNeutralLeastResendDelay;
}

// Every negative value collapses to -1, so callers only need to test for below zero.
void Network_SetLeastResendDelay(int32_t milliseconds) { Network_nLeastResendDelay = milliseconds < 0 ? -1 : milliseconds; }
int32_t Network_GetLeastResendDelay() { return Network_nLeastResendDelay; }

const NetworkSessionTable* Network_GetSessionTable() { return Network_ptSession; }

void Network_RecordSendStat(int32_t bytes, int32_t kind, int32_t error) {
    RecordStat(Network_t.atSend, &Network_t.nSendIndex, bytes, kind, error);
}

void Network_RecordReceiveStat(int32_t bytes, int32_t kind, int32_t error) {
    RecordStat(Network_t.atReceive, &Network_t.nReceiveIndex, bytes, kind, error);
}

void Network_Log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogV(format, args);
    va_end(args);
}

// The limiter sees only the format pointer and the time, never the arguments. When a line is
// allowed after others were held back, the held-back count is logged first.
void Network_LogLimited(const char* format, ...) {
    int32_t leftOut = 0;
    if (!LineLimit_Allow(&Network_t.tLines, format, Timer_Read(), &leftOut)) return;
    if (leftOut > 0) Network_Log("Network: %d lines like the next left out\n", leftOut);
    va_list args;
    va_start(args, format);
    LogV(format, args);
    va_end(args);
}

// Works the same way as Network_LogLimited, but under the limiter's once-per-minute rule.
void Network_LogOncePerMinute(const char* format, ...) {
    int32_t leftOut = 0;
    if (!LineLimit_AllowOncePerMinute(&Network_t.tLines, format, Timer_Read(), &leftOut)) return;
    if (leftOut > 0) Network_Log("Network: %d lines like the next left out\n", leftOut);
    va_list args;
    va_start(args, format);
    LogV(format, args);
    va_end(args);
}

uint8_t* Network_GetScratchPacket() { return Network_t.aScratch; }

// ---- Module ----

void Network_Open() {
    std::memset(Network_t.atSend, 0, sizeof Network_t.atSend);
    std::memset(Network_t.atReceive, 0, sizeof Network_t.atReceive);
    Network_t.nSendIndex = Network_t.nReceiveIndex = 0;
    // The adapter list must be initialised before Network_EnumAdapters fills it.
    List_Init(Network_GetAdapterList());
    Network_EnumAdapters();
    Network_t.pfExternal = nullptr;
    Network_t.pfConsole = nullptr;
    Network_t.isRandomSeeded = 0;
    LineLimit_Clear(&Network_t.tLines);
    // Leaves nClearTime at 0, whereas Network_ResetTrafficCounters stamps the current time. Until
    // a clear happens, Network_GetkBps measures from timer zero.
    std::memset(&Network_tCounters, 0, sizeof Network_tCounters);
    Network_OpenTables();
}

void Network_Close() {
    // Logged through the installed table before Network_CloseTables runs.
    Network_Log("Network_Close()\n");
    Network_t.pfExternal = nullptr;
    Network_t.pfConsole = nullptr;
    Network_FreeAdapters();
    Network_CloseTables();
}

void Network_PrintSocket(char* text, int32_t size, const NetworkAddress* address) {
    uint8_t o[4];
    int32_t port;
    Network_SetSocketData(address, o, &port);
    snprintf(text, size_t(size < 23 ? size : 23), "%d.%d.%d.%d:%d", o[0], o[1], o[2], o[3], port);
}

void Network_PrintIP(char* text, int32_t size, const NetworkAddress* address) {
    uint8_t o[4];
    int32_t port;
    Network_SetSocketData(address, o, &port);
    snprintf(text, size_t(size < 17 ? size : 17), "%d.%d.%d.%d", o[0], o[1], o[2], o[3]);
}

int32_t Network_ParseIPv4(const char* text, uint8_t octets[4]) {
    int32_t value = -1, part = 0;
    for (const char* p = text;; ++p) {
        if (*p >= '0' && *p <= '9') {
            value = (value < 0 ? 0 : value) * 10 + (*p - '0');
            if (value > 255) return 0;
        } else if ((*p == '.' && part < 3) || (*p == 0 && part == 3)) {
            if (value < 0) return 0;
            octets[part++] = uint8_t(value);
            value = -1;
            if (*p == 0) return 1;
        } else {
            return 0;
        }
    }
}

int32_t Network_ResolveBindAddress(uint8_t octets[4]) {
    const char* text = AppContext_GetBind();
    if (!text[0]) text = Network_GetSessionTable()->pfGetConfiguredBind();
    if (!text[0]) {
        std::memset(octets, 0, 4);
        return 1;
    }
    if (Network_ParseIPv4(text, octets)) return 1;
    Network_Log("Network: Bind address '%s' is not an IPv4 address\n", text);
    return 0;
}

int32_t Network_GetLastError() { return errno; }
void Network_DebugError(const char* /*text*/, int32_t /*code*/) {}
const char* Network_GetErrorDesc(int32_t code) { return code == 0 ? "No error" : "Unknown error code"; }
void Network_StartSockLib() {}
void Network_CloseSockLib() {}

// ---- Sending and receiving ----

int32_t Network_isLosePacket() {
    // Loss is in thousandths. Values below 1 never drop a packet and values above 999 always do; a
    // draw is taken only between those bounds. Example: a loss of 25 drops draws 0 to 24 out of 0
    // to 999, which is 2.5%.
    int32_t loss = Network_GetSessionTable()->pfGetPacketLoss();
    if (loss < 1) return 0;
    if (loss > 999) return 1;
    return int32_t(AbsDraw() % 1000u) < loss ? 1 : 0;
}

// True for one draw in five, since draws are taken modulo 5.
int32_t Network_IsShouldSendQuit() { return AbsDraw() % 5u == 0 ? 1 : 0; }

void Network_SendSocketMessage(const NetworkAddress* address, int32_t addressLength, uint8_t* packet,
                               int32_t isFreeAfter, int32_t sendClass) {
    int32_t length = NetworkPacket_GetLength(packet);
    // The sum covers only the L payload bytes, so the payload must be final before this call. It
    // is stored big-endian in header bytes 12 and 13, and every send rewrites it.
    uint16_t sum = Network_CalculateCRC(packet + NETWORKPACKET_HEADER_SIZE, length);
    packet[12] = uint8_t(sum >> 8);
    packet[13] = uint8_t(sum);
    // Classes outside 0..3 are sent but not counted.
    if (sendClass >= 0 && sendClass < 4) ++Network_tCounters.anSendClass[sendClass];
    int32_t size = NETWORKPACKET_OVERHEAD + length;
    ++Network_tCounters.nHandedToSocket;
    // A simulated loss skips Network_Send but still counts as a successful send, bytes included,
    // so the traffic figures look as if the packet went out.
    if (!Network_IsLocalSocket(address) && Network_isLosePacket()) {
        ++Network_tCounters.nLost;
        ++Network_tCounters.nSendOK;
        Network_tCounters.nBytesSent += size + NETWORK_IP_UDP_HEADER;
    } else {
        Network_Send(packet, size, address, addressLength);
    }
    // The packet is freed on both the lost path and the sent path, and only when asked. Scratch
    // packets must pass 0 here.
    if (isFreeAfter) Network_FreePacket(packet);
}

// Null or empty text sends nothing. Text is capped at 16356 bytes, so the 4-byte little-endian
// length plus the text fit NETWORKPACKET_MAX_PAYLOAD. No terminator is sent.
void Network_SendConsoleMessage(const NetworkAddress* address, const char* text) {
    size_t n = text ? std::strlen(text) : 0;
    if (n == 0) return;
    if (n > size_t(NETWORKPACKET_MAX_PAYLOAD - 4)) n = size_t(NETWORKPACKET_MAX_PAYLOAD - 4);
    uint8_t* packet = Network_GetScratchPacket();
    Network_InitPacket(packet, NETWORKPACKET_TYPE_CONSOLE, uint16_t(4 + n));
    Network_WriteU32LE(packet + NETWORKPACKET_HEADER_SIZE, uint32_t(n));
    std::memcpy(packet + NETWORKPACKET_HEADER_SIZE + 4, text, n);
    Network_SendSocketMessage(address, sizeof *address, packet, 0, NETWORK_SEND_OTHER);
}

// ---- Hand-off ----

void Network_SetExternalReceiveHandler(char marker1, char marker2, Network_ReceiveHandlerFn handler) {
    Network_t.cExternal1 = marker1;
    Network_t.cExternal2 = marker2;
    Network_t.pfExternal = handler;
}

void Network_SetConsoleReceiveHandler(char marker, Network_ReceiveHandlerFn handler) {
    Network_t.cConsole = marker;
    Network_t.pfConsole = handler;
}

// Empty datagrams are ignored. The terminator is written at buffer[length], so the buffer needs
// one spare byte. If both markers match, the external handler runs first and then the console
// handler, on the same bytes.
void Network_HandOffDatagram(uint8_t* buffer, int32_t length, const NetworkAddress* from) {
    if (length <= 0) return;
    char first = char(buffer[0]);
    if (Network_t.pfExternal && (first == Network_t.cExternal1 || first == Network_t.cExternal2)) {
        buffer[length] = 0;
        Network_t.pfExternal(reinterpret_cast<char*>(buffer), length, from);
    }
    if (Network_t.pfConsole && first == Network_t.cConsole) {
        buffer[length] = 0;
        Network_t.pfConsole(reinterpret_cast<char*>(buffer), length, from);
    }
}

// ---- Rates, error tests and print-outs ----

namespace {

// Starts at the oldest slot and reads all 200 records, so only those records count toward the
// window. The age is computed unsigned so the timer can wrap; a negative age is skipped. The 50 ms
// and 100 ms peaks are raised as a side effect even when window is 0 or less. Example: 51200 bytes
// in a 1000 ms window returns 50.0.
float Rate(const NetworkStatRecord* ring, int32_t index, int32_t window, int32_t* max50, int32_t* max100) {
    int32_t now = Timer_Read();
    int64_t total = 0, in50 = 0, in100 = 0;
    for (int32_t k = 0; k < NETWORK_STAT_RING_SIZE; ++k) {
        const NetworkStatRecord& r = ring[(index + k) % NETWORK_STAT_RING_SIZE];
        if (r.nTime == 0) continue;
        int32_t age = int32_t(uint32_t(now) - uint32_t(r.nTime));
        if (age < 0) continue;
        if (age < window) total += r.nBytes;
        if (age <= 49) in50 += r.nBytes;
        if (age <= 99) in100 += r.nBytes;
    }
    if (in50 > *max50) *max50 = int32_t(in50);
    if (in100 > *max100) *max100 = int32_t(in100);
    if (window <= 0) return 0.0f;
    return float((double(total) / 1024.0) / (double(window) / 1000.0));
}

}  // namespace

float Network_GetSendkBps(int32_t windowMs) {
    return Rate(Network_t.atSend, Network_t.nSendIndex, windowMs, &Network_tCounters.nMaxSend50,
                &Network_tCounters.nMaxSend100);
}

float Network_GetReceivekBps(int32_t windowMs) {
    return Rate(Network_t.atReceive, Network_t.nReceiveIndex, windowMs, &Network_tCounters.nMaxReceive50,
                &Network_tCounters.nMaxReceive100);
}

// Bytes per second since the last clear, divided by 1000 rather than 1024. Example: 500000 bytes
// over 10000 ms returns 50.0. Returns -1 when there were too few sends or too little time.
float Network_GetkBps(int32_t minSends, int32_t minTimeMs) {
    int32_t sends = Network_tCounters.nSendOK + Network_tCounters.nSendError;
    int32_t elapsed = int32_t(uint32_t(Timer_Read()) - uint32_t(Network_tCounters.nClearTime));
    if (sends < minSends || elapsed < minTimeMs || elapsed <= 0) return -1.0f;
    return float(double(Network_tCounters.nBytesSent) / (double(elapsed) / 1000.0) / 1000.0);
}

// Example: 3 errors in 60 sends is 5.0%, so a threshold of 5 returns 1. Any nonzero percentage is
// also logged.
int32_t Network_IsManySendErrors(int32_t minSends, float thresholdPercent) {
    int32_t sends = Network_tCounters.nSendOK + Network_tCounters.nSendError;
    if (sends < minSends || sends <= 0) return 0;
    float percent = float(Network_tCounters.nSendError) * 100.0f / float(sends);
    if (percent > 0.0f) Network_Log("Network: Error send percent: %.1f\n", double(percent));
    return percent >= thresholdPercent ? 1 : 0;
}

int32_t Network_IsNoSendErrors(int32_t minSends) {
    int32_t sends = Network_tCounters.nSendOK + Network_tCounters.nSendError;
    return sends >= minSends && Network_tCounters.nSendError == 0 ? 1 : 0;
}

void Network_PrintNetworkStats(Network_PrintFn print) {
    const NetworkCounters& c = Network_tCounters;
    char text[256];
    print("\n");
    snprintf(text, sizeof text, "out [all %d][new %d][re %d][ack %d][ext %d][ok %d][err %d]\n",
             c.nSendOK + c.nSendError, c.anSendClass[0], c.anSendClass[1], c.anSendClass[2], c.anSendClass[3],
             c.nSendOK, c.nSendError);
    print(text);
    snprintf(text, sizeof text, "out [max50 %d][max100 %d]  in [max50 %d][max100 %d]\n", c.nMaxSend50,
             c.nMaxSend100, c.nMaxReceive50, c.nMaxReceive100);
    print(text);
}

void Network_PrintPacketLoss() {
    int32_t loss = Network_GetSessionTable()->pfGetPacketLoss();
    if (loss > 0) {
        DebugConsole_printf("\nADDED PACKET LOSS ON SEND");
        DebugConsole_printf("\nLosing %d/1000. Sent=%d. Lost=%d\n", loss, Network_tCounters.nHandedToSocket,
                            Network_tCounters.nLost);
    } else {
        DebugConsole_printf("\nNO ADDED PACKET LOSS ON SEND");
    }
    DebugConsole_printf("\nNO ADDED PACKET LOSS ON RECEIVE");
}

// The ring records, nHandedToSocket, nLost, nEmptyDropped and nScanGivenUp are kept, so
// Network_PrintPacketLoss still counts everything since the open.
void Network_ClearNetworkStats() {
    NetworkCounters& c = Network_tCounters;
    c.nSendOK = c.nSendError = c.nBytesSent = 0;
    c.nMaxSend50 = c.nMaxSend100 = c.nMaxReceive50 = c.nMaxReceive100 = 0;
    c.nClearTime = Timer_Read();
    for (int32_t& n : c.anSendClass) n = 0;
    c.nQuitReceived = 0;
}

// The ring records stay in place and only the indexes restart. Rate still counts those records
// while their stamps fall inside a window.
void Network_ResetTrafficCounters() {
    std::memset(&Network_tCounters, 0, sizeof Network_tCounters);
    Network_tCounters.nClearTime = Timer_Read();
    Network_t.nSendIndex = Network_t.nReceiveIndex = 0;
}

// Hands out the ring itself, not a copy. *index is the next slot to be written.
NetworkStatRecord* Network_GetSendStats(int32_t* index, int32_t* size) {
    *index = Network_t.nSendIndex;
    *size = NETWORK_STAT_RING_SIZE;
    return Network_t.atSend;
}

NetworkStatRecord* Network_GetReceiveStats(int32_t* index, int32_t* size) {
    *index = Network_t.nReceiveIndex;
    *size = NETWORK_STAT_RING_SIZE;
    return Network_t.atReceive;
}
