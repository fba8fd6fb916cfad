// Flat sky, its layers and keyframes.
#pragma once

void FlatSkyKeyframe_Open();
void FlatSkyKeyframe_Close();
