/*
 * Tracks the multiplayer manager's network traffic: ping samples and clock synchronization, resend
 * delays, bandwidth throttling under choke or send errors, per-code packet counters with periodic
 * reports, and the STAT, TSCR, LIST and CHAT messages. Module state lives in one TrafficState
 * object, Traffic_t. NetManager_OpenTraffic resets it, names the counters and fills the ping list,
 * so it must run before counting or synchronizing; NetManager_CloseTraffic zeroes it. Outgoing
 * messages are little-endian 32-bit words: a NetManager_Code value, the session clock, then
 * payload. They leave through SendTo, and incoming handlers skip an 8-byte envelope prefix before
 * reading that layout. The server is the side whose local network ID is 0.
 */
#include "multiplayer/netmanagertraffic.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/debugconsole.h"
#include "foundation/networkinfo.h"
#include "foundation/pc_real.h"
#include "foundation/qreference.h"
#include "foundation/timer.h"
#include "humans/human.h"
#include "multiplayer/client.h"
#include "multiplayer/clientupdate.h"
#include "multiplayer/mapcontrol.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/netmanager_internal.h"
#include "multiplayer/netmanageradmin.h"
#include "multiplayer/netmission.h"
#include "multiplayer/query/consoled.h"
#include "multiplayer/network/network.h"
#include "multiplayer/networkcommand.h"
#include "multiplayer/networkconfig.h"
#include "multiplayer/server.h"
#include "multiplayer/serverstream.h"
#include "multiplayer/teammanager.h"

namespace {

// Round trip given to every ping slot before real pongs arrive. Unfilled slots sort after any real
// sample below 3000 ms, so the 6th-ranked value stays 3000 until six real samples exist, and the
// `low <= 2999` test in NetManager_SynchronizeAt keeps forcing a clock resync until then.
constexpr int32_t kPingStart = 3000;
constexpr int32_t kStatWords = 18;
// One STAT record is the 18 words of NetworkClientStats, 72 bytes.
constexpr int32_t kStatRecord = 4 * kStatWords;
constexpr int32_t kTscrSize = 48;
// CHAT layout: 8-byte header, 256 bytes of text, then two words at 264 and 268.
constexpr int32_t kChatSize = 272;

struct TrafficState {
    NetManagerPacketCounter tReceive{};
    NetManagerPacketCounter tSend{};
    // Ring of samples that is also linked into tPingList, kept sorted by ascending round trip;
    // nPingIndex is the slot the next pong overwrites, which is the oldest sample.
    NetManager_atPingNode atPingNode[NETMANAGER_PING_SAMPLES]{};
    List tPingList{};
    int32_t nPingIndex = 0;
    // Per network ID, the raw time the last STAT was sent to it.
    int32_t anLastStatsSend[NETWORK_MAX_IDS]{};
    int32_t nLastPing = 0;
    float fMaxOut = 0.0f;
    // Outgoing records built in place: per-packet paths allocate nothing.
    uint8_t aStat[12 + kStatRecord * NETWORK_MAX_IDS]{};
};
TrafficState Traffic_t;

// A null manager counts as not the server.
bool IsServer(const NetManagerQTask* m) { return m && m->nLocalNetworkID == 0; }

// Copies the struct's words in memory order as little-endian bytes; float fields travel as their
// bit patterns. The static_assert ties kStatWords to the struct size, so adding a field breaks the
// build instead of the wire format.
void StatsToWords(const NetworkClientStats& s, uint8_t* out) {
    const int32_t* w = reinterpret_cast<const int32_t*>(&s);
    static_assert(sizeof(NetworkClientStats) == 4 * kStatWords);
    for (int32_t i = 0; i < kStatWords; ++i) {
        int32_t v;
        std::memcpy(&v, w + i, 4);
        Network_WriteI32LE(out + 4 * i, v);
    }
}

// Overwrites one word of the struct, selected by index, from the record.
void WordToStats(NetworkClientStats& s, int32_t index, const uint8_t* in) {
    int32_t v = Network_ReadI32LE(in + 4 * index);
    std::memcpy(reinterpret_cast<uint8_t*>(&s) + 4 * index, &v, 4);
}

// All slots get the same value, so linking them in array order already leaves the list sorted.
void ResetPingList() {
    List_Init(&Traffic_t.tPingList);
    for (NetManager_atPingNode& n : Traffic_t.atPingNode) {
        n.nRoundTrip = kPingStart;
        List_AddTail(&Traffic_t.tPingList, &n.tNode);
    }
    Traffic_t.nPingIndex = 0;
}

// The cast treats the node's address as the sample's address, so tNode must sit at offset zero of
// NetManager_atPingNode.
NetManager_atPingNode* PingNodeOf(Node* n) { return reinterpret_cast<NetManager_atPingNode*>(n); }

NetManager_TrafficSendFn Traffic_pfSend = nullptr;

// The hook, when set, replaces real sending; the sender is always the local network ID.
void SendTo(int32_t destination, int32_t unreliable, const uint8_t* message, int32_t size) {
    if (Traffic_pfSend)
        Traffic_pfSend(destination, NetManager_GetLocalNetworkID(), unreliable, message, size);
    else
        NetManager_SendGameMessage(destination, NetManager_GetLocalNetworkID(), unreliable, message, size);
}

}  // namespace

void NetManager_OpenTraffic() {
    Traffic_t = TrafficState{};
    // The names head the printed counter reports.
    std::snprintf(Traffic_t.tReceive.zName, sizeof Traffic_t.tReceive.zName, "RECEIVE");
    std::snprintf(Traffic_t.tSend.zName, sizeof Traffic_t.tSend.zName, "SEND");
    NetManager_ClearPacketCounter(&Traffic_t.tReceive);
    NetManager_ClearPacketCounter(&Traffic_t.tSend);
    ResetPingList();
}

