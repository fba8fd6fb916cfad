// The host list, the sequence counters, the guaranteed send queue with its
// acknowledgements, and the parked list of packets that came early.
#include <cstdio>
#include <cstring>

#include "foundation/memory.h"
#include "foundation/mempool.h"
#include "foundation/timer.h"
#include "multiplayer/network/network.h"
#include "multiplayer/network/network_internal.h"

namespace {

// Packets up to this size live inside their queue or parked entry; larger
// ones take a block of the large pool.
constexpr int32_t SMALL_PACKET = 256;

struct NetworkQueueEntry {
    Node tNode;
    NetworkID nDestination;
    uint32_t nSequence;
    int32_t nLastSend;
    int32_t nSends;
    int32_t nSize;
    uint8_t* ptPacket;
    uint8_t aSmall[SMALL_PACKET];
};

struct WaitingGuaranteedPacket {
    Node tNode;
    NetworkAddress tAddress;
    uint32_t nPacketID;
    int32_t nSize;
    uint8_t* ptPacket;
    // The sender's host item as last looked up, true while the host list's
    // generation still reads nItemGeneration (0: not looked up).
    NetworkIDItem* ptItem;
    uint32_t nItemGeneration;
    uint8_t aSmall[SMALL_PACKET];
};

struct Counter {
    uint32_t nNextSend;
    uint32_t nLastDelivered;
};

struct QueueState {
    NetworkIDItem atItem[NETWORK_MAX_IDS]{};
    NetworkIDItem* aptByID[NETWORK_MAX_IDS]{};
    List tIDList{};
    Counter atCounter[NETWORK_MAX_IDS]{};
    uint32_t nUnreliable = 1;
    List tQueue{};
    List tParked{};
    int32_t nQueued = 0;
    int32_t nParked = 0;
    uint32_t nParkedGeneration = 0;
    MemPool tEntryPool{};
    MemPool tParkedPool{};
    MemPool tLargePool{};
    int32_t isOpen = 0;
    // Resend delays asked once per destination and send count in each pass.
    int32_t aanDelay[NETWORK_MAX_IDS][9]{};
    uint32_t aanDelayPass[NETWORK_MAX_IDS][9]{};
    uint32_t nPass = 0;
    // Guaranteed entries queued per destination.
    int32_t anQueuedTo[NETWORK_MAX_IDS]{};
    // The first entry no pass has sent yet (all behind it are new too), the
    // oldest send of the others as the last whole pass left them, and the
    // host list's generation then.
    NetworkQueueEntry* ptFirstNew = nullptr;
    int32_t isOldestKnown = 0;
    int32_t nOldestSend = 0;
    uint32_t nWholePassGeneration = 0;
    // Bumped by whatever can make a parked packet due or stale: a delivery, a
    // counter reset, a host joining or leaving, a packet parked. A release
    // finds nothing to do while it still reads what the last fruitless pass
    // left, so the pass after every datagram is skipped then.
    uint32_t nParkState = 1;
    uint32_t nSettledState = 0;  // 0: no pass has settled the list
};
QueueState Queue_t;

uint8_t* TakeStorage(uint8_t* small, int32_t size) {
    return size <= SMALL_PACKET ? small : static_cast<uint8_t*>(MemPool_Alloc(&Queue_t.tLargePool));
}

void GiveStorage(uint8_t* small, uint8_t* packet) {
    if (packet != small) MemPool_Free(&Queue_t.tLargePool, packet);
}

void DeleteEntry(NetworkQueueEntry* e) {
    if (e == Queue_t.ptFirstNew) Queue_t.ptFirstNew = reinterpret_cast<NetworkQueueEntry*>(Node_Next(&e->tNode));
    Node_Remove(&e->tNode);
    --Queue_t.anQueuedTo[e->nDestination];
    GiveStorage(e->aSmall, e->ptPacket);
    MemPool_Free(&Queue_t.tEntryPool, e);
    --Queue_t.nQueued;
}

void DeleteParked(WaitingGuaranteedPacket* w) {
    Node_Remove(&w->tNode);
    GiveStorage(w->aSmall, w->ptPacket);
    MemPool_Free(&Queue_t.tParkedPool, w);
    --Queue_t.nParked;
    ++Queue_t.nParkedGeneration;
}

bool IsValidID(NetworkID id) { return id >= 0 && id < NETWORK_MAX_IDS; }

void ParkStateChanged() {
    if (++Queue_t.nParkState == 0) Queue_t.nParkState = 1;
}

// Bumped whenever a host joins or leaves the host list; never 0.
uint32_t Queue_nIDGeneration = 1;

void HostListChanged() {
    if (++Queue_nIDGeneration == 0) Queue_nIDGeneration = 1;
    ParkStateChanged();
}

// The parked packet's sender in the host list: release passes run after
// every datagram over every packet parked, and the list rarely changes.
NetworkIDItem* SenderOf(WaitingGuaranteedPacket* w) {
    if (w->nItemGeneration != Queue_nIDGeneration) {
        w->ptItem = Network_GetIDItemFromAddr(&w->tAddress);
        w->nItemGeneration = Queue_nIDGeneration;
    }
    return w->ptItem;
}

}  // namespace

