// The input vocabulary of the profiles: actions and their button bits, the
// named input sources with their codes, the devices, the default bindings, and
// the language and difficulty names, with the script constants naming them.
#include <cstdio>
#include <cstring>

#include "foundation/file.h"
#include "foundation/ldebug.h"
#include "foundation/lstring.h"
#include "level/configinput.h"
#include "level/configprofile.h"
#include "level/configtext.h"
#include "script/symbol.h"

namespace {

// The bit number is split across two 32-bit words. Bit 19 gives low 1<<19 and high 0; bit 54 gives
// low 0 and high 1<<22.
constexpr uint32_t Low(int32_t bit) { return bit < 32 ? 1u << bit : 0u; }
constexpr uint32_t High(int32_t bit) { return bit >= 32 ? 1u << (bit - 32) : 0u; }

// Header rows carry no bits, so any search for the button pair (0, 0) finds a header.
#define ACTION(name, bit) {name, Low(bit), High(bit)}
#define HEADER(name) {name, 0u, 0u}

// Both set bit 30 above the code, and Mouse also sets bit 31.
// Config_TranslateGameInputCodeToRemapButton splits the result again with
// CONFIG_INPUT_DEVICE_SHIFT and CONFIG_INPUT_CODE_MASK.
constexpr int32_t Key(int32_t c) { return static_cast<int32_t>(0x40000000u | static_cast<uint32_t>(c)); }
constexpr int32_t Mouse(int32_t b) { return static_cast<int32_t>(0xC0000000u | static_cast<uint32_t>(b)); }
// Sources given kNone turn into keyboard bindings that carry the no-code value.
constexpr int32_t kNone = CONFIG_INPUT_NO_CODE;

}  // namespace

// The tables are constant expressions so that a missing last row fails to
// compile (an extra row does anyway).
constexpr ActionEntry Config_atInputButton[CONFIG_NUM_ACTIONS] = {
    HEADER("TAB-Movement"),
    ACTION("MoveForwards", 2),
    ACTION("MoveBackwards", 3),
    ACTION("MoveLeft", 0),
    ACTION("MoveRight", 1),
    ACTION("TurnLeft", 8),
    ACTION("TurnRight", 9),
    ACTION("Jump", 11),
    ACTION("Crouch", 10),
    ACTION("RaiseStance", 12),
    ACTION("LowerStance", 13),
    ACTION("ToggleStandLie", 54),
    ACTION("ToggleWalkRun", 14),
    ACTION("ModifyWalkRun", 15),
    HEADER("TAB-Actions & Equipment"),
    ACTION("Activate", 17),
    ACTION("Peek", 16),
    ACTION("Binoculars", 24),
    ACTION("ZoomIn", 25),
    ACTION("ZoomOut", 26),
    ACTION("Thermal", 27),
    ACTION("ComputerMap", 28),
    ACTION("ComputerLog", 44),
    ACTION("ComputerObjectives", 45),
    ACTION("ComputerVAQHQ", 46),
    ACTION("QuickLoad", 42),
    HEADER("TAB-Combat"),
    ACTION("Fire", 19),
    ACTION("AlternateFire", 20),
    ACTION("NextWeapon", 21),
    ACTION("PrevWeapon", 22),
    ACTION("Reload", 18),
    ACTION("DropWeapon", 23),
    ACTION("WeaponCategory3", 34),
    ACTION("WeaponCategory2", 33),
    ACTION("WeaponCategory1", 32),
    ACTION("WeaponCategory4", 35),
    ACTION("WeaponCategory5", 36),
    ACTION("WeaponCategory6", 37),
    ACTION("WeaponCategory7", 38),
    ACTION("WeaponCategory9", 40),
    ACTION("Inventory", 50),
    HEADER("TAB-Multiplayer"),
    ACTION("Shop", 41),
    ACTION("Radio", 29),
    ACTION("SquadRadio", 53),
    ACTION("Say", 30),
    ACTION("TeamSay", 31),
    ACTION("ChangeTeams", 47),
    ACTION("Scores", 48),
    ACTION("Console", 49),
    ACTION("BuyPrimaryAmmo", 51),
    ACTION("BuySecondaryAmmo", 52),
};

#undef ACTION
#undef HEADER

