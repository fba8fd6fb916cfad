// Text scroller: the newest lines of a message feed at a fixed place, each
// fading in, staying and fading out; ten lines are kept.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

struct QSprite;
struct Text;

constexpr int32_t TEXTSCROLLER_LINES = 10;
// Longer texts are not added.
constexpr int32_t TEXTSCROLLER_MAX_TEXT = 1024;
// A line closes once its count of characters reaches this.
constexpr int32_t TEXTSCROLLER_BREAK = 70;
constexpr int32_t TEXTSCROLLER_MAX_LINE = 254;
// Codes outside 0..7 show in this one.
constexpr int32_t TEXTSCROLLER_COLOUR_WHITE = 5;

struct TextScrollerLine {
    Text* ptText;
    int32_t nExpiryTick;
    int32_t isVisible;
};

struct TextScroller {
    QTask tQTask;
    TextScrollerLine atLine[TEXTSCROLLER_LINES];
    float vX, vY;
    int32_t nNextLine;  // also the oldest
    int32_t nLifeTicks;
    int32_t nShownLines;
};

struct TextScrollerSettings {
    float vX, vY;
    int32_t nLifeTicks;
    int32_t nShownLines;
    QSprite* ptFont;
};

void TextScroller_Open();
void TextScroller_Close();
QTaskType TextScroller_GetQTaskType();

QTask* TextScroller_New(QTask* parent, const TextScrollerSettings* settings);
// Breaks the text at blanks into lines and adds each.
void TextScroller_Add(QTask* scroller, const char* text, int32_t colour);
void TextScroller_AddLine(QTask* scroller, const char* line, int32_t colour);
void TextScroller_SetColour(Text* text, int32_t colour);
void TextScroller_SetFade(QTask* scroller, int32_t slot, int32_t now);
