// Computer menu items.
#pragma once
#include <cstdint>

#include "ui/computer/menuitem.h"
#include "ui/computer/menuitemqtask.h"

struct QSprite;
struct Text;

void ComputerTextItem_Open();
void ComputerTextItem_Close();

// A line of text that takes its active colour while highlighted.
struct ComputerTextItem {
    MenuItem tMenuItem;
    MenuItemHitbox tHitbox;
    Text* ptText;  // owned
    int32_t nColor;  // index into ComputerMenu_atColor while not highlighted
    int32_t nActiveColor;  // while highlighted
    float vX, vY;
    float vWidth, vHeight;  // taken once at creation
};

QTaskType ComputerTextItem_GetQTaskType();
ComputerTextItem* ComputerTextItem_New(QTask* parent, int32_t id, int32_t up, int32_t down, int32_t left,
                                       int32_t right, int32_t isDisabled, float x, float y, QSprite* font,
                                       const char* text, int32_t color, int32_t activeColor,
                                       MenuItem_ActivateFn callback);
// On a task of the type or a subtype.
void ComputerTextItem_Init(ComputerTextItem* item, int32_t id, int32_t up, int32_t down, int32_t left, int32_t right,
                           int32_t isDisabled, float x, float y, QSprite* font, const char* text, int32_t color,
                           int32_t activeColor, MenuItem_ActivateFn callback);