void Network_OpenTables() {
    if (Queue_t.isOpen) Network_CloseTables();
    std::memset(Queue_t.aptByID, 0, sizeof Queue_t.aptByID);
    List_Init(&Queue_t.tIDList);
    HostListChanged();
    List_Init(&Queue_t.tQueue);
    List_Init(&Queue_t.tParked);
    Queue_t.nQueued = Queue_t.nParked = 0;
    std::memset(Queue_t.anQueuedTo, 0, sizeof Queue_t.anQueuedTo);
    Queue_t.ptFirstNew = nullptr;
    Queue_t.isOldestKnown = 0;
    Queue_t.nSettledState = 0;
    Queue_t.nUnreliable = 1;
    MemPool_Init(&Queue_t.tEntryPool, sizeof(NetworkQueueEntry), 64, 64, 8);
    MemPool_Init(&Queue_t.tParkedPool, sizeof(WaitingGuaranteedPacket), 16, 16, 8);
    MemPool_Init(&Queue_t.tLargePool, NETWORK_BUFFER_SIZE, 1, 1, 8);
    Network_InitAllGuaranteedCounters();
    Network_OpenRoleTables();
    Queue_t.isOpen = 1;
}

void Network_CloseTables() {
    if (!Queue_t.isOpen) return;
    Network_CloseRoleTables();
    while (Node* n = List_First(&Queue_t.tQueue)) DeleteEntry(reinterpret_cast<NetworkQueueEntry*>(n));
    while (Node* n = List_First(&Queue_t.tParked)) DeleteParked(reinterpret_cast<WaitingGuaranteedPacket*>(n));
    Network_FreeIDList();
    MemPool_DeInit(&Queue_t.tEntryPool);
    MemPool_DeInit(&Queue_t.tParkedPool);
    MemPool_DeInit(&Queue_t.tLargePool);
    Queue_t.isOpen = 0;
}

// ---- Host list ----

List* Network_GetIDList() { return &Queue_t.tIDList; }

int32_t Network_AddIDItem(NetworkID id, const NetworkAddress* address) {
    if (!IsValidID(id) || Queue_t.aptByID[id]) return 0;
    NetworkIDItem* item = &Queue_t.atItem[id];
    item->nID = id;
    item->nTime = Timer_Read();
    item->tAddress = *address;
    List_AddTail(&Queue_t.tIDList, &item->tNode);
    Queue_t.aptByID[id] = item;
    HostListChanged();
    return 1;
}

NetworkIDItem* Network_GetIDItemFromID(NetworkID id) { return IsValidID(id) ? Queue_t.aptByID[id] : nullptr; }

NetworkIDItem* Network_GetIDItemFromAddr(const NetworkAddress* address) {
    for (Node* n = List_First(&Queue_t.tIDList); n; n = Node_Next(n)) {
        auto* item = reinterpret_cast<NetworkIDItem*>(n);
        if (Network_IsSameAddress(&item->tAddress, address)) return item;
    }
    return nullptr;
}

NetworkID Network_GetNetworkIDFromAddr(const NetworkAddress* address) {
    NetworkIDItem* item = Network_GetIDItemFromAddr(address);
    return item ? item->nID : -1;
}

int32_t Network_RemoveIDItemFromID(NetworkID id) {
    NetworkIDItem* item = Network_GetIDItemFromID(id);
    if (!item) return 0;
    Node_Remove(&item->tNode);
    Queue_t.aptByID[id] = nullptr;
    HostListChanged();
    return 1;
}

