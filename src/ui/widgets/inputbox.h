// Input box: one line of text entry. A click or Enter starts editing: the
// box pauses the manager and reads the key ring itself until Enter or Escape.
#pragma once
#include <cstdint>

#include "level/levelexpression.h"
#include "presentation/statictilemap.h"
#include "ui/menu/menuwindow.h"
// InputBox_SetString, which the settings pages call.
#include "multiplayer/menulink.h"

constexpr int32_t INPUTBOX_TEXT_SIZE = 512;
// Room the scripts see in "<name>.zData", terminator included.
constexpr int32_t INPUTBOX_SCRIPT_SIZE = 256;

struct InputBox {
    MenuWindow tWindow;
    char zText[INPUTBOX_TEXT_SIZE];  // code page 1252: "<name>.zData"
    LevelExpression tGetScript;
    LevelExpression tSetScript;
    LevelExpression tModifyScript;
    uint8_t isSymbolsRegistered;
    uint8_t isEditing;
    uint8_t isHideInput;  // shown as stars
    uint8_t isNumericInput;  // digits and "." only
    QSprite* ptFont;  // the manager's; null: nothing is drawn
    Text* ptText;  // owned
    int32_t nCursor;  // 0..length
    int32_t nStringLength;  // room including the terminator, 1..512 once updated
};

// The type, its parameters and the module's entry of the link; closing
// removes them and restores the neutral entry.
void InputBox_Open();
void InputBox_Close();
QTaskType InputBox_GetQTaskType();
// The box whose get script runs, or null.
QTask* InputBox_GetActiveInputBox();
// The text as drawn: itself, or one star per character when hidden.
void InputBox_GetShownText(QTask* box, char* out, int32_t size);
