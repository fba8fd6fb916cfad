/*
 * Sends each client the positions of the other visible players at a high and a low rate, and
 * decodes those messages on the receiving side. For each receiver, Server_SendToClientChoked
 * checks both timers and sorts the sources by Client_GetClientPriority into two
 * ServerGatheredMessage batches. Server_ConsiderCompressAndSendMessage sends a one-record batch as
 * an HNUP, and a larger batch as a ZNUP whose positions are bit-packed offsets from their common
 * minimum. Per-client send times and the server's choke counters carry state between passes. On
 * arrival, the two Client_Handle functions decode into a local array, and ApplyRecords hands each
 * record to its remote body.
 */
#include "multiplayer/serverstream.h"

#include <cstdio>
#include <cstring>

#include "foundation/qreference.h"
#include "foundation/timer.h"
#include "humans/humanremote.h"
#include "multiplayer/client.h"
#include "multiplayer/clientpriority.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/packman.h"
#include "multiplayer/server.h"
#include "multiplayer/serverguard.h"
#include "multiplayer/network/network.h"

namespace {

// Passed as the unreliable flag of every position message sent here.
constexpr int32_t UNRELIABLE = 2;
constexpr int32_t SERVER_ID = 0;

// When set through Server_SetStreamSendHook, every position message goes to this function instead
// of NetManager_SendGameMessage; setting null restores the network path.
Server_StreamSendFn Server_pfStreamSend = nullptr;

void Send(int32_t receiverID, const uint8_t* message, int32_t size) {
    if (Server_pfStreamSend)
        Server_pfStreamSend(receiverID, SERVER_ID, UNRELIABLE, message, size);
    else
        NetManager_SendGameMessage(receiverID, SERVER_ID, UNRELIABLE, message, size);
}

// Millisecond-timer times compared by their wrapping difference.
bool IsDue(int32_t last, int32_t interval, int32_t now) {
    // -1 marks a client never sent to, so its first check is always due. The difference is taken
    // unsigned, which keeps it right across the timer's wrap: last 2147483600 and now -2147483596
    // give 100. The test is strictly greater: with last 1000 and interval 150, the send is due at
    // 1151, not at 1150.
    if (last == -1) return true;
    return static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(last)) > interval;
}

int32_t PackedBytes(int32_t count, int32_t bx, int32_t by, int32_t bz) {
    // Total bits of all records rounded up to whole bytes: widths 10, 12 and 8 for 3 records give
    // 90 bits and (90+7)/8 = 12 bytes. The 64-bit product keeps large counts from overflowing.
    return static_cast<int32_t>((static_cast<int64_t>(bx + by + bz) * count + 7) / 8);
}

bool HasRemoteBody(NetworkClient* client) {
    const QTask* body = QReference_GetQTask(client->ptHuman);
    const QTaskType remote = HumanRemote_GetQTaskType();
    // If the remote human type is not registered, this is false for every client, and ApplyRecords
    // skips them all.
    return body && remote != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(body->nType, remote);
}

}  // namespace

void Server_SetStreamSendHook(Server_StreamSendFn fn) { Server_pfStreamSend = fn; }

int32_t Server_IsSendHigh(const NetworkClient* client) {
    return IsDue(client->nLastHighRateSend, Client_GetHighDelay(client), Timer_Read()) ? 1 : 0;
}

int32_t Server_IsSendLow(const NetworkClient* client) {
    return IsDue(client->nLastLowRateSend, Client_GetLowDelay(client), Timer_Read()) ? 1 : 0;
}

// Only visible players are put into anyone's batch.
int32_t Server_IsSendSource(NetworkClient* client) { return Client_IsPlayerVisible(client); }

void Server_SendGameMessageAll(NetworkServer* server) {
    // These counters feed Server_IsMoreChokeThan until Server_ClearChokeStats resets them.
    const int32_t isChoked = NetManager_IsChoke();
    if (isChoked)
        ++server->nChokeCount;
    else
        ++server->nNonChokeCount;
    HumanRemote_BeginUpdatePass();
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c))
        if (c->nNetworkID != 0) Server_SendToClientChoked(server, c, isChoked);
    HumanRemote_EndUpdatePass();
    server->nLastSendPass = Timer_Read();
}