int32_t Network_IsItemIDExisitingAndIsCreatedBefore(NetworkID id, int32_t time) {
    NetworkIDItem* item = Network_GetIDItemFromID(id);
    if (!item) return 0;
    if (int32_t(uint32_t(item->nTime) - uint32_t(time)) < 0) {
        Network_Log("Network_IsItemIDExisitingAndIsCreatedBefore: Existing and old, id=%d\n", id);
        return 1;
    }
    Network_Log("Network_IsItemIDExisitingAndIsCreatedBefore: Existing, not old, id=%d\n", id);
    return 0;
}

void Network_GetHostnameByNetworkID(char* text, int32_t size, NetworkID id) {
    NetworkIDItem* item = Network_GetIDItemFromID(id);
    if (!item) {
        snprintf(text, size_t(size), "[NO ITEM]");
        return;
    }
    uint8_t o[4];
    int32_t port;
    Network_SetSocketData(&item->tAddress, o, &port);
    snprintf(text, size_t(size), "%u.%u.%u.%u:%d", o[0], o[1], o[2], o[3], port);
}

uint32_t Network_GetUserIPByNetworkID(NetworkID id) {
    NetworkIDItem* item = Network_GetIDItemFromID(id);
    return item ? Network_GetAddressIP(&item->tAddress) : 0;
}

void Network_PrintSocketFromID(char* text, int32_t size, NetworkID id) {
    NetworkIDItem* item = Network_GetIDItemFromID(id);
    if (item)
        Network_PrintSocket(text, size, &item->tAddress);
    else
        snprintf(text, size_t(size), "NOT FOUND");
}

void Network_FreeIDList() {
    while (Node* n = List_First(&Queue_t.tIDList)) Node_Remove(n);
    std::memset(Queue_t.aptByID, 0, sizeof Queue_t.aptByID);
    HostListChanged();
}

// ---- Counters ----

void Network_InitGuaranteedCounters(NetworkID id) {
    if (!IsValidID(id)) return;
    Queue_t.atCounter[id].nNextSend = 1;
    Queue_t.atCounter[id].nLastDelivered = 0;
    ParkStateChanged();
}

void Network_InitAllGuaranteedCounters() {
    for (NetworkID id = 0; id < NETWORK_MAX_IDS; ++id) Network_InitGuaranteedCounters(id);
}

uint32_t Network_GetNextSendSequence(NetworkID id) { return IsValidID(id) ? Queue_t.atCounter[id].nNextSend : 0; }
uint32_t Network_GetLastDelivered(NetworkID id) { return IsValidID(id) ? Queue_t.atCounter[id].nLastDelivered : 0; }

void Network_ResetUnreliableCounter() { Queue_t.nUnreliable = 1; }

// ---- Send queue ----

void Network_AddPacketToQueue(NetworkID destination, int32_t queue, const uint8_t* data, int32_t length) {
    if (length < 0 || length > NETWORKPACKET_MAX_PAYLOAD) {
        Network_Log("Network_AddPacketToQueue: Message of %d bytes too large for [%d], dropped\n", length,
                    destination);
        return;
    }
    if (queue != 0) {
        NetworkIDItem* item = Network_GetIDItemFromID(destination);
        if (!item) {
            Network_Log("Network_AddPacketToQueue: No socket found for [%d], skipping non-guaranteed message\n",
                        destination);
            return;
        }
        uint8_t* packet = Network_GetScratchPacket();
        Network_InitPacket(packet, NETWORKPACKET_TYPE_UNRELIABLE, uint16_t(length));
        if (length > 0) std::memcpy(NetworkPacket_GetPayload(packet), data, size_t(length));
        NetworkPacket_SetPacketID(packet, Queue_t.nUnreliable++);
        NetworkPacket_SetNetworkID(packet, destination);
        Network_SendSocketMessage(&item->tAddress, sizeof item->tAddress, packet, 0, NETWORK_SEND_NEW);
        return;
    }
    if (!IsValidID(destination)) {
        Network_Log("Network_AddPacketToQueue: No socket found for [%d], skipping guaranteed message\n",
                    destination);
        return;
    }
    auto* e = static_cast<NetworkQueueEntry*>(MemPool_Alloc(&Queue_t.tEntryPool));
    e->nSize = NETWORKPACKET_OVERHEAD + length;
    e->ptPacket = TakeStorage(e->aSmall, e->nSize);
    Network_InitPacket(e->ptPacket, NETWORKPACKET_TYPE_GUARANTEED, uint16_t(length));
    if (length > 0) std::memcpy(NetworkPacket_GetPayload(e->ptPacket), data, size_t(length));
    e->nDestination = destination;
    e->nSequence = Queue_t.atCounter[destination].nNextSend++;
    e->nLastSend = -1;
    e->nSends = 0;
    List_AddTail(&Queue_t.tQueue, &e->tNode);
    if (!Queue_t.ptFirstNew) Queue_t.ptFirstNew = e;
    ++Queue_t.nQueued;
    ++Queue_t.anQueuedTo[destination];
}

