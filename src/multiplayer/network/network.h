// The game's own UDP transport: one socket, framed packets with a checksum,
// guaranteed delivery with acknowledgements and in-order release, the host
// list, the load queue, the ban list, the roles of server, client and server
// search, and the traffic counters.
//
// Wire format of a packet (24 + L bytes): magic DE AD BE EF, packet id (u32
// little-endian), NetworkID (i32 little-endian), checksum (u16 big-endian, sum
// of the payload bytes), payload length L (u16 big-endian), kind (u8), three
// reserved bytes sent as zero, L payload bytes, trailer BA DE AB EE.
//
// The transport is a bottom layer: it calls nothing of the session, query, game
// or interface code. What it needs from the session comes through the table
// the session installs (Network_SetSessionTable), and every socket call is in
// its platform file, pc_network.cpp.
#pragma once
#include <cstdint>

#include "foundation/node.h"
#include "foundation/wirebytes.h"

// An IPv4 address and port. Opaque: laid out as the platform's socket address,
// read and made only through the functions below.
struct NetworkAddress {
    alignas(4) uint8_t aOpaque[16];
};
using NetworkID = int32_t;

// What the transport needs from the session, installed by the session manager
// at open. Every entry must be set; until a table is installed the transport
// logs nothing, loses nothing, binds all interfaces, hands out no network ids
// and answers every info request.
struct NetworkSessionTable {
    // A finished log line.
    void (*pfLog)(const char* text);
    // Simulated send loss in thousandths.
    int32_t (*pfGetPacketLoss)();
    // The configured bind address text, used when the command line gives none.
    const char* (*pfGetConfiguredBind)();
    // A free network id for a joining client, -1 when none is free; and the
    // rebuild of the free ids tried once when none was.
    int32_t (*pfPopFreeID)();
    void (*pfResynchIDs)();
    // Something arrived from a member.
    void (*pfRegisterInput)(NetworkID sender);
    // Refreshes the server-info record answered to info requests, then tells
    // whether to answer and whether the server is full counting loading hosts.
    void (*pfUpdateServerSettings)();
    int32_t (*pfIsShouldSendServerInfo)();
    int32_t (*pfIsServerFullIncludingLoading)();
    // The running mission's id, sent with a connect request.
    int32_t (*pfGetMissionID)();
    // Milliseconds before the next resend of a guaranteed packet sent `sends`
    // times to the destination.
    int32_t (*pfGetResendDelay)(int32_t sends, int32_t destination);
};
// Null restores the neutral table. The table is kept, not copied. Installing
// a table forgets the least resend delay below.
void Network_SetSessionTable(const NetworkSessionTable* table);
const NetworkSessionTable* Network_GetSessionTable();
// What the installed table's pfGetResendDelay never goes below for a packet
// sent at least once: a send pass asks only about packets sent longer ago
// than this (the others cannot be due). Set after installing the table;
// negative: nothing known, every packet is asked about.
void Network_SetLeastResendDelay(int32_t milliseconds);
int32_t Network_GetLeastResendDelay();

constexpr uint32_t NETWORKPACKET_MAGIC = 0xDEADBEEFu;
constexpr uint32_t NETWORKPACKET_TRAILER = 0xBADEABEEu;
constexpr int32_t NETWORKPACKET_HEADER_SIZE = 20;
constexpr int32_t NETWORKPACKET_OVERHEAD = 24;  // header and trailer
// Every datagram is read into a buffer of this size, at most one byte less so
// that the hand-off can terminate the text in place; no packet is larger.
constexpr int32_t NETWORK_BUFFER_SIZE = 16384;
constexpr int32_t NETWORK_MAX_READ = NETWORK_BUFFER_SIZE - 1;
constexpr int32_t NETWORK_SUM_BLOCK = 64;  // bytes per running payload sum of the scanner
constexpr int32_t NETWORKPACKET_MAX_PAYLOAD = NETWORK_BUFFER_SIZE - NETWORKPACKET_OVERHEAD;
// IP and UDP headers counted with every datagram in the traffic figures.
constexpr int32_t NETWORK_IP_UDP_HEADER = 28;
// NetworkIDs 0 (the server) to 34 have sequence counters and host-list slots.
constexpr int32_t NETWORK_MAX_IDS = 35;
constexpr int32_t NETWORK_STAT_RING_SIZE = 200;
// A guaranteed packet further ahead of its sender's next number than this is
// dropped unacknowledged (the sender sends it again), which bounds the parked
// list per sender.
constexpr uint32_t NETWORK_MAX_PARK_AHEAD = 256;
// Bounds of the parked list as a whole.
constexpr int32_t NETWORK_MAX_PARKED = 1024;

