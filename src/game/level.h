// Level tasks and level task ids.
#pragma once

void Level_Open();
void Level_Close();
