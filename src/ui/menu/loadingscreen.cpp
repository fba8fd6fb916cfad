#include "ui/menu/loadingscreen.h"

// STAND-IN: the loading screen replaces these; until then no screen is made,
// so there is nothing to update or delete.
LoadingScreen* LoadingScreen_New(int32_t /*steps*/, int32_t /*missionID*/, int32_t /*showHints*/) { return nullptr; }
void LoadingScreen_Delete(LoadingScreen* /*screen*/) {}
void LoadingScreen_UpdateText(LoadingScreen* /*screen*/, const char* /*text*/) {}
void LoadingScreen_UpdateProgress(LoadingScreen* /*screen*/, int32_t /*steps*/) {}
void LoadingScreen_SetTextColour(LoadingScreen* /*screen*/, float /*red*/, float /*green*/, float /*blue*/) {}
