/*
 * Keeps a grid of integer cells on one sprite set, where 0 is empty and any other value names a
 * frame, plus a per-row table of pixel widths. The record and its cells share one allocation; the
 * width table is a separate block. SetTile, SetString, ScrollUp, Clear and the ROM loader write
 * cells. A row's width is computed only by QTilemap_UpdateGraphicWidth, which SetString calls for
 * its starting row, and GetWidth reports the widest stored row. The mode is fixed when the set is
 * one-size and proportional otherwise, chosen on creation and on every set change.
 */
#include "presentation/qtilemap.h"

#include <cstring>

#include "foundation/memory.h"
#include "presentation/filebytes.h"
#include "presentation/qsprite.h"

namespace {

int32_t CellCount(const QTilemap* map) { return int32_t{map->nColumns} * map->nRows; }

int32_t* Row(QTilemap* map, int32_t row) { return map->pnCells + static_cast<ptrdiff_t>(row) * map->nColumns; }

// What one non-empty cell adds in a proportional row; a value naming no frame
// (a string's byte past the set) takes the space width.
int32_t Advance(const QSprite* sprite, int32_t value) {
    if (sprite && value >= 1 && value <= sprite->nFrames) return sprite->ptFrames[value - 1].nAdvance;
    return QSprite_GetSpace(sprite);
}

}  // namespace

QTilemap* QTilemap_New(int32_t columns, int32_t rows, QSprite* sprite) {
    // Negative sizes become an empty map, so the cell block's size cannot go negative.
    if (columns < 0) columns = 0;
    if (rows < 0) rows = 0;
    const size_t cells = static_cast<size_t>(columns) * static_cast<size_t>(rows);
    const size_t bytes = sizeof(QTilemap) + cells * sizeof(int32_t);
    auto* map = static_cast<QTilemap*>(Mem_AllocFn(bytes, alignof(QTilemap)));
    std::memset(map, 0, bytes);
    map->eMode = sprite && QSprite_isOneSize(sprite) ? QTILEMAP_FIXED : QTILEMAP_PROPORTIONAL;
    map->nColumns = static_cast<int16_t>(columns);
    map->nRows = static_cast<int16_t>(rows);
    map->ptSprite = sprite;
    // Cells sit right after the record in the same allocation, so QTilemap_Delete frees them along
    // with the map.
    map->pnCells = reinterpret_cast<int32_t*>(map + 1);
    // A zero-row map still gets one width entry.
    const size_t widths = static_cast<size_t>(rows > 0 ? rows : 1) * sizeof(int16_t);
    map->pnRowWidth = static_cast<int16_t*>(Mem_Alloc(widths));
    std::memset(map->pnRowWidth, 0, widths);
    return map;
}

void QTilemap_Delete(QTilemap* map) {
    if (!map) return;
    Mem_DeAlloc(map->pnRowWidth);
    Mem_DeAlloc(map);
}

void QTilemap_SetTile(QTilemap* map, int32_t column, int32_t row, int32_t value) {
    if (!map || column < 0 || row < 0 || column >= map->nColumns || row >= map->nRows) return;
    Row(map, row)[column] = value;
}

int32_t QTilemap_GetTile(const QTilemap* map, int32_t column, int32_t row) {
    if (!map || column < 0 || row < 0 || column >= map->nColumns || row >= map->nRows) return 0;
    return map->pnCells[column + row * map->nColumns];
}

void QTilemap_SetString(QTilemap* map, const char* text, int32_t column, int32_t row) {
    if (!map || !text || column < 0 || row < 0 || column >= map->nColumns || row >= map->nRows) return;
    const int32_t last = CellCount(map);
    int32_t cell = column + row * map->nColumns;
    // Bytes are stored as 0 to 255, never negative. Past a row's end, writing carries on at column
    // 0 of the next row, and it stops at the terminator or after the map's last cell.
    for (const char* c = text; *c && cell < last; ++c) map->pnCells[cell++] = static_cast<uint8_t>(*c);
    QTilemap_UpdateGraphicWidth(map, row);
}

