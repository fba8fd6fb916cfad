// Graphics options: the four detail presets, the current values the menus
// edit, their script functions and constants, and the profile's graphics
// lines of the options file.
#pragma once
#include <cstdint>

struct File;
struct PlayerProfile;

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

// Makes preset 0 current; registers the 39 script functions and 17 constants.
void GfxOptions_Open();
void GfxOptions_Close();

// The current level; the current values are the given ones for level 3 when
// given, else the level's preset. A level outside 0..3 counts as 3.
void GfxOptions_SetActiveGfxOptions(int32_t level, const GfxOptions* values);
GfxOptions* GfxOptions_GetActiveGfxOptions();
int32_t GfxOptions_GetDetailLevel();
// The preset row of a level (clamped to 0..3).
const GfxOptions* GfxOptions_GetDefaultGfxOptionsForDetailLevel(int32_t level);
// The profile takes the current level, and the current values when the level
// is 3 or force is set.
void GfxOptions_ApplyCurrentOptionsToPlayerProfile(PlayerProfile* profile, int32_t force);
// Detail level 0 with the values of preset 3.
void GfxOptions_SetDefaultOptionsForPlayerProfile(PlayerProfile* profile);
// Writes the profile's graphics-option lines of the options file; the bytes
// written, or -1 when a write failed.
int32_t GfxOptions_WriteGraphicOptions(File* file, const PlayerProfile* profile);

// Constant names; values past the table give its last name (or the named default).
const char* GfxOptions_GetDetailName(int32_t level);
const char* GfxOptions_GetTextureDetailName(int32_t detail);
const char* GfxOptions_GetWaterQualityLevelName(int32_t level);
const char* GfxOptions_GetTextureFilteringModeName(int32_t mode);
const char* GfxOptions_GetAntialiasingModeName(int32_t mode);