// The delay depends on the destination and the number of sends (counts above 8
// count as 8), so a pass over many entries asks for each pair once.
static int32_t ResendDelay(int32_t sends, NetworkID destination) {
    const int32_t s = sends > 8 ? 8 : sends;
    if (Queue_t.aanDelayPass[destination][s] != Queue_t.nPass) {
        Queue_t.aanDelayPass[destination][s] = Queue_t.nPass;
        Queue_t.aanDelay[destination][s] = Network_GetSessionTable()->pfGetResendDelay(s, destination);
    }
    return Queue_t.aanDelay[destination][s];
}

void Network_HandleSendQueues() {
    if (++Queue_t.nPass == 0) Queue_t.nPass = 1;
    int32_t now = Timer_Read();
    // Most packets wait for their acknowledgement well within the least
    // delay: their resend is not due whatever the table would answer.
    const int32_t least = Network_GetLeastResendDelay();
    // While even the oldest send is that young and no host came or went since
    // the last whole pass, nothing sent before can be due or lose its
    // destination: the pass starts at what was queued since.
    const bool isWhole = least < 0 || !Queue_t.isOldestKnown || Queue_t.nWholePassGeneration != Queue_nIDGeneration ||
                         int32_t(uint32_t(now) - uint32_t(Queue_t.nOldestSend)) > least;
    Node* n = isWhole ? List_First(&Queue_t.tQueue) : reinterpret_cast<Node*>(Queue_t.ptFirstNew);
    int32_t isOldestKnown = 0, oldest = 0;
    while (n) {
        Node* next = Node_Next(n);
        auto* e = reinterpret_cast<NetworkQueueEntry*>(n);
        NetworkIDItem* item = Network_GetIDItemFromID(e->nDestination);
        if (!item) {
            Network_Log("Network_HandleSendQueues: No socket found for [%d], deleting guaranteed message\n",
                        e->nDestination);
            DeleteEntry(e);
        } else if (const int32_t age = int32_t(uint32_t(now) - uint32_t(e->nLastSend));
                   e->nSends == 0 || ((least < 0 || age > least) && age > ResendDelay(e->nSends, e->nDestination))) {
            NetworkPacket_SetPacketID(e->ptPacket, e->nSequence);
            NetworkPacket_SetNetworkID(e->ptPacket, e->nDestination);
            int32_t sendClass = e->nSends == 0 ? NETWORK_SEND_NEW : NETWORK_SEND_RESEND;
            e->nLastSend = now;
            ++e->nSends;
            Network_SendSocketMessage(&item->tAddress, sizeof item->tAddress, e->ptPacket, 0, sendClass);
        }
        if (item && (!isOldestKnown || int32_t(uint32_t(e->nLastSend) - uint32_t(oldest)) < 0)) {
            oldest = e->nLastSend;
            isOldestKnown = 1;
        }
        n = next;
    }
    // Anything queued while the pass ran (by an observer of its log lines)
    // was not reached: the next pass starts there.
    NetworkQueueEntry* first = Queue_t.ptFirstNew;
    while (first && first->nSends != 0) first = reinterpret_cast<NetworkQueueEntry*>(Node_Next(&first->tNode));
    Queue_t.ptFirstNew = first;
    // Sends since the whole pass are younger than its oldest: it stands.
    if (isWhole) {
        Queue_t.isOldestKnown = isOldestKnown;
        Queue_t.nOldestSend = oldest;
        Queue_t.nWholePassGeneration = Queue_nIDGeneration;
    }
}

