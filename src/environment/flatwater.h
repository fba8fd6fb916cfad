// Flat water and its layers.
#pragma once

void FlatWater_Open();
void FlatWater_Close();
