// Picture box.
#pragma once
#include <cstdint>

void PictureBox_Open();
void PictureBox_Close();

void PictureBox_AddItem(const char* pictureName, int32_t key);
void PictureBox_SetRGBA(float red, float green, float blue, float alpha);
