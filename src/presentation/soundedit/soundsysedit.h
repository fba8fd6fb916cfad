// Sound definition editors and the sound definition file.
#pragma once

void SoundSysEdit_Open();
void SoundSysEdit_Close();