// The row index is the source number that the lookups, allocation and keys.txt use. Some names
// share a code, for example each numpad digit with its digit key. Because Config_IsRemapButtonFree
// compares only device and code, those names count as one source.
constexpr DeviceSource Config_atDeviceSource[CONFIG_NUM_INPUT_CODES] = {
    {"KEY_ANGLE", Key(0x3C)},
    {"KEY_A", Key('A')}, {"KEY_B", Key('B')}, {"KEY_C", Key('C')}, {"KEY_D", Key('D')}, {"KEY_E", Key('E')},
    {"KEY_F", Key('F')}, {"KEY_G", Key('G')}, {"KEY_H", Key('H')}, {"KEY_I", Key('I')}, {"KEY_J", Key('J')},
    {"KEY_K", Key('K')}, {"KEY_L", Key('L')}, {"KEY_M", Key('M')}, {"KEY_N", Key('N')}, {"KEY_O", Key('O')},
    {"KEY_P", Key('P')}, {"KEY_Q", Key('Q')}, {"KEY_R", Key('R')}, {"KEY_S", Key('S')}, {"KEY_T", Key('T')},
    {"KEY_U", Key('U')}, {"KEY_V", Key('V')}, {"KEY_W", Key('W')}, {"KEY_X", Key('X')}, {"KEY_Y", Key('Y')},
    {"KEY_Z", Key('Z')},
    {"KEY_0", Key('0')}, {"KEY_1", Key('1')}, {"KEY_2", Key('2')}, {"KEY_3", Key('3')}, {"KEY_4", Key('4')},
    {"KEY_5", Key('5')}, {"KEY_6", Key('6')}, {"KEY_7", Key('7')}, {"KEY_8", Key('8')}, {"KEY_9", Key('9')},
    {"KEY_SEPARATOR", Key(0x2E)},
    {"KEY_DECIMAL", Key(0x2E)},
    {"KEY_COMMA", Key(0x2C)},
    {"KEY_SLASH", Key(0x2F)},
    {"KEY_CAPITAL", kNone},
    {"KEY_BACKSLASH", Key(0x5C)},
    {"KEY_BACKSPACE", Key(0x1B)},
    {"KEY_UNDERLINE", Key(0x5F)},
    {"KEY_NUMLOCK", kNone},
    {"KEY_SCROLL", kNone},
    {"KEY_TAB", Key(0x09)},
    {"KEY_RETURN", Key(0x0D)},
    {"KEY_LEFT_SHIFT", kNone},
    {"KEY_RIGHT_SHIFT", kNone},
    {"KEY_LEFT_CTRL", kNone},
    {"KEY_RIGHT_CTRL", kNone},
    {"KEY_DIVIDE", Key(0x2F)},
    {"KEY_MULTIPLY", Key(0x2A)},
    {"KEY_SUBTRACT", Key(0x2D)},
    {"KEY_ADD", Key(0x2B)},
    {"KEY_MINUS", Key(0x2D)},
    {"KEY_EQUALS", Key(0x3D)},
    {"KEY_LEFT_BRACKET", Key(0x5B)},
    {"KEY_RIGHT_BRACKET", Key(0x5D)},
    {"KEY_SEMICOLON", Key(0x3B)},
    {"KEY_APOSTROPHE", kNone},
    {"KEY_GRAVE", kNone},
    {"KEY_SPACE", Key(0x20)},
    {"KEY_END", kNone},
    {"KEY_HOME", kNone},
    {"KEY_LEFT", kNone},
    {"KEY_UP", kNone},
    {"KEY_RIGHT", kNone},
    {"KEY_DOWN", kNone},
    {"KEY_INSERT", kNone},
    {"KEY_DELETE", kNone},
    {"KEY_PAGEUP", kNone},
    {"KEY_PAGEDOWN", kNone},
    {"KEY_F1", kNone}, {"KEY_F2", kNone}, {"KEY_F3", kNone}, {"KEY_F4", kNone}, {"KEY_F5", kNone},
    {"KEY_F6", kNone}, {"KEY_F7", kNone}, {"KEY_F8", kNone}, {"KEY_F9", kNone}, {"KEY_F10", kNone},
    {"KEY_F11", kNone}, {"KEY_F12", kNone}, {"KEY_F13", kNone}, {"KEY_F14", kNone}, {"KEY_F15", kNone},
    {"KEY_NUMPAD0", Key('0')}, {"KEY_NUMPAD1", Key('1')}, {"KEY_NUMPAD2", Key('2')}, {"KEY_NUMPAD3", Key('3')},
    {"KEY_NUMPAD4", Key('4')}, {"KEY_NUMPAD5", Key('5')}, {"KEY_NUMPAD6", Key('6')}, {"KEY_NUMPAD7", Key('7')},
    {"KEY_NUMPAD8", Key('8')}, {"KEY_NUMPAD9", Key('9')},
    {"KEY_NUMPADENTER", Key(0x0D)},
    {"KEY_NUMPADCOMMA", Key(0x2C)},
    {"KEY_NUMPADEQUALS", Key(0x3D)},
    {"MOUSE_BUTTON_1", Mouse(0x01)}, {"MOUSE_BUTTON_2", Mouse(0x02)}, {"MOUSE_BUTTON_3", Mouse(0x04)},
    {"MOUSE_BUTTON_4", Mouse(0x08)}, {"MOUSE_BUTTON_5", Mouse(0x10)}, {"MOUSE_BUTTON_6", Mouse(0x20)},
    {"MOUSE_BUTTON_7", Mouse(0x40)}, {"MOUSE_BUTTON_8", Mouse(0x80)},
    {"MOUSE_WHEEL_UP", Mouse(0x100)},
    {"MOUSE_WHEEL_DOWN", Mouse(0x200)},
};

