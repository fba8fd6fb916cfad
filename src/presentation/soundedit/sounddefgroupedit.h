// Sound definition editors and the sound definition file.
#pragma once

void SoundDefGroupEdit_Open();
void SoundDefGroupEdit_Close();
