// Menu screens, frames and dialog windows.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

void DialogWindow_Open();
void DialogWindow_Close();

// 1 when the dialog is navigated with Left and Right instead of Up and Down.
int32_t DialogWindow_UseLeftRight(QTask* dialog);
