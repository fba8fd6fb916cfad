// Terrain discard rectangles.
#pragma once

void DiscardTask_Open();
void DiscardTask_Close();