void Network_HandleAck(const uint8_t* packet, const NetworkAddress* from) {
    NetworkID id = NetworkPacket_GetNetworkID(packet);
    uint32_t sequence = NetworkPacket_GetPacketID(packet);
    NetworkIDItem* item = Network_GetIDItemFromID(id);
    // Only the destination itself can confirm what it received.
    if (!item || !Network_IsSameAddress(&item->tAddress, from)) return;
    Node* n = List_First(&Queue_t.tQueue);
    while (n) {
        Node* next = Node_Next(n);
        auto* e = reinterpret_cast<NetworkQueueEntry*>(n);
        if (e->nSequence == sequence && e->nDestination == id) DeleteEntry(e);
        n = next;
    }
}

void Network_SendAck(const uint8_t* packet, const NetworkAddress* to) {
    uint8_t* ack = Network_GetScratchPacket();
    Network_InitPacket(ack, NETWORKPACKET_TYPE_ACK, 20);
    std::memset(NetworkPacket_GetPayload(ack), 0, 20);
    NetworkPacket_SetPacketID(ack, NetworkPacket_GetPacketID(packet));
    NetworkPacket_SetNetworkID(ack, NetworkPacket_GetNetworkID(packet));
    Network_SendSocketMessage(to, sizeof *to, ack, 0, NETWORK_SEND_ACK);
}

int32_t Network_NumberOfGuaranteedBufferedForHost(NetworkID id) {
    return IsValidID(id) ? Queue_t.anQueuedTo[id] : 0;
}

int32_t Network_NumberOfWaitingFromHost(NetworkID id) {
    NetworkIDItem* item = Network_GetIDItemFromID(id);
    if (!item) return 0;
    int32_t count = 0;
    for (Node* n = List_First(&Queue_t.tParked); n; n = Node_Next(n))
        if (Network_IsSameAddress(&reinterpret_cast<WaitingGuaranteedPacket*>(n)->tAddress, &item->tAddress))
            ++count;
    return count;
}

int32_t Network_GetParkShare() {
    int32_t hosts = 0;
    for (Node* n = List_First(&Queue_t.tIDList); n; n = Node_Next(n))
        if (!Network_IsLocalSocket(&reinterpret_cast<NetworkIDItem*>(n)->tAddress)) ++hosts;
    return NETWORK_MAX_PARKED / (hosts > 1 ? hosts : 1);
}

int32_t Network_NumberOfQueued() { return Queue_t.nQueued; }
int32_t Network_NumberOfParked() { return Queue_t.nParked; }

void Network_FreeQueues() {
    while (Node* n = List_First(&Queue_t.tQueue)) {
        auto* e = reinterpret_cast<NetworkQueueEntry*>(n);
        Network_Log("Network_FreeQueues. Removing %d from queue[%d]\n", int32_t(NetworkPacket_GetLength(e->ptPacket)),
                    0);
        DeleteEntry(e);
    }
}

void Network_FreeQueuesTo(NetworkID id) {
    int32_t bytes = 0, removed = 0;
    Node* n = List_First(&Queue_t.tQueue);
    while (n) {
        Node* next = Node_Next(n);
        auto* e = reinterpret_cast<NetworkQueueEntry*>(n);
        if (e->nDestination == id) {
            bytes += NetworkPacket_GetLength(e->ptPacket);
            ++removed;
            DeleteEntry(e);
        }
        n = next;
    }
    if (removed) Network_Log("Network_FreeQueuesTo. Removed %d from queue[%d] to [%d]\n", bytes, 0, id);
}

void Network_FreeGuaranteedQueue() {
    while (Node* n = List_First(&Queue_t.tParked)) {
        Network_Log("Network_FreeGuaranteedQueue: Removing packet\n");
        DeleteParked(reinterpret_cast<WaitingGuaranteedPacket*>(n));
    }
}

// ---- Receive side ----