void Server_SendToClient(NetworkServer* server, NetworkClient* receiver) {
    Server_SendToClientChoked(server, receiver, NetManager_IsChoke());
}

void Server_SendToClientChoked(NetworkServer* /*server*/, NetworkClient* receiver, int32_t isChoked) {
    ServerGatheredMessage highMessage;
    ServerGatheredMessage lowMessage;
    highMessage.nCount = 0;
    lowMessage.nCount = 0;
    // Read once, so both send stamps of this receiver get the same time.
    const int32_t now = Timer_Read();
    int32_t high = Server_IsSendHigh(receiver);
    const int32_t low = Server_IsSendLow(receiver);
    if (isChoked) {
        // While choked, a due high-rate send is dropped, but its time still advances so it stops
        // being due; the low-rate send carries everything instead.
        if (high) receiver->nLastHighRateSend = now;
        high = 0;
    }
    // Trace: not choked with both due, all is true and one combined batch is built. Choked, high
    // is already 0, so all equals low: with low due, everyone goes into one message; without it,
    // the next line returns.
    const bool all = (high && low) || (isChoked && low);
    if (!high && !low) return;
    for (NetworkClient* s = NetManager_GetNextClient(nullptr); s; s = NetManager_GetNextClient(s)) {
        if (s == receiver || !Server_IsSendSource(s)) continue;
        if (all) {
            Server_GatherUpdate(&highMessage, receiver, s);
            continue;
        }
        // Priority 1 goes to the high batch and 0 to the low batch; any other value puts the
        // source in neither.
        const int32_t p = Client_GetClientPriority(receiver, s, SERVER_UPDATE_NEAR, SERVER_UPDATE_FAR);
        if (high && p == 1)
            Server_GatherUpdate(&highMessage, receiver, s);
        else if (low && p == 0)
            Server_GatherUpdate(&lowMessage, receiver, s);
    }
    // While choked the combined message goes at the low interval and stamps
    // both times; otherwise it rides on the high interval.
    if (high || all) {
        // An empty batch sends nothing here, but the stamps below still advance.
        Server_ConsiderCompressAndSendMessage(&highMessage, receiver->nNetworkID);
        receiver->nLastHighRateSend = now;
        if (isChoked) receiver->nLastLowRateSend = now;
    }
    if (low && !all) {
        Server_ConsiderCompressAndSendMessage(&lowMessage, receiver->nNetworkID);
        receiver->nLastLowRateSend = now;
    }
}

int32_t Server_GatherUpdate(ServerGatheredMessage* message, NetworkClient* receiver, NetworkClient* subject) {
    // A full batch drops further subjects and returns 0; the callers in this file ignore the
    // result.
    if (message->nCount < 0 || message->nCount >= SERVER_GATHER_MAX) return 0;
    ClientUpdate* record = &message->atRecords[message->nCount];
    *record = ClientUpdate{};
    Client_FillGameMessageUpdate(subject, record);
    Client_UpdateDR(receiver, subject, record);
    ++message->nCount;
    return 1;
}

void Server_ConsiderCompressAndSendMessage(const ServerGatheredMessage* message, int32_t receiverID) {
    // No records means no message; a single record goes as a plain HNUP without packing.
    if (message->nCount < 2) {
        if (message->nCount == 1) Server_SendUpdate(message, receiverID);
        return;
    }
    Int32x3 minimum{}, maximum{};
    Server_GetMinMax(message, &minimum, &maximum);
    // Ranges in unsigned arithmetic: opposite ends of the 32-bit range fit.
    const auto range = [](int32_t lo, int32_t hi) {
        return static_cast<uint32_t>(hi) - static_cast<uint32_t>(lo);
    };
    // If a width falls outside 1 to 32, Server_BuildOffsetMessage returns 0 and nothing is sent to
    // this receiver.
    Server_SendOffsetMessage(receiverID, message, &minimum, PackMan_GetBits(range(minimum.x, maximum.x)),
                             PackMan_GetBits(range(minimum.y, maximum.y)),
                             PackMan_GetBits(range(minimum.z, maximum.z)));
}

