// Menu loader: an editor object that swaps the running game's in-game menu
// for a menu script the designer names.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

constexpr int32_t MENULOADER_PATH_SIZE = 256;

struct MenuLoader {
    QTask tQTask;
    char zMenuTaskPath[MENULOADER_PATH_SIZE];
    int32_t isLoad;    // editor push buttons
    int32_t isDelete;
};

void MenuLoader_Open();
void MenuLoader_Close();
QTaskType MenuLoader_GetQTaskType();
