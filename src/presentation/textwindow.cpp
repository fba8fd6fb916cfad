/*
 * Keeps a character-grid console on top of a tile map. printf and vprintf format into a fixed
 * buffer and hand the text to TextWindow_PrintText, which splits it at newlines, writes what fits
 * on the cursor's row into the tile map, and then moves the cursor with MoveRight and MoveDown.
 * MoveDown scrolls the tile map up one row whenever the cursor would pass the last row, so the
 * cursor stays on the bottom row. Position, priority and visibility matter only to Register, which
 * files the tile map for drawing each time it is called.
 */
#include "presentation/textwindow.h"

#include <cstring>

#include "foundation/lstring.h"
#include "presentation/qtilemap.h"
#include "presentation/statictilemap.h"

namespace {

// The bytes of `text` that fit in `cells` characters (UTF-8 continuation
// bytes belong to the character before them).
size_t FitCells(const char* text, size_t length, int32_t cells) {
    // Counts lead bytes only. For example, with "a" followed by a two-byte character and cells 1,
    // i 0 counts 'a'; at i 1 the count already equals cells, so 1 byte is kept and the second
    // character is dropped whole.
    if (cells <= 0) return 0;
    int32_t characters = 0;
    for (size_t i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0) == 0x80) continue;
        if (characters == cells) return i;
        ++characters;
    }
    return length;
}

}  // namespace

TextWindow* TextWindow_New(QSprite* font, int32_t columns, int32_t rows) {
    auto* w = new TextWindow{};
    // Negative sizes clamp to 0, giving a window with no cells. Without a font there is no tile
    // map, and every method that needs one returns early.
    if (columns < 0) columns = 0;
    if (rows < 0) rows = 0;
    w->ptTilemap = font ? QTilemap_New(columns, rows, font) : nullptr;
    w->nWidth = columns;
    w->nHeight = rows;
    return w;
}

void TextWindow_Delete(TextWindow* window) {
    if (!window) return;
    if (window->ptTilemap) QTilemap_Delete(window->ptTilemap);
    delete window;
}

void TextWindow_SetPos(TextWindow* window, int32_t x, int32_t y) {
    window->nX = x;
    window->nY = y;
}
void TextWindow_SetPri(TextWindow* window, int32_t priority) { window->nPri = priority; }
void TextWindow_Show(TextWindow* window, int32_t flag) { window->isVisible = flag; }
void TextWindow_SetCursor(TextWindow* window, int32_t column, int32_t row) {
    window->nCursorX = column;
    window->nCursorY = row;
}

void TextWindow_Clear(TextWindow* window) {
    if (!window->ptTilemap) return;
    QTilemap_Clear(window->ptTilemap);
    window->nCursorX = window->nCursorY = 0;
}

void TextWindow_Register(TextWindow* window) {
    if (!window->isVisible || !window->ptTilemap) return;
    QTilemap_Register(window->ptTilemap, static_cast<float>(window->nX), static_cast<float>(window->nY), 128.0f,
                      128.0f, 128.0f, 1.0f, 1.0f, 0, window->nPri);
}

void TextWindow_printf(TextWindow* window, const char* format, ...) {
    va_list args;
    va_start(args, format);
    TextWindow_vprintf(window, format, args);
    va_end(args);
}

void TextWindow_vprintf(TextWindow* window, const char* format, va_list args) {
    char buffer[TEXTWINDOW_FORMAT_SIZE];
    String_vsprintf(buffer, sizeof buffer, format, args);
    TextWindow_PrintText(window, buffer);
}

void TextWindow_PrintText(TextWindow* window, const char* text) {
    char work[TEXTWINDOW_TEXT_SIZE];
    // Null prints as empty. Longer text is cut to its first TEXTWINDOW_TEXT_SIZE - 1 bytes, and
    // that cut can split a UTF-8 character.
    std::strncpy(work, text ? text : "", sizeof work - 1);
    work[sizeof work - 1] = '\0';
    QTilemap* map = window->ptTilemap;
    if (!map) return;
    char* segment = work;
    for (;;) {
        char* newline = std::strchr(segment, '\n');
        const size_t length = newline ? static_cast<size_t>(newline - segment) : std::strlen(segment);
        // Only what fits on the cursor's row is written; the cursor still
        // moves by the whole segment.
        const bool isInside = window->nCursorY >= 0 && window->nCursorY < map->nRows && window->nCursorX >= 0;
        if (isInside && length > 0) {
            char cut[TEXTWINDOW_TEXT_SIZE];
            // A cursor at or past the last column gives zero or fewer cells, so nothing is
            // written. fit never exceeds length, which is below the size of cut.
            const size_t fit = FitCells(segment, length, map->nColumns - window->nCursorX);
            std::memcpy(cut, segment, fit);
            cut[fit] = '\0';
            if (fit > 0) QTilemap_SetTranslatedString(map, cut, window->nCursorX, window->nCursorY);
        }
        if (!newline) {
            // Moves by bytes, not characters, so a multi-byte character advances the cursor by
            // more than one column.
            TextWindow_MoveRight(window, static_cast<int32_t>(length));
            return;
        }
        TextWindow_MoveDown(window, 1);
        segment = newline + 1;
    }
}

void TextWindow_MoveDown(TextWindow* window, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        window->nCursorX = 0;
        ++window->nCursorY;
        const int32_t rows = window->ptTilemap ? window->ptTilemap->nRows : window->nHeight;
        if (window->nCursorY >= rows) {
            // With zero rows the cursor is held at row 0.
            window->nCursorY = rows - 1 < 0 ? 0 : rows - 1;
            TextWindow_Scroll(window);
        }
    }
}

void TextWindow_MoveRight(TextWindow* window, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        ++window->nCursorX;
        // Wraps one column at a time, so a long segment can scroll several times. With nWidth 0,
        // each step moves down a row.
        if (window->nCursorX >= window->nWidth) TextWindow_MoveDown(window, 1);
    }
}

void TextWindow_Scroll(TextWindow* window) {
    if (window->ptTilemap) QTilemap_ScrollUp(window->ptTilemap, 1);
}
