// Textures, palettes and texture sets.
#pragma once

void Palette_Open();
void Palette_Close();
