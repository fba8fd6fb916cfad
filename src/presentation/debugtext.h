// Debug text: on-screen debug output, inert in this program; the module only
// registers its built-in font as the read-only resource "LOCAL:debug.fnt".
#pragma once
#include <cstdarg>
#include <cstdint>

#include "foundation/ldebug.h"

struct QTask;

constexpr char DEBUGTEXT_FONT_NAME[] = "LOCAL:debug.fnt";

// The built-in font image, compiled in.
extern const uint8_t DebugText_abFont[];
extern const int32_t DebugText_abFont_nSize;

void DebugText_Open();
void DebugText_Close();
QTask* DebugText_New();
int32_t DebugText_IsEnabled();
void DebugText_Enable(int32_t flag);
void DebugText_print(const char* text);
void DebugText_printf(const char* format, ...) LDEBUG_PRINTF(1, 2);
void DebugText_vprintf(const char* format, va_list args) LDEBUG_PRINTF(1, 0);
void DebugText_SetCursor(int32_t x, int32_t y);
void DebugText_Clear();
void DebugText_Show();
void DebugText_ModeChangeCB();