void NetManager_CloseTraffic() { Traffic_t = TrafficState{}; }

// Passing nullptr restores sending through NetManager_SendGameMessage.
void NetManager_SetTrafficSendHook(NetManager_TrafficSendFn fn) { Traffic_pfSend = fn; }

// ---- Bandwidth, choke, ping and the resend delay ----

void NetManager_RunClientPing(NetManagerQTask* m) {
    // Only clients with an assigned ID ping; a negative ID means none has been assigned yet.
    if (!m || IsServer(m) || m->nLocalNetworkID < 0) return;
    const int32_t now = Timer_Read();
    // At most one PING per 3000 ms, timed by the manager's own nLastPing.
    if (NetManager_Since(now, m->nLastPing) <= 3000) return;
    m->nLastPing = now;
    uint8_t ping[8];
    Network_WriteI32LE(ping, NetManager_Code("PING"));
    // The raw local timer, not the session clock, is sent: the pong echoes it at offset 4 and
    // NetManager_SynchronizeAt subtracts it from raw now to get the round trip.
    Network_WriteI32LE(ping + 4, Timer_Read());
    SendTo(0, 1, ping, 8);
}

int32_t NetManager_GetPing(int32_t networkID) {
    NetManagerQTask* m = NetManager_GetManager();
    if (!m) return -1;
    // On a client the argument is ignored and the local client's ping is returned, since a client
    // only measures its link to the server.
    NetworkClient* c =
        NetManager_GetClientFromNetworkID(IsServer(m) ? networkID : m->nLocalNetworkID);
    return c ? c->tStats.nPing : -1;
}

int32_t NetManager_GetLastReceivedTimeFromNetworkID(int32_t networkID) {
    NetManagerQTask* m = NetManager_GetManager();
    // The clock is read only where the answer takes it: resends ask for
    // every packet waiting.
    if (!m || networkID == m->nLocalNetworkID) return Timer_Read();
    // A client hears only from the server, so every destination shares nLastReceived.
    if (!IsServer(m)) return m->nLastReceived;
    NetworkClient* c = NetManager_GetClientFromNetworkID(networkID);
    // An unknown ID reads as heard 1010 ms ago, just past the 1000 ms silence limit, so
    // NetManager_GetResendDelay uses its backoff branch.
    return c ? c->nLastInputTime : Timer_Read() - 1010;
}

int32_t NetManager_GetResendDelay(int32_t sends, int32_t destination) {
    if (sends <= 0) return 0;
    // Capping at 8 bounds both the pow factor and the shift below (at most 128000 ms).
    if (sends > 8) sends = 8;
    const int32_t silence = NetManager_Since(Timer_Read(), NetManager_GetLastReceivedTimeFromNetworkID(destination));
    // While the peer is heard from, the delay follows the ping: base 2×ping clamped to [least,
    // 1000], grown per send by 1.1 on the server or 1.7 on a client. A client with ping 100 on its
    // third send gets 200 × 1.7² = 578 ms, provided the least delay is under 200. A ping of -1
    // clamps up to the least delay.
    if (silence < 1000) {
        int32_t base = 2 * NetManager_GetPing(destination);
        if (base < NETMANAGER_LEAST_RESEND_DELAY) base = NETMANAGER_LEAST_RESEND_DELAY;
        if (base > 1000) base = 1000;
        const double factor = IsServer(NetManager_GetManager()) ? 1.1 : 1.7;
        return int32_t(double(base) * std::pow(factor, double(sends - 1)));
    }
    // After a second of silence the delay doubles per send: 1000, 2000, 4000 ms and so on.
    return 1000 << (sends - 1);
}

float NetManager_GetLocalPacketLoss() {
    NetManagerQTask* m = NetManager_GetManager();
    NetworkClient* c = m ? NetManager_GetClientFromNetworkID(m->nLocalNetworkID) : nullptr;
    return c ? c->tStats.fPacketLoss : 0.0f;
}

void NetManager_AdjustLocalBandwidth(int32_t percent) {
    NetManagerQTask* m = NetManager_GetManager();
    if (!m || IsServer(m)) return;
    NetworkClient* c = NetManager_GetClientFromNetworkID(m->nLocalNetworkID);
    // The server's own record, ID 0, is never throttled this way.
    if (!c || c->nNetworkID == 0) return;
    const int32_t old = c->tStats.nBandwidth;
    // Relative change, rounded by adding 0.5 and truncating toward zero: old 200 with -10 gives
    // 200 + int(-19.5) = 181.
    int32_t b = old + int32_t(double(percent) * double(old) / 100.0 + 0.5);
    if (b < 1) b = 1;
    if (b > 1000) b = 1000;
    NetManager_SetLocalBandwidth(b);
}

void NetManager_ReduceClientBandwidth(NetManagerQTask*, NetworkClient* c, float factor, int32_t minimum,
                                      int32_t maximum) {
    if (!c) return;
    const int32_t old = c->tStats.nBandwidth;
    // Clients already at or under the minimum keep their bandwidth.
    if (old <= minimum) return;
    // The maximum is applied before the minimum, so the minimum wins if they cross. Old 800 with
    // factor 0.9 and range [100, 500] gives 720, then 500; old 150 gives 135.
    int32_t b = int32_t(float(old) * factor + 0.5f);
    if (b > maximum) b = maximum;
    if (b < minimum) b = minimum;
    NetManager_LogMessageF("Reducing b for [%d] from %d to %d\n", c->nNetworkID, old, b);
    c->tStats.nBandwidth = b;
    NetManager_SetRemoteBandwidth(c, b);
}

void NetManager_ReduceClientBandwidths(NetManagerQTask* m, float factor, int32_t minimum, int32_t maximum) {
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c))
        if (c->nNetworkID != 0) NetManager_ReduceClientBandwidth(m, c, factor, minimum, maximum);
}

