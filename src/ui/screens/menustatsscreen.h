// Menu stats screen: the menu widget that shows the score table of the
// mission chosen in a list; its script functions fill the list with the
// missions the active profile holds results for.
#pragma once
#include <cstdint>

#include "foundation/qreference.h"
#include "ui/menu/menuwindow.h"

constexpr int32_t MENUSTATSSCREEN_FONT_SIZE = 32;
constexpr char MENUSTATSSCREEN_DEFAULT_FONT[] = "LOCAL:common/fonts/font4.fnt";
constexpr char MENUSTATSSCREEN_TITLE_FONT[] = "LOCAL:common/fonts/font3.fnt";

struct MenuStatsScreen {
    MenuWindow tWindow;
    char zFont[MENUSTATSSCREEN_FONT_SIZE];  // the table's font
    QReference* ptScoreScreen;              // the table shown, or null
};

void MenuStatsScreen_Open();
void MenuStatsScreen_Close();

QTaskType MenuStatsScreen_GetQTaskType();
// The mission shown (0 for none) and whether it changed since the last run.
int32_t MenuStatsScreen_GetActiveMissionID();
int32_t MenuStatsScreen_IsActiveMissionIDChanged();
