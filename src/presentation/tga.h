// TGA images.
#pragma once

void TGA_Open();
void TGA_Close();
