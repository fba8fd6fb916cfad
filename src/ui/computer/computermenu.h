// Map computer menu: the task that holds the current page, turns the player's
// channels and keys into the pointer and the input bits, draws the screen's
// frame (panel, overlay, pointer, glow) and switches pages; and the shared
// resource record the whole game draws from, loaded with every game.
#pragma once
#include <cstdint>

#include "foundation/qreference.h"
#include "foundation/qtask.h"
// ComputerMenuResource and the calls the world makes.
#include "presentation/uilink.h"
#include "ui/computer/menuitem.h"

// Pages.
constexpr int32_t COMPUTERMENU_MAP = 1;
constexpr int32_t COMPUTERMENU_OBJECTIVES = 2;
constexpr int32_t COMPUTERMENU_LOG = 3;
constexpr int32_t COMPUTERMENU_HQ = 4;

// Input bits of a tick: MENUITEM_INPUT_UP .. MENUITEM_INPUT_SELECT2.

// The mission whose computer has the broken screen.
constexpr int32_t COMPUTERMENU_BROKEN_MISSION = 17;

struct ComputerMenu {
    QTask tQTask;
    QReference* ptMenuItemQTaskRef;  // the current page's container
    float vPointerX, vPointerY;  // screen pixels
    uint8_t isDrag;  // the map page is being dragged
    int32_t nButtons;  // this tick's input bits
    int32_t nPressedButtons;  // set now and not the tick before
    int32_t nReleasedButtons;  // set the tick before and not now
    int32_t eRequestedMenu;  // page to build at the next Run, 0 none
    int32_t nLastMenuItemID;  // highlighted again by a direction key when none is
};

// The computer's text colours, 0 to 128 a channel.
struct ComputerMenuColor {
    float vR, vG, vB;
};
constexpr int32_t COMPUTERMENU_COLORS = 5;
// 0 warnings, 1 normal text, 2 highlighted text, 3 labels, 4 incomplete.
extern const ComputerMenuColor ComputerMenu_atColor[COMPUTERMENU_COLORS];

// The 20 highlight sprite names, index order of the resource's atHilight.
extern const char* const ComputerMenu_azSpriteHilight[COMPUTERMENU_HILIGHTS];

// The pointer movement of the last tick, in channel units (the map drags by it).
extern float ComputerMenu_vMouseSpeedX, ComputerMenu_vMouseSpeedY;

// Registers the type and the alias "COMPUTER:" and installs the module's
// entries of the link; closing undoes both.
void ComputerMenu_Open();
void ComputerMenu_Close();
QTaskType ComputerMenu_GetQTaskType();

// Builds page 1 to 4 under the menu task, making the menu task under the game
// viewport when there is none; any other page is a fatal error.
QTask* ComputerMenu_New(int32_t page);
// The page is built at the start of the menu's next Run.
void ComputerMenu_RequestMenu(int32_t page);
// ComputerMenu_GotoMenu is the link's (uilink.h).

QTask* ComputerMenu_GetComputerMenuQTask();
QTask* ComputerMenu_GetComputerMenu();
// The page shown, 0 while closed.
int32_t ComputerMenu_GetActiveMenu();
// Whether the screen is the broken one.
int32_t ComputerMenu_IsBroken();
// The current container, or null; null also without a menu task.
QTask* ComputerMenu_GetMenuItemQTask();
void ComputerMenu_SetMenuItemQTask(QTask* container);
int32_t ComputerMenu_GetCurrentButton();
int32_t ComputerMenu_GetEdgeButton();
int32_t ComputerMenu_GetEdgeReleaseButton();
// So that a page built in the same tick does not see the click again.
void ComputerMenu_InvalidateButtons();

// The page links along the bottom of every page (the pages call it from
// their create handlers); the last (top) and the first (bottom) link through
// the outs, either may be null. Returns the container.
QTask* ComputerMenu_CreateScreenMenuItems(MenuItem** last, MenuItem** first, QTask* page, int32_t page_number);
// The page links' callback.
void ComputerMenu_TextItemActivateCB(MenuItem* item, const MenuItemActivation* r);

// Called by the game's creation and deletion. Every pack is required; fonts
// and sprites that are missing load as none.
void ComputerMenu_LoadComputerMenuResource();
void ComputerMenu_FreeComputerMenuResource();
// ComputerMenu_GetComputerMenuResource and ComputerMenu_GetBombTargetSprite
// are the link's (uilink.h).

// Handlers, linked at open.
void* ComputerMenu_CreateHandler(QTask* task, void* context);
void* ComputerMenu_RunHandler(QTask* task);
void* ComputerMenu_DrawHandler(QTask* task);
void* ComputerMenu_DeleteHandler(QTask* task);
