// Menu buttons: a sprite that reports hover, press and click; lists and
// sliders use two of them as arrows.
#pragma once
#include <cstdint>

#include "presentation/qsprite.h"
#include "ui/menu/menuwindow.h"

constexpr int32_t MENUBUTTON_NAME_SIZE = 32;

struct MenuButton {
    MenuWindow tWindow;
    char zSprite[MENUBUTTON_NAME_SIZE];
    QSprite* ptSprite;  // the manager's; null when none
};

void MenuButton_Open();
void MenuButton_Close();
QTaskType MenuButton_GetQTaskType();

// A button under parent (may be null), belonging to the parent's manager.
QTask* MenuButton_New(QTask* parent);
void MenuButton_Delete(QTask* button);
// Names the button's sprite "<base>_<n>.spr", cut to the sprite name's room.
void MenuButton_SetNumberedSprite(QTask* button, const char* base, int32_t n);