// Sums each cell's width from the left, empty cells included, but keeps the sum only up to the
// last non-empty cell, so trailing blanks add nothing. Example, proportional with a space of 4:
// cells of advance 8, empty, advance 6, empty give sums 8, 12, 18, 22 and a width of 18. In a
// fixed map of width 8 whose last tile is in column 2, the width is 24. An all-empty row gets 0.
int32_t QTilemap_UpdateGraphicWidth(QTilemap* map, int32_t row) {
    if (!map || row < 0 || row >= map->nRows) return 0;
    const QSprite* sprite = map->ptSprite;
    const int32_t* cells = Row(map, row);
    int32_t sum = 0;
    int32_t width = 0;
    for (int32_t i = 0; i < map->nColumns; ++i) {
        const int32_t v = cells[i];
        if (map->eMode == QTILEMAP_FIXED)
            sum += QSprite_GetWidth(sprite);
        else
            sum += v ? Advance(sprite, v) : QSprite_GetSpace(sprite);
        if (v) width = sum;
    }
    map->pnRowWidth[row] = static_cast<int16_t>(width);
    return map->pnRowWidth[row];
}

void QTilemap_ScrollUp(QTilemap* map, int32_t n) {
    if (!map || n < 1) return;
    const int32_t rows = map->nRows;
    // Rows are copied top to bottom, each from n rows below, so no source row is overwritten
    // before it is read.
    for (int32_t i = 0; i + n < rows; ++i) {
        map->pnRowWidth[i] = map->pnRowWidth[i + n];
        std::memcpy(Row(map, i), Row(map, i + n), sizeof(int32_t) * static_cast<size_t>(map->nColumns));
    }
    // The last n rows, or every row when n is at least the row count, are emptied together with
    // their widths.
    for (int32_t i = rows - n > 0 ? rows - n : 0; i < rows; ++i) {
        map->pnRowWidth[i] = 0;
        std::memset(Row(map, i), 0, sizeof(int32_t) * static_cast<size_t>(map->nColumns));
    }
}

int32_t QTilemap_GetWidth(const QTilemap* map) {
    if (!map) return 0;
    int16_t widest = 0;
    for (int32_t i = 0; i < map->nRows; ++i)
        if (map->pnRowWidth[i] > widest) widest = map->pnRowWidth[i];
    return widest;
}

int32_t QTilemap_GetHeight(const QTilemap* map) {
    // Every row counts at the set's height, empty or not.
    return map ? map->nRows * QSprite_GetHeight(map->ptSprite) : 0;
}

void QTilemap_Clear(QTilemap* map) {
    if (!map) return;
    std::memset(map->pnCells, 0, sizeof(int32_t) * static_cast<size_t>(CellCount(map)));
    std::memset(map->pnRowWidth, 0, sizeof(int16_t) * static_cast<size_t>(map->nRows));
}

void QTilemap_SetSprite(QTilemap* map, QSprite* sprite) {
    if (!map) return;
    map->eMode = sprite && QSprite_isOneSize(sprite) ? QTILEMAP_FIXED : QTILEMAP_PROPORTIONAL;
    map->ptSprite = sprite;
    QTilemap_Clear(map);
}

QTilemap* QTilemap_FromROMTilemap(const void* block, QSprite* sprite) {
    const auto* p = static_cast<const uint8_t*>(block);
    // The set is marked one-size before the map is made, so QTilemap_New chooses the fixed mode.
    QSprite_SetOneSize(sprite, 1);
    QTilemap* map = QTilemap_New(FileBytes_I32(p + 16), FileBytes_I32(p + 20), sprite);
    const int32_t cells = CellCount(map);
    // Column and row counts are read at byte offsets 16 and 20. Cell i's tile is the single byte
    // at 24 + 16i + 12, for example byte 68 for cell 2. Row widths stay zero until recomputed.
    for (int32_t i = 0; i < cells; ++i)
        map->pnCells[i] = p[QTILEMAP_ROM_HEADER + static_cast<ptrdiff_t>(i) * QTILEMAP_ROM_CELL + QTILEMAP_ROM_TILE];
    return map;
}
