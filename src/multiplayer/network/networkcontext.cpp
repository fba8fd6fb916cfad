// Transport roles: server, client and server search contexts, the receive
// passes with the dispatch of every packet kind, the connect handshake, the
// quit notice to strangers, the load queue, the ban list, the per-source limit
// on answers that cost more than their request.
#include <algorithm>
#include <cstring>

#include "foundation/memory.h"
#include "foundation/objectvector.h"
#include "foundation/timer.h"
#include "multiplayer/network/network.h"
#include "multiplayer/network/network_internal.h"

namespace {

// Ban list node; the loops below cast a list Node straight to this type, so tNode must stay the
// first member. Bans match only the four octets, so every port of a banned address is refused.
struct NetworkBanEntry {
    Node tNode;
    uint8_t aOctets[4];
};

// One token bucket for the per-source limit on answers that cost more than their request;
// Network_IsSourceAllowed finds, fills and spends these.
struct LimiterEntry {
    uint32_t nIP;  // network order; 0 free
    // An answer costs 1000, and the cap is NETWORK_LIMITER_BURST * 1000.
    int32_t nTokens;  // thousandths of an answer
    int32_t nRefill;  // time of the last refill
    // Stored as 1 when the timer reads 0, so a used entry is never taken for a free one.
    int32_t nUsed;  // time of the last use (least recent is replaced)
};

// Module-wide role state shared by the server, client and search contexts: reset by
// Network_OpenRoleTables, and the load queue exists only between Network_StartServer and its stop.
struct RoleState {
    QObjectVector* ptLoadQueue = nullptr;
    List tBans{};
    int32_t nLastConnectionResponse = NETWORKCONNECTIONRESPONSE_NONE;
    LimiterEntry atLimiter[NETWORK_LIMITER_SOURCES]{};
};
RoleState Role_t;

// Splits an address into its four octets and port for the log lines below; nothing is printed
// here.
void PrintOctets(const NetworkAddress* a, uint8_t o[4], int32_t* port) { Network_SetSocketData(a, o, port); }

// Used as a pair: ADDR_FMT goes in the format text and ADDR_ARGS supplies the matching five values
// from PrintOctets.
#define ADDR_FMT "%u.%u.%u.%u:%d"
#define ADDR_ARGS(o, port) o[0], o[1], o[2], o[3], port

// Safe to call twice: the pointer is cleared, so later load-queue calls see no queue and return 0
// or null.
void DeleteLoadQueue() {
    if (Role_t.ptLoadQueue) QObjectVector_Delete(Role_t.ptLoadQueue);
    Role_t.ptLoadQueue = nullptr;
}

// With no handler set, every event reads as 0; for a server info request that means no answer is
// sent.
int32_t Raise(NetworkContext* c, int32_t event, NetworkEventInfo* info) {
    return c->pfHandler ? c->pfHandler(c->ptUser, event, info) : 0;
}

// The payload pointer and length come from the packet itself, so the handler sees only the payload
// and not the packet header.
void FillInfo(NetworkEventInfo* info, NetworkContext* c, const uint8_t* packet, const NetworkAddress* from,
              NetworkID sender) {
    info->nSender = sender;
    info->tAddress = *from;
    info->ptContext = c;
    info->ptPayload = NetworkPacket_GetPayload(packet);
    info->nLength = NetworkPacket_GetLength(packet);
}

// The server info reply is a 2-byte little-endian length followed by that many bytes of the
// context's info blob.
void SendServerInfo(NetworkContext* c, const NetworkAddress* to) {
    int32_t n = c->nInfoLength;
    if (n < 0) n = 0;
    // The length is clamped to 0 through the largest payload less its 2-byte prefix. For example,
    // n = 300 is written as p[0] = 44, p[1] = 1, followed by 300 bytes.
    if (n > NETWORKPACKET_MAX_PAYLOAD - 2) n = NETWORKPACKET_MAX_PAYLOAD - 2;
    uint8_t* packet = Network_GetScratchPacket();
    Network_InitPacket(packet, NETWORKPACKET_TYPE_SERVERINFO, uint16_t(2 + n));
    uint8_t* p = NetworkPacket_GetPayload(packet);
    p[0] = uint8_t(n);
    p[1] = uint8_t(n >> 8);
    if (n > 0 && c->ptInfo) std::memcpy(p + 2, c->ptInfo, size_t(n));
    Network_SendSocketMessage(to, sizeof *to, packet, 0, NETWORK_SEND_OTHER);
}

// The connection response is 12 bytes: the code in byte 0, bytes 1 to 3 zero, the timer at 4 and
// the ID at 8, both little-endian. The client checks for exactly this length and these offsets.
void SendResponse(const NetworkAddress* to, int32_t code, NetworkID id) {
    uint8_t* packet = Network_GetScratchPacket();
    Network_InitPacket(packet, NETWORKPACKET_TYPE_CONNECTIONRESPONSE, 12);
    uint8_t* p = NetworkPacket_GetPayload(packet);
    // Zeroing first keeps the unused bytes 1 to 3 from carrying stale scratch data.
    std::memset(p, 0, 12);
    p[0] = uint8_t(code);
    Network_WriteU32LE(p + 4, uint32_t(Timer_Read()));
    Network_WriteU32LE(p + 8, uint32_t(id));
    Network_SendSocketMessage(to, sizeof *to, packet, 0, NETWORK_SEND_OTHER);
}

// Drops every ID mapping, send queue and guaranteed queue and resets the guaranteed counters, so a
// new role starts with no peers.
void ResetRole() {
    Network_FreeIDList();
    Network_FreeQueues();
    Network_FreeGuaranteedQueue();
    Network_InitAllGuaranteedCounters();
}

// Zeroed, so a new context starts in state 0, as a client, with no handler, user data, buffer or
// info.
NetworkContext* NewContext() {
    auto* c = static_cast<NetworkContext*>(Mem_Alloc(sizeof(NetworkContext)));
    std::memset(c, 0, sizeof *c);
    Network_ClearParseContext(&c->tParse);
    return c;
}

}  // namespace

