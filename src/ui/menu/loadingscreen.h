// Loading screen: a plain record the loading roads create while a level loads.
// Loading blocks the run cycle, so each update draws one whole frame at once
// (nothing is drawn where drawing is off, as on the dedicated server).
#pragma once
#include <cstdint>

#include "presentation/rendercontext.h"

struct Picture;
struct QSprite;
struct QTask;
struct Text;

// The status line's text as last set, terminator included.
constexpr int32_t LOADINGSCREEN_STATUS_SIZE = 256;
constexpr char LOADINGSCREEN_RESOURCE[] = "LOCAL:menusystem/loadingscreen.res";
constexpr char LOADINGSCREEN_HINTS_RESOURCE[] = "LANGUAGE:menusystem.res";

struct LoadingScreen {
    int32_t nTotal;
    int32_t nProgress;  // may pass nTotal
    Picture* ptPicture;
    QSprite* ptSmallFont;
    QSprite* ptBigFont;  // network games with a mission only
    Text* ptStatusText;
    Text* ptMissionText;  // network games with a mission only
    RenderContext tRenderContext;
    QTask* ptHintsScreen;
    int32_t nMissionID;
    int32_t nFrames;  // frames updated so far; the first three are the creation's
    char zStatus[LOADINGSCREEN_STATUS_SIZE];
};

LoadingScreen* LoadingScreen_New(int32_t steps, int32_t missionID, int32_t showHints);
void LoadingScreen_Delete(LoadingScreen* screen);
// Network games only; elsewhere the line stays as it is.
void LoadingScreen_UpdateText(LoadingScreen* screen, const char* text);
void LoadingScreen_UpdateProgress(LoadingScreen* screen, int32_t steps);
// Each 0..1 of full intensity.
void LoadingScreen_SetTextColour(LoadingScreen* screen, float red, float green, float blue);
// One frame of the record.
void LoadingScreen_UpdateScreen(LoadingScreen* screen);

// Loading screens alive now.
int32_t LoadingScreen_GetLiveCount();
// Called after every frame update with the record (whether drawn or not), so
// tools and tests can follow a loading road; null removes it.
using LoadingScreen_ObserverFn = void (*)(const LoadingScreen* screen);
void LoadingScreen_SetObserver(LoadingScreen_ObserverFn fn);
