#include "ui/menu/loadingscreen.h"

#include "foundation/calltrace.h"

// STAND-IN: the loading screen replaces these. Until then a screen is an empty
// record (so its owners' create and delete roads run as they will), nothing is
// drawn, and texts and progress are only added to the call trace.
struct LoadingScreen {
    int32_t nSteps;
};

LoadingScreen* LoadingScreen_New(int32_t steps, int32_t missionID, int32_t /*showHints*/) {
    CallTrace_Add("LoadingScreen_New %d %d", steps, missionID);
    return new LoadingScreen{steps};
}

void LoadingScreen_Delete(LoadingScreen* screen) {
    if (!screen) return;
    CallTrace_Add("LoadingScreen_Delete");
    delete screen;
}

void LoadingScreen_UpdateText(LoadingScreen* /*screen*/, const char* text) {
    CallTrace_Add("LoadingScreen_UpdateText %s", text ? text : "");
}

void LoadingScreen_UpdateProgress(LoadingScreen* /*screen*/, int32_t steps) {
    CallTrace_Add("LoadingScreen_UpdateProgress %d", steps);
}

void LoadingScreen_SetTextColour(LoadingScreen* /*screen*/, float /*red*/, float /*green*/, float /*blue*/) {}
