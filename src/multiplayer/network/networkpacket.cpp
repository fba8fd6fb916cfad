// Packet framing and the scanner that finds packets in received datagrams.
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/memory.h"
#include "multiplayer/network/network.h"

namespace {

uint32_t ReadU32BE(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void WriteU32BE(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

uint16_t ReadU16BE(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

void WriteU16BE(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

constexpr uint8_t MAGIC0 = 0xDE;

}  // namespace


uint32_t NetworkPacket_GetPacketID(const uint8_t* packet) { return Network_ReadU32LE(packet + 4); }
void NetworkPacket_SetPacketID(uint8_t* packet, uint32_t id) { Network_WriteU32LE(packet + 4, id); }
int32_t NetworkPacket_GetNetworkID(const uint8_t* packet) { return int32_t(Network_ReadU32LE(packet + 8)); }
void NetworkPacket_SetNetworkID(uint8_t* packet, int32_t id) { Network_WriteU32LE(packet + 8, uint32_t(id)); }
uint16_t NetworkPacket_GetChecksum(const uint8_t* packet) { return ReadU16BE(packet + 12); }
uint16_t NetworkPacket_GetLength(const uint8_t* packet) { return ReadU16BE(packet + 14); }
uint8_t NetworkPacket_GetKind(const uint8_t* packet) { return packet[16]; }

void Network_InitPacket(uint8_t* packet, uint8_t kind, uint16_t length) {
    WriteU32BE(packet, NETWORKPACKET_MAGIC);
    std::memset(packet + 4, 0, 16);
    WriteU16BE(packet + 14, length);
    packet[16] = kind;
    WriteU32BE(packet + NETWORKPACKET_HEADER_SIZE + length, NETWORKPACKET_TRAILER);
}

uint8_t* Network_AcquirePacket(uint8_t kind, uint16_t length) {
    auto* packet = static_cast<uint8_t*>(Mem_Alloc(size_t(NETWORKPACKET_OVERHEAD) + length));
    Network_InitPacket(packet, kind, length);
    return packet;
}

void Network_FreePacket(uint8_t* packet) { Mem_DeAlloc(packet); }

uint16_t Network_CalculateCRC(const uint8_t* payload, int32_t length) {
    uint32_t sum = 0;
    for (int32_t i = 0; i < length; ++i) sum += payload[i];
    return uint16_t(sum);
}

int32_t Network_ValidatePacket(const uint8_t* packet, int32_t size) {
    if (size < NETWORKPACKET_OVERHEAD) return 0;
    int32_t length = NetworkPacket_GetLength(packet);
    if (length > size - NETWORKPACKET_OVERHEAD) return 0;
    return Network_CalculateCRC(packet + NETWORKPACKET_HEADER_SIZE, length) == NetworkPacket_GetChecksum(packet);
}

// ---- Scanner ----
//
// A candidate packet starts at a magic. Its length field says where its
// payload ends; the trailer is looked for from there on (bytes between payload
// and trailer are allowed), so magic or trailer bytes inside a payload do not
// cut the packet. A candidate that fails is given up and the scan goes on one
// byte after its magic. A candidate whose end is not in the datagram may go on
// in the next one: it is kept, unless a valid packet follows it.

void Network_ClearParseContext(NetworkParseContext* context) {
    context->ptData = nullptr;
    context->nLength = 0;
    context->nPos = 0;
    context->nPending = -1;
    context->ptPacket = nullptr;
    context->nPacketSize = 0;
    context->nTrailers = -1;
    context->nSummed = 0;
    context->nFailed = 0;
    context->aPrefix[0] = 0;
    context->nCarry = 0;
    context->nCarryJoins = 0;
    context->nJoined = 0;
    std::memset(&context->tCarryFrom, 0, sizeof context->tCarryFrom);
}

void Network_SetupParsePacket(NetworkParseContext* context, const uint8_t* buffer, int32_t length,
                              const NetworkAddress* from) {
    if (length < 0) length = 0;
    if (length > NETWORK_BUFFER_SIZE) length = NETWORK_BUFFER_SIZE;
    bool isJoin = context->nCarry > 0 && from && Network_IsSameAddress(from, &context->tCarryFrom);
    if (isJoin) {
        std::memcpy(context->aStream + context->nCarry, buffer, size_t(length));
        context->ptData = context->aStream;
        context->nLength = context->nCarry + length;
        context->nJoined = context->nCarry;
        ++context->nCarryJoins;
    } else {
        context->ptData = buffer;
        context->nLength = length;
        context->nJoined = 0;
        context->nCarryJoins = 0;
    }
    context->nCarry = 0;
    if (from)
        context->tCarryFrom = *from;
    else
        std::memset(&context->tCarryFrom, 0, sizeof context->tCarryFrom);
    context->nPos = 0;
    context->nPending = -1;
    context->ptPacket = nullptr;
    context->nPacketSize = 0;
    context->nTrailers = -1;
    context->nSummed = 0;
    context->nFailed = 0;
    context->aPrefix[0] = 0;
}

namespace {

// Lists every trailer position of the data once.
void ListTrailers(NetworkParseContext* c) {
    int32_t n = 0;
    const uint8_t* d = c->ptData;
    for (int32_t i = 0; i + 4 <= c->nLength; ++i) {
        // The library's search skips the bytes that cannot start a trailer.
        const void* hit = std::memchr(d + i, 0xBA, size_t(c->nLength - 3 - i));
        if (!hit) break;
        i = int32_t(static_cast<const uint8_t*>(hit) - d);
        if (ReadU32BE(d + i) == NETWORKPACKET_TRAILER) {
            c->anTrailer[n++] = i;
            i += 3;  // trailers cannot overlap
        }
    }
    c->nTrailers = n;
}

// First trailer at or after from, -1 when none.
int32_t FindTrailer(NetworkParseContext* c, int32_t from) {
    if (from + 4 <= c->nLength && ReadU32BE(c->ptData + from) == NETWORKPACKET_TRAILER) return from;
    if (c->nTrailers < 0) ListTrailers(c);
    int32_t lo = 0, hi = c->nTrailers;
    while (lo < hi) {
        int32_t mid = (lo + hi) / 2;
        if (c->anTrailer[mid] < from)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < c->nTrailers ? c->anTrailer[lo] : -1;
}

// The running sums are kept per block, not per byte, so that extending them
// stores one value per block and no sum waits on the one before it.
constexpr int32_t kSumBlock = NETWORK_SUM_BLOCK;

// Sum of d[from, to) modulo 2^16.
uint16_t SumBytes(const uint8_t* d, int32_t from, int32_t to) {
    uint32_t sum = 0;
    int32_t i = from;
#if defined(__SSE2__)
    // Sixteen bytes at a time into two 64-bit lanes, which cannot overflow.
    const __m128i zero = _mm_setzero_si128();
    __m128i lanes = zero;
    for (; i + 16 <= to; i += 16)
        lanes = _mm_add_epi64(lanes, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i)), zero));
    sum = uint32_t(_mm_cvtsi128_si32(lanes)) + uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(lanes, 8)));
#endif
    for (; i < to; ++i) sum += d[i];
    return uint16_t(sum);
}

// Sum of the payload bytes [from, from + length) modulo 2^16: the whole
// blocks inside from the running sums, extended only as far as needed, and
// the ends byte by byte.
uint16_t PayloadSum(NetworkParseContext* c, int32_t from, int32_t length) {
    const int32_t end = from + length;
    const uint8_t* d = c->ptData;
    const int32_t first = (from + kSumBlock - 1) / kSumBlock, last = end / kSumBlock;
    if (first >= last) return SumBytes(d, from, end);
    uint16_t* prefix = c->aPrefix;
    for (int32_t k = c->nSummed / kSumBlock; k < last; ++k) {
        prefix[k + 1] = uint16_t(prefix[k] + SumBytes(d, k * kSumBlock, (k + 1) * kSumBlock));
        c->nSummed = (k + 1) * kSumBlock;
    }
    return uint16_t(SumBytes(d, from, first * kSumBlock) + (prefix[last] - prefix[first]) +
                    SumBytes(d, last * kSumBlock, end));
}

// End of a valid packet starting at m; 0 when the candidate fails; -1 when its
// end is not in the data yet. The checksum, the dear test, comes last.
int32_t TryCandidate(NetworkParseContext* c, int32_t m) {
    int32_t avail = c->nLength - m;
    if (avail < NETWORKPACKET_HEADER_SIZE) return -1;
    const uint8_t* p = c->ptData + m;
    int32_t length = NetworkPacket_GetLength(p);
    if (NETWORKPACKET_OVERHEAD + length > NETWORK_BUFFER_SIZE) return 0;
    int32_t t = FindTrailer(c, m + NETWORKPACKET_HEADER_SIZE + length);
    if (t < 0) return avail >= NETWORK_BUFFER_SIZE ? 0 : -1;
    int32_t size = t + 4 - m;
    if (size > NETWORK_BUFFER_SIZE) return 0;
    return PayloadSum(c, m + NETWORKPACKET_HEADER_SIZE, length) == NetworkPacket_GetChecksum(p) ? t + 4 : 0;
}

// Keeps what may be the start of a packet for the next datagram.
void Carry(NetworkParseContext* c) {
    int32_t from;
    if (c->nPending >= 0) {
        from = c->nPending;
        // Bytes carried before and still unresolved go no further.
        if (from < c->nJoined && c->nCarryJoins >= NETWORK_MAX_CARRY_JOINS) {
            c->nCarry = 0;
            return;
        }
    } else {
        // A magic split between datagrams: keep a tail that begins it.
        from = c->nLength;
        static const uint8_t magic[3] = {0xDE, 0xAD, 0xBE};
        for (int32_t k = 3; k >= 1; --k) {
            if (c->nLength >= k && std::memcmp(c->ptData + c->nLength - k, magic, size_t(k)) == 0) {
                from = c->nLength - k;
                break;
            }
        }
    }
    int32_t n = c->nLength - from;
    if (n <= 0 || n > NETWORK_BUFFER_SIZE) {
        c->nCarry = 0;
        return;
    }
    std::memmove(c->aStream, c->ptData + from, size_t(n));
    c->nCarry = n;
    // Joins are counted for the oldest bytes carried: fresh bytes start anew.
    if (from >= c->nJoined) c->nCarryJoins = 0;
}

}  // namespace

