// Player profiles every layer reads: the profile record, the profiles the
// options file fills (the running game's Config module loads and saves them)
// and the active profile's settings.
#pragma once
#include <cstdint>

#include "level/configinput.h"
#include "level/gfxoptionsvalues.h"

constexpr int32_t CONFIG_MAX_PLAYER_PROFILES = 16;
constexpr int32_t CONFIG_PLAYER_NAME_SIZE = 32;  // 31 characters
constexpr int32_t CONFIG_DEVICE_TEXT_SIZE = 256;

// The run of profile fields from the detail level to the texture filtering mode.
struct ConfigGraphicOptions {
    int32_t eDetailLevel;  // 0 high, 1 medium, 2 low, 3 custom
    GfxOptions tGfxOptions;
    int32_t nDisplayWidth;
    int32_t nDisplayHeight;
    int32_t nDisplayDepth;
    uint8_t isForceSoftwareVP;
    uint8_t isTransparency;
    uint8_t aisFlag[2];  // set by the graphics reset, kept for the menus
    char zDisplayDeviceName[CONFIG_DEVICE_TEXT_SIZE];
    char zDisplayDeviceDescription[CONFIG_DEVICE_TEXT_SIZE];
    float fCrossHairThickness;  // 1.0 normal, 2.0 thick
    float afCrossHairColour[3];
    float fGamma;
    float fCrossHairAlpha;
    int32_t eAntialiasingMode;      // 0 off, 1 x2, 2 x4, 3 x6
    int32_t eTextureFilteringMode;  // 0 bilinear, 1 trilinear, 2 anisotropic
};

// The run of profile fields from the effects volume to the speaker setup.
struct ConfigSoundOptions {
    float fEffectsVolume;
    float fMusicVolume;
    float fSpeechVolume;
    int32_t i3DSoundProvider;
    uint8_t isEffectsOn;
    uint8_t isMusicOn;
    uint8_t isSpeechOn;
    uint8_t isReverseStereo;
    int32_t eSpeakerSetup;  // 0 two speakers, 1 headphones, 2 four, 3 "Dolby 5.1", 4 "Dolby 7.1"
};

struct QHashTable;

// One player profile.
struct PlayerProfile {
    int32_t eDifficulty;  // 0 easy, 1 medium, 2 hard
    int32_t eLanguage;    // 0..5
    uint8_t isHideInventory;
    uint8_t isBlood;
    ConfigGraphicOptions tGraphics;
    ConfigSoundOptions tSound;
    RemapButton atRemapButton[CONFIG_MAX_REMAP_BUTTONS];
    int32_t nRemapButtons;
    int32_t iMouseLookNormal;  // 1: normal look, 0: inverted
    float fMouseSensitivity;
    char zName[CONFIG_PLAYER_NAME_SIZE];
    int32_t aiActiveMission[CONFIG_NUM_DIFFICULTIES];  // campaign index reached per difficulty
    QHashTable* ptMissionTable;  // MissionStatsEntry records keyed "Mission:%d"
};

// The profiles, their count and the active index; zero until the options
// file or the defaults fill them, so profile 0 (all zero) is active before.
struct ConfigProfiles {
    int32_t nProfiles;
    int32_t iActive;
    PlayerProfile atProfile[CONFIG_MAX_PLAYER_PROFILES];
};
extern ConfigProfiles Config_tProfiles;

PlayerProfile* Config_GetActivePlayerProfile();
// Profile i (0..15), or null outside.
PlayerProfile* Config_GetPlayerProfile(int32_t index);
int32_t Config_GetNumberOfPlayerProfiles();
int32_t Config_GetActivePlayerProfileIndex();
ConfigGraphicOptions* Config_GetActiveGraphicOptions();
ConfigSoundOptions* Config_GetActiveSoundOptions();
int32_t Config_GetActiveDifficultyLevel();
void Config_HideInventory(int32_t flag);
int32_t Config_IsInventoryHidden();
float Config_GetSoundEffectsVolume();
float Config_GetMusicVolume();
float Config_GetSpeechVolume();
