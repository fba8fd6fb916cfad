// A small screen console: a grid of character cells in a tile map with a
// cursor; text is printed line by line, and running off the last row scrolls
// the grid up one row. A window made without a font has no tile map: printing,
// clearing and drawing it do nothing.
#pragma once
#include <cstdarg>
#include <cstdint>

#include "foundation/ldebug.h"

struct QSprite;
struct QTilemap;

constexpr int32_t TEXTWINDOW_FORMAT_SIZE = 520;
constexpr int32_t TEXTWINDOW_TEXT_SIZE = 516;

struct TextWindow {
    QTilemap* ptTilemap;  // null without a font
    int32_t isVisible;
    int32_t nX, nY;  // pixels, of the top-left cell
    int32_t nWidth, nHeight;  // columns and rows
    int32_t nCursorX, nCursorY;
    int32_t nPri;  // the primitive list drawn into
};

// Hidden, at (0, 0), cursor (0, 0), list 0.
TextWindow* TextWindow_New(QSprite* font, int32_t columns, int32_t rows);
void TextWindow_Delete(TextWindow* window);
void TextWindow_SetPos(TextWindow* window, int32_t x, int32_t y);
void TextWindow_SetPri(TextWindow* window, int32_t priority);
void TextWindow_Show(TextWindow* window, int32_t flag);
void TextWindow_SetCursor(TextWindow* window, int32_t column, int32_t row);
void TextWindow_Clear(TextWindow* window);
void TextWindow_Register(TextWindow* window);
void TextWindow_printf(TextWindow* window, const char* format, ...) LDEBUG_PRINTF(2, 3);
void TextWindow_vprintf(TextWindow* window, const char* format, va_list args) LDEBUG_PRINTF(2, 0);
// UTF-8; each newline starts the next row. The cursor advances by the bytes
// printed, wrapping at the window's width.
void TextWindow_PrintText(TextWindow* window, const char* text);
void TextWindow_MoveDown(TextWindow* window, int32_t count);
void TextWindow_MoveRight(TextWindow* window, int32_t count);
void TextWindow_Scroll(TextWindow* window);
