// Sound definition editors and the sound definition file.
#pragma once

void SoundDefSoundEdit_Open();
void SoundDefSoundEdit_Close();