void NetManager_CapClientBandwidths(NetManagerQTask*, int32_t cap) {
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c)) {
        // Only lowers; clients at or under the cap are left alone.
        if (c->nNetworkID == 0 || c->tStats.nBandwidth <= cap) continue;
        NetManager_LogMessageF("Capping bandwidth for [%d] from %d to %d\n", c->nNetworkID, c->tStats.nBandwidth, cap);
        c->tStats.nBandwidth = cap;
        NetManager_SetRemoteBandwidth(c, cap);
    }
}

void NetManager_TrafficControl(NetManagerQTask* m) {
    if (!m) return;
    const bool isManyErrors = Network_IsManySendErrors(50, 1.0f) != 0;
    if (IsServer(m)) {
        auto* server = reinterpret_cast<NetworkServer*>(QTask_GetFirstChildOfType(&m->tQTask, Server_GetQTaskType()));
        // Choke past 20 in 100 cuts every client by 10% within [100, 500]; clearing the stats
        // afterwards keeps the same choke from triggering again on the next pass.
        if (server && Server_IsMoreChokeThan(server, 20, 100)) {
            NetManager_LogMessage("TrafficControl: > 20/100 choke. Reducing traffic\n");
            NetManager_ReduceClientBandwidths(m, 0.9f, 100, 500);
            Server_ClearChokeStats(server);
        }
    }
    // Send errors are handled apart from choke, so a server can cut twice in one call.
    if (!isManyErrors) return;
    if (IsServer(m))
        NetManager_ReduceClientBandwidths(m, 0.9f, 200, 500);
    else
        NetManager_AdjustLocalBandwidth(-10);
    NetManager_LogMessage("TrafficControl: Changed net usage.\n");
}

ScriptValue NetManager_ReduceBandwidthsCB(ScriptContext, ScriptArgs* args) {
    NetManagerQTask* m = NetManager_GetManager();
    if (NetworkCommand_isRemoteEval() || !IsServer(m)) {
        NetworkCommand_SetEvalResponse("Locally on server only");
        return ScriptValue_Int(0);
    }
    if (Script_GetNumArguments(args) != 1) return ScriptValue_Int(0);
    // The argument is in tenths: 7 gives factor 0.7. Only 1 to 9 pass the range test below.
    const int32_t tenths = Script_EvalArgInt(args, 0);
    const float factor = float(tenths) / 10.0f;
    if (factor > 0.0f && factor < 1.0f) {
        NetManager_LogMessageF("NetManager_ReduceBandwidths by factor %f. min=200, max=700\n", double(factor));
        NetManager_ReduceClientBandwidths(m, factor, 200, 700);
    } else {
        NetManager_LogMessageF("NetManager_ReduceBandwidthCB got invalid argument:%d\n", tenths);
    }
    return ScriptValue_Int(0);
}

float NetManager_GetLatestOut() {
    NetManagerQTask* m = NetManager_GetManager();
    const float out = m ? m->fOutRate : 0.0f;
    // The peak only advances when this is called; only opening or closing traffic resets it.
    if (out > Traffic_t.fMaxOut) Traffic_t.fMaxOut = out;
    return out;
}

float NetManager_MaxServerOut() {
    // Called for its side effect, so the peak includes the current rate.
    NetManager_GetLatestOut();
    return Traffic_t.fMaxOut;
}

float NetManager_GetChokeLimit() {
    // Fill percent of the choke setting, floored at 1%: fill 80 with choke 500 gives 400.
    float fill = float(ServerConfig_tServerConfig.nFillPercent) / 100.0f;
    if (fill < 0.01f) fill = 0.01f;
    return fill * float(ServerConfig_tServerConfig.nChoke);
}

int32_t NetManager_IsChoke() {
    NetManagerQTask* m = NetManager_GetManager();
    // Clients never report choke.
    return IsServer(m) && NetManager_GetLatestOut() > NetManager_GetChokeLimit() ? 1 : 0;
}

void NetManager_LatestOutDesc(char* text, int32_t size) {
    if (!text || size <= 0) return;
    std::snprintf(text, size_t(size), "%s", NetManager_IsChoke() ? "C" : "");
}

void NetManager_RetrieveUnusedNetworkIDs(NetManagerQTask*, int32_t seconds) {
    // If the timer has not yet run the given seconds, before is not positive and nothing is freed.
    const int32_t before = Timer_Read() - seconds * 1000;
    if (before < 1) return;
    // ID 0 is the server and is skipped; an ID is freed only when it has an item created before
    // the cutoff but no client record.
    for (int32_t id = 1; id < NETWORK_MAX_IDS; ++id) {
        if (NetManager_GetClientFromNetworkID(id)) continue;
        if (!Network_IsItemIDExisitingAndIsCreatedBefore(id, before)) continue;
        Network_RemoveIDItemFromID(id);
        Server_PushFreeNID(id);
    }
}

namespace {

bool IsPendingJoin(int32_t id) {
    // An ID item without a client record marks a join that started but has not completed.
    return Network_GetIDItemFromID(id) && !NetManager_GetClientFromNetworkID(id);
}

void ReclaimJoin(int32_t id) {
    char text[32];
    // The address is printed before the item is removed, while it can still be looked up.
    Network_PrintSocketFromID(text, sizeof text, id);
    NetManager_LogMessageF("Join of [%d][%s] not completed, id back to the pool\n", id, text);
    Network_FreeQueuesTo(id);
    Network_RemoveIDItemFromID(id);
    Server_PushFreeNID(id);
}

}  // namespace

int32_t NetManager_NumberOfPendingJoins() {
    int32_t n = 0;
    for (int32_t id = 1; id < NETWORK_MAX_IDS; ++id)
        if (IsPendingJoin(id)) ++n;
    return n;
}

