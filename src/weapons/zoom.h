// Zoom and thermal sight.
#pragma once

void Zoom_Open();
void Zoom_Close();
