// Menu texts: localised lines that can be enabled, hidden, clicked with the
// mouse or Enter, chosen with a digit key inside a selection group, filled by
// a collect script, and highlighted with a glow while focused.
#pragma once
#include <cstdint>

#include "level/levelexpression.h"
#include "presentation/qsprite.h"
#include "presentation/statictilemap.h"
#include "ui/menu/menuwindow.h"
// MenuText_SetText, which the shop, the settings and the server browser call.
#include "multiplayer/menulink.h"

constexpr int32_t MENUTEXT_NAME_SIZE = 32;
// Colour index bits: the colour, and the half-alpha flag.
constexpr int32_t MENUTEXT_COLOUR_MASK = 3;
constexpr int32_t MENUTEXT_COLOUR_HALF_ALPHA = 0x10;
constexpr int32_t MENUTEXT_COLOUR_FOCUSED = 4;
// Digit keys 1..9 and 0 a selection group answers.
constexpr int32_t MENUTEXTSELECTION_KEYS = 10;

struct MenuTextColour {
    float fRed, fGreen, fBlue;  // 128 full intensity
};
extern const MenuTextColour MenuText_atTextColour[5];

struct MenuText {
    MenuWindow tWindow;
    char zTextKey[MENUTEXT_NAME_SIZE];
    char zFont[MENUTEXT_NAME_SIZE];
    char zClickSound[MENUTEXT_NAME_SIZE];
    Text* ptText;  // owned; null without a font
    int32_t nColourIndex;
    LevelExpression tClickScript;
    LevelExpression tEnabledExpression;
    LevelExpression tVisibleExpression;
    LevelExpression tCollectExpression;
    int32_t nID;  // the script variable "<name>.nID"
    uint8_t isSymbolsRegistered;
    QSprite* ptGlow;  // the manager's "glow.spr"
    uint8_t isDimmedWhenDisabled;
    int32_t isEnabled;
    int32_t isVisible;
    int32_t isDigitClick;
};

// A group whose texts the digit keys choose; the key states of the tick
// before are its own, since the keyboard table holds only this tick's.
struct MenuTextSelection {
    QTask tQTask;
    uint8_t abyLastKey[MENUTEXTSELECTION_KEYS];
};

// Both types, their parameters, the colour constants and the module's entry
// of the link; closing removes them and restores the neutral entry.
void MenuText_Open();
void MenuText_Close();
QTaskType MenuText_GetQTaskType();
QTaskType MenuTextSelection_GetQTaskType();
// The text whose collect script runs, or null.
QTask* MenuText_GetActiveMenuText();
