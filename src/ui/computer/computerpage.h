// What the map computer's pages share: the display size, the in-game menu's
// fonts and the page sounds, counted so that a test sees what a click played.
#pragma once
#include <cstdint>

struct QSprite;

struct ComputerPageSize {
    float w, h;
};
// The active display mode's width and height (0 x 0 on a server).
ComputerPageSize ComputerPage_GetDisplaySize();
// The running game's in-game menu font of that name, or null.
QSprite* ComputerPage_GetFont(const char* name);

// Plays the simple sound definition by name.
void ComputerPage_PlaySound(const char* name);
// Plays since the last reset and the name of the last one ("" none).
int32_t ComputerPage_GetSoundCount();
const char* ComputerPage_GetLastSound();
void ComputerPage_ResetSounds();