int32_t NetManager_ReclaimPendingJoins(int32_t keepAtMost) {
    const int32_t now = Timer_Read();
    int32_t reclaimed = 0;
    int32_t pending = 0;
    for (int32_t id = 1; id < NETWORK_MAX_IDS; ++id) {
        if (!IsPendingJoin(id)) continue;
        // Joins older than the grace period are reclaimed; younger ones are only counted.
        if (NetManager_Since(now, Network_GetIDItemFromID(id)->nTime) > NETMANAGER_JOIN_GRACE_MS) {
            ReclaimJoin(id);
            ++reclaimed;
        } else {
            ++pending;
        }
    }
    // Fake connects cost their sender nothing: the oldest gives way to a new one.
    for (; pending > keepAtMost; --pending, ++reclaimed) {
        // Each round rescans every ID for the earliest nTime; keepAtMost 2 with five young joins
        // runs three rounds and frees the three oldest. The return value adds these to the expired
        // ones.
        int32_t oldest = -1;
        for (int32_t id = 1; id < NETWORK_MAX_IDS; ++id) {
            if (!IsPendingJoin(id)) continue;
            // Since(oldest, id) > 0 means id was created earlier, so it becomes the new oldest.
            if (oldest < 0 || NetManager_Since(Network_GetIDItemFromID(oldest)->nTime,
                                               Network_GetIDItemFromID(id)->nTime) > 0)
                oldest = id;
        }
        ReclaimJoin(oldest);
    }
    return reclaimed;
}

// ---- Session clock ----

int32_t NetManager_GetTimer() {
    NetManagerQTask* m = NetManager_GetManager();
    const int32_t now = Timer_Read();
    if (!m) return now;
    // Session clock = local now plus the offset recorded by NetManager_SetClock; unsigned
    // arithmetic keeps wrap-around defined. Base 50000 set at local 20000 gives 50500 at local
    // 20500.
    return int32_t(uint32_t(now) + uint32_t(m->nClockBase) - uint32_t(m->nClockLocal));
}

void NetManager_SetClock(NetManagerQTask* m, int32_t serverClock, int32_t localNow) {
    if (!m) return;
    m->nClockBase = serverClock;
    m->nClockLocal = localNow;
}

void NetManager_ClearPingSamples() { ResetPingList(); }

int32_t NetManager_GetPingSamples(int32_t* out, int32_t size) {
    int32_t n = 0;
    // Samples come out in ascending round-trip order, at most size of them.
    for (Node* p = List_First(&Traffic_t.tPingList); p && n < size; p = Node_Next(p)) out[n++] = PingNodeOf(p)->nRoundTrip;
    return n;
}

void NetManager_SynchronizeAt(const uint8_t* pong, NetworkClientStats* stats, int32_t rawNow) {
    NetManagerQTask* m = NetManager_GetManager();
    if (!m || !pong) return;
    // The pong carries the echoed raw send time at offset 4 and the server clock at offset 8;
    // rawNow is taken as a parameter so a caller can supply the receive time.
    const int32_t roundTrip = rawNow - Network_ReadI32LE(pong + 4);
    const int32_t serverClock = Network_ReadI32LE(pong + 8);
    const int32_t half = roundTrip / 2;
    if (stats) stats->nPing = roundTrip;

    // One unlink and one sorted insertion; the walk notes the 6th, 16th and 25th.
    NetManager_atPingNode* node = &Traffic_t.atPingNode[Traffic_t.nPingIndex];
    // The oldest sample is unlinked before the walk so the list holds only the other samples while
    // the new value finds its place.
    Node_Remove(&node->tNode);
    node->nRoundTrip = roundTrip;
    int32_t low = -1, middle = -1, high = -1;
    bool isInserted = false;
    int32_t position = 0;
    for (Node* p = List_First(&Traffic_t.tPingList); p; p = Node_Next(p)) {
        // Inserting before the first strictly larger value places a new sample after any equal
        // ones.
        if (!isInserted && PingNodeOf(p)->nRoundTrip > roundTrip) {
            Node_InsertBefore(p, &node->tNode);
            isInserted = true;
            ++position;
            if (position == 6) low = roundTrip;
            if (position == 16) middle = roundTrip;
            if (position == 25) high = roundTrip;
        }
        // Once all three ranks are known and the sample is placed, the rest of the list cannot
        // change them.
        if (isInserted && high != -1 && middle != -1 && low != -1) break;
        ++position;
        const int32_t v = PingNodeOf(p)->nRoundTrip;
        if (position == 6) low = v;
        if (position == 16) middle = v;
        if (position == 25) high = v;
        if (isInserted && high != -1) break;
    }
    // A round trip larger than every other sample goes last.
    if (!isInserted) {
        List_AddTail(&Traffic_t.tPingList, &node->tNode);
        ++position;
        if (position == 6) low = roundTrip;
        if (position == 16) middle = roundTrip;
        if (position == 25) high = roundTrip;
    }
    // The list has fewer than 25 nodes when the ring is smaller, and then high stays -1.
    Traffic_t.nPingIndex = (Traffic_t.nPingIndex + 1) % NETMANAGER_PING_SAMPLES;

    // Only round trips faster than the 25th-ranked sample, or under 500 ms before one exists, feed
    // the speed check; the difference is the session clock minus the estimated server clock, half
    // + serverClock.
    const bool isCheck = high > 0 ? roundTrip < high : roundTrip <= 499;
    if (isCheck) NetManager_DetectSpeedHack(m, NetManager_GetTimer() - (half + serverClock));
    // If the current manager is no longer m after the check, the clock is not written into it.
    if (NetManager_GetManager() != m) return;

    // The clock resyncs unless this trip is slower than the 6th-fastest sample and that sample is
    // a real one. With low 80, a trip of 120 leaves the clock, while 80 or 70 resyncs it; while
    // low is still 3000 every pong resyncs.
    if (!(roundTrip > low && low >= 0 && low <= 2999)) {
        const int32_t before = NetManager_GetTimer();
        NetManager_SetClock(m, half + serverClock, Timer_Read());
        const int32_t change = NetManager_GetTimer() - before;
        // Only adjustments of more than 10 ms either way are logged.
        if (change > 10 || change < -10) NetManager_LogMessageF("Time synch changed > 10ms: %d ms\n", change);
    }
    if (m->pfLocalPing) m->pfLocalPing(low, middle, high, roundTrip);
    if (stats) {
        stats->nPingLow = low;
        stats->nPingMiddle = middle;
        stats->nPingHigh = high;
    }
}