void Server_GetMinMax(const ServerGatheredMessage* message, Int32x3* minimum, Int32x3* maximum) {
    *minimum = Int32x3{};
    *maximum = Int32x3{};
    // Clamped so that a bad count cannot read past atRecords; an empty batch leaves both corners
    // at zero.
    const int32_t count = message->nCount < SERVER_GATHER_MAX ? message->nCount : SERVER_GATHER_MAX;
    for (int32_t i = 0; i < count; ++i) {
        const Int32x3& p = message->atRecords[i].tPosition;
        // Seeding from the first record rather than zero keeps the origin out of the box:
        // positions x = 40 and x = 50 give minimum 40, not 0.
        if (i == 0) {
            *minimum = p;
            *maximum = p;
            continue;
        }
        if (p.x < minimum->x) minimum->x = p.x;
        if (p.y < minimum->y) minimum->y = p.y;
        if (p.z < minimum->z) minimum->z = p.z;
        if (p.x > maximum->x) maximum->x = p.x;
        if (p.y > maximum->y) maximum->y = p.y;
        if (p.z > maximum->z) maximum->z = p.z;
    }
}

int32_t Server_BuildUpdate(const ServerGatheredMessage* message, int32_t timeStamp, uint8_t* out, int32_t size) {
    const int32_t n = message->nCount;
    if (n < 1 || n > SERVER_GATHER_MAX) return 0;
    // The 16 bytes beyond the records are the written header in bytes 0 to 11 (id, stamp, count
    // and three zero bytes) plus the trailing zero word. A count outside 1 to SERVER_GATHER_MAX,
    // or a length over size, returns 0.
    const int32_t length = 16 + CLIENT_UPDATE_SIZE * n;
    if (length > size) return 0;
    Network_WriteI32LE(out, GAME_MESSAGE_HNUP);
    Network_WriteI32LE(out + 4, timeStamp);
    // The count fits in one byte; the reader reads it signed, so it accepts only 1 to 127.
    out[8] = static_cast<uint8_t>(n);
    out[9] = out[10] = out[11] = 0;
    for (int32_t i = 0; i < n; ++i)
        Client_WriteUpdate(&message->atRecords[i], out + SERVER_HNUP_HEADER_SIZE + CLIENT_UPDATE_SIZE * i);
    Network_WriteI32LE(out + SERVER_HNUP_HEADER_SIZE + CLIENT_UPDATE_SIZE * n, 0);
    return length;
}

int32_t Server_BuildOffsetMessage(const ServerGatheredMessage* message, const Int32x3* minimum, int32_t bx,
                                  int32_t by, int32_t bz, int32_t timeStamp, uint8_t* out, int32_t size) {
    const int32_t n = message->nCount;
    if (n < 1 || n > SERVER_GATHER_MAX) return 0;
    // The same 1-to-32 range that Client_ReadZUpdateMessage demands.
    if (bx < 1 || bx > 32 || by < 1 || by > 32 || bz < 1 || bz > 32) return 0;
    // The 28 bytes are the written fields in bytes 0 to 23 (id, stamp, count, three widths and the
    // minimum) plus the zero word at packedAt-4. The offset entries follow, then the packed bits.
    // Example: 2 records with widths 10, 12 and 8 pack 60 bits into 8 bytes.
    const int32_t packedAt = 28 + CLIENT_OFFSET_SIZE * n;
    const int32_t length = packedAt + PackedBytes(n, bx, by, bz);
    if (length > size) return 0;
    PackMan packer;
    PackMan_Reset(&packer, out + packedAt, size - packedAt);
    for (int32_t i = 0; i < n; ++i) {
        const ClientUpdate& r = message->atRecords[i];
        // Offsets are taken unsigned from the minimum, so they cannot overflow: minimum x -5 and x
        // 3 pack 8 in bx bits.
        PackMan_Pack(&packer, static_cast<uint32_t>(r.tPosition.x) - static_cast<uint32_t>(minimum->x), bx);
        PackMan_Pack(&packer, static_cast<uint32_t>(r.tPosition.y) - static_cast<uint32_t>(minimum->y), by);
        PackMan_Pack(&packer, static_cast<uint32_t>(r.tPosition.z) - static_cast<uint32_t>(minimum->z), bz);
        ClientOffset entry;
        Client_CopyUpdateToOffset(&r, &entry);
        Client_WriteOffset(&entry, out + SERVER_ZNUP_HEADER_SIZE + CLIENT_OFFSET_SIZE * i);
    }
    PackMan_Clear(&packer);
    Network_WriteI32LE(out, GAME_MESSAGE_ZNUP);
    Network_WriteI32LE(out + 4, timeStamp);
    out[8] = static_cast<uint8_t>(n);
    out[9] = static_cast<uint8_t>(bx);
    out[10] = static_cast<uint8_t>(by);
    out[11] = static_cast<uint8_t>(bz);
    Network_WriteI32LE(out + 12, minimum->x);
    Network_WriteI32LE(out + 16, minimum->y);
    Network_WriteI32LE(out + 20, minimum->z);
    Network_WriteI32LE(out + packedAt - 4, 0);
    return length;
}

