// Rate limit of log lines by reason.
#include "foundation/linelimit.h"

void LineLimit_Clear(LineLimit* limit) { *limit = LineLimit{}; }

int32_t LineLimit_Allow(LineLimit* limit, const void* reason, int32_t now, int32_t* leftOut) {
    return LineLimit_AllowEvery(limit, reason, now, LINELIMIT_LINES, LINELIMIT_WINDOW_MS, leftOut);
}

int32_t LineLimit_AllowEvery(LineLimit* limit, const void* reason, int32_t now, int32_t lines, int32_t windowMs,
                             int32_t* leftOut) {
    *leftOut = 0;
    LineLimitEntry* slot = nullptr;
    LineLimitEntry* victim = &limit->atEntry[0];  // a free entry, else the least recently used
    for (LineLimitEntry& e : limit->atEntry) {
        if (e.ptReason == reason) {
            slot = &e;
            break;
        }
        if (!victim->ptReason) continue;
        if (!e.ptReason || int32_t(uint32_t(e.nUsed) - uint32_t(victim->nUsed)) < 0) victim = &e;
    }
    if (!slot) {
        // A forgotten reason's count of left-out lines is lost with it; the
        // table holds more reasons than the callers have.
        slot = victim;
        *slot = LineLimitEntry{reason, now, 0, 0, now};
    }
    slot->nUsed = now;
    if (int32_t(uint32_t(now) - uint32_t(slot->nWindowStart)) >= windowMs) {
        slot->nWindowStart = now;
        slot->nLines = 0;
    }
    if (slot->nLines >= lines) {
        ++slot->nLeftOut;
        return 0;
    }
    ++slot->nLines;
    *leftOut = slot->nLeftOut;
    slot->nLeftOut = 0;
    return 1;
}
