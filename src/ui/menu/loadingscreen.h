// Loading screen.
#pragma once
#include <cstdint>

struct LoadingScreen;

LoadingScreen* LoadingScreen_New(int32_t steps, int32_t missionID, int32_t showHints);
void LoadingScreen_Delete(LoadingScreen* screen);
void LoadingScreen_UpdateText(LoadingScreen* screen, const char* text);
void LoadingScreen_UpdateProgress(LoadingScreen* screen, int32_t steps);
void LoadingScreen_SetTextColour(LoadingScreen* screen, float red, float green, float blue);