void NetManager_Synchronize(const uint8_t* pong, NetworkClientStats* stats) {
    NetManager_SynchronizeAt(pong, stats, Timer_Read());
}

void NetManager_DetectSpeedHack(NetManagerQTask* m, int32_t difference) {
    if (!m) return;
    NetworkClient* local = NetManager_GetClientFromNetworkID(m->nLocalNetworkID);
    QTask* human = local ? QReference_GetQTask(local->ptHuman) : nullptr;
    // Nothing is sampled while there is no living local human.
    if (!human || Human_IsDead(human)) return;
    // Entries are floored at -1000 so one large backward jump cannot cancel steady forward drift
    // in the total.
    const int32_t entry = difference < -1000 ? -1000 : difference;
    // An out-of-range index restarts the five-entry ring at 0.
    if (m->nSpeedIndex < 0 || m->nSpeedIndex >= 5) m->nSpeedIndex = 0;
    m->anSpeedDiff[m->nSpeedIndex] = entry;
    m->nSpeedIndex = (m->nSpeedIndex + 1) % 5;
    int64_t total = 0;
    for (int32_t d : m->anSpeedDiff) total += d;
    const int64_t magnitude = difference < 0 ? -int64_t(difference) : int64_t(difference);
    // Five entries of 400 sum to 2000 and trigger; one difference of -6000 triggers through its
    // unclamped magnitude even though only -1000 is stored.
    if (total > 1500 || magnitude > 5000) {
        char text[128];
        std::snprintf(text, sizeof text, "Speedhack detected! TimeDiff: %d ms - TotalTimeDiff: %d ms\n", difference,
                      int32_t(total));
        NetManager_ShowStatusMessage(text, "");
        NetManager_LogMessage(text);
        m->isQuitRequested = 1;
    }
}

// ---- Traffic counters ----

NetManagerPacketCounter* NetManager_GetReceiveCounter() { return &Traffic_t.tReceive; }
NetManagerPacketCounter* NetManager_GetSendCounter() { return &Traffic_t.tSend; }

void NetManager_ClearPacketCounter(NetManagerPacketCounter* counter) {
    if (!counter) return;
    counter->nPeriodStart = Timer_Read();
    counter->nPeriodLength = NETMANAGER_COUNTER_PERIOD;
    // Every entry, the shared last one included, gets code -1, which marks it free.
    for (NetManagerCounterEntry& e : counter->atEntry) e = {-1, 0, 0};
}

void NetManager_CountPacket(NetManagerPacketCounter* counter, int32_t code, int32_t bytes) {
    if (!counter) return;
    NetManagerCounterEntry* free = nullptr;
    for (int32_t i = 0; i < NETMANAGER_COUNTER_CODES; ++i) {
        NetManagerCounterEntry& e = counter->atEntry[i];
        // A known code adds to its entry; otherwise the first free entry among the registered ones
        // is noted.
        if (e.nCode == code) {
            ++e.nCount;
            e.nBytes += bytes;
            return;
        }
        if (e.nCode == -1 && !free) free = &e;
    }
    // Codes past the registered ones share the last entry instead of stopping the server.
    if (!free) free = &counter->atEntry[NETMANAGER_COUNTER_CODES];
    // The first code to reach the shared entry labels it; later unknown codes add to it under that
    // label.
    if (free->nCode == -1) free->nCode = code;
    ++free->nCount;
    free->nBytes += bytes;
}

const char* NetManager_GetMinModem(float b) {
    // b is in bits per second. Below 128000 the thresholds are in bits, above in units of 1024:
    // 200000 gives about 195 and "256k". Labels are padded to nine characters for column
    // alignment.
    if (b < 0.1f) return "NO DATA  ";
    if (b < 300.0f) return "300 BAUD ";
    if (b < 9600.0f) return "9600 BAUD";
    if (b < 14400.0f) return "14.4k    ";
    if (b < 28800.0f) return "28.8k    ";
    if (b < 64000.0f) return "ISDN     ";
    if (b < 128000.0f) return "2xISDN   ";
    const float k = b / 1024.0f;
    if (k < 256.0f) return "256k     ";
    if (k < 384.0f) return "384k     ";
    if (k < 512.0f) return "512k     ";
    if (k < 640.0f) return "640k     ";
    if (k < 768.0f) return "768k     ";
    if (k < 1024.0f) return "1Mb      ";
    if (k < 2048.0f) return "2Mb      ";
    if (k < 10240.0f) return "10Mb     ";
    return ">10Mb";
}

