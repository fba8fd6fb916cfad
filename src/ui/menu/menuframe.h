// Menu frames: a rectangle that lines up its children and draws a border of
// eight sprites; a selectable frame takes focus on hover and hands its focus
// and navigation keys to its children.
#pragma once
#include <cstdint>

#include "presentation/qsprite.h"
#include "ui/menu/menuwindow.h"

constexpr int32_t MENUFRAME_NAME_SIZE = 32;
// Border pieces: corners top-left, top-right, bottom-right, bottom-left and the
// four repeated edges between them, clockwise from the top-left corner.
constexpr int32_t MENUFRAME_PIECES = 8;
// Copies of one repeated edge piece a border draws at most: a task file's
// size cannot make a draw pass run away.
constexpr int32_t MENUFRAME_MAX_COPIES = 4096;

struct MenuFrame {
    MenuWindow tWindow;
    char zSprite[MENUFRAME_NAME_SIZE];  // base name of "<name>_<n>.spr", n = 1..8
    QSprite* aptPiece[MENUFRAME_PIECES];  // the manager's; null when missing
};

void MenuFrame_Open();
void MenuFrame_Close();
QTaskType MenuFrame_GetQTaskType();