// The static_assert below checks that the mouse row comes last.
constexpr InputPortDevice Config_atInputPortDevice[CONFIG_NUM_INPUT_DEVICES] = {
    {"INPUTPORT_DEVICE_KEYBOARD", INPUTPORT_DEVICE_KEYBOARD},
    {"INPUTPORT_DEVICE_JOYPAD", INPUTPORT_DEVICE_JOYPAD},
    {"INPUTPORT_DEVICE_MOUSE", INPUTPORT_DEVICE_MOUSE},
};

// Fields are in the order: low word, high word, device, code. All NONE rows share the keyboard
// device and the no-code value, so the device-and-code comparisons treat them as one source.
#define KEY(bit, c) {Low(bit), High(bit), INPUTPORT_DEVICE_KEYBOARD, c}
#define NONE(bit) {Low(bit), High(bit), INPUTPORT_DEVICE_KEYBOARD, kNone}
#define MOUSE(bit, b) {Low(bit), High(bit), INPUTPORT_DEVICE_MOUSE, b}

// Each action's rows follow one another; rows that share a source are meant.
constexpr RemapButton Config_atDefaultRemapButtonTable[CONFIG_NUM_DEFAULT_REMAP_BUTTONS] = {
    KEY(2, 'W'), NONE(2),             // MoveForwards
    KEY(3, 'S'), NONE(3),             // MoveBackwards
    KEY(0, 'A'), NONE(0),             // MoveLeft
    KEY(1, 'D'), NONE(1),             // MoveRight
    KEY(8, 'X'),                      // TurnLeft
    KEY(9, 'C'),                      // TurnRight
    KEY(11, 0x20), KEY(11, '0'),      // Jump
    NONE(10), NONE(10),               // Crouch
    KEY(12, 'Q'), NONE(12),           // RaiseStance
    KEY(13, 'Z'), NONE(13),           // LowerStance
    NONE(14), NONE(14),               // ToggleWalkRun
    KEY(17, 'E'), NONE(17),           // Activate
    KEY(16, 0x3C), KEY(16, 0x2E),     // Peek
    KEY(24, 'B'), NONE(24),           // Binoculars
    KEY(25, 'H'), MOUSE(25, 0x100),   // ZoomIn
    KEY(26, 'N'), MOUSE(26, 0x200),   // ZoomOut
    KEY(27, 'T'), NONE(27),           // Thermal
    KEY(28, 'M'), KEY(28, 0x0D),      // ComputerMap
    KEY(44, 'L'),                     // ComputerLog
    KEY(45, 'O'),                     // ComputerObjectives
    KEY(46, 'I'),                     // ComputerVAQHQ
    NONE(42),                         // QuickLoad
    NONE(19), MOUSE(19, 1),           // Fire
    MOUSE(20, 2),                     // AlternateFire
    KEY(21, 'F'), KEY(21, 0x5D),      // NextWeapon
    KEY(22, 'V'), KEY(22, 0x5C),      // PrevWeapon
    KEY(18, 'R'), KEY(18, 0x0D),      // Reload
    KEY(23, 'G'), NONE(23),           // DropWeapon
    KEY(34, '1'), KEY(34, '1'),       // WeaponCategory3
    KEY(33, '2'), KEY(33, '2'),       // WeaponCategory2
    KEY(32, '3'), KEY(32, '3'),       // WeaponCategory1
    KEY(35, '4'), KEY(35, '4'),       // WeaponCategory4
    KEY(36, '5'), KEY(36, '5'),       // WeaponCategory5
    KEY(37, '6'), KEY(37, '6'),       // WeaponCategory6
    KEY(38, '7'), KEY(38, '7'),       // WeaponCategory7
    KEY(40, '9'), KEY(40, '9'),       // WeaponCategory9
    KEY(50, '0'), KEY(50, 0x2F),      // Inventory
    KEY(41, 'J'), KEY(41, 0x2B),      // Shop
    KEY(29, 'Y'), KEY(29, 0x2A),      // Radio
    KEY(53, 'U'), KEY(53, 0x2D),      // SquadRadio
    KEY(30, 0x2E),                    // Say
    KEY(31, 0x2F),                    // TeamSay
    KEY(47, 'K'),                     // ChangeTeams
    KEY(48, 0x09), KEY(48, 0x1B),     // Scores
    NONE(49),                         // Console
    NONE(51), NONE(51),               // BuyPrimaryAmmo
    NONE(52), NONE(52),               // BuySecondaryAmmo
};

