// Menu screens: the pages of a menu. A screen is framed by a panel, may show a
// background picture and a logo, runs its scripts when it is filled, read
// back or escaped from, and may switch to another screen after a timeout.
#pragma once
#include <cstdint>

#include "level/levelexpression.h"
#include "presentation/picture.h"
#include "ui/menu/menuwindow.h"

constexpr int32_t MENUSCREEN_NAME_SIZE = 32;

struct MenuScreen {
    MenuWindow tWindow;
    char zBackground[MENUSCREEN_NAME_SIZE];
    char zLogo[MENUSCREEN_NAME_SIZE];
    Picture* ptBackground;  // the manager's; null when none
    Picture* ptLogo;
    int32_t nLogoCentreX;
    int32_t nLogoCentreY;
    int32_t nFrameX0;
    int32_t nFrameX1;
    int32_t nFrameY0;
    int32_t nFrameY1;
    LevelExpression tEscapeScript;
    LevelExpression tInitScript;
    LevelExpression tChangeScript;
    int32_t nTimeoutTicks;  // -1: no timeout
    int32_t nTimeoutScreen;  // level task id
    int32_t nUserData;  // the script variable "<name>.nUserData"
    uint8_t isSymbolsRegistered;
    uint8_t isUseFrame;
    uint8_t isRightJustify;
};

void MenuScreen_Open();
void MenuScreen_Close();
QTaskType MenuScreen_GetQTaskType();

// The framed panel of a screen.
void MenuScreen_DrawFrame(QTask* screen);
// Panel drawing shared with the dialogs, in screen pixels; t (0..1) opens the
// panel from its vertical centre line.
void MenuScreen_DrawBorder(float x0, float y0, float x1, float y1, float titleY, float t, float alpha,
                           int32_t isHighlighted, int32_t isWhite);
void MenuScreen_DrawBackground(float x0, float y0, float x1, float y1, float titleY, float t, float topAlpha,
                               float bottomAlpha, float topColour, float bottomColour, int32_t isWhite);