void NetManager_PrintCounterAt(NetManagerPacketCounter* counter, NetManager_PrintFn print, int32_t now) {
    if (!counter || !print) return;
    // The report is read by people: its figures round to nearest whatever
    // rounding the simulation runs with.
    const Real_NearestRoundingScope rounding;
    char line[160];
    std::snprintf(line, sizeof line, "-----%s-----\r\n", counter->zName);
    print(line);
    // Under 1 ms elapsed, only the header and a blank line are printed.
    const int32_t elapsed = NetManager_Since(now, counter->nPeriodStart);
    if (elapsed >= 1) {
        int64_t bytes = 0, count = 0;
        for (int32_t i = 0; i < NETMANAGER_COUNTER_ENTRIES; ++i) {
            const NetManagerCounterEntry& e = counter->atEntry[i];
            if (e.nCount < 1) continue;
            char code[5];
            // The shared entry prints as "...." because it may hold several codes.
            if (i == NETMANAGER_COUNTER_CODES)
                std::memcpy(code, "....", 5);  // the shared entry of unexpected codes
            else
                NetManager_GetMessageDesc(code, e.nCode);
            std::snprintf(line, sizeof line, "[%c%c%c%c] count=%4d, #bytes=%6d\r\n", code[0], code[1], code[2], code[3],
                          e.nCount, e.nBytes);
            print(line);
            bytes += e.nBytes;
            count += e.nCount;
        }
        if (count == 0) {
            print("NO DATA IN COUNTERS\r\n");
        } else {
            const double t = double(elapsed);
            // Bits per second: 5000 bytes over 10000 ms gives 4000, printed as 9600 BAUD, 4.0
            // kbits/sec and 500.0 Bps.
            const double b = double(bytes) * 1000.0 * 8.0 / t;
            std::snprintf(line, sizeof line, "MESSAGES  [#%d] [ave.size %3.1f ] [%3.1f /sec]\r\n", int32_t(count),
                          double(bytes) / double(count), double(count) * 1000.0 / t);
            print(line);
            std::snprintf(line, sizeof line, "DATA      [#Bytes %d] [%s] [%.1f kbits/sec] [%.1f Bps]\r\n",
                          int32_t(bytes), NetManager_GetMinModem(float(b)), b / 1000.0, b / 8.0);
            print(line);
        }
        // The reset figure is the percent of the period already elapsed.
        std::snprintf(line, sizeof line, "Period: %3.0f s. Time to reset: (%2.0f/100)\r\n",
                      double(counter->nPeriodLength) / 1000.0,
                      double(elapsed) * 100.0 / double(counter->nPeriodLength));
        print(line);
    }
    print("\r\n");
}

void NetManager_PrintCounter(NetManagerPacketCounter* counter, NetManager_PrintFn print) {
    NetManager_PrintCounterAt(counter, print, Timer_Read());
}

void NetManager_RunCountPacket(NetManagerPacketCounter* counter) {
    if (!counter) return;
    // Meant to be called regularly: once a period is over, the counter is logged and a new period
    // starts.
    if (NetManager_Since(Timer_Read(), counter->nPeriodStart) <= counter->nPeriodLength) return;
    NetManager_PrintCounter(counter, NetManager_LogMessage);
    NetManager_ClearPacketCounter(counter);
}

// ---- Player log ----

void NetManager_LogClients() {
    NetManagerQTask* m = NetManager_GetManager();
    if (!m) return;
    const int32_t now = Timer_Read();
    // The header appears only when there is at least one client.
    if (NetManager_GetNextClient(nullptr)) {
        NetManager_LogMessage("\n");
        NetManager_LogMessage("--Players\n");
    }
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c)) {
        char address[23];
        Network_PrintSocketFromID(address, sizeof address, c->nNetworkID);
        // '*' marks the server's own record.
        NetManager_LogMessageF("[%d]%c%s[%s]\n", c->nNetworkID, c->nNetworkID == 0 ? '*' : ' ', c->zName, address);
        // Fields: ping, packet loss, minutes connected, ms since last heard, guaranteed messages
        // buffered to the host, messages waiting from it, bandwidth.
        NetManager_LogMessageF("   [%03d][%2.1f][%d]m [%d]msIdle gout[%d] gin[%d] b[%d]\n", c->tStats.nPing,
                               double(c->tStats.fPacketLoss), NetManager_Since(now, c->nCreationTime) / 60000,
                               NetManager_Since(now, NetManager_GetLastReceivedTimeFromNetworkID(c->nNetworkID)),
                               Network_NumberOfGuaranteedBufferedForHost(c->nNetworkID),
                               Network_NumberOfWaitingFromHost(c->nNetworkID), c->tStats.nBandwidth);
        if (ClientCompressionLoss* loss = Client_GetCompressionLoss(c)) {
            if (Client_IsCompressionLossInteresting(loss)) {
                char text[101];
                Client_CompressionLossDesc(loss, text, sizeof text);
                NetManager_LogMessageF("   %s\n", text);
            }
            // Compression loss is cleared after every log, so each report covers the time since
            // the previous one.
            Client_ClearGameMessageCompression(loss);
        }
    }
    // A client also reports non-empty queues to and from the server, ID 0.
    if (!IsServer(m)) {
        const int32_t in = Network_NumberOfWaitingFromHost(0);
        const int32_t out = Network_NumberOfGuaranteedBufferedForHost(0);
        if (in > 0) NetManager_LogMessageF("Inbound g-queue from server non-null: %d\n", in);
        if (out > 0) NetManager_LogMessageF("Outbound q-queue to server non-null: %d\n", out);
    }
}

// ---- Statistics ----

int32_t NetManager_GetLastStatsSend(int32_t id) {
    // Out-of-range IDs read as 0, and writes to them are ignored.
    return id >= 0 && id < NETWORK_MAX_IDS ? Traffic_t.anLastStatsSend[id] : 0;
}
void NetManager_SetLastStatsSend(int32_t id, int32_t time) {
    if (id >= 0 && id < NETWORK_MAX_IDS) Traffic_t.anLastStatsSend[id] = time;
}

