// Controls menu: the menu widget on which the player binds keys and mouse
// buttons to the game's actions, two bindings per action, and writes them
// into the active profile's remap table when the menu commits.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "level/configinput.h"
#include "ui/menu/menuwindow.h"

struct Text;

// Room for actions; the input configuration uses CONFIG_NUM_ACTIONS.
constexpr int32_t CONTROLSMENU_MAX_ACTIONS = 128;
constexpr int32_t CONTROLSMENU_ROWS = 10;
constexpr int32_t CONTROLSMENU_ROW_HEIGHT = 20;
constexpr int32_t CONTROLSMENU_NAME_WIDTH = 194;
constexpr int32_t CONTROLSMENU_KEY_WIDTH = 170;
// The second column starts here, relative to the window's left edge.
constexpr int32_t CONTROLSMENU_SECOND_COLUMN_X = CONTROLSMENU_NAME_WIDTH + CONTROLSMENU_KEY_WIDTH;
// Bindings the write-back puts into the profile's remap table.
constexpr int32_t CONTROLSMENU_MAX_WRITTEN = CONFIG_NUM_DEFAULT_REMAP_BUTTONS;
constexpr int32_t CONTROLSMENU_NO_INPUT = -1;

struct ControlsMenu {
    MenuWindow tWindow;
    Text* aptActionText[CONTROLSMENU_MAX_ACTIONS];
    Text* aptFirstKeyText[CONTROLSMENU_MAX_ACTIONS];
    Text* aptSecondKeyText[CONTROLSMENU_MAX_ACTIONS];
    // Input-source indices, -1 for none; equal columns hold one binding.
    int32_t aiFirstKey[CONTROLSMENU_MAX_ACTIONS];
    int32_t aiSecondKey[CONTROLSMENU_MAX_ACTIONS];
    int32_t nOffset;  // first visible row; "%s.nOffset"
    uint8_t aisHeading[CONTROLSMENU_MAX_ACTIONS];  // a section name, not bindable
    uint8_t isSymbolsRegistered;
    uint8_t isCapturing;
    uint8_t isReset;  // "%s.isReset": restore the default bindings
    int32_t nSelectedRow;  // -1 none
    int32_t isSecondColumn;
};

void ControlsMenu_Open();
void ControlsMenu_Close();

QTaskType ControlsMenu_GetQTaskType();

// The first input source, in table order, whose code is device << 30 | code;
// -1 when none is.
int32_t ControlsMenu_GetInputIndex(int32_t device, int32_t code);
// The row's binding of a column: stores it, compacts nothing.
void ControlsMenu_SetColumn(QTask* menu, int32_t row, int32_t input, int32_t isSecond);
// Binds the input (or -1: clears) to the row's column as a capture does,
// taking it from any other row that held it.
void ControlsMenu_Bind(QTask* menu, int32_t row, int32_t input, int32_t isSecond);
