// Picture box.
#pragma once
#include <cstdint>

// PictureBox_AddItem, which the settings pages call.
#include "multiplayer/menulink.h"

// Installs the module's entry of the link; closing restores the neutral one.
void PictureBox_Open();
void PictureBox_Close();

void PictureBox_SetRGBA(float red, float green, float blue, float alpha);
