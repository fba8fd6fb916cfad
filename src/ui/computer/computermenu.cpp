#include "ui/computer/computermenu.h"

#include "ui/computer/menuitemqtask.h"

// STAND-IN: the module's registrations and its door table replace these empty
// bodies; until then the door's neutral entries answer for the module.
void ComputerMenu_Open() {}
void ComputerMenu_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void ComputerMenu_LoadComputerMenuResource() {}
void ComputerMenu_FreeComputerMenuResource() {}

const float ComputerMenu_atColor[COMPUTERMENU_COLORS][3] = {
    {128.0f, 16.0f, 16.0f}, {51.2f, 76.8f, 128.0f}, {115.2f, 115.2f, 128.0f}, {128.0f, 128.0f, 128.0f},
    {89.6f, 89.6f, 89.6f}};
float ComputerMenu_vMouseSpeedX = 0.0f;
float ComputerMenu_vMouseSpeedY = 0.0f;

namespace {
ComputerMenu ComputerMenu_tStandIn{};
}  // namespace

// STAND-IN: the menu task replaces this record that no input drives; the pages read and write it.
ComputerMenu* ComputerMenu_GetComputerMenu() { return &ComputerMenu_tStandIn; }

// STAND-IN: the menu task replaces this, which only keeps the request.
void ComputerMenu_RequestMenu(int32_t page) { ComputerMenu_tStandIn.eRequestedMenu = page; }

// STAND-IN: the menu task replaces this, which clears the stand-in record's edges.
void ComputerMenu_InvalidateButtons() {
    ComputerMenu_tStandIn.nPressedButtons = 0;
    ComputerMenu_tStandIn.nReleasedButtons = 0;
}

// STAND-IN: the page links replace this, which gives the page's container (made once) without links.
QTask* ComputerMenu_CreateScreenMenuItems(MenuItem** last, MenuItem** first, QTask* page, int32_t /*menu*/) {
    ComputerMenu_InvalidateButtons();
    if (last) *last = nullptr;
    if (first) *first = nullptr;
    if (QTask* container = QTask_GetFirstChildOfType(page, MenuItemQTask_GetQTaskType())) return container;
    return MenuItemQTask_New(page);
}
