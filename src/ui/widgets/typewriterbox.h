// Typewriter box: the credits, pages of lines typed out a character at a
// time, each page held, faded and followed by the next, endlessly.
#pragma once
#include <cstdint>

#include "presentation/statictilemap.h"
#include "ui/menu/menuwindow.h"

constexpr int32_t TYPEWRITERBOX_LINES = 117;
constexpr int32_t TYPEWRITERBOX_FONTS = 4;
constexpr int32_t TYPEWRITERBOX_END_OF_PAGE = -1;  // a line's delay
constexpr int32_t TYPEWRITERBOX_HIDDEN = -1;  // a line's y

struct TypeWriterBoxLine {
    int32_t nX;  // 0 centred; > 0 from the left edge; < 0 from the right edge
    int32_t nY;
    int32_t nColour;  // into MenuText_atTextColour
    int32_t nFont;  // 0..3
    int32_t nDelay;
    int32_t isPageStart;
    int32_t isLocalised;
    const char* zText;
    const char* zShown;  // the localised string, or the text
};

struct TypeWriterBox {
    MenuWindow tWindow;
    uint8_t isSymbolsRegistered;
    TypeWriterBoxLine* ptLines;
    int32_t nLineCount;
    int32_t nCurrentLine;
    int32_t nPageStart;
    int32_t nTyped;
    int32_t nCountdown;
    int32_t nTicks;
    int32_t isPageFading;
    Text* aptText[TYPEWRITERBOX_FONTS];  // owned; null without the font
};

extern TypeWriterBoxLine TypeWriterBox_atLines[TYPEWRITERBOX_LINES];

void TypeWriterBox_Open();
void TypeWriterBox_Close();
QTaskType TypeWriterBox_GetQTaskType();

// The left edge of a text of textWidth in a box of boxWidth, from the box's left.
int32_t TypeWriterBox_PlaceX(int32_t placement, int32_t boxWidth, int32_t textWidth);
// A line's colour and alpha for the box's fade state: blended to neutral 128
// over countdown 31..16 and faded out over 15..0 while the page fades.
void TypeWriterBox_Shade(int32_t colour, float alpha, int32_t isPageFading, int32_t countdown, float out[4]);
