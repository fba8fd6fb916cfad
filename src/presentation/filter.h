// Camera filters.
#pragma once

struct SpriteSet;

void Filter_Open();
void Filter_Close();

void HandiCamFilter_SetCounterFont(const char* fontName, float xFactor, float yFactor, float xOffset, float yOffset);
void HandiCamFilter_SetBatterySprite(const char* spriteName, float xFactor, float yFactor, float xOffset,
                                     float yOffset);
void BandFilter_SetCameraFont(const char* fontName, float xFactor, float yFactor, float xOffset, float yOffset);
