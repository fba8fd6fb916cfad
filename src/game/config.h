// Player profiles and the options file; the input vocabulary (actions, input
// sources, devices, default bindings) and the language and difficulty names.
#pragma once
#include <cstdint>

#include "game/gfxoptions.h"
#include "game/missionscoresettings.h"

// ---- Input vocabulary ----

constexpr int32_t CONFIG_NUM_ACTIONS = 53;
constexpr int32_t CONFIG_NUM_INPUT_CODES = 113;
constexpr int32_t CONFIG_NUM_INPUT_DEVICES = 3;
constexpr int32_t CONFIG_NUM_DEFAULT_REMAP_BUTTONS = 83;
// Bindings one profile holds.
constexpr int32_t CONFIG_MAX_REMAP_BUTTONS = 128;
constexpr int32_t CONFIG_NUM_LANGUAGES = 6;
constexpr int32_t CONFIG_NUM_DIFFICULTIES = 3;
constexpr int32_t CONFIG_NAME_LENGTH = 32;
constexpr int32_t CONFIG_LANGUAGE_NAME_LENGTH = 16;

// Device ids: the top two bits of a source code, the device of a binding.
constexpr int32_t INPUTPORT_DEVICE_KEYBOARD = 1;
constexpr int32_t INPUTPORT_DEVICE_JOYPAD = 2;
constexpr int32_t INPUTPORT_DEVICE_MOUSE = 3;

// A source code: device << 30 | key or button; -1 for a key with no code.
constexpr int32_t CONFIG_INPUT_DEVICE_SHIFT = 30;
constexpr uint32_t CONFIG_INPUT_CODE_MASK = 0x3FFFFFFFu;
constexpr int32_t CONFIG_INPUT_NO_CODE = -1;

// One game action: its name and its button mask (one bit; 0 for the section
// headers of the controls menu), low word first.
struct ActionEntry {
    char zName[CONFIG_NAME_LENGTH];
    uint32_t uiButtonLow;
    uint32_t uiButtonHigh;
};

// One named input source and its code.
struct DeviceSource {
    char zName[CONFIG_NAME_LENGTH];
    int32_t iCode;
};

struct InputPortDevice {
    char zName[CONFIG_NAME_LENGTH];
    int32_t eDevice;
};

// One input binding; a zero mask binds nothing. The code is the source code's
// low 30 bits (-1 in the default table for a key without a code).
struct RemapButton {
    uint32_t uiButtonLow;
    uint32_t uiButtonHigh;
    int32_t eDevice;
    int32_t iCode;
};

extern const ActionEntry Config_atInputButton[CONFIG_NUM_ACTIONS];
extern const DeviceSource Config_atDeviceSource[CONFIG_NUM_INPUT_CODES];
extern const InputPortDevice Config_atInputPortDevice[CONFIG_NUM_INPUT_DEVICES];
extern const RemapButton Config_atDefaultRemapButtonTable[CONFIG_NUM_DEFAULT_REMAP_BUTTONS];
extern const char Config_azGameLanguage[CONFIG_NUM_LANGUAGES][CONFIG_LANGUAGE_NAME_LENGTH];
extern const char Config_azGameDifficulty[CONFIG_NUM_DIFFICULTIES][CONFIG_LANGUAGE_NAME_LENGTH];

// ---- Profiles ----

constexpr int32_t CONFIG_MAX_PLAYER_PROFILES = 16;
constexpr int32_t CONFIG_PLAYER_NAME_SIZE = 32;  // 31 characters
constexpr int32_t CONFIG_PASSWORD_SIZE = 32;     // 31 characters
constexpr int32_t CONFIG_DEVICE_TEXT_SIZE = 256;
constexpr int32_t CONFIG_OPTIONS_FILE_VERSION = 5;
constexpr int32_t CONFIG_MISSION_TABLE_BUCKETS = 512;
constexpr int32_t CONFIG_MISSION_STATS_ARGUMENTS = 25;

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

// A profile's best result in one mission.
struct MissionStatsEntry {
    MissionStats tStats;
    MissionScoreSettings tScoreSettings;
};

PlayerProfile* Config_GetActivePlayerProfile();
// Profile i (0..15), or null outside.
PlayerProfile* Config_GetPlayerProfile(int32_t index);
int32_t Config_GetNumberOfPlayerProfiles();
int32_t Config_GetActivePlayerProfileIndex();
// The profile most recently added; null when there is none.
PlayerProfile* Config_GetPlayerProfileBeingProcessed();
using Config_ProfileFn = void (*)();
// Makes each profile active in turn, calls fn, then restores the active index.
void Config_IterateOverPlayerProfiles(Config_ProfileFn fn);
ConfigGraphicOptions* Config_GetActiveGraphicOptions();
ConfigSoundOptions* Config_GetActiveSoundOptions();
int32_t Config_GetActiveDifficultyLevel();
void Config_HideInventory(int32_t flag);
int32_t Config_IsInventoryHidden();
float Config_GetSoundEffectsVolume();
float Config_GetMusicVolume();
float Config_GetSpeechVolume();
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

