// Screen grabs, graphics-capabilities viewer and child sorting.
#pragma once

void GFXCapsViewer_Open();
void GFXCapsViewer_Close();