// Run at module open. The load queue stays null here and is only made when a server starts.
void Network_OpenRoleTables() {
    List_Init(&Role_t.tBans);
    Role_t.ptLoadQueue = nullptr;
    Role_t.nLastConnectionResponse = NETWORKCONNECTIONRESPONSE_NONE;
    std::memset(Role_t.atLimiter, 0, sizeof Role_t.atLimiter);
    Network_ClearWaitSockets();
}

// Run at module close: frees the load queue and every ban entry.
void Network_CloseRoleTables() {
    DeleteLoadQueue();
    Network_FreeBannedList();
    Network_ClearWaitSockets();
}

// ---- Limiter ----

int32_t Network_IsSourceAllowed(const NetworkAddress* from) {
    // Each call costs the source one answer; an unknown source takes a free entry or the least
    // recently used one.
    uint32_t ip = Network_GetAddressIP(from);
    int32_t now = Timer_Read();
    LimiterEntry* slot = nullptr;
    LimiterEntry* victim = nullptr;  // a free entry, else the least recently used
    // One pass finds the source's entry and, at the same time, the replacement candidate in case
    // the source is not found.
    for (LimiterEntry& e : Role_t.atLimiter) {
        if (e.nUsed != 0 && e.nIP == ip) {
            slot = &e;
            break;
        }
        if (e.nUsed == 0) {
            // A free entry beats any used one, and the first free entry found is kept.
            if (!victim || victim->nUsed != 0) victim = &e;
        } else if (!victim || (victim->nUsed != 0 && int32_t(uint32_t(e.nUsed) - uint32_t(victim->nUsed)) < 0)) {
            victim = &e;
        }
    }
    // A new or replaced source starts with a full bucket. nRefill is now, so no refill is added on
    // this call.
    if (!slot) {
        slot = victim;
        slot->nIP = ip;
        slot->nTokens = NETWORK_LIMITER_BURST * 1000;
        slot->nRefill = now;
    }
    // Refill in proportion to the time since the last refill, in timer units, capped at the burst.
    // The 64-bit sum keeps a long idle gap from overflowing before the cap.
    int32_t elapsed = int32_t(uint32_t(now) - uint32_t(slot->nRefill));
    if (elapsed > 0) {
        int64_t tokens = int64_t(slot->nTokens) + int64_t(elapsed) * NETWORK_LIMITER_RATE;
        slot->nTokens = tokens > NETWORK_LIMITER_BURST * 1000 ? NETWORK_LIMITER_BURST * 1000 : int32_t(tokens);
        slot->nRefill = now;
    }
    // Example: with 1500 tokens the call is allowed and leaves 500; a second call at the same time
    // finds 500 < 1000 and is refused. A refused call still counts as use.
    slot->nUsed = now ? now : 1;
    if (slot->nTokens < 1000) return 0;
    slot->nTokens -= 1000;
    return 1;
}

// Makes every entry free (nUsed 0), so every source starts again with a full burst.
void Network_ClearLimiter() { std::memset(Role_t.atLimiter, 0, sizeof Role_t.atLimiter); }

// ---- Load queue ----

int32_t Network_AddToLoadQueue(const NetworkAddress* address) {
    uint8_t o[4];
    int32_t port;
    PrintOctets(address, o, &port);
    Network_LogLimited("Network_AddToLoadQueue: [" ADDR_FMT "]\n", ADDR_ARGS(o, port));
    // Before a server starts there is no queue, and nothing is added.
    if (!Role_t.ptLoadQueue) return 0;
    // Entries are keyed by the whole address, port included. Adding again only refreshes the time,
    // so no address appears twice.
    LoadQueueEntry* e = Network_GetFromLoadQueue(address);
    if (!e) {
        e = static_cast<LoadQueueEntry*>(QObjectVector_NewElement(Role_t.ptLoadQueue));
        e->tAddress = *address;
    }
    // The timeout in Network_RemoveOneLoadingTimedOut counts from this time.
    e->nTime = Timer_Read();
    return 1;
}

LoadQueueEntry* Network_GetFromLoadQueue(const NetworkAddress* address) {
    // Returns the element inside the vector. The pointer is only good until the vector changes.
    if (!Role_t.ptLoadQueue) return nullptr;
    int32_t n = QObjectVector_GetSize(Role_t.ptLoadQueue);
    for (int32_t i = 0; i < n; ++i) {
        auto* e = static_cast<LoadQueueEntry*>(QObjectVector_GetElement(Role_t.ptLoadQueue, i));
        // The address is compared bytewise over the whole struct.
        if (std::memcmp(&e->tAddress, address, sizeof *address) == 0) return e;
    }
    return nullptr;
}