enum NetworkPacketKind : uint8_t {
    NETWORKPACKET_TYPE_CLIENTCONNECT = 0,
    NETWORKPACKET_TYPE_CONNECTIONRESPONSE = 1,
    NETWORKPACKET_TYPE_UNRELIABLE = 2,
    NETWORKPACKET_TYPE_GUARANTEED = 3,
    NETWORKPACKET_TYPE_ACK = 4,
    NETWORKPACKET_TYPE_SERVERINFOREQUEST = 5,
    NETWORKPACKET_TYPE_SERVERINFO = 6,
    NETWORKPACKET_TYPE_QUIT = 7,
    NETWORKPACKET_TYPE_CONSOLE = 8,
};

// Send classes counted by Network_SendSocketMessage.
enum NetworkSendClass : int32_t {
    NETWORK_SEND_NEW = 0,
    NETWORK_SEND_RESEND = 1,
    NETWORK_SEND_ACK = 2,
    NETWORK_SEND_OTHER = 3,
};

// ---- Packets: a packet is a byte block of 24 + L bytes ----

// Field access with the wire's byte orders.
uint32_t NetworkPacket_GetPacketID(const uint8_t* packet);
void NetworkPacket_SetPacketID(uint8_t* packet, uint32_t id);
int32_t NetworkPacket_GetNetworkID(const uint8_t* packet);
void NetworkPacket_SetNetworkID(uint8_t* packet, int32_t id);
uint16_t NetworkPacket_GetChecksum(const uint8_t* packet);
uint16_t NetworkPacket_GetLength(const uint8_t* packet);
uint8_t NetworkPacket_GetKind(const uint8_t* packet);
inline uint8_t* NetworkPacket_GetPayload(uint8_t* packet) { return packet + NETWORKPACKET_HEADER_SIZE; }
inline const uint8_t* NetworkPacket_GetPayload(const uint8_t* packet) {
    return packet + NETWORKPACKET_HEADER_SIZE;
}
// Little-endian integers inside payloads: Network_ReadU32LE and its kin (foundation/wirebytes.h).

// Writes magic, packet id 0, NetworkID 0, checksum 0, length, kind, zero
// reserved bytes and the trailer behind L payload bytes (the payload is left).
void Network_InitPacket(uint8_t* packet, uint8_t kind, uint16_t length);
// 24 + L bytes from the tracked heap, initialised; freed with Network_FreePacket.
uint8_t* Network_AcquirePacket(uint8_t kind, uint16_t length);
void Network_FreePacket(uint8_t* packet);
uint16_t Network_CalculateCRC(const uint8_t* payload, int32_t length);
// size: bytes from the magic to the trailer inclusive.
int32_t Network_ValidatePacket(const uint8_t* packet, int32_t size);

// ---- The packet scanner ----

