/*
 * Keeps a token bucket counted in thousandths of a take. A first take or a reset fills the bucket,
 * elapsed milliseconds add tokens at the given rate up to the burst, and each allowed take removes
 * one whole token.
 */
#include "foundation/ratelimit.h"

void RateLimit_Reset(RateLimit* limit) { *limit = RateLimit{}; }

int32_t RateLimit_Take(RateLimit* limit, int32_t now, int32_t perSecond, int32_t burst) {
    if (perSecond < 1) perSecond = 1;
    if (burst < 1) burst = 1;
    // Each elapsed millisecond adds perSecond thousandths: with 2 per second and a burst of 3,
    // full is 3000, and 250 ms adds 500.
    const int64_t full = int64_t(burst) * 1000;
    if (!limit->isStarted) {
        limit->isStarted = 1;
        limit->nMilliTokens = int32_t(full);
        limit->nRefill = now;
    }
    // A clock going back refills nothing.
    const int32_t elapsed = int32_t(uint32_t(now) - uint32_t(limit->nRefill));
    // The wrapped difference reads as negative when now is behind nRefill, so the refill time is
    // also left unchanged.
    if (elapsed > 0) {
        const int64_t tokens = int64_t(limit->nMilliTokens) + int64_t(elapsed) * perSecond;
        limit->nMilliTokens = int32_t(tokens > full ? full : tokens);
        limit->nRefill = now;
    }
    if (limit->nMilliTokens < 1000) return 0;
    limit->nMilliTokens -= 1000;
    return 1;
}
