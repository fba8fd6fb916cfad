/*
 * Holds the four graphics presets and the current detail level and values; every level passed in
 * is clamped to 0..3, so the presets can be indexed directly.
 */
#include "level/gfxoptionsvalues.h"

// Rows are indexed by detail level: high, medium, low, then custom, which matches high except for
// a terrain detail of 0.5 instead of 0.75.
const GfxOptions GfxOptions_atDefaultOptions[GFXOPTIONS_NUM_DETAIL_LEVELS] = {
    {0, 1.0f, 1, 0, 1, 1, 1, 1, 1, 0.75f},
    {1, 1.0f, 1, 1, 1, 1, 0, 1, 1, 0.5f},
    {2, 0.75f, 0, 1, 0, 0, 0, 0, 0, 0.25f},
    {0, 1.0f, 1, 0, 1, 1, 1, 1, 1, 0.5f},
};

namespace {

int32_t GfxOptions_eDetailLevel = GFXOPTIONS_DETAIL_HIGH;
// Starts as a copy of the high preset, matching the initial level.
GfxOptions GfxOptions_tActiveOptions = GfxOptions_atDefaultOptions[0];

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

void GfxOptions_SetActiveGfxOptions(int32_t level, const GfxOptions* values) {
    level = Clamp(level, 0, GFXOPTIONS_DETAIL_CUSTOM);
    GfxOptions_eDetailLevel = level;
    // Custom with null values takes the custom preset row; for example, level 7 clamps to 3, and
    // with null values copies row 3.
    GfxOptions_tActiveOptions =
        level == GFXOPTIONS_DETAIL_CUSTOM && values ? *values : GfxOptions_atDefaultOptions[level];
}

GfxOptions* GfxOptions_GetActiveGfxOptions() { return &GfxOptions_tActiveOptions; }
int32_t GfxOptions_GetDetailLevel() { return GfxOptions_eDetailLevel; }
// Only the level changes, so the active values can disagree with the level until
// GfxOptions_SetActiveGfxOptions runs.
void GfxOptions_SetDetailLevel(int32_t level) { GfxOptions_eDetailLevel = Clamp(level, 0, GFXOPTIONS_DETAIL_CUSTOM); }

const GfxOptions* GfxOptions_GetDefaultGfxOptionsForDetailLevel(int32_t level) {
    return &GfxOptions_atDefaultOptions[Clamp(level, 0, GFXOPTIONS_DETAIL_CUSTOM)];
}