struct NetworkParseContext {
    const uint8_t* ptData;  // the bytes being scanned
    int32_t nLength;
    int32_t nPos;
    int32_t nPending;  // first unresolved candidate in ptData, -1 none
    // The packet found by the last successful Network_ParsePacket; valid until
    // the next Network_SetupParsePacket.
    const uint8_t* ptPacket;
    int32_t nPacketSize;
    // Trailer positions of ptData, listed the first time a candidate needs
    // them (a trailer not right behind the declared payload).
    int32_t nTrailers;  // -1: not listed yet
    int32_t anTrailer[2 * NETWORK_BUFFER_SIZE / 4];
    // Running payload sums per 64-byte block: aPrefix[k] is the sum of
    // ptData[0..64k) modulo 2^16, filled on demand up to nSummed, so a
    // checksum costs two reads and at most two partial blocks, and every
    // byte enters the sums at most once however many candidates cover it.
    int32_t nSummed;  // bytes summed since the last setup
    int32_t nFailed;  // candidates given up since the last setup
    uint16_t aPrefix[2 * NETWORK_BUFFER_SIZE / NETWORK_SUM_BLOCK + 1];
    // Unfinished bytes of the previous datagram, joined to the next datagram
    // only when it comes from the same address, and to at most
    // NETWORK_MAX_CARRY_JOINS datagrams in a row.
    int32_t nCarry;
    int32_t nCarryJoins;  // datagrams the oldest carried bytes have been joined to
    int32_t nJoined;  // carried bytes at the head of the current data
    NetworkAddress tCarryFrom;
    uint8_t aStream[2 * NETWORK_BUFFER_SIZE];
};
// A packet's own sender never splits it; two joins let one packet of the
// largest size arrive in pieces, more would let tiny datagrams rescan a large
// carry again and again.
constexpr int32_t NETWORK_MAX_CARRY_JOINS = 2;
// A sender's own packets follow each other with nothing between them, so a
// datagram fails a candidate only where bytes were lost or made up. Past this
// many failures the rest of the datagram is dropped: magics planted every few
// bytes cost no more than random bytes.
constexpr int32_t NETWORK_MAX_FAILED_CANDIDATES = 8;

void Network_ClearParseContext(NetworkParseContext* context);
// Starts scanning a datagram received from the address (null: none known).
void Network_SetupParsePacket(NetworkParseContext* context, const uint8_t* buffer, int32_t length,
                              const NetworkAddress* from);
// 1 with the next valid packet in context->ptPacket, 0 when the datagram is
// used up (what may be the start of a packet is kept for the next datagram).
int32_t Network_ParsePacket(NetworkParseContext* context);

// ---- Socket, addresses, sending and receiving ----

void Network_Open();
void Network_Close();

int32_t Network_CreateUDPSocket();
int32_t Network_CreateGlobalUDPSocket();
void Network_CloseGlobalUDPSocket();
int32_t Network_GetGlobalUDPSocket();
int32_t Network_GetSocket();
// Sets the socket to non-blocking; 0 on failure.
int32_t Network_SetNonBlocking(int32_t socket);
void Network_StoreLocalAddress();
const NetworkAddress* Network_GetLocalAddress();
int32_t Network_IsLocalSocket(const NetworkAddress* address);
// Family, port and IPv4 address equal.
int32_t Network_IsSameAddress(const NetworkAddress* a, const NetworkAddress* b);
void Network_PrintSocket(char* text, int32_t size, const NetworkAddress* address);
void Network_PrintIP(char* text, int32_t size, const NetworkAddress* address);
void Network_SetSocketData(const NetworkAddress* address, uint8_t octets[4], int32_t* port);
void Network_MakeAddress(NetworkAddress* address, const uint8_t octets[4], int32_t port);
// Strict dotted quad of four numbers 0..255; 0 when the text is not one.
int32_t Network_ParseIPv4(const char* text, uint8_t octets[4]);
// The platform's reading of an IPv4 text (no leading zeros): 1 with the
// octets, 0 when the text is not one.
int32_t Network_ParseAddressText(const char* text, uint8_t octets[4]);
// The IPv4 address as its four bytes in network order, read as one number
// (equal addresses, equal numbers; the bytes in memory are the octets).
uint32_t Network_GetAddressIP(const NetworkAddress* address);
int32_t Network_GetAddressPort(const NetworkAddress* address);
// 1 when the address is an IPv4 one (what a receive from any sender gives).
int32_t Network_IsIPv4Address(const NetworkAddress* address);
// The family number written into console replies' address fields.
int32_t Network_GetIPv4Family();
// The address the game socket binds: the "Bind" option, else the server
// configuration's "svbind", else all interfaces (0.0.0.0). 0 (logged) when the
// text is not an IPv4 address: nothing is bound then.
int32_t Network_ResolveBindAddress(uint8_t octets[4]);
int32_t Network_GetLastError();
// The address of the numbered host name (IPv4); 0 when it has none.
int32_t Network_LookupHost(const char* host, uint8_t octets[4]);

