// Graphics options: the four detail presets, the current values the menus
// edit, their script functions and constants, and the profile's graphics
// lines of the options file.
#pragma once
#include <cstdint>

#include "level/gfxoptionsvalues.h"

struct File;
struct PlayerProfile;

// Makes preset 0 current; registers the 39 script functions and 17 constants.
void GfxOptions_Open();
void GfxOptions_Close();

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