void Server_SendOffsetMessage(int32_t receiverID, const ServerGatheredMessage* message, const Int32x3* minimum,
                              int32_t bx, int32_t by, int32_t bz) {
    // If the message would not fit this buffer, the builder returns 0 and nothing is sent.
    uint8_t buffer[SERVER_ZNUP_MAX_SIZE];
    const int32_t length =
        Server_BuildOffsetMessage(message, minimum, bx, by, bz, NetManager_GetTimer(), buffer, sizeof buffer);
    if (length > 0) Send(receiverID, buffer, length);
}

void Server_SendUpdate(const ServerGatheredMessage* message, int32_t receiverID) {
    uint8_t buffer[SERVER_HNUP_MAX_SIZE];
    const int32_t length = Server_BuildUpdate(message, NetManager_GetTimer(), buffer, sizeof buffer);
    if (length > 0) Send(receiverID, buffer, length);
}

void Server_ClearChokeStats(NetworkServer* server) {
    server->nChokeCount = 0;
    server->nNonChokeCount = 0;
}

int32_t Server_IsMoreChokeThan(const NetworkServer* server, int32_t percent, int32_t minimumCount) {
    // The 64-bit sum avoids overflow. Example: 30 choked passes out of 100 give 30, which is more
    // than 25 but not more than 30. Fewer passes than minimumCount give 0.
    const int64_t total = static_cast<int64_t>(server->nChokeCount) + server->nNonChokeCount;
    if (total < minimumCount || total <= 0) return 0;
    return static_cast<int64_t>(server->nChokeCount) * 100 / total > percent ? 1 : 0;
}

int32_t Client_ReadUpdateMessage(const uint8_t* message, int32_t size, ClientUpdate* records, int32_t capacity,
                                 int32_t* timeStamp) {
    if (!message || size < SERVER_HNUP_HEADER_SIZE) return -1;
    // Read as a signed byte like the writer's count, so values above 127 come out negative and are
    // rejected.
    const int32_t n = static_cast<int8_t>(message[8]);
    // Count and total length are both checked before any record is read into the caller's array.
    if (n < 1 || n > capacity || SERVER_HNUP_HEADER_SIZE + CLIENT_UPDATE_SIZE * n > size) return -1;
    *timeStamp = Network_ReadI32LE(message + 4);
    for (int32_t i = 0; i < n; ++i)
        Client_ReadUpdate(message + SERVER_HNUP_HEADER_SIZE + CLIENT_UPDATE_SIZE * i, &records[i]);
    return n;
}

