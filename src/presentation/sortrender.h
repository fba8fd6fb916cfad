// Primitive buffer, render contexts and sorting.
#pragma once

void SortRender_Open();
void SortRender_Close();
