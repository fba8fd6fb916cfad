// Flat sky, its layers and keyframes.
#pragma once

void FlatSky_Open();
void FlatSky_Close();
