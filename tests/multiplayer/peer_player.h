// A scripted player over a raw peer: it asks a server for its information,
// connects, sends guaranteed game messages in their envelope and acknowledges
// and collects the guaranteed messages the server sends it, in sequence order,
// without any code of the system under test.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "raw_peer.h"

namespace vaq2test {

// A four-character code as it travels (little-endian int32, first character
// most significant).
uint32_t Code(const char* text);
std::string CodeText(uint32_t code);

// The 224-byte CRPL of a joining player: id, team, name, model, announce flag.
Bytes CrplMessage(int32_t networkID, int32_t team, const std::string& name, const std::string& model,
                  uint8_t announce = 1);

// The 48-byte HNUP of a player standing still at (x, y) (cm) on the ground,
// in play, facing heading pi with pitch 0.
Bytes StandingUpdate(int32_t networkID, int32_t stamp, int32_t xCm, int32_t yCm, int32_t zCm = 0);

// The 16-byte RQSW of a player asking to spawn in the area.
Bytes SpawnRequest(int32_t networkID, int32_t area);

class PeerPlayer {
public:
    explicit PeerPlayer(int32_t serverPort);

    bool IsOpen() const { return peer_.IsOpen(); }
    int32_t Port() const { return peer_.Port(); }
    int32_t id() const { return id_; }

    // Sends server-information requests until the server answers (at most
    // timeoutMs); the reply's 364 settings bytes, or empty.
    Bytes RequestInfo(int32_t timeoutMs);
    // Sends connect requests until a response comes (at most timeoutMs; the
    // server limits answers to strangers); the result code, -1 without one.
    // A success sets the peer's id.
    int32_t Connect(int32_t mission, const std::string& password, int32_t timeoutMs);
    // A guaranteed game message in its envelope, sent once; kept until the
    // server acknowledges it.
    void SendGuaranteed(const Bytes& message);
    // Sends again, once each, the guaranteed packets sent at least ms ago
    // that the server has not acknowledged (a long run loses some on a busy
    // loopback, as a network would).
    void Resend(int32_t ms);
    // An unreliable game message (a player's update) in its envelope, sent once.
    void SendUnreliable(const Bytes& message);
    // Reads what arrives for the time: acknowledges guaranteed packets and
    // keeps their messages in the server's sequence order; keeps unreliable
    // messages as they come.
    void Pump(int32_t ms);
    // Reads what has arrived, without waiting and without the server's pass.
    void Drain();
    // Drops the messages kept so far (a long run keeps only what it reads).
    void Forget();
    // Pumps until a guaranteed message with the code has arrived `count`
    // times in all, at most timeoutMs.
    bool WaitForCode(const char* code, int32_t count, int32_t timeoutMs);
    // Called before every wait for a datagram: a server in the same process
    // runs its passes there, so the peer's blocking calls work against it.
    void SetServe(std::function<void()> serve) { serve_ = std::move(serve); }
    // The guaranteed game messages received so far, envelope removed.
    const std::vector<Bytes>& messages() const { return messages_; }
    // The unreliable game messages received so far, envelope removed.
    const std::vector<Bytes>& unreliable() const { return unreliable_; }
    std::vector<std::string> Codes() const;

private:
    bool Receive(Bytes* datagram, int32_t timeoutMs);
    // Acknowledges and keeps the messages of one datagram.
    void Take(const Bytes& datagram);

    RawPeer peer_;
    std::function<void()> serve_;
    sockaddr_in server_;
    int32_t id_ = -1;
    uint32_t nextSend_ = 1;
    uint32_t nextUnreliable_ = 1;
    uint32_t lastDelivered_ = 0;
    std::map<uint32_t, Bytes> early_;
    struct Unacknowledged {
        Bytes datagram;
        std::chrono::steady_clock::time_point sent;
    };
    std::map<uint32_t, Unacknowledged> unacknowledged_;
    std::vector<Bytes> messages_;
    std::vector<Bytes> unreliable_;
};

}  // namespace vaq2test
