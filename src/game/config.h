// The options file that holds the player profiles, the profiles' mission
// results and the graphics choices. The profile record, the input vocabulary
// and the localised texts, which every layer reads, are the level core's
// (level/configprofile.h, configinput.h, configtext.h).
#pragma once
#include <cstdint>

#include "game/gfxoptions.h"
#include "game/missionscoresettings.h"
#include "level/configinput.h"
#include "level/configprofile.h"
#include "level/configtext.h"

// ---- Profiles ----

constexpr int32_t CONFIG_PASSWORD_SIZE = 32;  // 31 characters
constexpr int32_t CONFIG_OPTIONS_FILE_VERSION = 5;
constexpr int32_t CONFIG_MISSION_TABLE_BUCKETS = 512;
constexpr int32_t CONFIG_MISSION_STATS_ARGUMENTS = 25;

// A profile's best result in one mission.
struct MissionStatsEntry {
    MissionStats tStats;
    MissionScoreSettings tScoreSettings;
};

// The profile most recently added; null when there is none.
PlayerProfile* Config_GetPlayerProfileBeingProcessed();
using Config_ProfileFn = void (*)();
// Makes each profile active in turn, calls fn, then restores the active index.
void Config_IterateOverPlayerProfiles(Config_ProfileFn fn);
// The campaign index reached at the profile's own difficulty.
int32_t Config_GetActiveMission();
int32_t Config_GetActiveMissionFromPlayerProfile(int32_t index);
// Raises the campaign progress to the mission's campaign index.
void Config_UpdateActiveMissionID(int32_t missionID);
MissionStatsEntry* Config_GetMissionStats(int32_t missionID);
MissionScoreSettings* Config_GetMissionScoreSettings(int32_t missionID);
void Config_UpdateMissionStats(const MissionStats* stats, const MissionScoreSettings* settings);
using Config_MissionStatsFn = void (*)(MissionStatsEntry* entry, void* user);
void Config_EnumerateMissionStats(Config_MissionStatsFn fn, void* user);
// The single default profile.
void Config_DefaultGameOptions();
// Slot i cleared to the slot defaults (its mission table is not freed).
void Config_SetPlayerProfileDefaults(int32_t index);
// Menu road of profiles: 1 on success, 0 on refusal.
int32_t Config_CreateNewPlayerProfile(const char* name, int32_t difficulty);
int32_t Config_DeletePlayerProfile(int32_t index);
const char* Config_GetContentControlPassword();

// ---- Graphics ----

constexpr int32_t CONFIG_MAX_DISPLAY_DEVICES = 5;
constexpr int32_t CONFIG_MAX_DISPLAY_MODES = 256;
constexpr int32_t CONFIG_DISPLAY_DEVICE_TEXT_SIZE = 128;

struct ConfigDisplayMode {
    int32_t nWidth;
    int32_t nHeight;
    int32_t nDepth;
};

struct DisplayDeviceEntry {
    char zName[CONFIG_DISPLAY_DEVICE_TEXT_SIZE];
    char zDescription[CONFIG_DISPLAY_DEVICE_TEXT_SIZE];
    ConfigDisplayMode atMode[CONFIG_MAX_DISPLAY_MODES];
    int32_t nModes;
};

extern DisplayDeviceEntry Config_atDisplayDevice[CONFIG_MAX_DISPLAY_DEVICES];
extern int32_t Config_nNumDisplayDevices;

// Resolution keys: depth << 26 | width << 13 | height (unsigned).
uint32_t Config_MakeResolutionKey(int32_t width, int32_t height, int32_t depth);
void Config_GetResolutionFromKey(uint32_t key, int32_t* width, int32_t* height, int32_t* depth);
// The graphics reset of the active profile.
void Config_ResetGraphicOptions();
// Pushes the active profile's graphics choice into the renderer's modules.
void Config_SetGameToCurrentPerformanceLevel();
void Config_SetGamma(float gamma);
// Only with drawing on: every profile gets an existing device and mode.
void Config_VerifyGraphicConfig();
// Fills the display-device table from the display layer.
void Config_EnumerateDisplayDevices();
void Config_RegisterGraphicsScriptFunctions();
void Config_RemoveGraphicsScriptFunctions();

// ---- Profiles and the options file ----

void Config_Open();
void Config_Close();

// Reads the options file; a missing, older or cut file gives the default profile.
void Config_Load(const char* path);
// Writes the options file and its bytecode; the old files stay until both new
// ones are complete. 1 on success.
int32_t Config_Save(const char* path);
// An index that is not a profile is refused with a warning.
void Config_SetActivePlayerProfileIndex(int32_t index);