void NetManager_DistributeStats() {
    NetManagerQTask* m = NetManager_GetManager();
    if (!IsServer(m)) return;
    // Runs every periodic pass: build the record only when somebody is due.
    const int32_t now = Timer_Read();
    bool isDue = false;
    // The scan stops at the first client whose last STAT is over 8000 ms old.
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c && !isDue; c = NetManager_GetNextClient(c)) {
        const int32_t id = c->nNetworkID;
        isDue = id > 0 && id < NETWORK_MAX_IDS && NetManager_Since(now, Traffic_t.anLastStatsSend[id]) > 8000;
    }
    if (!isDue) return;
    uint8_t* stat = Traffic_t.aStat;
    int32_t n = 0;
    // Every client record, the server's included, goes into the shared buffer in iteration order;
    // the handler reads each record's first word as a network ID.
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c && n < NETWORK_MAX_IDS; c = NetManager_GetNextClient(c))
        StatsToWords(c->tStats, stat + 12 + kStatRecord * n++);
    Network_WriteI32LE(stat, NetManager_Code("STAT"));
    Network_WriteI32LE(stat + 4, NetManager_GetTimer());
    Network_WriteI32LE(stat + 8, n);
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c)) {
        const int32_t id = c->nNetworkID;
        // The server's own record is never sent to, and clients not yet due are skipped, so each
        // client gets STAT at most once per 8000 ms.
        if (id == 0 || id < 0 || id >= NETWORK_MAX_IDS) continue;
        if (NetManager_Since(now, Traffic_t.anLastStatsSend[id]) <= 8000) continue;
        Traffic_t.anLastStatsSend[id] = now;
        // Sent unguaranteed, 12 + 72·n bytes.
        SendTo(id, 1, stat, 12 + kStatRecord * n);
    }
}

void NetManager_UpdateStats(NetManagerQTask* m) {
    if (!m || IsServer(m)) return;
    NetworkClient* local = NetManager_GetClientFromNetworkID(m->nLocalNetworkID);
    if (!local) return;
    // A client sends only its own record, to the server.
    uint8_t stat[12 + kStatRecord];
    Network_WriteI32LE(stat, NetManager_Code("STAT"));
    Network_WriteI32LE(stat + 4, NetManager_GetTimer());
    Network_WriteI32LE(stat + 8, 1);
    StatsToWords(local->tStats, stat + 12);
    SendTo(0, 1, stat, sizeof stat);
}

void* NetManager_StatsHandler(QTask*, void* context) {
    auto* args = static_cast<GameMessageArgs*>(context);
    NetManagerQTask* m = NetManager_GetManager();
    if (!args || !m || args->nSize < 8 + 12) return nullptr;
    const uint8_t* msg = args->ptEnvelope + 8;
    const int32_t size = args->nSize - 8;
    int32_t n = Network_ReadI32LE(msg + 8);
    // The count is checked in 64 bits, so a huge n cannot overflow the size test or read past the
    // message.
    if (n < 0 || int64_t(12) + int64_t(kStatRecord) * n > size) return nullptr;  // the pipeline checks; never trust
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* rec = msg + 12 + kStatRecord * i;
        NetworkClient* c = NetManager_GetClientFromNetworkID(Network_ReadI32LE(rec));
        if (!c) continue;
        NetworkClientStats& s = c->tStats;
        // The local record is not overwritten by remote values. Once over 200 packets are
        // accounted, loss is recomputed and the counters start a new window: lost 5, late 3, lost2
        // 2, received 240 gives 10/250 = 4%.
        if (c->nNetworkID == m->nLocalNetworkID) {
            const int64_t missing = int64_t(s.nLost) + s.nLate + s.nLost2;
            const int64_t total = missing + s.nReceived;
            if (total > 200) {
                s.fPacketLoss = float(double(missing) * 100.0 / double(total));
                s.nSent = s.nReceived = s.nSentBytes = s.nReceivedBytes = 0;
                s.nLost = s.nDuplicate = s.nLate = s.nLost2 = 0;
            }
        } else {
            // Word 0 is never overwritten; other clients' words 1 to 14 are taken as sent.
            for (int32_t w = 1; w <= 14; ++w) WordToStats(s, w, rec);
        }
        // Words 15 to 17 are taken only on a client, so the server keeps its own values.
        if (!IsServer(m))
            for (int32_t w = 15; w <= 17; ++w) WordToStats(s, w, rec);
    }
    return nullptr;
}

// ---- Team scores ----

void NetManager_SendScoreUpdate() {
    // Words 16 to 24 stay zero; words 28 and 32 start at -1 before the map control and mission
    // writers fill their parts.
    uint8_t tscr[kTscrSize] = {};
    Network_WriteI32LE(tscr, NetManager_Code("TSCR"));
    Network_WriteI32LE(tscr + 4, NetManager_GetTimer());
    Network_WriteI32LE(tscr + 8, TeamManager_GetScore(0));
    Network_WriteI32LE(tscr + 12, TeamManager_GetScore(1));
    Network_WriteI32LE(tscr + 28, -1);
    Network_WriteI32LE(tscr + 32, -1);
    MapControl_WriteToScoreUpdate(tscr);
    NetMission_WriteToScoreUpdate(tscr);
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c))
        if (c->nNetworkID != 0) SendTo(c->nNetworkID, 0, tscr, kTscrSize);
}

void* NetManager_TeamScoreHandler(QTask*, void* context) {
    auto* args = static_cast<GameMessageArgs*>(context);
    // Only a message of exactly 8 + 48 bytes is accepted.
    if (!args || args->nSize != 8 + kTscrSize) return nullptr;
    const uint8_t* msg = args->ptEnvelope + 8;
    TeamManager_SetScore(0, Network_ReadI32LE(msg + 8));
    TeamManager_SetScore(1, Network_ReadI32LE(msg + 12));
    MapControl_ReadFromScoreUpdate(msg);
    NetMission_ReadFromScoreUpdate(msg);
    return nullptr;
}

