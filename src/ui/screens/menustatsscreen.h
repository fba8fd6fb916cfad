// Mission score screen and menu stats screen.
#pragma once

void MenuStatsScreen_Open();
void MenuStatsScreen_Close();