int32_t Network_ParsePacket(NetworkParseContext* context) {
    NetworkParseContext* c = context;
    if (!c->ptData) return 0;
    const uint8_t* d = c->ptData;
    while (c->nPos + 4 <= c->nLength) {
        const void* hit = std::memchr(d + c->nPos, MAGIC0, size_t(c->nLength - 3 - c->nPos));
        if (!hit) {
            c->nPos = c->nLength - 3;
            break;
        }
        int32_t m = int32_t(static_cast<const uint8_t*>(hit) - d);
        if (ReadU32BE(d + m) != NETWORKPACKET_MAGIC) {
            c->nPos = m + 1;
            continue;
        }
        int32_t end = TryCandidate(c, m);
        if (end > 0) {
            c->ptPacket = d + m;
            c->nPacketSize = end - m;
            c->nPos = end;
            c->nPending = -1;
            return 1;
        }
        if (end == 0 && ++c->nFailed >= NETWORK_MAX_FAILED_CANDIDATES) {
            ++Network_tCounters.nScanGivenUp;
            c->nPending = -1;
            c->nPos = c->nLength;
            break;
        }
        if (end < 0 && c->nPending < 0) c->nPending = m;
        c->nPos = m + 1;
    }
    Carry(c);
    c->ptData = nullptr;
    c->nLength = 0;
    c->nPos = 0;
    return 0;
}
