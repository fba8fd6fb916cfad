// C4 bombs and bomb areas.
#pragma once

void C4Bomb_Open();
void C4Bomb_Close();
