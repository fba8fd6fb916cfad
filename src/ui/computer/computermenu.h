// Map computer and its menus.
#pragma once
#include <cstdint>

struct QSprite;

void ComputerMenu_Open();
void ComputerMenu_Close();

void ComputerMenu_LoadComputerMenuResource();
void ComputerMenu_FreeComputerMenuResource();

// The bomb-target sprite named by the map computer's resource.
const char* ComputerMenu_GetBombTargetSprite();

// The map computer's shared sprites that world objects draw with.
struct ComputerMenuResource {
    const QSprite* ptCameraIcon;  // animated, nCameraIconFrames frames
    const QSprite* ptCameraIconOff;
    int32_t nCameraIconFrames;
};
// The shared resource, null while none is loaded.
const ComputerMenuResource* ComputerMenu_GetComputerMenuResource();

// Opens the page; 1 when it is the page already shown, 0 when another was opened.
int32_t ComputerMenu_GotoMenu(int32_t page);
