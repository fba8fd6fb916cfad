// Debug text.
#pragma once

void DebugText_Open();
void DebugText_Close();

void DebugText_printf(const char* format, ...);