#undef KEY
#undef NONE
#undef MOUSE

static_assert(Config_atInputButton[CONFIG_NUM_ACTIONS - 1].zName[0] != '\0');
static_assert(Config_atDeviceSource[CONFIG_NUM_INPUT_CODES - 1].zName[0] != '\0');
static_assert(Config_atInputPortDevice[CONFIG_NUM_INPUT_DEVICES - 1].eDevice == INPUTPORT_DEVICE_MOUSE);
// The last row, NONE(52), has High(52) = 1<<20. A zero-filled missing row would hold 0 and fail
// here.
static_assert(Config_atDefaultRemapButtonTable[CONFIG_NUM_DEFAULT_REMAP_BUTTONS - 1].uiButtonHigh != 0);

// The position of each name is the value it is registered under as a script constant.
const char Config_azGameLanguage[CONFIG_NUM_LANGUAGES][CONFIG_LANGUAGE_NAME_LENGTH] = {
    "ENGLISH", "USA", "GERMAN", "FRENCH", "SPANISH", "ITALIAN"};
const char Config_azGameDifficulty[CONFIG_NUM_DIFFICULTIES][CONFIG_LANGUAGE_NAME_LENGTH] = {"GD_1", "GD_2", "GD_3"};

namespace {

// This reverses Low and High. Low 0 with high 1<<22 gives 1<<54.
constexpr uint64_t Mask(uint32_t low, uint32_t high) { return (static_cast<uint64_t>(high) << 32) | low; }

bool IsAction(int32_t action) { return action >= 0 && action < CONFIG_NUM_ACTIONS; }
bool IsSource(int32_t source) { return source >= 0 && source < CONFIG_NUM_INPUT_CODES; }

// The stored count is bounded before it indexes atRemapButton, so an out-of-range count neither
// reads past the array nor drives a loop below zero.
int32_t ClampedCount(int32_t count) {
    if (count < 0) return 0;
    return count > CONFIG_MAX_REMAP_BUTTONS ? CONFIG_MAX_REMAP_BUTTONS : count;
}

// Appends to the active profile; false (with a warning) when it is full.
bool AppendBinding(PlayerProfile* profile, const RemapButton& binding) {
    // A count at or above the maximum, including an out-of-range stored one, refuses the append
    // and leaves the profile unchanged.
    const int32_t count = ClampedCount(profile->nRemapButtons);
    if (count >= CONFIG_MAX_REMAP_BUTTONS) {
        LDebug_Warning("Config: the profile already holds %d bindings; no more are added.", CONFIG_MAX_REMAP_BUTTONS);
        return false;
    }
    profile->atRemapButton[count] = binding;
    profile->nRemapButtons = count + 1;
    return true;
}

// Registered with -1, which no table index uses.
const char* const kQuickSaveName = "QuickSave";

}  // namespace

