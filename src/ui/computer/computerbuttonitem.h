// Computer menu items.
#pragma once
#include <cstdint>

#include "ui/computer/menuitem.h"
#include "ui/computer/menuitemqtask.h"

struct QSprite;
struct Text;

void ComputerButtonItem_Open();
void ComputerButtonItem_Close();

// A sprite button with an optional caption to its right.
struct ComputerButtonItem {
    MenuItem tMenuItem;
    MenuItemHitbox tHitbox;
    float vX, vY;  // the sprite's top-left corner, pixels
    uint8_t isPressed;  // select held while activated (the page callbacks write it)
    uint8_t wasPressed;  // isPressed of the previous tick
    Text* ptText;  // caption or null, owned
    const QSprite* ptSprite;
    const QSprite* ptSpriteActive;
    const QSprite* ptSpritePressed;
};

ComputerButtonItem* ComputerButtonItem_New(QTask* parent, int32_t id, int32_t up, int32_t down, int32_t left,
                                           int32_t right, int32_t isDisabled, float x, float y, int32_t isPressed,
                                           QSprite* font, const char* caption, const QSprite* sprite,
                                           const QSprite* spriteActive, const QSprite* spritePressed,
                                           MenuItem_ActivateFn callback);
void ComputerButtonItem_SetPos(ComputerButtonItem* button, float x, float y);