// Returns 0 and logs when the address is absent, which also covers the case of no queue at all.
int32_t Network_RemoveFromLoadQueue(const NetworkAddress* address) {
    LoadQueueEntry* e = Network_GetFromLoadQueue(address);
    if (!e) {
        Network_LogLimited("Network_RemoveFromLoadQueue: Socket not found in load queue\n");
        return 0;
    }
    QObjectVector_DeleteElement(Role_t.ptLoadQueue, e);
    Network_LogLimited("Network_RemoveFromLoadQueue: Socket removed from load queue\n");
    return 1;
}

int32_t Network_NumberOfLoadingHosts() {
    if (!Role_t.ptLoadQueue) return 0;
    // A host that asked and has not connected within the hold no longer
    // counts: info requests alone cannot make the server read as full for long.
    while (Network_RemoveOneLoadingTimedOut(NETWORK_LOADING_HOLD_MS)) {
    }
    // This counts only hosts that asked within the hold, after the loop above has removed the
    // expired ones.
    return QObjectVector_GetSize(Role_t.ptLoadQueue);
}

int32_t Network_RemoveOneLoadingTimedOut(int32_t timeoutMs) {
    if (!Role_t.ptLoadQueue) return 0;
    int32_t now = Timer_Read();
    int32_t n = QObjectVector_GetSize(Role_t.ptLoadQueue);
    for (int32_t i = 0; i < n; ++i) {
        auto* e = static_cast<LoadQueueEntry*>(QObjectVector_GetElement(Role_t.ptLoadQueue, i));
        // Wrap-safe test that more than timeoutMs has passed since nTime. Example: nTime 1000,
        // timeout 500, now 1600 gives 1500 − 1600 = −100 < 0, so the host is removed.
        if (int32_t(uint32_t(e->nTime) + uint32_t(timeoutMs) - uint32_t(now)) < 0) {
            uint8_t o[4];
            int32_t port;
            PrintOctets(&e->tAddress, o, &port);
            Network_LogLimited("Network: Loading host timed out: [" ADDR_FMT "]\n", ADDR_ARGS(o, port));
            // Only one entry is removed per call, because the deletion invalidates the loop's
            // index and count; callers loop until 0.
            QObjectVector_DeleteElement(Role_t.ptLoadQueue, e);
            return 1;
        }
    }
    return 0;
}

// ---- Ban list ----

int32_t Network_IsBanned(const uint8_t octets[4]) {
    // Linear search in insertion order over the octets only.
    for (Node* n = List_First(&Role_t.tBans); n; n = Node_Next(n))
        if (std::memcmp(reinterpret_cast<NetworkBanEntry*>(n)->aOctets, octets, 4) == 0) return 1;
    return 0;
}

// Returns 0 for a duplicate, so each address is in the list at most once.
int32_t Network_AddToBannedList(const uint8_t octets[4]) {
    if (Network_IsBanned(octets)) {
        Network_Log("Network_AddToBannedList: IP already banned\n");
        return 0;
    }
    // AddTail keeps insertion order, which fixes the index used by unban, get and print.
    auto* e = static_cast<NetworkBanEntry*>(Mem_Alloc(sizeof(NetworkBanEntry)));
    std::memcpy(e->aOctets, octets, 4);
    List_AddTail(&Role_t.tBans, &e->tNode);
    return 1;
}

// Bans the player's whole IP, taken from its ID mapping. Returns 0 when the ID has no mapping or
// the IP is already banned.
int32_t Network_BanPlayer(NetworkID id) {
    NetworkIDItem* item = Network_GetIDItemFromID(id);
    if (!item) {
        Network_Log("Network_BanPlayer: No item for player[%d]\n", id);
        return 0;
    }
    uint8_t o[4];
    int32_t port;
    PrintOctets(&item->tAddress, o, &port);
    Network_Log("Network_BanPlayer: banning player at ip=%u.%u.%u.%u\n", o[0], o[1], o[2], o[3]);
    return Network_AddToBannedList(o);
}

// index counts from 0 in list order, the same numbering that Network_PrintBannedList shows.
int32_t Network_UnbanPlayer(int32_t index) {
    int32_t i = 0;
    for (Node* n = List_First(&Role_t.tBans); n; n = Node_Next(n), ++i) {
        if (i == index) {
            auto* e = reinterpret_cast<NetworkBanEntry*>(n);
            Network_Log("Removing ban on [%d]: %u.%u.%u.%u\n", index, e->aOctets[0], e->aOctets[1], e->aOctets[2],
                        e->aOctets[3]);
            Node_Remove(n);
            Mem_DeAlloc(e);
            return 1;
        }
    }
    Network_Log("Network: Entry [%d] not in ban list\n", index);
    return 0;
}

// The list itself is returned, not a copy: changes through it change the bans the server checks.
List* Network_GetBannedList() { return &Role_t.tBans; }

// Copies the octets of the index-th ban (counting from 0). Returns 0 and leaves octets unchanged
// when the index is past the end.
int32_t Network_GetBannedAddress(int32_t index, uint8_t octets[4]) {
    int32_t i = 0;
    for (Node* n = List_First(&Role_t.tBans); n; n = Node_Next(n), ++i) {
        if (i != index) continue;
        std::memcpy(octets, reinterpret_cast<NetworkBanEntry*>(n)->aOctets, 4);
        return 1;
    }
    return 0;
}