int32_t Config_GetNumActions() { return CONFIG_NUM_ACTIONS; }

// Header rows are returned as well; they have a name but zero buttons.
const ActionEntry* Config_GetActionName(int32_t action) {
    if (!IsAction(action)) {
        LDebug_Warning("Config: no action %d.", action);
        return nullptr;
    }
    return &Config_atInputButton[action];
}

uint64_t Config_GetActionInputButton(int32_t action) {
    if (!IsAction(action)) {
        LDebug_Warning("Config: no action %d.", action);
        return 0;
    }
    // Example: ToggleStandLie, bit 54, gives 1<<54. Every header gives 0.
    return Mask(Config_atInputButton[action].uiButtonLow, Config_atInputButton[action].uiButtonHigh);
}

// This is a linear search, and the first row with both words equal wins. No match returns 0, which
// is also the index of the first header. So the pair (0, 0) and an unknown pair both give 0, and
// any later header looked up by its buttons resolves to 0 too.
int32_t Config_GetActionFromInputButton(uint32_t low, uint32_t high) {
    for (int32_t i = 0; i < CONFIG_NUM_ACTIONS; ++i)
        if (Config_atInputButton[i].uiButtonLow == low && Config_atInputButton[i].uiButtonHigh == high) return i;
    return 0;
}

int32_t Config_GetNumInputCodes() { return CONFIG_NUM_INPUT_CODES; }

// Returns 1 on success. A bad source warns, returns 0 and sets the outputs asked for to 0 and "".
int32_t Config_GetInputNameAndCode(int32_t source, int32_t* code, const char** name) {
    if (!IsSource(source)) {
        LDebug_Warning("Config: no input source %d.", source);
        if (code) *code = 0;
        if (name) *name = "";
        return 0;
    }
    if (code) *code = Config_atDeviceSource[source].iCode;
    if (name) *name = Config_atDeviceSource[source].zName;
    return 1;
}

// On any failure the buffer is left empty. Otherwise it receives the localized text, or the
// internal name when none is found, cut to length by String_Copy.
void Config_GetLocalisedInputName(int32_t source, char* buffer, int32_t length) {
    if (!buffer || length <= 0) return;
    buffer[0] = '\0';
    const char* name = nullptr;
    if (!Config_GetInputNameAndCode(source, nullptr, &name)) return;
    const char* text = Config_GetLocalizedString(name);
    String_Copy(buffer, static_cast<size_t>(length), text ? text : name);
}

const RemapButton* Config_GetDefaultRemapButtonTable() { return Config_atDefaultRemapButtonTable; }
int32_t Config_GetDefaultNumRemapButtons() { return CONFIG_NUM_DEFAULT_REMAP_BUTTONS; }

// Each call fetches the active profile again, so the pointer follows the profile that is active at
// that moment.
RemapButton* Config_GetActivePlayerRemapButtonTable() { return Config_GetActivePlayerProfile()->atRemapButton; }

int32_t Config_GetActivePlayerNumRemapButtons() { return Config_GetActivePlayerProfile()->nRemapButtons; }

// An out-of-range count is rejected with a warning, and the stored count is kept.
void Config_SetActivePlayerNumRemapButtons(int32_t count) {
    if (count < 0 || count > CONFIG_MAX_REMAP_BUTTONS) {
        LDebug_Warning("Config: a profile holds 0 to %d bindings, not %d.", CONFIG_MAX_REMAP_BUTTONS, count);
        return;
    }
    Config_GetActivePlayerProfile()->nRemapButtons = count;
}

// The first binding whose two words both match supplies the result. Only its code is returned, not
// its device, and 0 means no binding was found.
int32_t Config_GetActivePlayerRemappedButton(uint32_t low, uint32_t high) {
    const PlayerProfile* profile = Config_GetActivePlayerProfile();
    const int32_t count = ClampedCount(profile->nRemapButtons);
    for (int32_t i = 0; i < count; ++i) {
        const RemapButton& b = profile->atRemapButton[i];
        if (b.uiButtonLow == low && b.uiButtonHigh == high) return b.iCode;
    }
    return 0;
}

