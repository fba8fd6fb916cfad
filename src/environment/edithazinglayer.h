// Haze layer.
#pragma once

void EditHazinglayer_Open();
void EditHazinglayer_Close();
