// Player input, recording and playback.
#pragma once

void HumanPlayerInput_Open();
void HumanPlayerInput_Close();
