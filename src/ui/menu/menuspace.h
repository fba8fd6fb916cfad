// The 640 x 480 menu space centred on the display: conversions to screen
// pixels shared by the menu widgets.
#pragma once
#include <cstdint>

#include "presentation/display.h"

constexpr int32_t MENUSPACE_HALF_WIDTH = 320;
constexpr int32_t MENUSPACE_HALF_HEIGHT = 240;

inline int32_t MenuSpace_DisplayWidth() {
    const DisplayMode* mode = Display_GetActiveMode();
    return mode ? mode->nWidth : 0;
}
inline int32_t MenuSpace_DisplayHeight() {
    const DisplayMode* mode = Display_GetActiveMode();
    return mode ? mode->nHeight : 0;
}
// Screen pixel of a menu coordinate (the halving is an arithmetic shift);
// wide, so that task-file positions cannot overflow.
inline int64_t MenuSpace_ToScreenX(int64_t x) {
    return (int64_t{MenuSpace_DisplayWidth()} >> 1) + x - MENUSPACE_HALF_WIDTH;
}
inline int64_t MenuSpace_ToScreenY(int64_t y) {
    return (int64_t{MenuSpace_DisplayHeight()} >> 1) + y - MENUSPACE_HALF_HEIGHT;
}
