// Tile maps: a grid of cells on one sprite set, each naming a frame or none;
// how text and tiled pictures are laid out.
#pragma once
#include <cstdint>

struct QSprite;

struct QTilemap {
    int32_t eMode;  // QTILEMAP_FIXED or QTILEMAP_PROPORTIONAL
    int16_t nColumns;
    int16_t nRows;
    QSprite* ptSprite;    // not owned
    int16_t* pnRowWidth;  // rows entries, a block of its own
    int32_t* pnCells;     // columns x rows, right after the record
};

constexpr int32_t QTILEMAP_FIXED = 0;
constexpr int32_t QTILEMAP_PROPORTIONAL = 1;

// The embedded block of sprite files: 16 bytes not read, columns, rows, then
// 16-byte cells whose byte 12 is the tile.
constexpr int32_t QTILEMAP_ROM_HEADER = 24;
constexpr int32_t QTILEMAP_ROM_CELL = 16;
constexpr int32_t QTILEMAP_ROM_TILE = 12;

QTilemap* QTilemap_New(int32_t columns, int32_t rows, QSprite* sprite);
void QTilemap_Delete(QTilemap* map);
// Cells outside the map are ignored (set) or read as empty (get).
void QTilemap_SetTile(QTilemap* map, int32_t column, int32_t row, int32_t value);
int32_t QTilemap_GetTile(const QTilemap* map, int32_t column, int32_t row);
// Bytes from that cell on, running into the following rows; what does not fit
// before the last cell is dropped.
void QTilemap_SetString(QTilemap* map, const char* text, int32_t column, int32_t row);
int32_t QTilemap_UpdateGraphicWidth(QTilemap* map, int32_t row);
void QTilemap_ScrollUp(QTilemap* map, int32_t n);
int32_t QTilemap_GetWidth(const QTilemap* map);
int32_t QTilemap_GetHeight(const QTilemap* map);
void QTilemap_Clear(QTilemap* map);
// Lays the map out in another set from now on (its one-size flag decides the
// mode); the cells are cleared, as their frames belong to the old set.
void QTilemap_SetSprite(QTilemap* map, QSprite* sprite);
// A checked block; marks the set one-size.
QTilemap* QTilemap_FromROMTilemap(const void* block, QSprite* sprite);
