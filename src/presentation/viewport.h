// Viewport ids and depth classes.
#pragma once

void Viewport_Open();
void Viewport_Close();