// ---- List commands ----

namespace {

bool IsRouted(const NetworkClient* c, int32_t id, int32_t team, int32_t routing) {
    switch (routing) {
        case NETMANAGER_ROUTE_ONLY: return c->nNetworkID == id;
        case NETMANAGER_ROUTE_ALL: return true;
        case NETMANAGER_ROUTE_ALL_BUT: return c->nNetworkID != id;
        case NETMANAGER_ROUTE_ALL_BUT_AND_SERVER: return c->nNetworkID != id && c->nNetworkID != 0;
        // An unknown id gets team -2 from the caller.
        case NETMANAGER_ROUTE_SAME_TEAM: return c->nTeam == team;
        case NETMANAGER_ROUTE_OTHER_TEAM: return c->nTeam != team;
        case NETMANAGER_ROUTE_MONITORS: return c->isMonitor != 0;
        default: return false;
    }
}

}  // namespace

void NetManager_SendListCommand(uint8_t* record, int32_t destination) {
    NetManagerQTask* m = NetManager_GetManager();
    if (!record) return;
    // -1 means the client has no network ID yet.
    if (!m || m->nLocalNetworkID == -1) {
        DebugConsole_printf("\nNetManager: Client not assigned local IP socket\n");
        return;
    }
    int32_t count = Network_ReadI32LE(record + 44);
    // The entry count at offset 44 is bounded so the size sent never exceeds
    // NETMANAGER_MAX_MESSAGE.
    if (count < 0 || count > (NETMANAGER_MAX_MESSAGE - NETMANAGER_LIST_HEADER) / NETMANAGER_LIST_ENTRY) return;
    // The header is filled into the caller's buffer in place, so the record is changed by every
    // send; the caller must size it for header plus entries.
    Network_WriteI32LE(record, NetManager_Code("LIST"));
    Network_WriteI32LE(record + 4, NetManager_GetTimer());
    Network_WriteI32LE(record + 8, m->nLocalNetworkID);
    Consoled_ConfigListMessage(record);
    // Sent guaranteed.
    SendTo(destination, 0, record, NETMANAGER_LIST_HEADER + NETMANAGER_LIST_ENTRY * count);
}

void NetManager_SendListCommandToMonitors(uint8_t* record) {
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c))
        if (c->isMonitor) NetManager_SendListCommand(record, c->nNetworkID);
}

void NetManager_SendListCommandTo(uint8_t* record, int32_t id, int32_t routing) {
    NetworkClient* given = NetManager_GetClientFromNetworkID(id);
    const int32_t team = given ? given->nTeam : -2;
    bool isServerRecord = false;
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c)) {
        if (c->nNetworkID == 0) isServerRecord = true;
        if (IsRouted(c, id, team, routing)) NetManager_SendListCommand(record, c->nNetworkID);
    }
    // The server without a record of its own is reached as destination 0.
    if (isServerRecord) return;
    // Without a server record only ALL, and ALL_BUT with an id other than 0, also reach
    // destination 0; other routings never do.
    if (routing == NETMANAGER_ROUTE_ALL || (routing == NETMANAGER_ROUTE_ALL_BUT && id != 0))
        NetManager_SendListCommand(record, 0);
}

void* NetManager_ListCommandHandler(QTask*, void* context) {
    auto* args = static_cast<GameMessageArgs*>(context);
    if (!args || args->nSize < 8 + NETMANAGER_LIST_HEADER) return nullptr;
    // The sender ID is passed so the parser knows where the list came from.
    NetworkCommand_ParseNetListInput(args->ptEnvelope + 8, args->nSize - 8, args->nSender);
    return nullptr;
}

// ---- Server messages ----

void NetManager_ServerMessageToClient(NetworkClient* client, const char* text) {
    if (!client || !text) return;
    uint8_t chat[kChatSize] = {};
    Network_WriteI32LE(chat, NetManager_Code("CHAT"));
    Network_WriteI32LE(chat + 4, NetManager_GetTimer());
    // The text is cut to 255 characters plus terminator, within bytes 8 to 263.
    std::snprintf(reinterpret_cast<char*>(chat + 8), 256, "%s", text);
    Network_WriteI32LE(chat + 264, -1);
    Network_WriteI32LE(chat + 268, 1);
    // Sent guaranteed.
    SendTo(client->nNetworkID, 0, chat, kChatSize);
}

void NetManager_ServerMessage(const char* text, int32_t everybody) {
    if (!text) return;
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c)) {
        // The server's own record is shown locally on the monitor display instead of being sent,
        // and only when everybody is 1.
        if (c->nNetworkID == 0) {
            if (everybody == 1) NetManager_ShowMonitorMessage(text, "");
            continue;
        }
        // With everybody not 1 only monitor clients are messaged.
        if (everybody == 1 || c->isMonitor) NetManager_ServerMessageToClient(c, text);
    }
}

int32_t NetManager_AnnounceCB(int32_t argc, const char* const* argv, int32_t isRemote, char* answer,
                              int32_t answerSize) {
    // The answer is left empty on success; the callback always returns 1.
    if (answer && answerSize > 0) answer[0] = 0;
    NetManagerQTask* m = NetManager_GetManager();
    if (isRemote || !IsServer(m)) {
        if (answer && answerSize > 0) std::snprintf(answer, size_t(answerSize), "Available from server only");
        return 1;
    }
    if (argc < 1 || !argv || !argv[0]) {
        if (answer && answerSize > 0) std::snprintf(answer, size_t(answerSize), "announce <msg>");
        return 1;
    }
    char text[40];
    // The announcement is cut to 39 characters, and an empty one is not sent.
    std::snprintf(text, sizeof text, "%s", argv[0]);
    if (text[0]) NetManager_ServerMessage(text, 1);
    return 1;
}
