// A token bucket: up to a burst of takes at once, refilled at a steady rate
// per second. What outside senders may do a limited number of times (chat
// lines, activations, password tries) takes from one; nothing is allocated.
#pragma once
#include <cstdint>

struct RateLimit {
    int32_t nMilliTokens;  // thousandths of a take
    int32_t nRefill;  // ms of the last refill
    int32_t isStarted;  // 0: full at the first take
};

// Empties the bucket's history: the next take finds it full.
void RateLimit_Reset(RateLimit* limit);
// 1 when one take is allowed at now (ms, wrapping) and made; 0 when the
// bucket is spent. perSecond and burst at least 1.
int32_t RateLimit_Take(RateLimit* limit, int32_t now, int32_t perSecond, int32_t burst);