// Sockets of the query responders and the browser beside the game socket: UDP,
// non-blocking, bound to the address (null: all interfaces, any port), able to
// broadcast when asked; -1 on failure with the error in Network_GetLastError
// and the name of the failed step ("socket", "non-blocking", "bind") in
// *failedCall (may be null).
int32_t Network_OpenSideSocket(const NetworkAddress* bind, int32_t isBroadcast, const char** failedCall);
void Network_CloseSocket(int32_t socket);
// The address a socket is bound to; 0 when it is not an IPv4 one.
int32_t Network_GetSocketAddress(int32_t socket, NetworkAddress* address);
// Bytes sent, -1 on failure.
int32_t Network_SendTo(int32_t socket, const void* data, int32_t length, const NetworkAddress* to);
// Bytes read; -1 on failure, nothing waiting included (the error in
// Network_GetLastError). A sender that is no IPv4 one leaves a zero address.
int32_t Network_ReceiveFrom(int32_t socket, void* buffer, int32_t size, NetworkAddress* from);
// Sleeps until the millisecond timer has moved on by the time (a signal ends
// it early).
void Network_Sleep(int32_t milliseconds);
void Network_DebugError(const char* text, int32_t code);
const char* Network_GetErrorDesc(int32_t code);
void Network_StartSockLib();
void Network_CloseSockLib();

struct NetworkAdapter {
    Node tNode;
    int32_t nFamily;  // 2, IPv4
    int32_t nLength;  // 4
    uint8_t* ptAddress;  // four octets
};
List* Network_GetAdapterList();
void Network_EnumAdapters();
void Network_FreeAdapters();

// Fills the checksum, counts the send class and sends the packet's 24 + L
// bytes, unless the simulated loss drops it (never towards the local address).
void Network_SendSocketMessage(const NetworkAddress* address, int32_t addressLength, uint8_t* packet,
                               int32_t isFreeAfter, int32_t sendClass);
// 0 sent (also a short send), 1 select failed, 2 send failed, 3 not writable.
int32_t Network_Send(const uint8_t* data, int32_t length, const NetworkAddress* address, int32_t addressLength);
// Bytes read into buffer (at least NETWORK_BUFFER_SIZE bytes), -2 nothing waits,
// 0 a harmless error (reset, refused) or an empty datagram (dropped, counted),
// -1 any other failure.
int32_t Network_Receive(int32_t socket, uint8_t* buffer, NetworkAddress* from);
void Network_SendConsoleMessage(const NetworkAddress* address, const char* text);
int32_t Network_isLosePacket();
// The transport's random state, seeded on first use.
int32_t Network_IsShouldSendQuit();

// Outside handlers of raw datagrams by first byte (null removes).
using Network_ReceiveHandlerFn = void (*)(char* text, int32_t length, const NetworkAddress* from);
void Network_SetExternalReceiveHandler(char marker1, char marker2, Network_ReceiveHandlerFn handler);
void Network_SetConsoleReceiveHandler(char marker, Network_ReceiveHandlerFn handler);
// Hands a datagram of length bytes in a buffer with room for one more byte to
// the handlers whose markers match its first byte.
void Network_HandOffDatagram(uint8_t* buffer, int32_t length, const NetworkAddress* from);

