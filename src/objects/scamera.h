// Security camera.
#pragma once

void SCamera_Open();
void SCamera_Close();