void Network_PrintBannedList() {
    int32_t i = 0;
    for (Node* n = List_First(&Role_t.tBans); n; n = Node_Next(n), ++i) {
        auto* e = reinterpret_cast<NetworkBanEntry*>(n);
        Network_Log("[%d]: %u.%u.%u.%u\n", i, e->aOctets[0], e->aOctets[1], e->aOctets[2], e->aOctets[3]);
    }
}

// The node pointer is also the entry's start (tNode is first), so freeing it frees the whole
// entry.
void Network_FreeBannedList() {
    while (Node* n = List_RemHead(&Role_t.tBans)) Mem_DeAlloc(n);
}

// ---- Quit notice ----

void Network_SendQuitMessage(const NetworkAddress* to) {
    // The quit notice is a fixed 20-byte payload of zeros; only its kind carries meaning.
    uint8_t* packet = Network_GetScratchPacket();
    Network_InitPacket(packet, NETWORKPACKET_TYPE_QUIT, 20);
    std::memset(NetworkPacket_GetPayload(packet), 0, 20);
    Network_SendSocketMessage(to, sizeof *to, packet, 0, NETWORK_SEND_OTHER);
}

// Sent to unknown sources of game packets, but only when Network_IsShouldSendQuit agrees, so not
// every stray packet gets an answer.
void Network_SometimesSendQuit(const NetworkAddress* to) {
    if (!Network_IsShouldSendQuit()) return;
    Network_SendQuitMessage(to);
    uint8_t o[4];
    int32_t port;
    PrintOctets(to, o, &port);
    Network_LogLimited("Network: QUIT message sent to " ADDR_FMT "\n", ADDR_ARGS(o, port));
}

// Returns 1 once at least n quit notices have come from the client's own server.
int32_t Network_IsReceivedQuit(int32_t n) { return Network_tCounters.nQuitReceived >= n ? 1 : 0; }

// ---- Dispatch ----

void Network_ServerHandleReceivedPacket(NetworkContext* context, const uint8_t* packet, const NetworkAddress* from) {
    NetworkContext* c = context;
    // A negative ID means the address has no mapping, which here means a stranger.
    NetworkID sender = Network_GetNetworkIDFromAddr(from);
    NetworkEventInfo info;
    FillInfo(&info, c, packet, from, sender);
    uint8_t o[4];
    int32_t port;
    PrintOctets(from, o, &port);
    switch (NetworkPacket_GetKind(packet)) {
        case NETWORKPACKET_TYPE_CLIENTCONNECT: {
            // Only strangers are limited; a connected peer asking again is always answered.
            if (sender < 0 && !Network_IsSourceAllowed(from)) return;
            Network_LogLimited("NETWORKPACKET_TYPE_CLIENTCONNECT [" ADDR_FMT "]\n", ADDR_ARGS(o, port));
            // A connecting host leaves the load queue, so it no longer counts as loading.
            Network_RemoveFromLoadQueue(from);
            // The handler's return decides the answer code: SUCCESS takes a new ID, ALREADY_UP
            // reuses the existing one, and any other code is sent back as a refusal with ID −1.
            int32_t answer = Raise(c, NETWORKEVENT_CONNECT, &info);
            int32_t code = answer;
            NetworkID id = -1;
            if (answer == NETWORKCONNECTIONRESPONSE_SUCCESS) {
                Network_Log("NETWORKCONNECTIONRESPONSE_SUCCESS [" ADDR_FMT "]\n", ADDR_ARGS(o, port));
                // An empty pool is resynched once and popped again. If it is still empty, the
                // client is refused with OUT_OF_IDS.
                id = Network_GetSessionTable()->pfPopFreeID();
                if (id < 0) {
                    Network_Log("Out of NIDS, resynching pool...\n");
                    Network_GetSessionTable()->pfResynchIDs();
                    id = Network_GetSessionTable()->pfPopFreeID();
                }
                if (id < 0) {
                    Network_Log("Cannot retrieve a NID. This should never happen. Restart the server\n");
                    code = NETWORKCONNECTIONRESPONSE_OUT_OF_IDS;
                } else {
                    // Counters are reset before the mapping is made, so the new peer's guaranteed
                    // numbering starts fresh.
                    Network_InitGuaranteedCounters(id);
                    Network_AddIDItem(id, from);
                    char text[32];
                    Network_PrintSocket(text, sizeof text, from);
                    Network_Log("Popped new networkID for joining client: [%d][%s]\n", id, text);
                }
            } else if (answer == NETWORKCONNECTIONRESPONSE_ALREADY_UP) {
                // A host already connected is told SUCCESS with the ID it already holds, so a
                // repeated request does not spend a second ID.
                code = NETWORKCONNECTIONRESPONSE_SUCCESS;
                id = Network_GetNetworkIDFromAddr(from);
                Network_Log("NETWORKCONNECTIONRESPONSE_ALREADY_UP [" ADDR_FMT "]\n", ADDR_ARGS(o, port));
            } else {
                Network_LogLimited("NETWORKCONNECTIONRESPONSE FAILED [" ADDR_FMT "]\n", ADDR_ARGS(o, port));
            }
            // Every connect request gets a response, refusals included.
            SendResponse(from, code, id);
            break;
        }
        case NETWORKPACKET_TYPE_UNRELIABLE:
            // Game packets from unmapped addresses are never delivered; the sender may get a quit
            // notice instead.
            if (sender < 0) {
                Network_SometimesSendQuit(from);
                return;
            }
            Network_GetSessionTable()->pfRegisterInput(sender);
            Raise(c, NETWORKEVENT_UNRELIABLE, &info);
            break;
        case NETWORKPACKET_TYPE_GUARANTEED: {
            if (sender < 0) {
                Network_SometimesSendQuit(from);
                return;
            }
            Network_GetSessionTable()->pfRegisterInput(sender);
            // A negative verdict drops the packet without an ack. A verdict of 1 is delivered and
            // acked. Any other non-negative verdict is acked without an event.
            int32_t verdict = Network_ProcessGuaranteedPackage(c, packet, sender, from);
            if (verdict < 0) return;
            if (verdict == 1) Raise(c, NETWORKEVENT_GUARANTEED, &info);
            // The ack goes after the event, to the address the packet came from.
            Network_SendAck(packet, from);
            break;
        }
        case NETWORKPACKET_TYPE_ACK:
            // Acks are handled from any address; only mapped senders count as input.
            if (sender >= 0) Network_GetSessionTable()->pfRegisterInput(sender);
            Network_HandleAck(packet, from);
            break;
        case NETWORKPACKET_TYPE_SERVERINFOREQUEST:
            // The reply is much larger than the request: limited per source.
            if (sender < 0 && !Network_IsSourceAllowed(from)) return;
            // A handler returning 0 declines the request, and the host is not touched in the load
            // queue.
            if (Raise(c, NETWORKEVENT_INFOREQUEST, &info) == 0) break;
            // A host asking again (its earlier reply was lost) is not one of
            // the loading hosts of the record it gets: counted, it would find
            // the server's last free place taken by itself. It is queued
            // again below.
            if (Network_GetFromLoadQueue(from)) Network_RemoveFromLoadQueue(from);
            // Settings are refreshed first, so the fullness checks below see current values.
            Network_GetSessionTable()->pfUpdateServerSettings();
            if (Network_GetSessionTable()->pfIsShouldSendServerInfo()) {
                SendServerInfo(c, from);
                Network_LogLimited("Server info sent to " ADDR_FMT "\n", ADDR_ARGS(o, port));
                // If the server is full even counting loading hosts, the host still gets the info
                // but is not queued. Otherwise it is queued with a fresh time.
                if (Network_GetSessionTable()->pfIsServerFullIncludingLoading()) {
                    Network_LogLimited("Network: Server full incl. loading hosts, not adding host to load queue\n");
                    Network_RemoveFromLoadQueue(from);
                } else {
                    Network_AddToLoadQueue(from);
                }
            } else {
                Network_LogLimited("Server info requested, no answer sent to " ADDR_FMT "\n", ADDR_ARGS(o, port));
            }
            break;
        // The server counts no quit notices; only the client does.
        case NETWORKPACKET_TYPE_QUIT:
            Network_LogLimited("Server received QUIT message... doing nothing\n");
            break;
        case NETWORKPACKET_TYPE_CONSOLE:
            Network_LogLimited("Received CONSOLE message\n");
            break;
        default:
            Network_LogLimited("Network_ServerHandleReceivedPacket: Unknown message type\n");
            break;
    }
}