// Overwrites the first CONFIG_NUM_DEFAULT_REMAP_BUTTONS bindings with the defaults and drops any
// later ones by resetting the count. Mouse-look and sensitivity are reset in the same step.
void Config_SetDefaultInputOptions() {
    PlayerProfile* profile = Config_GetActivePlayerProfile();
    std::memcpy(profile->atRemapButton, Config_atDefaultRemapButtonTable, sizeof(Config_atDefaultRemapButtonTable));
    profile->nRemapButtons = CONFIG_NUM_DEFAULT_REMAP_BUTTONS;
    profile->iMouseLookNormal = 1;
    profile->fMouseSensitivity = 0.4f;
}

// A null table or binding counts as free. Only device and code are compared, so a source bound to
// any action counts as taken.
int32_t Config_IsRemapButtonFree(const RemapButton* table, int32_t count, const RemapButton* binding) {
    if (!table || !binding) return 1;
    for (int32_t i = 0; i < count; ++i)
        if (table[i].eDevice == binding->eDevice && table[i].iCode == binding->iCode) return 0;
    return 1;
}

// The action bits in binding are never touched. An invalid source or a null binding leaves binding
// unchanged.
void Config_TranslateGameInputCodeToRemapButton(RemapButton* binding, int32_t source) {
    int32_t code = 0;
    if (!binding || !Config_GetInputNameAndCode(source, &code, nullptr)) return;
    // The top bits of "no code" would read as the mouse with every button.
    if (code == CONFIG_INPUT_NO_CODE) {
        binding->eDevice = INPUTPORT_DEVICE_KEYBOARD;
        binding->iCode = CONFIG_INPUT_NO_CODE;
        return;
    }
    binding->eDevice = static_cast<int32_t>(static_cast<uint32_t>(code) >> CONFIG_INPUT_DEVICE_SHIFT);
    binding->iCode = static_cast<int32_t>(static_cast<uint32_t>(code) & CONFIG_INPUT_CODE_MASK);
}

// Tries sources in table order and binds the action to the first one whose device and code no
// current binding uses. A kNone source counts as free while no binding holds the keyboard no-code
// pair, so the action can end up bound to no code. When nothing is free, or AppendBinding finds
// the profile full, nothing is added.
void Config_AllocateFirstFreeRemapButton(int32_t action) {
    if (!IsAction(action)) {
        LDebug_Warning("Config: no action %d to bind.", action);
        return;
    }
    PlayerProfile* profile = Config_GetActivePlayerProfile();
    const ActionEntry& entry = Config_atInputButton[action];
    for (int32_t source = 0; source < CONFIG_NUM_INPUT_CODES; ++source) {
        RemapButton binding{entry.uiButtonLow, entry.uiButtonHigh, 0, 0};
        Config_TranslateGameInputCodeToRemapButton(&binding, source);
        if (Config_IsRemapButtonFree(profile->atRemapButton, ClampedCount(profile->nRemapButtons), &binding)) {
            AppendBinding(profile, binding);
            return;
        }
    }
}

// Walks the default rows that carry exactly this action's bits and appends the first whose source
// the profile does not yet use. Example: Jump takes KEY(11, 0x20), or KEY(11, '0') if that is
// taken. Headers match no row and return 0, and so does a full profile.
int32_t Config_AllocateDefaultRemapButton(int32_t action) {
    if (!IsAction(action)) {
        LDebug_Warning("Config: no action %d to bind.", action);
        return 0;
    }
    PlayerProfile* profile = Config_GetActivePlayerProfile();
    const ActionEntry& entry = Config_atInputButton[action];
    for (const RemapButton& row : Config_atDefaultRemapButtonTable) {
        if (row.uiButtonLow != entry.uiButtonLow || row.uiButtonHigh != entry.uiButtonHigh) continue;
        if (!Config_IsRemapButtonFree(profile->atRemapButton, ClampedCount(profile->nRemapButtons), &row)) continue;
        return AppendBinding(profile, row) ? 1 : 0;
    }
    return 0;
}