int32_t Client_ReadZUpdateMessage(const uint8_t* message, int32_t size, ClientUpdate* records, int32_t capacity,
                                  int32_t* timeStamp) {
    // 28 bytes cover the fixed fields and the zero word before the first entry.
    if (!message || size < 28) return -1;
    const int32_t n = static_cast<int8_t>(message[8]);
    const int32_t bx = static_cast<int8_t>(message[9]);
    const int32_t by = static_cast<int8_t>(message[10]);
    const int32_t bz = static_cast<int8_t>(message[11]);
    if (n < 1 || n > capacity) return -1;
    if (bx < 1 || bx > 32 || by < 1 || by > 32 || bz < 1 || bz > 32) return -1;
    const int32_t packedAt = 28 + CLIENT_OFFSET_SIZE * n;
    const int32_t packed = PackedBytes(n, bx, by, bz);
    // Written as packed > size - packedAt so the check itself cannot overflow.
    if (packedAt > size || packed > size - packedAt) return -1;
    *timeStamp = Network_ReadI32LE(message + 4);
    // The unsigned addition below reverses the writer's unsigned subtraction: base -5 plus 8 gives
    // back 3.
    const uint32_t base[3] = {static_cast<uint32_t>(Network_ReadI32LE(message + 12)), static_cast<uint32_t>(Network_ReadI32LE(message + 16)),
                              static_cast<uint32_t>(Network_ReadI32LE(message + 20))};
    PackMan packer;
    // Only the message's own packed bytes are read.
    PackMan_Reset(&packer, const_cast<uint8_t*>(message) + packedAt, packed);
    for (int32_t i = 0; i < n; ++i) {
        ClientUpdate& r = records[i];
        // Fields that the offset entry does not carry stay zero.
        r = ClientUpdate{};
        r.tPosition.x = static_cast<int32_t>(base[0] + PackMan_Unpack(&packer, bx));
        r.tPosition.y = static_cast<int32_t>(base[1] + PackMan_Unpack(&packer, by));
        r.tPosition.z = static_cast<int32_t>(base[2] + PackMan_Unpack(&packer, bz));
        ClientOffset entry;
        Client_ReadOffset(message + SERVER_ZNUP_HEADER_SIZE + CLIENT_OFFSET_SIZE * i, &entry);
        Client_CopyOffsetToUpdate(&entry, &r);
    }
    return n;
}

namespace {

int32_t ApplyRecords(const ClientUpdate* records, int32_t count, int32_t timeStamp, bool isZ) {
    const int32_t self = NetManager_GetLocalNetworkID();
    const int32_t arrival = NetManager_GetTimer();
    char line[96];
    for (int32_t i = 0; i < count; ++i) {
        const ClientUpdate& r = records[i];
        // The local player's own record is logged and never applied to any body.
        if (r.nNetworkID == self) {
            NetManager_LogMessage(isZ ? "Received pos Zupdate to local player\n"
                                      : "Received pos update to local player");
            continue;
        }
        NetworkClient* c = NetManager_GetClientFromNetworkID(r.nNetworkID);
        // Records for an unknown ID or for a client without a remote body are skipped; only the
        // HNUP path logs them.
        if (!c || !HasRemoteBody(c)) {
            if (!isZ) {
                std::snprintf(line, sizeof line, "Received pos update from server on unknown player[%d]\n",
                              r.nNetworkID);
                NetManager_LogMessage(line);
            }
            continue;
        }
        // On the server a player's own record (an HNUP: players send no ZNUP)
        // moves his body only where it can have got to.
        if (self == SERVER_ID && !isZ && !ServerGuard_AcceptsUpdate(c, &r, Timer_Read())) continue;
        // Gets the local arrival time and the sender's timestamp together.
        Client_HandleUpdate(c, &r, arrival, timeStamp);
    }
    // Returns 1 even when every record was skipped.
    return 1;
}

}  // namespace

int32_t Client_HandleUpdateMessage(const uint8_t* message, int32_t size) {
    ClientUpdate records[SERVER_RECEIVED_MAX];
    int32_t stamp = 0;
    const int32_t n = Client_ReadUpdateMessage(message, size, records, SERVER_RECEIVED_MAX, &stamp);
    // A malformed message gives 0, and no record is applied.
    if (n < 0) return 0;
    return ApplyRecords(records, n, stamp, false);
}

int32_t Client_HandleZUpdateMessage(const uint8_t* message, int32_t size) {
    ClientUpdate records[SERVER_RECEIVED_MAX];
    int32_t stamp = 0;
    const int32_t n = Client_ReadZUpdateMessage(message, size, records, SERVER_RECEIVED_MAX, &stamp);
    if (n < 0) return 0;
    return ApplyRecords(records, n, stamp, true);
}
