// What a machine sent, as its send observer saw it, for tests to read back.
#pragma once
#include <cstdint>
#include <vector>

namespace vaq2test {

struct SentMessage {
    int32_t nDestination, nSender, isUnreliable;
    std::vector<uint8_t> abMessage;
};

inline std::vector<SentMessage> g_sentMessages;

// A send observer keeping every message in g_sentMessages.
inline void ObserveSentMessage(int32_t destination, int32_t sender, int32_t unreliable, const uint8_t* message,
                               int32_t size) {
    g_sentMessages.push_back({destination, sender, unreliable, std::vector<uint8_t>(message, message + size)});
}

}  // namespace vaq2test