// ---- Traffic counters and statistics ----

struct NetworkStatRecord {
    int32_t nTime;
    int32_t nBytes;
    int32_t nKind;  // send: 0 sent, 1 select, 2 send call, 3 not writable; receive: 0 read, 1 select, 4 read, 5 empty
    int32_t nError;
};

struct NetworkCounters {
    int32_t nHandedToSocket;
    int32_t nLost;
    int32_t nSendOK;
    int32_t nSendError;
    int32_t nBytesSent;
    int32_t anSendClass[4];
    int32_t nMaxSend50;
    int32_t nMaxSend100;
    int32_t nMaxReceive50;
    int32_t nMaxReceive100;
    int32_t nClearTime;
    int32_t nQuitReceived;
    int32_t nEmptyDropped;  // zero-length datagrams read and dropped
    int32_t nScanGivenUp;  // datagrams whose rest was dropped for failed candidates
};
extern NetworkCounters Network_tCounters;

float Network_GetSendkBps(int32_t windowMs);
float Network_GetReceivekBps(int32_t windowMs);
float Network_GetkBps(int32_t minSends, int32_t minTimeMs);
int32_t Network_IsManySendErrors(int32_t minSends, float thresholdPercent);
int32_t Network_IsNoSendErrors(int32_t minSends);
using Network_PrintFn = void (*)(const char* text);
void Network_PrintNetworkStats(Network_PrintFn print);
void Network_PrintPacketLoss();
void Network_ClearNetworkStats();
NetworkStatRecord* Network_GetSendStats(int32_t* index, int32_t* size);
NetworkStatRecord* Network_GetReceiveStats(int32_t* index, int32_t* size);
// Clears every counter and both rings' indexes (network stop).
void Network_ResetTrafficCounters();

// ---- Host list (NetworkID to address) ----

struct NetworkIDItem {
    Node tNode;
    NetworkID nID;
    int32_t nTime;
    NetworkAddress tAddress;
};

// 1 added; 0 when the id is present already or outside 0..34.
int32_t Network_AddIDItem(NetworkID id, const NetworkAddress* address);
NetworkIDItem* Network_GetIDItemFromID(NetworkID id);
NetworkIDItem* Network_GetIDItemFromAddr(const NetworkAddress* address);
NetworkID Network_GetNetworkIDFromAddr(const NetworkAddress* address);
int32_t Network_RemoveIDItemFromID(NetworkID id);
int32_t Network_IsItemIDExisitingAndIsCreatedBefore(NetworkID id, int32_t time);
void Network_GetHostnameByNetworkID(char* text, int32_t size, NetworkID id);
uint32_t Network_GetUserIPByNetworkID(NetworkID id);
void Network_PrintSocketFromID(char* text, int32_t size, NetworkID id);
void Network_FreeIDList();
List* Network_GetIDList();

// ---- Guaranteed delivery ----

struct NetworkContext;

void Network_InitGuaranteedCounters(NetworkID id);
void Network_InitAllGuaranteedCounters();
// Queue 0: guaranteed (queued, sent by the next send pass); any other: sent
// once at once, unreliable.
void Network_AddPacketToQueue(NetworkID destination, int32_t queue, const uint8_t* data, int32_t length);
void Network_HandleSendQueues();
// 1 deliver now; 0 not now (parked or already delivered; acknowledge it);
// -1 dropped unacknowledged (too far ahead, unknown sender or no room).
int32_t Network_ProcessGuaranteedPackage(NetworkContext* context, const uint8_t* packet, NetworkID sender,
                                         const NetworkAddress* from);