// ---- Localised texts (the texts are resources; missing keys read as themselves) ----

constexpr char CONFIG_LANGUAGE_ALIAS[] = "LANGUAGE:";
constexpr int32_t CONFIG_RESOURCE_NAME_SIZE = 260;
constexpr int32_t CONFIG_PHRASE_TEMPLATE_SIZE = 256;

const char* Config_GetLocalizedStringForLanguage(const char* key, int32_t language, int32_t wantKey);
// Never null.
const char* Config_GetLocalizedString(const char* key);
const char* Config_GetLocalizedStringIfExists(const char* key);
// The localised template of key with "/1" and "/2" replaced by first and
// second, then " [third]" when third is given; never more than size bytes
// with the terminator.
void Config_SetLocalizedPhrase(char* destination, int32_t size, const char* key, const char* first,
                               const char* second, const char* third);
int32_t Config_GetActiveGameLanguage();
// A language outside 0..5 is refused with a warning.
void Config_SetActiveGameLanguage(int32_t language);
// Registers "LANGUAGE:" for the active language.
void Config_SetConfig();
int32_t Config_IsDisplayMetric();
// Directory-listing callback: the first directory's name and "/" into the
// destination (FILE_MAX_PATH bytes) while it is empty.
struct FileDirEntry;
void Config_FindFirstLanguageCallback(FileDirEntry* entry, void* destination);
void Config_FreeMissingResources();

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

// Actions. An index outside 0..52 is refused with a warning: null, or a zero mask.
int32_t Config_GetNumActions();
const ActionEntry* Config_GetActionName(int32_t action);
uint64_t Config_GetActionInputButton(int32_t action);
// The first action whose mask equals the given one; 0 when none does.
int32_t Config_GetActionFromInputButton(uint32_t low, uint32_t high);

// Input sources. An index outside 0..112 gives a warning, the code 0 (no
// device) and an empty name, and the result 0; a valid one the result 1.
int32_t Config_GetNumInputCodes();
int32_t Config_GetInputNameAndCode(int32_t source, int32_t* code, const char** name);
// The source's localised name (the name itself when there is no text), cut to
// length - 1 characters and terminated; an empty text for a bad index.
void Config_GetLocalisedInputName(int32_t source, char* buffer, int32_t length);

// Bindings.
const RemapButton* Config_GetDefaultRemapButtonTable();
int32_t Config_GetDefaultNumRemapButtons();
RemapButton* Config_GetActivePlayerRemapButtonTable();
int32_t Config_GetActivePlayerNumRemapButtons();
// A count outside 0..128 is refused with a warning.
void Config_SetActivePlayerNumRemapButtons(int32_t count);
// The code of the active profile's first binding with the given mask; 0 when none.
int32_t Config_GetActivePlayerRemappedButton(uint32_t low, uint32_t high);
// The 83 default bindings, normal mouse look, sensitivity 0.4.
void Config_SetDefaultInputOptions();
// 0 when one of the first count rows has the binding's device and code, else 1.
int32_t Config_IsRemapButtonFree(const RemapButton* table, int32_t count, const RemapButton* binding);
// Sets the binding's device and code from the source's code; a source with no
// code gives the keyboard with the code -1, which is never down.
void Config_TranslateGameInputCodeToRemapButton(RemapButton* binding, int32_t source);
// Both append to the active profile only while it has fewer than 128 bindings;
// an action outside 0..52 is refused with a warning.
void Config_AllocateFirstFreeRemapButton(int32_t action);
int32_t Config_AllocateDefaultRemapButton(int32_t action);
// A check for tools: fatal when two default rows share device and code.
void Config_ValidateDefaultRemapButtons();

// Languages and difficulties; null (with a warning) for a bad index.
int32_t Config_GetNumLanguages();
const char* Config_GetLanguageName(int32_t language);
const char* Config_GetDifficultyName(int32_t difficulty);

// A tool: writes "keys.txt" with the localised name of every source.
void DumpLocalisedKeyNamesToFile();

// The script constants of the input vocabulary, in their fixed order.
void Config_RegisterInputScriptConstants();
void Config_RemoveInputScriptConstants();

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
