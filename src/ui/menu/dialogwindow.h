// Dialog windows: framed popup pages, centred in their parent, that may ask
// the manager to navigate with Left and Right instead of Up and Down.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "ui/menu/menuwindow.h"

struct DialogWindow {
    MenuWindow tWindow;
    uint8_t isSwapKeys;
};

void DialogWindow_Open();
void DialogWindow_Close();
QTaskType DialogWindow_GetQTaskType();

// 1 when the dialog is navigated with Left and Right instead of Up and Down;
// 0 for any other window (a popup may be a plain screen).
int32_t DialogWindow_UseLeftRight(QTask* dialog);
