// Intro and hints screens.
#pragma once

void HintsScreen_Open();
void HintsScreen_Close();
