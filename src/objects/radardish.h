// Radar dish.
#pragma once

void RadarDish_Open();
void RadarDish_Close();