void Network_ClientHandleReceivedPacket(NetworkContext* context, const uint8_t* packet, const NetworkAddress* from) {
    NetworkContext* c = context;
    // The client maps ID 0 to its server once connected, so sender 0 means the server.
    NetworkID sender = Network_GetNetworkIDFromAddr(from);
    NetworkEventInfo info;
    FillInfo(&info, c, packet, from, sender);
    // Only the server this client talks to may end or refuse its session.
    bool isFromServer = Network_IsSameAddress(from, &c->tServerAddress);
    switch (NetworkPacket_GetKind(packet)) {
        case NETWORKPACKET_TYPE_CONNECTIONRESPONSE: {
            // A response is used only from the server, only while connecting (state 1), and only
            // with the full 12 bytes.
            if (!isFromServer || c->nState != 1 || NetworkPacket_GetLength(packet) < 12) return;
            const uint8_t* p = NetworkPacket_GetPayload(packet);
            int32_t code = p[0];
            // Kept for Network_GetLastConnectionResponse even when the connection fails.
            Role_t.nLastConnectionResponse = code;
            if (code == NETWORKCONNECTIONRESPONSE_SUCCESS) {
                NetworkID id = NetworkID(Network_ReadU32LE(p + 8));
                // ID 0 belongs to the server, so a valid client ID is 1 through NETWORK_MAX_IDS −
                // 1. Any other value fails the connection.
                if (id <= 0 || id >= NETWORK_MAX_IDS) {
                    Network_Log("Network: Invalid message\n");
                    c->nState = 0;
                    Raise(c, NETWORKEVENT_CONNECTFAILED, &info);
                    return;
                }
                // From here the server is peer 0, which the game-packet cases below require.
                Network_AddIDItem(0, from);
                Network_AddIDItem(id, &c->tServerAddress);
                c->nState = 2;
                Network_Log("Network: Connection succeeded, got networkID=%d\n", id);
                // Events after connecting report the server as sender 0.
                info.nSender = 0;
                Raise(c, NETWORKEVENT_CONNECTED, &info);
                return;
            }
            // Indexed by failure code 1 to 6. Slot 0 is never read, because the check below sends
            // every other code to the invalid-message line.
            static const char* const lines[] = {
                nullptr,
                "Network: Connection failed: PASSWORD\n",
                "Network: Connection failed: BANNED\n",
                "Network: Connection failed: SERVERFULL\n",
                "Network: Connection failed: WRONG_MAP\n",
                "Network: Connection failed: Server out of IDs\n",
                "Network: Connection failed: SOCKET BUSY\n",
            };
            // Any non-success code, known or not, returns the client to state 0 and raises
            // CONNECTFAILED.
            Network_Log("%s", code >= 1 && code <= 6 ? lines[code] : "Network: Invalid message\n");
            c->nState = 0;
            Raise(c, NETWORKEVENT_CONNECTFAILED, &info);
            break;
        }
        case NETWORKPACKET_TYPE_UNRELIABLE:
            // Before a connection succeeds nothing maps to 0, so game packets are dropped.
            if (sender != 0) return;
            Network_GetSessionTable()->pfRegisterInput(sender);
            Raise(c, NETWORKEVENT_UNRELIABLE, &info);
            break;
        case NETWORKPACKET_TYPE_GUARANTEED: {
            if (sender != 0) return;
            Network_GetSessionTable()->pfRegisterInput(sender);
            int32_t verdict = Network_ProcessGuaranteedPackage(c, packet, sender, from);
            if (verdict < 0) return;
            if (verdict == 1) Raise(c, NETWORKEVENT_GUARANTEED, &info);
            // The ack goes to the stored server address rather than the source.
            Network_SendAck(packet, &c->tServerAddress);
            break;
        }
        case NETWORKPACKET_TYPE_ACK:
            if (sender >= 0) Network_GetSessionTable()->pfRegisterInput(sender);
            Network_HandleAck(packet, from);
            break;
        case NETWORKPACKET_TYPE_SERVERINFO:
            Network_LogLimited("Received server info\n");
            Raise(c, NETWORKEVENT_SERVERINFO, &info);
            break;
        case NETWORKPACKET_TYPE_QUIT:
            // A quit from any other address is ignored, so strangers cannot end the session.
            if (!isFromServer) return;
            // The counter read by Network_IsReceivedQuit.
            ++Network_tCounters.nQuitReceived;
            Network_Log("Received QUIT message\n");
            break;
        case NETWORKPACKET_TYPE_CONSOLE:
            Network_LogLimited("Received CONSOLE message\n");
            break;
        default:
            break;
    }
}

