// Sound definition editors and the sound definition file.
#pragma once

void SoundDefGraphEdit_Open();
void SoundDefGraphEdit_Close();
