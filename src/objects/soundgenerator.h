// Sound generator.
#pragma once

void SoundGenerator_Open();
void SoundGenerator_Close();