int32_t Network_ProcessGuaranteedPackage(NetworkContext* /*context*/, const uint8_t* packet, NetworkID sender,
                                         const NetworkAddress* from) {
    if (!IsValidID(sender)) return -1;
    Counter& c = Queue_t.atCounter[sender];
    uint32_t id = NetworkPacket_GetPacketID(packet);
    uint32_t next = c.nLastDelivered + 1;
    if (id == next) {
        c.nLastDelivered = next;
        ParkStateChanged();
        return 1;
    }
    if (id < next) return 0;
    if (id - next > NETWORK_MAX_PARK_AHEAD) return -1;
    int32_t fromSender = 0;
    for (Node* n = List_First(&Queue_t.tParked); n; n = Node_Next(n)) {
        auto* w = reinterpret_cast<WaitingGuaranteedPacket*>(n);
        if (!Network_IsSameAddress(&w->tAddress, from)) continue;
        if (w->nPacketID == id) return 0;
        ++fromSender;
    }
    // Each host parks only its share, so a few cannot fill the list for all.
    if (fromSender >= Network_GetParkShare()) return -1;
    int32_t size = NETWORKPACKET_OVERHEAD + NetworkPacket_GetLength(packet);
    if (Queue_t.nParked >= NETWORK_MAX_PARKED || size > NETWORK_BUFFER_SIZE) return -1;
    auto* w = static_cast<WaitingGuaranteedPacket*>(MemPool_Alloc(&Queue_t.tParkedPool));
    w->tAddress = *from;
    w->nPacketID = id;
    w->nSize = size;
    w->ptItem = nullptr;
    w->nItemGeneration = 0;
    w->ptPacket = TakeStorage(w->aSmall, size);
    std::memcpy(w->ptPacket, packet, size_t(size));
    List_AddTail(&Queue_t.tParked, &w->tNode);
    ++Queue_t.nParked;
    ParkStateChanged();
    return 0;
}

void Network_ReleaseParked(NetworkContext* context, int32_t isServer) {
    // Passes repeat while one released something: packets parked in descending
    // order all go out as soon as the gap before them is filled, not one per
    // later datagram (the last ones would wait for traffic that may never come).
    if (Queue_t.nSettledState == Queue_t.nParkState) return;
    for (bool isReleased = true; isReleased;) {
        isReleased = false;
        Network_ReleasePass(context, isServer, &isReleased);
    }
    // A pass that released nothing removed what was stale; what is left waits
    // for a change of state.
    Queue_t.nSettledState = Queue_t.nParkState;
}

void Network_ReleasePass(NetworkContext* context, int32_t isServer, bool* isReleased) {
    Node* n = List_First(&Queue_t.tParked);
    while (n) {
        Node* next = Node_Next(n);
        auto* w = reinterpret_cast<WaitingGuaranteedPacket*>(n);
        NetworkIDItem* item = SenderOf(w);
        if (!item) {
            if (isServer) {
                char text[32];
                Network_PrintSocket(text, sizeof text, &w->tAddress);
                Network_LogLimited("Removed inbound guaranteed message from unknown source[%s]\n", text);
            } else {
                Network_LogLimited("Removing inbound message from unknown source\n");
            }
            DeleteParked(w);
        } else {
            uint32_t nextID = Queue_t.atCounter[item->nID].nLastDelivered + 1;
            if (w->nPacketID == nextID) {
                // Taken out of the list first: the delivery may stop the network,
                // which frees the parked list.
                Node_Remove(&w->tNode);
                --Queue_t.nParked;
                uint32_t generation = ++Queue_t.nParkedGeneration;
                NetworkAddress from = w->tAddress;
                if (isServer)
                    Network_ServerHandleReceivedPacket(context, w->ptPacket, &from);
                else
                    Network_ClientHandleReceivedPacket(context, w->ptPacket, &from);
                GiveStorage(w->aSmall, w->ptPacket);
                MemPool_Free(&Queue_t.tParkedPool, w);
                *isReleased = true;
                if (generation != Queue_t.nParkedGeneration || !Queue_t.isOpen) {
                    next = List_First(&Queue_t.tParked);
                }
            } else if (w->nPacketID < nextID) {
                if (isServer)
                    Network_Log("Network: Removing from g_in: nid=%d, pid=%d, next=%d\n", item->nID,
                                int32_t(w->nPacketID), int32_t(nextID));
                else
                    Network_Log("Network: removing from g_in: pid=%d, next=%d\n", int32_t(w->nPacketID),
                                int32_t(nextID));
                DeleteParked(w);
            }
        }
        n = next;
    }
}
