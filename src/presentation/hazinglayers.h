// Haze layers.
#pragma once

void Hazinglayers_Open();
void Hazinglayers_Close();
