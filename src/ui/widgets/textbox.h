// Text box: one word-wrapped text out of a keyed set, chosen by a script.
#pragma once
#include <cstdint>

#include "level/levelexpression.h"
#include "presentation/qsprite.h"
#include "presentation/statictilemap.h"
#include "ui/menu/menuwindow.h"

constexpr int32_t TEXTBOX_MAX_ENTRIES = 32;
constexpr int32_t TEXTBOX_TEXT_SIZE = 256;
constexpr int32_t TEXTBOX_NAME_SIZE = 64;

struct TextBoxEntry {
    char zText[TEXTBOX_TEXT_SIZE];  // a localisation key
    int32_t nKey;
    const char* zShown;  // the localised text; null until the data event
};

struct TextBox {
    MenuWindow tWindow;
    char zFont[TEXTBOX_NAME_SIZE];
    Text* ptText;  // owned; null without the font
    QSprite* ptFont;  // the manager's
    TextBoxEntry atEntry[TEXTBOX_MAX_ENTRIES];
    int32_t nActiveIndex;
    int32_t nEntryCount;
    LevelExpression tCollectScript;
    LevelExpression tActiveScript;
};

// How wrapped words are measured; Print measures with the font.
struct TextBoxMeasure {
    int32_t (*pfWidth)(const void* font, const char* string);
    int32_t (*pfHeight)(const void* font, const char* string);
    const void* pFont;
};
// Called for every word placed: its text and top-left corner.
using TextBoxWordFn = void (*)(void* user, const char* word, int32_t x, int32_t y);

void TextBox_Open();
void TextBox_Close();
QTaskType TextBox_GetQTaskType();

// Appends to the box whose collect script runs; ignored outside one, for a
// key already present and for a full set. Texts are cut to 255 bytes.
void TextBox_AddItem(const char* text, int32_t key);

// Word-wraps text into width from (x, y), handing every word to emit, and
// returns the y below the last line. Words and lines are held to 255 bytes:
// a longer word is split.
int32_t TextBox_Wrap(int32_t x, int32_t y, int32_t width, const char* text, const TextBoxMeasure& measure,
                     TextBoxWordFn emit, void* user);
// Draws text wrapped with the font through the text object; the scale and
// height are not read.
int32_t TextBox_Print(int32_t x, int32_t y, float scale, int32_t width, int32_t height, const char* text,
                      QSprite* font, Text* textObject, float alpha);
