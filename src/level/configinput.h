// The input vocabulary of the profiles (actions and their button bits, the
// named input sources with their codes, the devices, the default bindings),
// the active profile's bindings, and the language and difficulty names.
#pragma once
#include <cstdint>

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
