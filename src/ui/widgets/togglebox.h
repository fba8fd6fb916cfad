// Toggle box: an on/off setting split into a "Yes" half and a "No" half.
#pragma once
#include <cstdint>

#include "level/levelexpression.h"
#include "presentation/statictilemap.h"
#include "ui/menu/menuwindow.h"

struct ToggleBox {
    MenuWindow tWindow;
    QTask* ptYesHalf;  // owned, no parent
    QTask* ptNoHalf;
    Text* ptYesText;  // owned; null without the font
    Text* ptNoText;
    int32_t isOn;  // "<name>.isOn"
    uint8_t isSymbolsRegistered;
    LevelExpression tEnabledExpression;
    LevelExpression tGetScript;
    LevelExpression tSetScript;
    LevelExpression tModifyScript;
    uint8_t isEnabled;
};

void ToggleBox_Open();
void ToggleBox_Close();
QTaskType ToggleBox_GetQTaskType();
