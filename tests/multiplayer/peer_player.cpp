/*
 * Builds and parses the raw transport's datagrams for a scripted player, so a test can join a
 * server without the system's own client code. Requests go out with MakePacket and replies come
 * back through ReadPackets, both from raw_peer. Connect must succeed before the game messages are
 * sent, because it sets id_ and every envelope starts with that id. Sent guaranteed datagrams wait
 * in unacknowledged_ until Take meets their ACK. Received guaranteed messages pass through early_
 * into messages_ strictly in packet-id order.
 */
#include "peer_player.h"

#include <chrono>
#include <cstring>

namespace vaq2test {

namespace {

// Packet kinds of the transport.
constexpr uint8_t KIND_CONNECT = 0;
constexpr uint8_t KIND_RESPONSE = 1;
constexpr uint8_t KIND_UNRELIABLE = 2;
constexpr uint8_t KIND_GUARANTEED = 3;
constexpr uint8_t KIND_ACK = 4;
constexpr uint8_t KIND_INFO_REQUEST = 5;
constexpr uint8_t KIND_INFO = 6;
// The length of the settings block in an info reply; RequestInfo skips the reply's first 2 bytes
// and returns the next 364.
constexpr int32_t SETTINGS_SIZE = 364;

using Clock = std::chrono::steady_clock;

bool IsPast(Clock::time_point deadline) { return Clock::now() >= deadline; }

// Copies at most room - 1 bytes, so the field's last byte keeps the zero of the buffer; a
// 70-character name in the 64-byte field keeps 63.
void PutText(Bytes* b, size_t at, size_t room, const std::string& text) {
    std::memcpy(b->data() + at, text.data(), std::min(room - 1, text.size()));
}

}  // namespace

// Packs the first character into the top byte: "CRPL" gives 'C' << 24 | 'R' << 16 | 'P' << 8 |
// 'L'; CodeText undoes it.
uint32_t Code(const char* t) {
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
           uint32_t(uint8_t(t[3]));
}

std::string CodeText(uint32_t c) {
    return {char(c >> 24), char(c >> 16), char(c >> 8), char(c)};
}

Bytes CrplMessage(int32_t networkID, int32_t team, const std::string& name, const std::string& model,
                  uint8_t announce) {
    // Zero-filled first, so every field not set below and the end of each text field read as zero.
    Bytes m(224, 0);
    Put32(&m, 0, Code("CRPL"));
    Put32(&m, 8, uint32_t(networkID));
    Put32(&m, 12, uint32_t(team));
    Put32(&m, 24, uint32_t(-1));
    // Sets the 13 words from byte 28 up to byte 79 to -1.
    for (int32_t k = 0; k < 13; ++k) Put32(&m, size_t(28 + 4 * k), uint32_t(-1));
    const float zoom = 1.0f;
    // The float's bytes are copied as the host stores them.
    std::memcpy(m.data() + 132, &zoom, 4);
    m[136] = 1;
    m[137] = announce;
    Put32(&m, 140, 400);
    PutText(&m, 144, 64, name);
    PutText(&m, 208, 16, model);
    return m;
}

Bytes StandingUpdate(int32_t networkID, int32_t stamp, int32_t xCm, int32_t yCm, int32_t zCm) {
    Bytes m(48, 0);
    Put32(&m, 0, Code("HNUP"));
    Put32(&m, 4, uint32_t(stamp));
    m[8] = 1;
    // Only the low byte of the network id fits here.
    m[12] = uint8_t(networkID);
    Put32(&m, 16, uint32_t(xCm));
    Put32(&m, 20, uint32_t(yCm));
    Put32(&m, 24, uint32_t(zCm));
    m[28] = m[29] = m[30] = 127;  // no velocity
    m[32] = 0xFF;                 // pitch 0: word 32767
    m[33] = 0x7F;
    m[34] = 0xFF;  // heading pi (sent less pi): word 32767
    m[35] = 0x7F;
    m[36] = m[37] = 127;  // no turning
    m[40] = 1;            // standing, no action, in play
    return m;
}

Bytes SpawnRequest(int32_t networkID, int32_t area) {
    Bytes m(16, 0);
    Put32(&m, 0, Code("RQSW"));
    Put32(&m, 8, uint32_t(networkID));
    Put32(&m, 12, uint32_t(area));
    return m;
}

PeerPlayer::PeerPlayer(int32_t serverPort) : server_(Loopback(serverPort)) {}

// serve_ runs first so that a server in this process can answer before the wait.
bool PeerPlayer::Receive(Bytes* datagram, int32_t timeoutMs) {
    if (serve_) serve_();
    return peer_.Receive(datagram, timeoutMs);
}

Bytes PeerPlayer::RequestInfo(int32_t timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        // A new request goes out each 300 ms round; the inner loop also ends a round early when 50
        // ms pass with nothing received. The do-while sends at least one request even when
        // timeoutMs is 0.
        peer_.SendTo(server_, MakePacket(KIND_INFO_REQUEST, 0, 0, Bytes(20, 0)));
        Bytes d;
        const auto round = Clock::now() + std::chrono::milliseconds(300);
        while (!IsPast(round) && Receive(&d, 50)) {
            for (const PeerPacket& p : ReadPackets(d)) {
                if (p.nKind == KIND_INFO && p.payload.size() >= 2 + SETTINGS_SIZE)
                    return Bytes(p.payload.begin() + 2, p.payload.begin() + 2 + SETTINGS_SIZE);
            }
        }
    } while (!IsPast(deadline));
    return {};
}