// Compares every pair of default rows. Any two with the same device and code stop the program
// through LDebug_Fatal, which names both actions by looking them up from their bits.
void Config_ValidateDefaultRemapButtons() {
    for (int32_t i = 0; i < CONFIG_NUM_DEFAULT_REMAP_BUTTONS; ++i) {
        const RemapButton& a = Config_atDefaultRemapButtonTable[i];
        for (int32_t j = i + 1; j < CONFIG_NUM_DEFAULT_REMAP_BUTTONS; ++j) {
            const RemapButton& b = Config_atDefaultRemapButtonTable[j];
            if (a.eDevice != b.eDevice || a.iCode != b.iCode) continue;
            LDebug_Fatal("Config: '%s' has same default mapping as '%s', please correct.",
                         Config_atInputButton[Config_GetActionFromInputButton(a.uiButtonLow, a.uiButtonHigh)].zName,
                         Config_atInputButton[Config_GetActionFromInputButton(b.uiButtonLow, b.uiButtonHigh)].zName);
        }
    }
}

int32_t Config_GetNumLanguages() { return CONFIG_NUM_LANGUAGES; }

// Out of range warns and returns null. Config_GetDifficultyName follows the same rule.
const char* Config_GetLanguageName(int32_t language) {
    if (language < 0 || language >= CONFIG_NUM_LANGUAGES) {
        LDebug_Warning("Config: no language %d.", language);
        return nullptr;
    }
    return Config_azGameLanguage[language];
}

const char* Config_GetDifficultyName(int32_t difficulty) {
    if (difficulty < 0 || difficulty >= CONFIG_NUM_DIFFICULTIES) {
        LDebug_Warning("Config: no difficulty %d.", difficulty);
        return nullptr;
    }
    return Config_azGameDifficulty[difficulty];
}

// Writes one line per source, in table order, holding the source's internal name and its localized
// text.
void DumpLocalisedKeyNamesToFile() {
    File* file = File_New("keys.txt", "w");
    if (!file) return;
    char text[260];
    for (int32_t i = 0; i < CONFIG_NUM_INPUT_CODES; ++i) {
        Config_GetLocalisedInputName(i, text, sizeof(text));
        File_printf(file, "AddStringResource(\"LOCAL:language/%s\", \"%s\");\r\n", Config_atDeviceSource[i].zName,
                    text);
    }
    File_Delete(file);
}

// Each action constant is the result of the button lookup: an action's own index when its bits are
// unique, and 0 for every header. Source constants are the codes, so names that share a code
// register the same value. Languages and difficulties register their indices.
void Config_RegisterInputScriptConstants() {
    for (const ActionEntry& a : Config_atInputButton)
        Script_RegisterConst(a.zName, Config_GetActionFromInputButton(a.uiButtonLow, a.uiButtonHigh));
    Script_RegisterConst(kQuickSaveName, -1);
    for (const InputPortDevice& d : Config_atInputPortDevice) Script_RegisterConst(d.zName, d.eDevice);
    for (const DeviceSource& s : Config_atDeviceSource) Script_RegisterConst(s.zName, s.iCode);
    for (int32_t i = 0; i < CONFIG_NUM_LANGUAGES; ++i) Script_RegisterConst(Config_azGameLanguage[i], i);
    for (int32_t i = 0; i < CONFIG_NUM_DIFFICULTIES; ++i) Script_RegisterConst(Config_azGameDifficulty[i], i);
}

// Removes the symbols in the reverse order of registration, and each group from its last entry
// down.
void Config_RemoveInputScriptConstants() {
    for (int32_t i = CONFIG_NUM_DIFFICULTIES - 1; i >= 0; --i) Script_RemoveSymbol(Config_azGameDifficulty[i]);
    for (int32_t i = CONFIG_NUM_LANGUAGES - 1; i >= 0; --i) Script_RemoveSymbol(Config_azGameLanguage[i]);
    for (int32_t i = CONFIG_NUM_INPUT_CODES - 1; i >= 0; --i) Script_RemoveSymbol(Config_atDeviceSource[i].zName);
    for (int32_t i = CONFIG_NUM_INPUT_DEVICES - 1; i >= 0; --i) Script_RemoveSymbol(Config_atInputPortDevice[i].zName);
    Script_RemoveSymbol(kQuickSaveName);
    for (int32_t i = CONFIG_NUM_ACTIONS - 1; i >= 0; --i) Script_RemoveSymbol(Config_atInputButton[i].zName);
}
