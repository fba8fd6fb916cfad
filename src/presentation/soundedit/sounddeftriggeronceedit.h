// Sound definition editors and the sound definition file.
#pragma once

void SoundDefTriggerOnceEdit_Open();
void SoundDefTriggerOnceEdit_Close();
