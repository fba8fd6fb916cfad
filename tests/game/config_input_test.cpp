// The input vocabulary of the profiles: actions, sources, default bindings,
// the binding operations on the active profile and the script constants.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "foundation/file.h"
#include "foundation/heap_fixture.h"
#include "foundation/ldebug.h"
#include "game/config.h"
#include "script/script.h"
#include "script/symbol.h"

namespace {

// Warnings are routed here through LDebug_SetWarning, so tests can count how many calls were
// refused.
std::vector<std::string> g_warnings;
void OnWarning(const char* text) { g_warnings.emplace_back(text); }

// Joins an entry's two 32-bit halves into one 64-bit action mask, with the high half in bits 32 to
// 63.
uint64_t MaskOf(const RemapButton& b) { return (static_cast<uint64_t>(b.uiButtonHigh) << 32) | b.uiButtonLow; }
uint64_t MaskOf(const ActionEntry& a) { return (static_cast<uint64_t>(a.uiButtonHigh) << 32) | a.uiButtonLow; }
// Splits the action's 64-bit mask back into its low and high halves and pairs it with the given
// device and code.
RemapButton Binding(int32_t action, int32_t device, int32_t code) {
    const uint64_t mask = Config_GetActionInputButton(action);
    return RemapButton{static_cast<uint32_t>(mask), static_cast<uint32_t>(mask >> 32), device, code};
}
// Linear search of the action table by name. It returns -1 when the name is absent, which the
// getters refuse as a bad index.
int32_t ActionIndex(const char* name) {
    for (int32_t i = 0; i < CONFIG_NUM_ACTIONS; ++i)
        if (std::strcmp(Config_atInputButton[i].zName, name) == 0) return i;
    return -1;
}
// Linear search of the source table by name, returning -1 when the name is absent.
int32_t SourceIndex(const char* name) {
    for (int32_t i = 0; i < CONFIG_NUM_INPUT_CODES; ++i)
        if (std::strcmp(Config_atDeviceSource[i].zName, name) == 0) return i;
    return -1;
}

class ConfigInputTest : public HeapTest {
protected:
    // Script opens before Config, because Config registers its constants as script symbols, and
    // TearDown closes them in reverse order. The profile pointer is read after Config_Open.
    void SetUp() override {
        HeapTest::SetUp();
        g_warnings.clear();
        LDebug_SetWarning(OnWarning);
        Script_Open();
        Config_Open();
        profile = Config_GetActivePlayerProfile();
    }
    void TearDown() override {
        Config_Close();
        Script_Close();
        LDebug_SetWarning(nullptr);
        HeapTest::TearDown();
    }
    PlayerProfile* profile = nullptr;
};

// There are 53 actions. Indices 0, 14, 26 and 42 are "TAB-" headers with no bit, and each of the
// other 49 owns exactly one bit that no other action shares. The reverse lookup maps that bit back
// to the action's index.
TEST(ConfigInputTables, ActionsOwnOneDistinctBitAndHeadersNone) {
    ASSERT_EQ(Config_GetNumActions(), 53);
    const std::set<int32_t> headers = {0, 14, 26, 42};
    uint64_t seen = 0;
    for (int32_t i = 0; i < CONFIG_NUM_ACTIONS; ++i) {
        const uint64_t mask = MaskOf(Config_atInputButton[i]);
        EXPECT_EQ(Config_GetActionInputButton(i), mask);
        if (headers.count(i)) {
            EXPECT_EQ(mask, 0u) << Config_atInputButton[i].zName;
            EXPECT_EQ(std::strncmp(Config_atInputButton[i].zName, "TAB-", 4), 0);
            continue;
        }
        EXPECT_EQ(__builtin_popcountll(mask), 1) << Config_atInputButton[i].zName;
        EXPECT_EQ(seen & mask, 0u) << Config_atInputButton[i].zName << " shares its bit";
        seen |= mask;
        EXPECT_EQ(Config_GetActionFromInputButton(static_cast<uint32_t>(mask), static_cast<uint32_t>(mask >> 32)), i);
    }
    // Bits 4..7 drive the ports' ramped axes; 39, 43 and 55..63 are free.
    uint64_t free = 0xF0ull | (1ull << 39) | (1ull << 43);
    for (int b = 55; b < 64; ++b) free |= 1ull << b;
    // The union of all action bits is every bit outside free: 64 bits minus 15 free bits (4 + 2 +
    // 9) leaves the 49 owned ones.
    EXPECT_EQ(seen, ~free);

    struct Row { const char* name; int32_t bit; };
    const Row rows[] = {{"MoveForwards", 2}, {"MoveLeft", 0}, {"ToggleStandLie", 54}, {"Activate", 17},
                        {"ComputerVAQHQ", 46}, {"QuickLoad", 42}, {"WeaponCategory3", 34},
                        {"WeaponCategory1", 32}, {"WeaponCategory9", 40}, {"SquadRadio", 53},
                        {"BuySecondaryAmmo", 52}};
    // Bit order is not index order: MoveLeft is bit 0 while MoveForwards is bit 2.
    for (const Row& r : rows) EXPECT_EQ(Config_GetActionInputButton(ActionIndex(r.name)), 1ull << r.bit) << r.name;
    EXPECT_EQ(ActionIndex("BuySecondaryAmmo"), 52);
    // A zero mask and a mask of bit 4 both give 0, the same index as the first header, so 0 also
    // stands for no action.
    EXPECT_EQ(Config_GetActionFromInputButton(0, 0), 0);
    EXPECT_EQ(Config_GetActionFromInputButton(0x10, 0), 0);  // bit 4: no action
}

// There are 113 sources, and the rows spot-check index, name and code. A code of 0xFFFFFFFF, which
// is -1, means the source has no code. KEY_0 and KEY_NUMPAD0 carry the same code.
TEST(ConfigInputTables, SourceCodes) {
    ASSERT_EQ(Config_GetNumInputCodes(), 113);
    struct Row { int32_t index; const char* name; uint32_t code; };
    const Row rows[] = {
        {0, "KEY_ANGLE", 0x4000003C},        {1, "KEY_A", 0x40000041},          {26, "KEY_Z", 0x4000005A},
        {27, "KEY_0", 0x40000030},           {36, "KEY_9", 0x40000039},         {37, "KEY_SEPARATOR", 0x4000002E},
        {41, "KEY_CAPITAL", 0xFFFFFFFF},     {43, "KEY_BACKSPACE", 0x4000001B}, {47, "KEY_TAB", 0x40000009},
        {48, "KEY_RETURN", 0x4000000D},      {62, "KEY_APOSTROPHE", 0xFFFFFFFF}, {64, "KEY_SPACE", 0x40000020},
        {75, "KEY_F1", 0xFFFFFFFF},          {89, "KEY_F15", 0xFFFFFFFF},       {90, "KEY_NUMPAD0", 0x40000030},
        {99, "KEY_NUMPAD9", 0x40000039},     {102, "KEY_NUMPADEQUALS", 0x4000003D},
        {103, "MOUSE_BUTTON_1", 0xC0000001}, {110, "MOUSE_BUTTON_8", 0xC0000080},
        {111, "MOUSE_WHEEL_UP", 0xC0000100}, {112, "MOUSE_WHEEL_DOWN", 0xC0000200},
    };
    for (const Row& r : rows) {
        int32_t code = 0;
        const char* name = nullptr;
        EXPECT_EQ(Config_GetInputNameAndCode(r.index, &code, &name), 1);
        EXPECT_STREQ(name, r.name);
        EXPECT_EQ(static_cast<uint32_t>(code), r.code) << r.name;
    }
    int32_t noCode = 0, joypad = 0;
    std::set<std::string> names;
    // Names must be unique. The loop counts 34 sources without a code, and no source whose top two
    // bits equal 2, which the test counts as joypad codes.
    for (const DeviceSource& s : Config_atDeviceSource) {
        names.insert(s.zName);
        if (s.iCode == -1) ++noCode;
        else if ((static_cast<uint32_t>(s.iCode) >> 30) == 2) ++joypad;
    }
    EXPECT_EQ(names.size(), 113u);
    EXPECT_EQ(noCode, 34);
    EXPECT_EQ(joypad, 0);
    // The writer of the options file names a code by its first source.
    EXPECT_LT(SourceIndex("KEY_0"), SourceIndex("KEY_NUMPAD0"));
    EXPECT_EQ(Config_atDeviceSource[SourceIndex("KEY_0")].iCode, Config_atDeviceSource[SourceIndex("KEY_NUMPAD0")].iCode);

    EXPECT_STREQ(Config_atInputPortDevice[0].zName, "INPUTPORT_DEVICE_KEYBOARD");
    EXPECT_EQ(Config_atInputPortDevice[2].eDevice, INPUTPORT_DEVICE_MOUSE);
}

// There are 83 default rows, grouped by action in table order with one or two rows per action.
// Other tests index these rows by position, so this order is relied on.
TEST(ConfigInputTables, DefaultBindingsInActionOrder) {
    ASSERT_EQ(Config_GetDefaultNumRemapButtons(), 83);
    const RemapButton* table = Config_GetDefaultRemapButtonTable();
    // Rows per action, in table order.
    const std::vector<std::pair<const char*, int>> order = {
        {"MoveForwards", 2}, {"MoveBackwards", 2}, {"MoveLeft", 2}, {"MoveRight", 2}, {"TurnLeft", 1},
        {"TurnRight", 1}, {"Jump", 2}, {"Crouch", 2}, {"RaiseStance", 2}, {"LowerStance", 2},
        {"ToggleWalkRun", 2}, {"Activate", 2}, {"Peek", 2}, {"Binoculars", 2}, {"ZoomIn", 2}, {"ZoomOut", 2},
        {"Thermal", 2}, {"ComputerMap", 2}, {"ComputerLog", 1}, {"ComputerObjectives", 1},
        {"ComputerVAQHQ", 1}, {"QuickLoad", 1}, {"Fire", 2}, {"AlternateFire", 1}, {"NextWeapon", 2},
        {"PrevWeapon", 2}, {"Reload", 2}, {"DropWeapon", 2}, {"WeaponCategory3", 2}, {"WeaponCategory2", 2},
        {"WeaponCategory1", 2}, {"WeaponCategory4", 2}, {"WeaponCategory5", 2}, {"WeaponCategory6", 2},
        {"WeaponCategory7", 2}, {"WeaponCategory9", 2}, {"Inventory", 2}, {"Shop", 2}, {"Radio", 2},
        {"SquadRadio", 2}, {"Say", 1}, {"TeamSay", 1}, {"ChangeTeams", 1}, {"Scores", 2}, {"Console", 1},
        {"BuyPrimaryAmmo", 2}, {"BuySecondaryAmmo", 2}};
    int32_t row = 0;
    // Walks the rows in step with the expected counts. ASSERT stops at the first mismatch, since
    // every later row would be shifted.
    for (const auto& [name, count] : order)
        for (int k = 0; k < count; ++k, ++row)
            ASSERT_EQ(MaskOf(table[row]), Config_GetActionInputButton(ActionIndex(name))) << "row " << row;
    EXPECT_EQ(row, 83);

    // 21 default rows have no code (-1), and every one of them is on the keyboard device.
    int32_t none = 0;
    for (int32_t i = 0; i < 83; ++i)
        if (table[i].iCode == -1) {
            ++none;
            EXPECT_EQ(table[i].eDevice, INPUTPORT_DEVICE_KEYBOARD);
        }
    EXPECT_EQ(none, 21);

    // Spot checks of device and code. In these rows keys are device 1 and mouse inputs device 3,
    // for example row 27 has code 0x100, the same code MOUSE_WHEEL_UP translates to.
    struct Spot { int32_t row; int32_t device; int32_t code; };
    const Spot spots[] = {{0, 1, 'W'}, {1, 1, -1}, {8, 1, 'X'}, {10, 1, 0x20}, {11, 1, '0'},
                          {27, 3, 0x100}, {29, 3, 0x200}, {33, 1, 0x0D}, {37, 1, -1}, {38, 1, -1},
                          {39, 3, 1}, {40, 3, 2}, {46, 1, 0x0D}, {73, 1, 0x2E}, {77, 1, 0x1B}, {82, 1, -1}};
    for (const Spot& s : spots) {
        EXPECT_EQ(table[s.row].eDevice, s.device) << "row " << s.row;
        EXPECT_EQ(table[s.row].iCode, s.code) << "row " << s.row;
    }
}

TEST(ConfigInputTables, LanguageAndDifficultyNames) {
    EXPECT_EQ(Config_GetNumLanguages(), 6);
    const char* languages[] = {"ENGLISH", "USA", "GERMAN", "FRENCH", "SPANISH", "ITALIAN"};
    for (int32_t i = 0; i < 6; ++i) EXPECT_STREQ(Config_GetLanguageName(i), languages[i]);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(std::string(Config_GetDifficultyName(i)), "GD_" + std::to_string(i + 1));
}

// Validation exits with code 1 at the first pair of actions sharing a default source. MoveForwards
// and MoveBackwards are found first, so no later pair is reported.
TEST(ConfigInputDeathTest, ValidatingTheDefaultsStopsAtTheFirstSharedSource) {
    EXPECT_EXIT(Config_ValidateDefaultRemapButtons(), testing::ExitedWithCode(1),
                "Config: 'MoveForwards' has same default mapping as 'MoveBackwards', please correct.");
}

// Each out-of-range index is refused: getters return null or 0, and out-params, when given, are
// set to 0 and "". The 13 warnings are one per refused call: eight from getters, two from
// allocations, two from the counts 129 and -1, and one from the translation.
TEST_F(ConfigInputTest, BadIndexesAreRefusedWithAWarning) {
    EXPECT_EQ(Config_GetActionName(53), nullptr);
    EXPECT_EQ(Config_GetActionName(-1), nullptr);
    EXPECT_EQ(Config_GetActionInputButton(53), 0u);
    int32_t code = 7;
    const char* name = "x";
    EXPECT_EQ(Config_GetInputNameAndCode(113, &code, &name), 0);
    EXPECT_EQ(code, 0);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(Config_GetInputNameAndCode(-1, nullptr, nullptr), 0);
    EXPECT_EQ(Config_GetLanguageName(6), nullptr);
    EXPECT_EQ(Config_GetDifficultyName(3), nullptr);
    EXPECT_EQ(Config_GetDifficultyName(-1), nullptr);

    Config_SetDefaultInputOptions();
    Config_AllocateFirstFreeRemapButton(53);
    EXPECT_EQ(Config_AllocateDefaultRemapButton(-1), 0);
    // A count above 128 or below 0 is refused and leaves 83, while 128 is accepted as the largest
    // count.
    Config_SetActivePlayerNumRemapButtons(129);
    Config_SetActivePlayerNumRemapButtons(-1);
    EXPECT_EQ(Config_GetActivePlayerNumRemapButtons(), 83);
    Config_SetActivePlayerNumRemapButtons(128);
    EXPECT_EQ(Config_GetActivePlayerNumRemapButtons(), 128);

    RemapButton b{1, 0, 3, 9};
    // Source index 200 is out of range, so b keeps its device 3 and code 9.
    Config_TranslateGameInputCodeToRemapButton(&b, 200);
    EXPECT_EQ(b.eDevice, 3);
    EXPECT_EQ(b.iCode, 9);
    EXPECT_EQ(g_warnings.size(), 13u);
}

TEST_F(ConfigInputTest, DefaultInputOptions) {
    profile->iMouseLookNormal = 0;
    profile->fMouseSensitivity = 0.9f;
    // Copies all 83 default rows into the active profile and resets mouse look to 1 and
    // sensitivity to 0.4, overwriting the values set just above.
    Config_SetDefaultInputOptions();
    ASSERT_EQ(Config_GetActivePlayerNumRemapButtons(), 83);
    EXPECT_EQ(std::memcmp(Config_GetActivePlayerRemapButtonTable(), Config_GetDefaultRemapButtonTable(),
                          83 * sizeof(RemapButton)),
              0);
    EXPECT_EQ(profile->iMouseLookNormal, 1);
    EXPECT_EQ(profile->fMouseSensitivity, 0.4f);

    const uint64_t fire = Config_GetActionInputButton(ActionIndex("Fire"));
    const uint64_t forwards = Config_GetActionInputButton(ActionIndex("MoveForwards"));
    // The first row wins: Fire's first default row is the key without a code.
    EXPECT_EQ(Config_GetActivePlayerRemappedButton(static_cast<uint32_t>(fire), 0), -1);
    EXPECT_EQ(Config_GetActivePlayerRemappedButton(static_cast<uint32_t>(forwards), 0), 'W');
    // Bit 4 belongs to no action and so has no binding, which gives 0.
    EXPECT_EQ(Config_GetActivePlayerRemappedButton(0x10, 0), 0);
}

// Translation writes the source's device and code into the binding and leaves its mask alone. Keys
// without a code come out as keyboard code -1.
TEST_F(ConfigInputTest, TranslateSplitsDeviceAndCode) {
    struct Row { const char* source; int32_t device; int32_t code; };
    const Row rows[] = {{"KEY_W", 1, 'W'}, {"KEY_NUMPADENTER", 1, 0x0D}, {"MOUSE_BUTTON_3", 3, 4},
                        {"MOUSE_WHEEL_UP", 3, 0x100}, {"KEY_CAPITAL", 1, -1}, {"KEY_F15", 1, -1}};
    for (const Row& r : rows) {
        RemapButton b{0x4, 0, 0, 0};
        Config_TranslateGameInputCodeToRemapButton(&b, SourceIndex(r.source));
        EXPECT_EQ(b.eDevice, r.device) << r.source;
        EXPECT_EQ(b.iCode, r.code) << r.source;
        EXPECT_EQ(b.uiButtonLow, 0x4u) << "the mask stays";
    }
}

// A probe is taken when any of the first count rows has the same device and code, whatever its
// action, while the same code on another device is free. With count 2, the codeless row at index 2
// is not examined.
TEST_F(ConfigInputTest, FreeSourceTest) {
    const RemapButton table[] = {Binding(1, 1, 'W'), Binding(2, 3, 0x100), Binding(3, 1, -1)};
    struct Row { int32_t count; RemapButton probe; int32_t free; };
    const Row rows[] = {
        {3, Binding(5, 1, 'W'), 0},   // same device and code, other action
        {3, Binding(1, 3, 'W'), 1},   // same code on another device
        {3, Binding(1, 1, -1), 0},    // the key without a code
        {2, Binding(1, 1, -1), 1},    // only the first count rows count
        {0, Binding(1, 1, 'W'), 1},
    };
    for (const Row& r : rows) EXPECT_EQ(Config_IsRemapButtonFree(table, r.count, &r.probe), r.free);
}

// An empty profile receives the first source in table order, KEY_ANGLE, which becomes keyboard
// code 0x3C under MoveForwards' bit 2.
TEST_F(ConfigInputTest, FirstFreeSourceFollowsTheSourceTable) {
    const int32_t forwards = ActionIndex("MoveForwards");
    Config_AllocateFirstFreeRemapButton(forwards);
    ASSERT_EQ(profile->nRemapButtons, 1);
    EXPECT_EQ(profile->atRemapButton[0].eDevice, 1);
    EXPECT_EQ(profile->atRemapButton[0].iCode, 0x3C);  // KEY_ANGLE, the first source
    EXPECT_EQ(MaskOf(profile->atRemapButton[0]), 1ull << 2);

    // With the defaults every source up to KEY_O is taken; KEY_P is the first free.
    Config_SetDefaultInputOptions();
    const int32_t wc9 = ActionIndex("WeaponCategory9");
    Config_AllocateFirstFreeRemapButton(wc9);
    // The new binding is appended after the 83 default rows, at index 83, with WeaponCategory9's
    // bit 40.
    ASSERT_EQ(profile->nRemapButtons, 84);
    EXPECT_EQ(profile->atRemapButton[83].eDevice, 1);
    EXPECT_EQ(profile->atRemapButton[83].iCode, 'P');
    EXPECT_EQ(MaskOf(profile->atRemapButton[83]), 1ull << 40);
}

// Each call appends the action's next default row whose source is still free. Jump's two rows give
// 0x20 and then '0', and a third call finds neither free and returns 0.
TEST_F(ConfigInputTest, DefaultRowsAreAppendedWhileTheirSourceIsFree) {
    const int32_t jump = ActionIndex("Jump");
    EXPECT_EQ(Config_AllocateDefaultRemapButton(jump), 1);
    EXPECT_EQ(Config_AllocateDefaultRemapButton(jump), 1);
    EXPECT_EQ(Config_AllocateDefaultRemapButton(jump), 0);
    ASSERT_EQ(profile->nRemapButtons, 2);
    EXPECT_EQ(profile->atRemapButton[0].iCode, 0x20);
    EXPECT_EQ(profile->atRemapButton[1].iCode, '0');
    // "Inventory"'s first row is the 0 that Jump took: its slash row comes.
    EXPECT_EQ(Config_AllocateDefaultRemapButton(ActionIndex("Inventory")), 1);
    EXPECT_EQ(profile->atRemapButton[2].iCode, 0x2F);
    // A section header has no default rows.
    EXPECT_EQ(Config_AllocateDefaultRemapButton(0), 0);
    // With the defaults every default row's source is bound already.
    Config_SetDefaultInputOptions();
    // After the defaults every call returns 0 and appends nothing, and none of these refusals
    // warns.
    for (int32_t a = 0; a < CONFIG_NUM_ACTIONS; ++a) EXPECT_EQ(Config_AllocateDefaultRemapButton(a), 0);
    EXPECT_EQ(profile->nRemapButtons, 83);
    EXPECT_TRUE(g_warnings.empty());
}

TEST_F(ConfigInputTest, AppendingStopsAt128Bindings) {
    for (int32_t i = 0; i < 140; ++i) Config_AllocateFirstFreeRemapButton(ActionIndex("Fire"));
    // 113 sources give 64 distinct bindings: the 34 without a code translate to
    // one, and 16 more share a code with an earlier source.
    EXPECT_EQ(profile->nRemapButtons, 64);
    // With 128 zeroed rows the table is full, so appends of both kinds are refused, with one
    // warning each.
    std::memset(profile->atRemapButton, 0, sizeof(profile->atRemapButton));
    profile->nRemapButtons = 128;
    Config_AllocateFirstFreeRemapButton(ActionIndex("Fire"));
    EXPECT_EQ(Config_AllocateDefaultRemapButton(ActionIndex("Jump")), 0);
    EXPECT_EQ(profile->nRemapButtons, 128);
    EXPECT_EQ(g_warnings.size(), 2u);
}

// The name is cut to size minus 1 characters and terminated: a 4-byte buffer holds "MOU" and
// leaves byte 4 untouched. Index 113 yields an empty string.
TEST_F(ConfigInputTest, LocalisedInputNamesAreCutAndTerminated) {
    char buffer[8];
    std::memset(buffer, 'x', sizeof(buffer));
    Config_GetLocalisedInputName(SourceIndex("MOUSE_WHEEL_DOWN"), buffer, 4);
    EXPECT_STREQ(buffer, "MOU");
    EXPECT_EQ(buffer[4], 'x');
    Config_GetLocalisedInputName(SourceIndex("KEY_W"), buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "KEY_W");
    Config_GetLocalisedInputName(113, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "");
}

// Enumeration callback: user is the name vector passed to Script_EnumerateSymbols.
void CollectNames(const char* name, Symbol*, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(name); }

// Config registers 179 constants in one block: 53 actions, QuickSave, 3 port devices, 113 sources,
// 6 languages and 3 difficulties. The block is located by its first name, since other symbols may
// precede it.
TEST_F(ConfigInputTest, ScriptConstantsInTheirOrder) {
    std::vector<std::string> names;
    Script_EnumerateSymbols(CollectNames, &names);
    std::vector<std::string> expected;
    for (const ActionEntry& a : Config_atInputButton) expected.emplace_back(a.zName);
    expected.emplace_back("QuickSave");
    for (const InputPortDevice& d : Config_atInputPortDevice) expected.emplace_back(d.zName);
    for (const DeviceSource& s : Config_atDeviceSource) expected.emplace_back(s.zName);
    for (const char* l : {"ENGLISH", "USA", "GERMAN", "FRENCH", "SPANISH", "ITALIAN", "GD_1", "GD_2", "GD_3"})
        expected.emplace_back(l);
    ASSERT_EQ(expected.size(), 179u);
    auto first = std::find(names.begin(), names.end(), "TAB-Movement");
    ASSERT_NE(first, names.end());
    ASSERT_GE(static_cast<size_t>(names.end() - first), expected.size());
    EXPECT_EQ(std::vector<std::string>(first, first + static_cast<ptrdiff_t>(expected.size())), expected);

    struct Row { const char* name; int32_t value; };
    // Headers are 0 and actions are their index, QuickSave is -1, and devices are their enum
    // value. Sources carry their code, and languages and difficulties carry their index.
    const Row rows[] = {{"TAB-Movement", 0}, {"TAB-Actions & Equipment", 0}, {"TAB-Multiplayer", 0},
                        {"MoveForwards", 1}, {"BuySecondaryAmmo", 52}, {"QuickSave", -1},
                        {"INPUTPORT_DEVICE_JOYPAD", 2}, {"KEY_W", 0x40000057}, {"KEY_CAPITAL", -1},
                        {"MOUSE_WHEEL_DOWN", static_cast<int32_t>(0xC0000200u)}, {"ITALIAN", 5}, {"GD_3", 2}};
    for (const Row& r : rows) {
        Symbol* symbol = nullptr;
        ASSERT_NE(Symbol_Find(r.name, &symbol), nullptr) << r.name;
        EXPECT_EQ(symbol->eKind, SYMBOL_CONSTANT);
        EXPECT_EQ(static_cast<int32_t>(symbol->nContext), r.value) << r.name;
    }
    // Closing Config removes its constants, and reopening it lets the fixture's TearDown close it
    // once more.
    Config_Close();
    EXPECT_EQ(Symbol_Find("KEY_W", nullptr), nullptr);
    EXPECT_EQ(Symbol_Find("QuickSave", nullptr), nullptr);
    Config_Open();  // the fixture closes it again
}

TEST_F(ConfigInputTest, KeyNamesFileHasOneLinePerSource) {
    vaq2test::TempDir dir;
    vaq2test::ScopedCwd cwd(dir.path());
    // The dump writes through the file system, so File is opened around it, in the temporary
    // working directory.
    File_Open();
    DumpLocalisedKeyNamesToFile();
    File_Close();
    const std::string text = vaq2test::ReadFile(dir.file("keys.txt"));
    EXPECT_EQ(text.rfind("AddStringResource(\"LOCAL:language/KEY_ANGLE\", \"KEY_ANGLE\");\r\n", 0), 0u);
    size_t lines = 0;
    // Counts CRLF pairs: one per source, 113 in all, the first of them being KEY_ANGLE.
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++lines;
    EXPECT_EQ(lines, 113u);
    EXPECT_NE(text.find("AddStringResource(\"LOCAL:language/MOUSE_WHEEL_DOWN\", \"MOUSE_WHEEL_DOWN\");\r\n"),
              std::string::npos);
}

}  // namespace
