// Sky and sky dome.
#pragma once

void SkyDome_Open();
void SkyDome_Close();
