// Intro screen: a fixed sequence of full-screen pictures with a fade in and
// out (the splash pictures, the closing picture with the score table, the
// farewell picture), after which control goes back to the flow.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "presentation/rendercontext.h"

struct Picture;

constexpr int32_t INTROSCREEN_MODE_INTRO = 0;
constexpr int32_t INTROSCREEN_MODE_OUTRO = 1;
constexpr int32_t INTROSCREEN_MODE_QUIT = 2;
constexpr int32_t INTROSCREEN_SKIP_KEY = 30;
constexpr char INTROSCREEN_DIRECTORY[] = "LOCAL:screens/intro/";

struct IntroScreen {
    QTask tQTask;
    int32_t nPictures;
    int32_t nNext;
    const char* const* pzPictures;
    int32_t isHold;   // never set by the system
    int32_t isVideo;  // an entry that is a film: it shows nothing here
    RenderContext tRenderContext;
    Picture* ptPicture;
    int32_t nBrightness;  // 0..128
    int32_t nTicks;       // of the current picture
    int32_t eMode;
};

// What a new intro screen shows: its picture list and mode.
struct IntroScreenCreateContext {
    int32_t nPictures;
    const char* const* pzPictures;
    int32_t eMode;
};

void IntroScreen_Open();
void IntroScreen_Close();

QTaskType IntroScreen_GetQTaskType();
// Mode 0, 1 or 2; any other mode is fatal. The last value is not used.
QTask* IntroScreen_New(QTask* parent, int32_t mode, int32_t unused);
// The intro screen alive now, or null.
QTask* IntroScreen_GetQTask();