// Removes the queue entries an acknowledgement from the address confirms.
void Network_HandleAck(const uint8_t* packet, const NetworkAddress* from);
// Acknowledges a guaranteed packet to the address.
void Network_SendAck(const uint8_t* packet, const NetworkAddress* to);
int32_t Network_NumberOfGuaranteedBufferedForHost(NetworkID id);
int32_t Network_NumberOfWaitingFromHost(NetworkID id);
int32_t Network_NumberOfQueued();
int32_t Network_NumberOfParked();
// Parked packets one host may hold: the whole divided among the other hosts of
// the host list, so a few members cannot fill the list for all.
int32_t Network_GetParkShare();
void Network_FreeQueues();
void Network_FreeQueuesTo(NetworkID id);
void Network_FreeGuaranteedQueue();
// One pass over the parked packets, in arrival order, after each datagram.
void Network_ReleaseParked(NetworkContext* context, int32_t isServer);
uint32_t Network_GetNextSendSequence(NetworkID id);
uint32_t Network_GetLastDelivered(NetworkID id);

// ---- Contexts and roles ----

struct NetworkEventInfo {
    NetworkID nSender;  // -1 when not in the host list
    NetworkAddress tAddress;
    NetworkContext* ptContext;
    const uint8_t* ptPayload;
    int32_t nLength;
};

enum NetworkEvent : int32_t {
    NETWORKEVENT_CONNECT = 0,
    NETWORKEVENT_INFOREQUEST = 1,
    NETWORKEVENT_CONNECTED = 2,
    NETWORKEVENT_CONNECTFAILED = 3,
    NETWORKEVENT_SERVERINFO = 4,
    NETWORKEVENT_UNRELIABLE = 6,
    NETWORKEVENT_GUARANTEED = 7,
};

enum NetworkConnectionResponse : int32_t {
    NETWORKCONNECTIONRESPONSE_SUCCESS = 0,
    NETWORKCONNECTIONRESPONSE_PASSWORD = 1,
    NETWORKCONNECTIONRESPONSE_BANNED = 2,
    NETWORKCONNECTIONRESPONSE_SERVERFULL = 3,
    NETWORKCONNECTIONRESPONSE_WRONG_MAP = 4,
    NETWORKCONNECTIONRESPONSE_OUT_OF_IDS = 5,
    NETWORKCONNECTIONRESPONSE_SOCKET_BUSY = 6,
    NETWORKCONNECTIONRESPONSE_ALREADY_UP = 7,
    NETWORKCONNECTIONRESPONSE_NONE = 8,
};

using NetworkEventHandlerFn = int32_t (*)(void* user, int32_t event, NetworkEventInfo* info);

struct NetworkContext {
    int32_t nState;  // 0 none or failed, 1 connecting, 2 connected
    NetworkAddress tServerAddress;
    NetworkEventHandlerFn pfHandler;
    void* ptUser;
    const uint8_t* ptInfo;  // server-info record (server only)
    int32_t nInfoLength;
    int32_t isServer;
    NetworkParseContext tParse;
    uint8_t* ptReceiveBuffer;  // NETWORK_BUFFER_SIZE bytes
};

// Handles one packet found in a datagram from the address (both sides).
void Network_ServerHandleReceivedPacket(NetworkContext* context, const uint8_t* packet, const NetworkAddress* from);
void Network_ClientHandleReceivedPacket(NetworkContext* context, const uint8_t* packet, const NetworkAddress* from);
// Scans a datagram and dispatches its packets, then releases parked packets.
void Network_HandleDatagram(NetworkContext* context, const uint8_t* data, int32_t length,
                            const NetworkAddress* from);

// What a role starts from: the local address to bind (0.0.0.0 all
// interfaces), the port, the server's address (client) and the server-info
// record answered to info requests (server).
struct NetworkServerEntry {
    uint8_t aBind[4];
    int32_t nPort;
    NetworkAddress tServer;
    const uint8_t* ptInfo;
    int32_t nInfoLength;
};

