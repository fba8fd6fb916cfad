// Computer button items: a sprite button on a map-computer page with an
// optional caption to its right, drawn with one of three sprites by state
// (the scroll arrows of the log and plan pages, the objective buttons).
#pragma once
#include <cstdint>

#include "ui/computer/menuitem.h"
#include "ui/computer/menuitemqtask.h"

struct QSprite;
struct Text;

struct ComputerButtonItem {
    MenuItem tMenuItem;
    MenuItemHitbox tHitbox;  // the sprite and the caption together
    float vX, vY;  // the sprite's top-left corner, pixels
    uint8_t isPressed;  // written by the page callbacks
    uint8_t wasPressed;  // isPressed of the previous tick, written by them too
    Text* ptText;  // the caption, owned; null for none
    // The shared resource's sets; the button does not free them.
    const QSprite* ptSprite;  // while not highlighted
    const QSprite* ptSpriteActive;  // while highlighted
    const QSprite* ptSpritePressed;  // while highlighted and pressed
};

void ComputerButtonItem_Open();
void ComputerButtonItem_Close();
QTaskType ComputerButtonItem_GetQTaskType();

// A button under the container; null before open. An empty or null caption
// makes none; a null font gives a caption of no size.
ComputerButtonItem* ComputerButtonItem_New(QTask* parent, int32_t id, int32_t up, int32_t down, int32_t left,
                                           int32_t right, int32_t isDisabled, float x, float y, int32_t isPressed,
                                           QSprite* font, const char* caption, const QSprite* sprite,
                                           const QSprite* spriteActive, const QSprite* spritePressed,
                                           MenuItem_ActivateFn callback);
// Moves the sprite and the hit box; the caption stays where it is.
void ComputerButtonItem_SetPos(ComputerButtonItem* button, float x, float y);
