// Map computer and its menus.
#pragma once

// ComputerMenuResource and the calls the world makes.
#include "presentation/uilink.h"

// Installs the module's entries of the link; closing restores the neutral ones.
void ComputerMenu_Open();
void ComputerMenu_Close();

void ComputerMenu_LoadComputerMenuResource();
void ComputerMenu_FreeComputerMenuResource();

// ---- What the map computer's pages read of the menu ----
#include "foundation/qreference.h"
#include "foundation/qtask.h"
#include "ui/computer/menuitem.h"

// The frame task holding the current page, turning mouse and keys into
// pointer and button bits.
struct ComputerMenu {
    QTask tQTask;
    QReference* ptMenuItemQTaskRef;  // the current page's container
    float vPointerX, vPointerY;  // screen pixels
    uint8_t isDrag;  // the map page is being dragged
    int32_t nButtons;  // 0x01 up, 0x02 down, 0x04 left, 0x08 right, 0x10 select, 0x20 alternate
    int32_t nPressedButtons;  // set this tick, not the previous
    int32_t nReleasedButtons;
    int32_t eRequestedMenu;  // page to switch to at the next tick, 0 none
    int32_t nLastMenuItemID;
};

// The computer's text colours, r, g, b on 0..128, by index.
constexpr int32_t COMPUTERMENU_COLORS = 5;
extern const float ComputerMenu_atColor[COMPUTERMENU_COLORS][3];
// The pointer movement of the last tick.
extern float ComputerMenu_vMouseSpeedX;
extern float ComputerMenu_vMouseSpeedY;

ComputerMenu* ComputerMenu_GetComputerMenu();
void ComputerMenu_RequestMenu(int32_t page);
// Clears the edge bits so a page built this tick does not see the click again.
void ComputerMenu_InvalidateButtons();
// The page links along the bottom of a page; the container they live in.
QTask* ComputerMenu_CreateScreenMenuItems(MenuItem** last, MenuItem** first, QTask* page, int32_t menu);