void Network_DispatchDatagram(NetworkContext* context, const uint8_t* data, int32_t length,
                              const NetworkAddress* from) {
    // The parse state lives in the context; each datagram resets it.
    NetworkParseContext* p = &context->tParse;
    Network_SetupParsePacket(p, data, length, from);
    // A datagram can hold several packets, and each is passed to the handler for the context's
    // role in order.
    while (Network_ParsePacket(p)) {
        if (context->isServer)
            Network_ServerHandleReceivedPacket(context, p->ptPacket, from);
        else
            Network_ClientHandleReceivedPacket(context, p->ptPacket, from);
    }
}

void Network_HandleDatagram(NetworkContext* context, const uint8_t* data, int32_t length,
                            const NetworkAddress* from) {
    Network_DispatchDatagram(context, data, length, from);
    // After the whole datagram is dispatched, Network_ReleaseParked runs for parked packets;
    // Network_DispatchDatagram alone does not.
    Network_ReleaseParked(context, context->isServer);
}

// ---- Roles ----

NetworkContext* Network_StartServer(const NetworkServerEntry* entry, NetworkEventHandlerFn handler, void* user) {
    NetworkContext* c = NewContext();
    c->isServer = 1;
    c->pfHandler = handler;
    c->ptUser = user;
    // The info blob is not copied: it must outlive the server context, since every info reply
    // reads from it.
    c->ptInfo = entry->ptInfo;
    c->nInfoLength = entry->nInfoLength;
    // Role state from an earlier session is dropped before the socket is made.
    ResetRole();
    if (Role_t.ptLoadQueue) {
        DeleteLoadQueue();
        Network_Log("Network_StartServer: Cleared non-empty loading queue\n");
    }
    const char* failure = nullptr;
    // Create, set non-blocking, then bind, stopping at the first failure. On any failure the
    // socket is closed and the context freed; no buffer has been made yet.
    if (Network_CreateGlobalUDPSocket() < 0)
        failure = "Network_StartServer:socket()";
    else if (!Network_SetNonBlocking(Network_GetGlobalUDPSocket()))
        failure = "Network_StartServer:ictlsocket(..FIONBIO..)";
    else if (!Network_BindGlobalUDPSocket(entry->aBind, entry->nPort))
        failure = "Network_StartServer:bind()";
    if (failure) {
        Network_DebugError(failure, Network_GetLastError());
        Network_CloseGlobalUDPSocket();
        Mem_DeAlloc(c);
        return nullptr;
    }
    // The local address is stored after bind, so it holds the bound port.
    Network_StoreLocalAddress();
    c->ptReceiveBuffer = static_cast<uint8_t*>(Mem_Alloc(NETWORK_BUFFER_SIZE));
    // The server itself is peer 0.
    Network_AddIDItem(0, Network_GetLocalAddress());
    // The load queue exists only from here until the server stops; before this, load-queue calls
    // return 0 or null.
    Role_t.ptLoadQueue = QObjectVector_New(sizeof(LoadQueueEntry), 8, 5, 3, 0);
    Network_ClearLimiter();
    return c;
}

