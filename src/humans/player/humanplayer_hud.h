// The player's part of the heads-up display: health bar, visibility meter,
// stance icon, inventory strip, activation progress bar, the red damage flash
// and the white flash-bang flash, and its map marker. A dedicated server has
// no display back end, so nothing appears, but every choice is still made;
// each element queued is also noted in a fixed draw log that tests read.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

// Sprite and text lists: the HUD, the dark backing boxes, and under a scope.
constexpr int32_t HUMANPLAYER_HUD_LAYER = 3;
constexpr int32_t HUMANPLAYER_HUD_BACKING_LAYER = 5;
constexpr int32_t HUMANPLAYER_HUD_SCOPE_LAYER = 1;
constexpr uint32_t HUMANPLAYER_HUD_BLENDED = 0x80000;
// A flash-bang never turns the screen fully opaque.
constexpr float HUMANPLAYER_HUD_MAX_FLASH_ALPHA = 0.99f;
constexpr int32_t HUMANPLAYER_HUD_STRIP_ENTRIES = 10;

constexpr int32_t HUMANPLAYER_HUD_LOG_SIZE = 64;
constexpr int32_t HUMANPLAYER_HUD_TEXT_SIZE = 32;

// What one logged element is.
constexpr int32_t HUMANPLAYER_HUD_SPRITE = 0;  // a whole sprite frame
constexpr int32_t HUMANPLAYER_HUD_CUT_SPRITE = 1;  // the lower part of a bar sprite
constexpr int32_t HUMANPLAYER_HUD_BOX = 2;  // an untextured rectangle
constexpr int32_t HUMANPLAYER_HUD_TEXT = 3;
constexpr int32_t HUMANPLAYER_HUD_LINE = 4;  // from (x, y) to (x + width, y + height)
constexpr int32_t HUMANPLAYER_HUD_FLASH = 5;  // a full-screen rectangle with corner alphas

struct HumanPlayerHudDraw {
    int32_t eKind;
    const void* pSource;  // the sprite or text object; null for boxes, lines and flashes
    float fX, fY, fWidth, fHeight;  // pixels, top left
    float fR, fG, fB;  // 128 full intensity
    float afAlpha[4];  // corner alphas (all the same but for the damage flash)
    float fTopV;  // cut sprites: the texture v of the top edge
    uint32_t nFlags;
    int32_t nLayer;
    char zText[HUMANPLAYER_HUD_TEXT_SIZE];  // texts only
};

struct HumanPlayerHudLog {
    int32_t nCount;
    int32_t nLost;  // elements past the log's room
    HumanPlayerHudDraw atDraw[HUMANPLAYER_HUD_LOG_SIZE];
};

// One entry of the inventory strip.
struct HumanPlayerStripEntry {
    int32_t eCategory;
    uint8_t isShowAmmo;
    uint8_t isSpareOnly;  // the clip's rounds are not counted
    int32_t nWidth;
    const char* zKey;
};
extern const HumanPlayerStripEntry HumanPlayer_atStripEntry[HUMANPLAYER_HUD_STRIP_ENTRIES];

// "StatusDisplay": the context's first word is the status-screen task.
void* HumanPlayer_StatusDisplayHandler(QTask* player, void* context);
void HumanPlayer_DrawDamageFlash(QTask* player);
void HumanPlayer_DrawFlashbangEffect(QTask* player, int32_t layer);
// The map computer's marker request (a ComputerObjectInfo).
void* HumanPlayer_DrawComputerObjectHandler(QTask* player, void* context);

// The elements queued since the last clear; the status display clears it first.
const HumanPlayerHudLog* HumanPlayerHud_GetDrawLog();
void HumanPlayerHud_ClearDrawLog();
