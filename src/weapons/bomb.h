// C4 bombs and bomb areas.
#pragma once

void Bomb_Open();
void Bomb_Close();