NetworkContext* Network_StartClient(const NetworkServerEntry* entry, NetworkEventHandlerFn handler, void* user) {
    NetworkContext* c = NewContext();
    // State 1 is connecting. Network_PostLoadServerContact requires it, and a connection response
    // moves it to 2 or 0.
    c->nState = 1;
    c->pfHandler = handler;
    c->ptUser = user;
    c->tServerAddress = entry->tServer;
    Role_t.nLastConnectionResponse = NETWORKCONNECTIONRESPONSE_NONE;
    ResetRole();
    const char* failure = nullptr;
    // The client does not create a socket: one must already exist, for example from
    // Network_FindServer.
    if (Network_GetGlobalUDPSocket() < 0)
        failure = "Network_StartClient:getglobalsocket";
    else if (!Network_SetNonBlocking(Network_GetGlobalUDPSocket()))
        failure = "Network_StartClient:ictlsocket(..FIONBIO..)";
    if (failure) {
        Network_DebugError(failure, Network_GetLastError());
        Network_CloseGlobalUDPSocket();
        Mem_DeAlloc(c);
        return nullptr;
    }
    // The buffer is allocated only on success, so the failure path frees only the context.
    c->ptReceiveBuffer = static_cast<uint8_t*>(Mem_Alloc(NETWORK_BUFFER_SIZE));
    return c;
}

int32_t Network_RunServer(NetworkContext* context) {
    if (!context) return 0;
    // Queued sends go out before receiving.
    Network_HandleSendQueues();
    int32_t count = 0;
    NetworkAddress from;
    for (;;) {
        int32_t n = Network_Receive(Network_GetGlobalUDPSocket(), context->ptReceiveBuffer, &from);
        // A negative result ends the drain (nothing more to read, or an error); a zero-length read
        // is skipped.
        if (n < 0) break;
        if (n == 0) continue;
        ++count;
        // Each datagram goes to Network_HandOffDatagram first and then through this server's own
        // dispatch and release pass.
        Network_HandOffDatagram(context->ptReceiveBuffer, n, &from);
        Network_HandleDatagram(context, context->ptReceiveBuffer, n, &from);
    }
    return count;
}

int32_t Network_ClientConnectedReceive(NetworkContext* context) {
    NetworkAddress from;
    for (;;) {
        int32_t n = Network_Receive(Network_GetGlobalUDPSocket(), context->ptReceiveBuffer, &from);
        // The negative value that ended the drain is returned unchanged.
        if (n < 0) return n;
        if (n == 0) continue;
        Network_HandleDatagram(context, context->ptReceiveBuffer, n, &from);
    }
}

void Network_RunClient(NetworkContext* context) {
    if (!context) {
        Network_Log("Network_RunClient: No interface\n");
        return;
    }
    switch (context->nState) {
        // Only a connected client (state 2) sends and receives here. While connecting, receiving
        // is done inside Network_PostLoadServerContact.
        case 2:
            Network_HandleSendQueues();
            Network_ClientConnectedReceive(context);
            break;
        case 1:
            Network_LogOncePerMinute("Network_RunClient called in the CONNECTING case\n");
            break;
        case 0:
            break;
        default:
            Network_Log("Network_RunClient: Unknown network state");
            break;
    }
}

// Returns 0 for a null context, whatever state is asked.
int32_t Network_IsInConnectState(const NetworkContext* context, int32_t state) {
    return context && context->nState == state ? 1 : 0;
}

int32_t Network_GetLastConnectionResponse() { return Role_t.nLastConnectionResponse; }

void Network_PostLoadServerContact(NetworkContext* context, const char* password) {
    if (!context || context->nState != 1) {
        Network_Log("Network_PostLoadServerContact(), but not in connecting state\n");
        return;
    }
    uint8_t* packet = Network_GetScratchPacket();
    // The connect request is 20 bytes: the mission ID little-endian at 0, then a 16-byte password
    // field at 4.
    Network_InitPacket(packet, NETWORKPACKET_TYPE_CLIENTCONNECT, 20);
    uint8_t* p = NetworkPacket_GetPayload(packet);
    std::memset(p, 0, 20);
    Network_WriteU32LE(p, uint32_t(Network_GetSessionTable()->pfGetMissionID()));
    // Longer passwords are cut to 16 bytes; the rest of the field stays zero from the memset.
    if (password) std::strncpy(reinterpret_cast<char*>(p + 4), password, 16);
    // The join password is a secret: the log only says whether one is sent.
    Network_Log("Sending connect request to server, password '%s'...\n", password && *password ? "(hidden)" : "");
    Network_SendSocketMessage(&context->tServerAddress, sizeof context->tServerAddress, packet, 0,
                              NETWORK_SEND_OTHER);
    Network_Log("Network_PostLoadServerContact(): Sent connect message, waiting for response\n...");
    // One sleep, then up to 100 polls each followed by a sleep of 20. The wait returns as soon as
    // a response changes the state. If no response arrives, the state stays 1.
    Network_Sleep(20);
    for (int32_t i = 0; i < 100; ++i) {
        Network_ClientConnectedReceive(context);
        if (context->nState != 1) {
            Network_Log("Network_PostLoadServerContact(): Received connect response, ending wait\n");
            return;
        }
        Network_Sleep(20);
    }
}

