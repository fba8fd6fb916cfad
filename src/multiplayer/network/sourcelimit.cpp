#include "multiplayer/network/sourcelimit.h"

namespace {

// Tokens are counted in thousandths so that the refill needs no division by time.
constexpr int32_t SOURCELIMIT_UNIT = 1000;
constexpr int32_t SOURCELIMIT_FULL = SOURCELIMIT_BURST * SOURCELIMIT_UNIT;

struct SourceLimitEntry {
    uint32_t nAddress;
    int32_t nTokens;  // thousandths of a token
    int32_t nLastRefill;
    int32_t nLastSeen;
    uint8_t isUsed;
};

struct SourceLimitState {
    SourceLimitEntry atEntry[SOURCELIMIT_ADDRESSES];
    int32_t nRefused;
};

SourceLimitState SourceLimit_t;

bool IsBefore(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)) < 0;
}

void Refill(SourceLimitEntry* e, int32_t now) {
    // Wrapping difference; a clock that went back refills nothing.
    const int32_t elapsed = static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(e->nLastRefill));
    if (elapsed <= 0) return;
    // A full bucket is reached after 2 s; cap before multiplying.
    const int64_t gain = static_cast<int64_t>(elapsed) * SOURCELIMIT_RATE_PER_SECOND;
    const int64_t tokens = e->nTokens + gain;
    e->nTokens = tokens > SOURCELIMIT_FULL ? SOURCELIMIT_FULL : static_cast<int32_t>(tokens);
    e->nLastRefill = now;
}

}  // namespace

int32_t SourceLimit_Allow(uint32_t address, int32_t now) {
    SourceLimitEntry* found = nullptr;
    SourceLimitEntry* victim = nullptr;  // a free entry, else the least recently seen
    for (SourceLimitEntry& e : SourceLimit_t.atEntry) {
        if (!e.isUsed) {
            if (!victim || victim->isUsed) victim = &e;
            continue;
        }
        if (e.nAddress == address) {
            found = &e;
            break;
        }
        if (!victim || (victim->isUsed && IsBefore(e.nLastSeen, victim->nLastSeen))) victim = &e;
    }
    if (!found) {
        found = victim;
        *found = SourceLimitEntry{address, SOURCELIMIT_FULL, now, now, 1};
    } else {
        Refill(found, now);
    }
    found->nLastSeen = now;
    if (found->nTokens < SOURCELIMIT_UNIT) {
        ++SourceLimit_t.nRefused;
        return 0;
    }
    found->nTokens -= SOURCELIMIT_UNIT;
    return 1;
}

void SourceLimit_Clear() { SourceLimit_t = SourceLimitState{}; }

int32_t SourceLimit_GetRefused() { return SourceLimit_t.nRefused; }
