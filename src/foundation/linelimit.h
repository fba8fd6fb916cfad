// Rate limit of log lines by reason: a reason (any stable pointer, usually the
// line's format text) may write LINELIMIT_LINES lines per LINELIMIT_WINDOW_MS;
// the rest are counted, and the next line let through after them reports how
// many were left out. Outside input can then grow a log only at a bounded rate.
#pragma once
#include <cstdint>

constexpr int32_t LINELIMIT_LINES = 20;
constexpr int32_t LINELIMIT_WINDOW_MS = 10000;
constexpr int32_t LINELIMIT_REASONS = 32;

struct LineLimitEntry {
    const void* ptReason;  // null: free
    int32_t nWindowStart;
    int32_t nLines;  // lines written in the window
    int32_t nLeftOut;  // lines left out since the last one written
    int32_t nUsed;  // time of the last line (least recent is replaced)
};

struct LineLimit {
    LineLimitEntry atEntry[LINELIMIT_REASONS];
};

void LineLimit_Clear(LineLimit* limit);
// 1 when a line of the reason may be written at time now; *leftOut then holds
// the lines of that reason left out before it (0 none). 0: leave it out.
int32_t LineLimit_Allow(LineLimit* limit, const void* reason, int32_t now, int32_t* leftOut);
// The same with the reason's own budget: lines per windowMs (both at least 1).
int32_t LineLimit_AllowEvery(LineLimit* limit, const void* reason, int32_t now, int32_t lines, int32_t windowMs,
                             int32_t* leftOut);

// A line that game play can bring every tick or every packet: one line a
// minute per reason, the ones between counted and reported with the next.
constexpr int32_t LINELIMIT_MINUTE_MS = 60000;
inline int32_t LineLimit_AllowOncePerMinute(LineLimit* limit, const void* reason, int32_t now, int32_t* leftOut) {
    return LineLimit_AllowEvery(limit, reason, now, 1, LINELIMIT_MINUTE_MS, leftOut);
}
