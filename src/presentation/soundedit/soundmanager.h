// Sound manager.
#pragma once

void SoundManager_Open();
void SoundManager_Close();
