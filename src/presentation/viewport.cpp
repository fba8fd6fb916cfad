/*
 * Hands out viewport ids as the lowest free slot in a fixed flag array, records which id is
 * active, and buckets depths logarithmically; the open, close, init and deinit entries do nothing.
 * Viewport_t is zero-initialised, so every id starts free and the active id starts at 0.
 */
#include "presentation/viewport.h"

#include <bit>

#include "foundation/ldebug.h"

namespace {

struct ViewportModule {
    uint8_t aisIDUsed[VIEWPORT_IDS];
    int32_t nActiveID;
};
ViewportModule Viewport_t{};

}  // namespace

void Viewport_Open() {}
void Viewport_Close() {}
void Viewport_Init() {}
void Viewport_DeInit() {}

// Returns the lowest free id and also writes it through id when id is non-null.
int32_t Viewport_AllocID(int32_t* id) {
    for (int32_t i = 0; i < VIEWPORT_IDS; ++i) {
        if (Viewport_t.aisIDUsed[i]) continue;
        Viewport_t.aisIDUsed[i] = 1;
        if (id) *id = i;
        return i;
    }
    // Writing past the flags would hand out an id that some other state owns.
    LDebug_Fatal("Viewport: more than %d viewport ids in use", VIEWPORT_IDS);
}

void Viewport_FreeID(int32_t id) {
    // Ids out of range are ignored, and freeing an id that is already free has no effect.
    if (id >= 0 && id < VIEWPORT_IDS) Viewport_t.aisIDUsed[id] = 0;
}

void Viewport_SetActiveID(int32_t id) { Viewport_t.nActiveID = id; }
int32_t Viewport_GetActiveID() { return Viewport_t.nActiveID; }

int32_t Viewport_GetLogZ(float depth) {
    // Depths of 1 or less, and NaN (which fails the comparison), all give 0.
    if (!(depth > 1.0f)) return 0;
    // Subtracting the bit pattern of 1.0f and shifting by 20 keeps the exponent difference and the
    // top three mantissa bits, giving eight buckets per doubling: 1.5 gives 4, 2.0 gives 8 and 3.0
    // gives 12.
    return static_cast<int32_t>((std::bit_cast<uint32_t>(depth) - 0x3f800000u) >> 20);
}
