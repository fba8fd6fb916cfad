// The key and arrow sounds of the menu widgets, played through the sound
// system and counted, so that a widget's "nothing changed" shows as silence.
#pragma once
#include <cstdint>

void WidgetSound_Play(const char* name);
// Plays since the last reset, and the name of the last one ("" none).
int32_t WidgetSound_GetCount();
const char* WidgetSound_GetLast();
void WidgetSound_Reset();
