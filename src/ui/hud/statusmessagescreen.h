// Status message screen: status messages as boxes down the left edge, typed
// in a character every second tick, and cut-scene messages as subtitles.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

struct QReference;
struct QSprite;
struct Text;

constexpr int32_t STATUSMESSAGESCREEN_BOXES = 24;
constexpr int32_t STATUSMESSAGESCREEN_TEXT = 4096;
constexpr int32_t STATUSMESSAGESCREEN_LINES = 3;
// The layout makes no more lines than this.
constexpr int32_t STATUSMESSAGESCREEN_MAX_LINES = 9;
// Ticks held after the text is complete before the message is finished.
constexpr int32_t STATUSMESSAGESCREEN_HOLD = 30;

struct MessageBox {
    QReference* ptMessage;
    int32_t nAge;
    int32_t nHoldTicks;
    int32_t nCursor;  // characters of azText shown
    Text* aptLine[STATUSMESSAGESCREEN_LINES];
    const QSprite* ptIcon;
    uint8_t isUsed;
    float vMorphX, vMorphY;
    float vHeight, vWidth;
    char azText[STATUSMESSAGESCREEN_TEXT];
};

struct StatusMessageScreen {
    QTask tQTask;
    MessageBox atMessageBox[STATUSMESSAGESCREEN_BOXES];
};

void StatusMessageScreen_Open();
void StatusMessageScreen_Close();
QTaskType StatusMessageScreen_GetQTaskType();

QTask* StatusMessageScreen_New(QTask* parent);
// The slot the message takes, or -1 when all are in use. The message is a
// StatusMessage task.
int32_t StatusMessageScreen_RegisterMessage(QTask* screen, QTask* message);
void StatusMessageScreen_RemoveMessage(QTask* screen, int32_t slot);
void StatusMessageScreen_RemoveAllMessages(QTask* screen);
QTask* StatusMessageScreen_GetStatusMessage(QTask* screen, int32_t slot);
// The font of the slot's message from the in-game menu, null without one.
QSprite* StatusMessageScreen_GetFont(QTask* screen, int32_t slot);
float StatusMessageScreen_GetBoxWidth(QTask* screen);
// Breaks the first n characters of the text into at most nine lines for the
// width in the font; writes each line's first and past-last character and
// returns the number of lines.
int32_t StatusMessageScreen_LayoutText(const QSprite* font, const char* text, int32_t n, float width,
                                       int32_t start[STATUSMESSAGESCREEN_MAX_LINES],
                                       int32_t end[STATUSMESSAGESCREEN_MAX_LINES]);
// Lays the shown part of the slot's text out: the last three lines go into
// the slot's three texts.
void StatusMessageScreen_FormatMessageText(QTask* screen, int32_t slot, float width);

void StatusMessageScreen_LoadResource();
void StatusMessageScreen_FreeResource();
