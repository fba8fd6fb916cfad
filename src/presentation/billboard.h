// Polygon lists, billboards and 3D sprites.
#pragma once

void Billboard_Open();
void Billboard_Close();
// The sort-list callback that draws a queued camera-facing quad.
void Billboard_DrawSorted(void* data);
