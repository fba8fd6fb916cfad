// Graphics options every layer reads: the four detail presets and the current
// level and values (the running game's GfxOptions module edits them).
#pragma once
#include <cstdint>

constexpr int32_t GFXOPTIONS_DETAIL_HIGH = 0;
constexpr int32_t GFXOPTIONS_DETAIL_MEDIUM = 1;
constexpr int32_t GFXOPTIONS_DETAIL_LOW = 2;
constexpr int32_t GFXOPTIONS_DETAIL_CUSTOM = 3;
constexpr int32_t GFXOPTIONS_NUM_DETAIL_LEVELS = 4;

// Ten 32-bit values, in this order.
struct GfxOptions {
    int32_t eTextureDetail;  // 0 high, 1 low, 2 ultra low
    float fModelDetail;      // 0..1, 1 full detail
    int32_t isStencilShadows;
    int32_t isTextureCompression;
    int32_t isHighQualityForests;
    int32_t isWindOnForests;
    int32_t isLensFlares;
    int32_t isBulletHitEffects;
    int32_t eWaterQuality;  // 0 normal, 1 high, 2 highest
    float fTerrainDetail;   // 0..1
};

extern const GfxOptions GfxOptions_atDefaultOptions[GFXOPTIONS_NUM_DETAIL_LEVELS];

// The current level; the current values are the given ones for level 3 when
// given, else the level's preset. A level outside 0..3 counts as 3.
void GfxOptions_SetActiveGfxOptions(int32_t level, const GfxOptions* values);
GfxOptions* GfxOptions_GetActiveGfxOptions();
int32_t GfxOptions_GetDetailLevel();
// The current level alone (clamped to 0..3); the values stay.
void GfxOptions_SetDetailLevel(int32_t level);
// The preset row of a level (clamped to 0..3).
const GfxOptions* GfxOptions_GetDefaultGfxOptionsForDetailLevel(int32_t level);