NetworkContext* Network_StartServer(const NetworkServerEntry* entry, NetworkEventHandlerFn handler, void* user);
NetworkContext* Network_StartClient(const NetworkServerEntry* entry, NetworkEventHandlerFn handler, void* user);
// Datagrams read.
int32_t Network_RunServer(NetworkContext* context);
void Network_RunClient(NetworkContext* context);
// -1 or -2, the last result of Network_Receive.
int32_t Network_ClientConnectedReceive(NetworkContext* context);
int32_t Network_IsInConnectState(const NetworkContext* context, int32_t state);
int32_t Network_GetLastConnectionResponse();
// Sends the connect request once and waits up to about two seconds.
void Network_PostLoadServerContact(NetworkContext* context, const char* password);
int32_t Network_IsReceivedQuit(int32_t n);
void Network_StopServer(NetworkContext* context);
void Network_StopClient(NetworkContext* context);
void Network_StopNetwork(NetworkContext* context);
void Network_SendQuitMessage(const NetworkAddress* to);
void Network_SometimesSendQuit(const NetworkAddress* to);

// Answers dearer than their request (info replies, connect handling) are
// limited per source IPv4 address: NETWORK_LIMITER_RATE thousandths of an
// answer per millisecond, at most NETWORK_LIMITER_BURST at once; the least
// recently seen of NETWORK_LIMITER_SOURCES sources is forgotten first.
constexpr int32_t NETWORK_LIMITER_RATE = 4;  // 4 a second
constexpr int32_t NETWORK_LIMITER_BURST = 8;
constexpr int32_t NETWORK_LIMITER_SOURCES = 256;
int32_t Network_IsSourceAllowed(const NetworkAddress* from);
void Network_ClearLimiter();

// Waits until a datagram is waiting on the game socket or any added socket,
// or the time is up (the flow's idle wait while a role runs).
constexpr int32_t NETWORK_MAX_WAIT_SOCKETS = 8;
void Network_Wait(int32_t milliseconds);
void Network_AddWaitSocket(int32_t socket);
void Network_RemoveWaitSocket(int32_t socket);

// Load queue (server): hosts that got server info and have not connected.
struct LoadQueueEntry {
    NetworkAddress tAddress;
    int32_t nTime;
};
int32_t Network_AddToLoadQueue(const NetworkAddress* address);
int32_t Network_RemoveFromLoadQueue(const NetworkAddress* address);
LoadQueueEntry* Network_GetFromLoadQueue(const NetworkAddress* address);
// Hosts that asked within the last NETWORK_LOADING_HOLD_MS and have not
// connected (older entries are removed first).
constexpr int32_t NETWORK_LOADING_HOLD_MS = 15000;
int32_t Network_NumberOfLoadingHosts();
int32_t Network_RemoveOneLoadingTimedOut(int32_t timeoutMs);

// Ban list of IPv4 addresses, from module open to close.
int32_t Network_IsBanned(const uint8_t octets[4]);
int32_t Network_AddToBannedList(const uint8_t octets[4]);
int32_t Network_BanPlayer(NetworkID id);
int32_t Network_UnbanPlayer(int32_t index);
List* Network_GetBannedList();
// The address at the index of the ban list (from 0): 1, or 0 when none.
int32_t Network_GetBannedAddress(int32_t index, uint8_t octets[4]);
void Network_PrintBannedList();
void Network_FreeBannedList();

// Server search from the bind address.
int32_t Network_ClientBindGlobalUDPSocket(const uint8_t bind[4], int32_t firstPort);
NetworkContext* Network_FindServer(const uint8_t bind[4], NetworkEventHandlerFn handler, const uint8_t server[4],
                                   int32_t serverPort, int32_t firstClientPort);
void Network_SendRequestInfo(NetworkContext* context);
int32_t Network_RunEnumeration(NetworkContext* context);
void Network_StopEnumeration(NetworkContext* context);