void Network_StopNetwork(NetworkContext* context) {
    Network_Log("Stopping network\n");
    Network_FreeQueues();
    Network_Log("Queues freed\n");
    Network_FreeGuaranteedQueue();
    Network_Log("Guaranteed queue freed\n");
    Network_FreeIDList();
    Network_Log("ID list freed\n");
    // The context may be null here; only its buffer needs the check.
    if (context) {
        Mem_DeAlloc(context->ptReceiveBuffer);
        context->ptReceiveBuffer = nullptr;
    }
    Network_Log("Receive buffer freed\n");
    // The socket is closed, unlike Network_StopEnumeration, which keeps it open.
    Network_CloseGlobalUDPSocket();
    Network_Log("Game socket closed\n");
    Mem_DeAlloc(context);
    Network_Log("Network context freed\n");
    Network_ResetUnreliableCounter();
    Network_ResetTrafficCounters();
}

void Network_StopServer(NetworkContext* context) {
    // The load queue is server-only, so it goes before the shared teardown.
    DeleteLoadQueue();
    Network_StopNetwork(context);
}

void Network_StopClient(NetworkContext* context) {
    Network_StopNetwork(context);
    // Reset after teardown, so no old refusal code outlives the client.
    Role_t.nLastConnectionResponse = NETWORKCONNECTIONRESPONSE_NONE;
}

// ---- Server search ----

int32_t Network_ClientBindGlobalUDPSocket(const uint8_t bind[4], int32_t firstPort) {
    if (!bind) {
        Network_Log("Network: No local address found\n");
        return -1;
    }
    // Tries 11 ports, from firstPort to firstPort + 10 inclusive. For example, 5000 tries 5000
    // through 5010. Returns the bound port or −1.
    for (int32_t port = firstPort; port <= firstPort + 10; ++port) {
        if (Network_BindGlobalUDPSocket(bind, port)) {
            Network_Log("Client successfully bound to port %d.\n", port);
            Network_StoreLocalAddress();
            return port;
        }
        // Each failed port is logged before trying the next.
        Network_DebugError("Network_ClientBindGlobalUDPSocket: bind()", Network_GetLastError());
    }
    return -1;
}

NetworkContext* Network_FindServer(const uint8_t bind[4], NetworkEventHandlerFn handler, const uint8_t server[4],
                                   int32_t serverPort, int32_t firstClientPort) {
    NetworkContext* c = NewContext();
    // The search context uses the connecting state. Its user pointer stays null from NewContext,
    // so the handler receives null user data.
    c->nState = 1;
    c->pfHandler = handler;
    Network_MakeAddress(&c->tServerAddress, server, serverPort);
    // The search creates and binds the game socket that Network_StartClient later reuses.
    if (Network_CreateGlobalUDPSocket() < 0) {
        Network_DebugError("Network_FindServer:socket()", Network_GetLastError());
        Network_CloseGlobalUDPSocket();
        Mem_DeAlloc(c);
        return nullptr;
    }
    if (Network_ClientBindGlobalUDPSocket(bind, firstClientPort) < 0) {
        Network_Log("Failed to bind to client socket\n");
        Network_CloseGlobalUDPSocket();
        Mem_DeAlloc(c);
        return nullptr;
    }
    // The result of the non-blocking call is not checked here.
    Network_SetNonBlocking(Network_GetGlobalUDPSocket());
    c->ptReceiveBuffer = static_cast<uint8_t*>(Mem_Alloc(NETWORK_BUFFER_SIZE));
    return c;
}

void Network_SendRequestInfo(NetworkContext* context) {
    uint8_t* packet = Network_GetScratchPacket();
    // A request with an empty payload; the server's answer is rate-limited per source when the
    // sender is unknown.
    Network_InitPacket(packet, NETWORKPACKET_TYPE_SERVERINFOREQUEST, 0);
    Network_SendSocketMessage(&context->tServerAddress, sizeof context->tServerAddress, packet, 0,
                              NETWORK_SEND_OTHER);
    Network_Log("Find server: Sent server info request...\n");
}

int32_t Network_RunEnumeration(NetworkContext* context) {
    NetworkAddress from;
    for (;;) {
        int32_t n = Network_Receive(Network_GetGlobalUDPSocket(), context->ptReceiveBuffer, &from);
        // Returns 0 once the socket has nothing more to read.
        if (n < 0) return 0;
        if (n == 0) continue;
        NetworkParseContext* p = &context->tParse;
        Network_SetupParsePacket(p, context->ptReceiveBuffer, n, &from);
        while (Network_ParsePacket(p)) {
            // Every kind except server info is skipped while searching.
            if (NetworkPacket_GetKind(p->ptPacket) != NETWORKPACKET_TYPE_SERVERINFO) continue;
            Network_Log("Network_RunEnumeration: Got client_serverinfo reply from server\n");
            NetworkEventInfo info;
            // Sender −1, since the search maps no peers.
            FillInfo(&info, context, p->ptPacket, &from, -1);
            Raise(context, NETWORKEVENT_SERVERINFO, &info);
            // Only the first server info is delivered per call. Clearing the parse state drops any
            // packets left in that datagram.
            Network_ClearParseContext(p);
            return 1;
        }
    }
}

// Frees the buffer and context but leaves the socket bound, so a later Network_StartClient can use
// it.
void Network_StopEnumeration(NetworkContext* context) {
    if (!context) return;
    Mem_DeAlloc(context->ptReceiveBuffer);
    Network_Log("Network_StopEnumeration(): keeping socket alive\n");
    Mem_DeAlloc(context);
}
