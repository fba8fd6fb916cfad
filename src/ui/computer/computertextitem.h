// Computer text items: a line of text on a map-computer page that changes
// colour while it is the highlighted item (the page links, the save page's
// commands and its slots).
#pragma once
#include <cstdint>

#include "ui/computer/menuitem.h"
#include "ui/computer/menuitemqtask.h"

struct QSprite;
struct Text;

// Above the page background (542.48) and below the pointer (512.48).
constexpr float COMPUTERITEM_DEPTH = 522.48f;

struct ComputerTextItem {
    MenuItem tMenuItem;
    MenuItemHitbox tHitbox;  // the text's rectangle as taken at creation
    Text* ptText;  // owned
    int32_t nColor;  // ComputerMenu_atColor index while not highlighted
    int32_t nActiveColor;  // and while highlighted
    float vX, vY;
    float vWidth, vHeight;
};

void ComputerTextItem_Open();
void ComputerTextItem_Close();
QTaskType ComputerTextItem_GetQTaskType();

// An item under the container; null before open. A null font gives an empty
// text with an empty hit box.
ComputerTextItem* ComputerTextItem_New(QTask* parent, int32_t id, int32_t up, int32_t down, int32_t left,
                                       int32_t right, int32_t isDisabled, float x, float y, QSprite* font,
                                       const char* text, int32_t color, int32_t activeColor,
                                       MenuItem_ActivateFn callback);
// Sets up a task of this type or of a subtype, right after its creation.
void ComputerTextItem_Init(ComputerTextItem* item, int32_t id, int32_t up, int32_t down, int32_t left, int32_t right,
                           int32_t isDisabled, float x, float y, QSprite* font, const char* text, int32_t color,
                           int32_t activeColor, MenuItem_ActivateFn callback);