int32_t PeerPlayer::Connect(int32_t mission, const std::string& password, int32_t timeoutMs) {
    // The request is the mission as 4 bytes, then the password cut or zero-padded to 16 bytes.
    Bytes request = LE32Bytes(uint32_t(mission));
    Bytes pw(16, 0);
    std::memcpy(pw.data(), password.data(), std::min<size_t>(16, password.size()));
    request.insert(request.end(), pw.begin(), pw.end());
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        peer_.SendTo(server_, MakePacket(KIND_CONNECT, 0, 0, request));
        Bytes d;
        const auto round = Clock::now() + std::chrono::milliseconds(300);
        while (!IsPast(round) && Receive(&d, 50)) {
            for (const PeerPacket& p : ReadPackets(d)) {
                if (p.nKind != KIND_RESPONSE || p.payload.size() < 12) continue;
                const int32_t result = p.payload[0];
                if (result == 0) id_ = int32_t(LE32(&p.payload[8]));
                // The first response with a payload of 12 bytes or more decides the result, so a
                // refusal also ends the wait.
                return result;
            }
        }
    } while (!IsPast(deadline));
    return -1;
}

void PeerPlayer::SendGuaranteed(const Bytes& message) {
    Bytes envelope = Concat({LE32Bytes(uint32_t(id_)), LE32Bytes(uint32_t(-1)), message});
    // Packet ids start at 1 and rise by one per message; the ACK of the same id removes the entry
    // in Take.
    const uint32_t id = nextSend_++;
    Bytes datagram = MakePacket(KIND_GUARANTEED, id, 0, envelope);
    peer_.SendTo(server_, datagram);
    unacknowledged_[id] = Unacknowledged{std::move(datagram), Clock::now()};
}

void PeerPlayer::Resend(int32_t ms) {
    const auto due = Clock::now() - std::chrono::milliseconds(ms);
    for (auto& [id, u] : unacknowledged_) {
        // With ms = 500, a packet sent 200 ms ago is skipped; resetting sent below keeps each
        // packet to one resend per ms.
        if (u.sent > due) continue;
        peer_.SendTo(server_, u.datagram);
        u.sent = Clock::now();
    }
}

void PeerPlayer::SendUnreliable(const Bytes& message) {
    Bytes envelope = Concat({LE32Bytes(uint32_t(id_)), LE32Bytes(uint32_t(-1)), message});
    // Unreliable packets use their own counter and are not kept for resending.
    peer_.SendTo(server_, MakePacket(KIND_UNRELIABLE, nextUnreliable_++, 0, envelope));
}

void PeerPlayer::Pump(int32_t ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    Bytes d;
    while (!IsPast(deadline)) {
        // Each 10 ms wait calls serve_ again, so an in-process server runs several passes during
        // one Pump.
        if (Receive(&d, 10)) Take(d);
    }
}

void PeerPlayer::Drain() {
    Bytes d;
    // Bounded: a server that keeps sending cannot hold the peer here.
    for (int32_t i = 0; i < 4096 && peer_.Receive(&d, 0); ++i) Take(d);
}

void PeerPlayer::Forget() {
    messages_.clear();
    unreliable_.clear();
}

void PeerPlayer::Take(const Bytes& d) {
    for (const PeerPacket& p : ReadPackets(d)) {
        // The first 8 payload bytes are the envelope; only the message after them is kept.
        if (p.nKind == KIND_ACK) unacknowledged_.erase(p.nPacketID);
        if (p.nKind == KIND_UNRELIABLE && p.payload.size() >= 12)
            unreliable_.emplace_back(p.payload.begin() + 8, p.payload.end());
        if (p.nKind != KIND_GUARANTEED) continue;
        // Acknowledged before the duplicate check, so a repeat whose earlier ACK was lost is
        // acknowledged again.
        peer_.SendTo(server_, MakePacket(KIND_ACK, p.nPacketID, p.nNetworkID, Bytes(20, 0)));
        if (p.nPacketID <= lastDelivered_ || p.payload.size() < 16) continue;
        // emplace keeps the first copy of an id already waiting. With lastDelivered_ at 3, packet
        // 5 waits here until 4 arrives; then both 4 and 5 are delivered and lastDelivered_ becomes
        // 5.
        early_.emplace(p.nPacketID, Bytes(p.payload.begin() + 8, p.payload.end()));
        // Delivered in the sender's order, each once.
        for (auto it = early_.find(lastDelivered_ + 1); it != early_.end(); it = early_.find(lastDelivered_ + 1)) {
            messages_.push_back(it->second);
            early_.erase(it);
            ++lastDelivered_;
        }
    }
}

bool PeerPlayer::WaitForCode(const char* code, int32_t count, int32_t timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const uint32_t wanted = Code(code);
    for (;;) {
        // Counts every kept message, including those that came before the call, unless Forget
        // dropped them; the count is taken before pumping, so messages already there return at
        // once.
        int32_t n = 0;
        for (const Bytes& m : messages_)
            if (LE32(m.data()) == wanted) ++n;
        if (n >= count) return true;
        if (IsPast(deadline)) return false;
        Pump(50);
    }
}

std::vector<std::string> PeerPlayer::Codes() const {
    std::vector<std::string> codes;
    for (const Bytes& m : messages_) codes.push_back(CodeText(LE32(m.data())));
    return codes;
}

}  // namespace vaq2test
