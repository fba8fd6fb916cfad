// ASCII box: a text file word-wrapped to the box and scrolled with a slide
// bar; read again on every language change.
#pragma once
#include <cstdint>

#include "presentation/qsprite.h"
#include "presentation/statictilemap.h"
#include "ui/menu/menuwindow.h"

constexpr int32_t ASCIIBOX_NAME_SIZE = 64;
// The whole file is held; a larger one is refused.
constexpr int32_t ASCIIBOX_MAX_FILE_SIZE = 1 << 20;

struct AsciiBox {
    MenuWindow tWindow;
    char zFont[ASCIIBOX_NAME_SIZE];
    char zFile[ASCIIBOX_NAME_SIZE];
    QSprite* ptFont;  // the manager's
    Text* ptText;  // owned; null without the font
    char* pBuffer;  // owned: NUL, the lines each ended by NUL, NUL
    char* pTopLine;  // start of the first line shown
    int32_t nLineCount;
    int32_t nTopLine;
    int32_t nLineHeight;
    uint8_t isSymbolsRegistered;
    QTask* ptSlideBar;  // owned, no parent
};

void AsciiBox_Open();
void AsciiBox_Close();
QTaskType AsciiBox_GetQTaskType();

// Wraps text in place to width, measured with the text object: line breaks
// become NULs. Returns the number of lines.
int32_t AsciiBox_FormatText(Text* textObject, QSprite* font, char* text, int32_t width);
